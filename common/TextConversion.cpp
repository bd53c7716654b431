#include "common/Text.h"

#include <windows.h>

#include <limits>
#include <new>

namespace text {
namespace {

int CheckedLength(size_t size) {
    if (size > static_cast<size_t>(std::numeric_limits<int>::max())) throw std::bad_alloc();
    return static_cast<int>(size);
}

std::string FromWide(UINT codePage, std::wstring_view text, bool* lossy) {
    if (lossy) *lossy = false;
    if (text.empty()) return {};
    const int length = CheckedLength(text.size());
    BOOL usedDefault = FALSE;
    // CP_UTF8 refuses the used-default-character argument. No best fit for the ANSI code page: a character it
    // lacks becomes the default character, never a look-alike (best fit can turn a letter into a quote or slash).
    BOOL* usedDefaultArg = codePage == CP_UTF8 ? nullptr : &usedDefault;
    const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int size = WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr, usedDefaultArg);
    if (size <= 0 || static_cast<size_t>(size) > std::string().max_size()) throw std::bad_alloc();
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(codePage, flags, text.data(), length, bytes.data(), size, nullptr, usedDefaultArg);
    if (lossy) *lossy = usedDefault != FALSE;
    return bytes;
}

std::wstring ToWide(UINT codePage, std::string_view bytes) {
    if (bytes.empty()) return {};
    const int length = CheckedLength(bytes.size());
    const int size = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
    // A text longer than a string can hold (a file of a gigabyte, once the program has the room to read it) is
    // out of memory like any other, not a failure of its own kind.
    if (size <= 0 || static_cast<size_t>(size) > std::wstring().max_size()) throw std::bad_alloc();
    std::wstring text(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), length, text.data(), size);
    return text;
}

}  // namespace

std::string ToAnsi(std::wstring_view text, bool* lossy) { return FromWide(CP_ACP, text, lossy); }
std::wstring FromAnsi(std::string_view bytes) { return ToWide(CP_ACP, bytes); }
std::string ToUtf8(std::wstring_view text) { return FromWide(CP_UTF8, text, nullptr); }

std::wstring TrimSpaces(std::wstring_view text) {
    const size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring_view::npos) return {};
    const size_t last = text.find_last_not_of(L' ');
    return std::wstring(text.substr(first, last - first + 1));
}

}  // namespace text
