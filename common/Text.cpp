#include "common/Text.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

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
    if (size <= 0) throw std::bad_alloc();
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(codePage, flags, text.data(), length, bytes.data(), size, nullptr, usedDefaultArg);
    if (lossy) *lossy = usedDefault != FALSE;
    return bytes;
}

std::wstring ToWide(UINT codePage, std::string_view bytes) {
    if (bytes.empty()) return {};
    const int length = CheckedLength(bytes.size());
    const int size = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
    if (size <= 0) throw std::bad_alloc();
    std::wstring text(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), length, text.data(), size);
    return text;
}

constexpr wchar_t kReplacement = 0xFFFD;

bool StartsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// Answers false, leaving text alone, when any sequence is not valid UTF-8 (a stray byte, an overlong or truncated
// sequence, an encoded surrogate), as the system's own check finds it.
bool TryFromUtf8Strict(std::string_view bytes, std::wstring& text) {
    const int length = CheckedLength(bytes.size());
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    if (size <= 0) {
        if (GetLastError() == ERROR_NO_UNICODE_TRANSLATION) return false;
        throw std::bad_alloc();
    }
    std::wstring converted(static_cast<size_t>(size), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), length, converted.data(), size) != size)
        throw std::bad_alloc();
    text = std::move(converted);
    return true;
}

// UTF-16 code units from bytes in either order; a surrogate without its partner and an odd last byte become
// U+FFFD, so that the text box is never given half a character.
std::wstring FromUtf16(std::string_view bytes, bool bigEndian) {
    const size_t units = bytes.size() / 2;
    std::wstring text(units + bytes.size() % 2, L'\0');
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bigEndian) {
        for (size_t i = 0; i < units; ++i) text[i] = static_cast<wchar_t>((in[2 * i] << 8) | in[2 * i + 1]);
    } else {
        std::memcpy(text.data(), bytes.data(), units * 2);
    }
    for (size_t i = 0; i < units; ++i) {
        if (IS_HIGH_SURROGATE(text[i]) && i + 1 < units && IS_LOW_SURROGATE(text[i + 1]))
            ++i;
        else if (IS_HIGH_SURROGATE(text[i]) || IS_LOW_SURROGATE(text[i]))
            text[i] = kReplacement;
    }
    if (bytes.size() % 2 != 0) text[units] = kReplacement;
    return text;
}

}  // namespace

std::wstring FromFileBytes(std::string bytes) {
    const std::string_view all(bytes);
    if (StartsWith(all, "\xEF\xBB\xBF")) return ToWide(CP_UTF8, all.substr(3));
    if (StartsWith(all, "\xFF\xFE")) return FromUtf16(all.substr(2), false);
    if (StartsWith(all, "\xFE\xFF")) return FromUtf16(all.substr(2), true);
    // ASCII is the same in UTF-8 and the ANSI code page: only a byte of 0x80 or above needs the check.
    const bool high = std::any_of(all.begin(), all.end(), [](char b) { return static_cast<unsigned char>(b) >= 0x80; });
    std::wstring text;
    if (high && TryFromUtf8Strict(all, text)) return text;
    return ToWide(CP_ACP, all);
}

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
