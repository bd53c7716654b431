#include "common/Text.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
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

constexpr wchar_t kReplacement = 0xFFFD;

bool StartsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// Where the run of ASCII bytes that starts at start ends: four bytes at a time, as most text is ASCII.
size_t AsciiRunEnd(const unsigned char* in, size_t start, size_t size) {
    size_t i = start;
    for (uint32_t word = 0; size - i >= 4; i += 4) {
        std::memcpy(&word, in + i, 4);
        if (word & 0x80808080u) break;
    }
    while (i < size && in[i] < 0x80) ++i;
    return i;
}

// The UTF-16 length of bytes that are well-formed UTF-8 (Unicode's table of well-formed sequences, which the
// system's MB_ERR_INVALID_CHARS check follows: no stray or missing continuation byte, no overlong form, no
// surrogate, nothing above U+10FFFF), or nullopt at the first ill-formed one. Ordinary ANSI text is so told at its
// first high byte, where the system's check would read the whole file (Wine's does), and a UTF-8 file is then
// converted in one pass of the system's instead of a count and a conversion.
std::optional<size_t> Utf16LengthOfUtf8(std::string_view bytes) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    size_t units = 0;
    for (size_t i = 0; i < size;) {
        const unsigned char lead = in[i];
        if (lead < 0x80) {
            const size_t end = AsciiRunEnd(in, i, size);
            units += end - i;
            i = end;
            continue;
        }
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the second byte's range
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // overlong below
            if (lead == 0xED) high = 0x9F;  // surrogates above
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // overlong below
            if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF above
        } else {
            return std::nullopt;
        }
        if (size - i < length || in[i + 1] < low || in[i + 1] > high) return std::nullopt;
        for (size_t k = 2; k < length; ++k)
            if ((in[i + k] & 0xC0) != 0x80) return std::nullopt;
        units += length == 4 ? 2 : 1;
        i += length;
    }
    return units;
}

// The text of bytes that are well-formed UTF-8, or nullopt. The system converts them in one pass of its own, to
// the length counted above, and has the last word on validity.
std::optional<std::wstring> FromWellFormedUtf8(std::string_view bytes) {
    const auto units = Utf16LengthOfUtf8(bytes);
    if (!units) return std::nullopt;
    const int length = CheckedLength(bytes.size());
    const int size = CheckedLength(*units);
    std::wstring text(*units, L'\0');
    if (size == 0 ||
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), length, text.data(), size) == size)
        return text;
    if (GetLastError() == ERROR_NO_UNICODE_TRANSLATION) return std::nullopt;
    throw std::bad_alloc();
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
    if (StartsWith(all, "\xEF\xBB\xBF")) {
        // Ill-formed UTF-8 after a BOM: the system's conversion puts U+FFFD where a sequence is bad.
        if (auto text = FromWellFormedUtf8(all.substr(3))) return std::move(*text);
        return ToWide(CP_UTF8, all.substr(3));
    }
    if (StartsWith(all, "\xFF\xFE")) return FromUtf16(all.substr(2), false);
    if (StartsWith(all, "\xFE\xFF")) return FromUtf16(all.substr(2), true);
    // ASCII is the same in UTF-8 and the ANSI code page: only a byte of 0x80 or above makes a file UTF-8.
    const bool high = std::any_of(all.begin(), all.end(), [](char b) { return static_cast<unsigned char>(b) >= 0x80; });
    if (high) {
        if (auto text = FromWellFormedUtf8(all)) return std::move(*text);
    }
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
