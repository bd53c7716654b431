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

// Removes leading and trailing U+0020 only; tabs and other blanks stay.
std::wstring TrimSpaces(std::wstring_view text);

// UTF-16 to UTF-8, for error records' what() and test output.
std::string ToUtf8(std::wstring_view text);

}  // namespace text
