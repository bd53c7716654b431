#pragma once
// Text is UTF-16 and may hold NUL characters; nothing here stops at the first NUL.
#include <string>
#include <string_view>

namespace text {

// UTF-16 to the system ANSI code page. A character the code page lacks becomes its default character;
// *lossy (when given) tells whether that happened.
std::string ToAnsi(std::wstring_view text, bool* lossy = nullptr);

// System ANSI code page to UTF-16, byte for byte (0x00 becomes U+0000).
std::wstring FromAnsi(std::string_view bytes);

// A document file's text, decided once from its bytes: after a UTF-8 BOM (EF BB BF) UTF-8, after FF FE
// UTF-16LE, after FE FF UTF-16BE; without a BOM UTF-8 when the bytes are valid UTF-8 and hold a byte of 0x80 or
// above; otherwise the ANSI code page, byte for byte. The BOM is not part of the text. In a file taken as UTF-8 or
// UTF-16 an invalid sequence (a bad byte, a lone surrogate, an odd last byte) becomes U+FFFD. NULs stay.
// Takes the bytes, so that the caller holds no copy of them once the text exists.
std::wstring FromFileBytes(std::string bytes);

// Removes leading and trailing U+0020 only; tabs and other blanks stay.
std::wstring TrimSpaces(std::wstring_view text);

// UTF-16 to UTF-8, for error records' what() and test output.
std::string ToUtf8(std::wstring_view text);

}  // namespace text
