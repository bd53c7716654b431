#pragma once
// The well-formedness check of UTF-8, on its own: a document's encoding is decided by it, and a large UTF-8 file
// is checked whole before its first text, so its speed is the first text's.
#include <cstddef>
#include <optional>
#include <string_view>

namespace text {

// The UTF-16 length of bytes that are well-formed UTF-8 (Unicode's table of well-formed byte sequences: no stray
// or missing continuation byte, no overlong form, no surrogate, nothing above U+10FFFF), or nullopt when they are
// not. Sixteen bytes at a time.
std::optional<size_t> Utf16LengthOfUtf8(std::string_view bytes);

}  // namespace text
