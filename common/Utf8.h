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

// The same check made as the bytes arrive, in one place that only fills up (a file read piece by piece into its
// buffer), so that each piece is checked while it is still in the cache; it also tells whether any byte is NUL,
// in the same pass. After an ill-formed sequence only NULs are looked for.
class Utf8Scan {
public:
    // The bytes start at start and stay there.
    explicit Utf8Scan(const char* start) : in_(reinterpret_cast<const unsigned char*>(start)) {}

    // The first available bytes are in place: checks what it has not checked yet, up to the last whole block.
    void Advance(size_t available);

    struct Result {
        std::optional<size_t> units;  // as Utf16LengthOfUtf8 answers
        bool nul = false;             // a byte of 0 among them
    };
    // All size bytes are in place: the answer for them.
    Result Finish(size_t size);

private:
    const unsigned char* in_;
    size_t checked_ = 0;  // bytes checked, a whole number of blocks
    size_t units_ = 0;    // UTF-16 code units of the bytes checked
    bool illFormed_ = false;
    bool nul_ = false;
    bool beforeAscii_ = true;                    // nothing of the last block checked asks for a continuation byte
    alignas(16) unsigned char before_[16] = {};  // the last block that was not skipped as ASCII
};

}  // namespace text
