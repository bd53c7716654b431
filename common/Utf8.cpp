#include "common/Utf8.h"

#include <emmintrin.h>

#include <cstring>

namespace text {
namespace {

// Sixteen bytes at a time with SSE2, which every processor that runs Windows 8 or later has. The rules are
// Unicode's table of well-formed byte sequences, said of each byte and the three before it:
// - a byte is a continuation byte (80..BF) exactly where the lead byte before it asks for one: a lead byte of
//   C0..FF one byte back, of E0..FF two back, of F0..FF three back;
// - C0, C1 and F5..FF are in no sequence;
// - after E0 the next byte is A0..BF (no overlong form), after ED 80..9F (no surrogate), after F0 90..BF (no
//   overlong form), after F4 80..8F (nothing above U+10FFFF).
// The UTF-16 length is one code unit for every byte that is not a continuation byte, and one more for a lead byte
// of F0..F4.
struct Block {
    __m128i bytes;  // the block's bytes
    __m128i lead2;  // FF where a byte is C0..FF
    __m128i lead3;  // E0..FF
    __m128i lead4;  // F0..FF
};

__attribute__((target("sse2"))) inline __m128i AtLeast(__m128i bytes, int value) {
    return _mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(static_cast<char>(value))), bytes);
}

__attribute__((target("sse2"))) inline __m128i AtMost(__m128i bytes, int value) {
    return _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(static_cast<char>(value))), bytes);
}

__attribute__((target("sse2"))) inline __m128i Is(__m128i bytes, int value) {
    return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(value)));
}

// The block's bytes moved n places on, with the last n of the block before in front: each byte's n-th earlier.
template <int n>
__attribute__((target("sse2"))) inline __m128i Earlier(__m128i current, __m128i before) {
    return _mm_or_si128(_mm_slli_si128(current, n), _mm_srli_si128(before, 16 - n));
}

__attribute__((target("sse2"))) inline Block Classify(__m128i bytes) {
    return {bytes, AtLeast(bytes, 0xC0), AtLeast(bytes, 0xE0), AtLeast(bytes, 0xF0)};
}

// The ill-formed bytes of a block (FF where one is), given the block before it; adds its code units to units.
__attribute__((target("sse2"))) inline __m128i Check(const Block& b, const Block& before, __m128i& units) {
    const __m128i bytes = b.bytes;
    const __m128i continuation = _mm_cmplt_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xC0)));
    const __m128i wanted =
        _mm_or_si128(_mm_or_si128(Earlier<1>(b.lead2, before.lead2), Earlier<2>(b.lead3, before.lead3)),
                     Earlier<3>(b.lead4, before.lead4));
    __m128i bad = _mm_xor_si128(continuation, wanted);
    bad = _mm_or_si128(bad, Is(_mm_and_si128(bytes, _mm_set1_epi8(static_cast<char>(0xFE))), 0xC0));
    bad = _mm_or_si128(bad, AtLeast(bytes, 0xF5));
    const __m128i previous = Earlier<1>(bytes, before.bytes);
    bad = _mm_or_si128(bad, _mm_and_si128(Is(previous, 0xE0), AtMost(bytes, 0x9F)));
    bad = _mm_or_si128(bad, _mm_and_si128(Is(previous, 0xED), AtLeast(bytes, 0xA0)));
    bad = _mm_or_si128(bad, _mm_and_si128(Is(previous, 0xF0), AtMost(bytes, 0x8F)));
    bad = _mm_or_si128(bad, _mm_and_si128(Is(previous, 0xF4), AtLeast(bytes, 0x90)));
    const __m128i one = _mm_set1_epi8(1);
    const __m128i counted = _mm_add_epi8(_mm_andnot_si128(continuation, one), _mm_and_si128(b.lead4, one));
    units = _mm_add_epi64(units, _mm_sad_epu8(counted, _mm_setzero_si128()));
    return bad;
}

// Whether any of size bytes is 0, sixteen at a time: under Wine the C library's memchr took as long over a file
// as the whole UTF-8 check (measured).
__attribute__((target("sse2"))) bool HasNul(const unsigned char* in, size_t size) {
    const size_t whole = size - size % 16;
    __m128i least = _mm_set1_epi8(static_cast<char>(0xFF));
    for (size_t i = 0; i < whole; i += 16) {
        least = _mm_min_epu8(least, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
        // Now and then, so that a NUL near the start ends the search soon.
        if ((i & 0xFFFF) == 0 && _mm_movemask_epi8(_mm_cmpeq_epi8(least, _mm_setzero_si128())) != 0) return true;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(least, _mm_setzero_si128())) != 0) return true;
    for (size_t i = whole; i < size; ++i)
        if (in[i] == 0) return true;
    return false;
}

}  // namespace

__attribute__((target("sse2"))) void Utf8Scan::Advance(size_t available) {
    const size_t whole = available - available % 16;
    if (checked_ >= whole) return;
    if (illFormed_) {
        if (!nul_) nul_ = HasNul(in_ + checked_, whole - checked_);
        checked_ = whole;
        return;
    }
    __m128i units = _mm_setzero_si128();
    __m128i least = _mm_set1_epi8(static_cast<char>(0xFF));  // each lane's smallest byte: 0 where a NUL was
    Block before = Classify(_mm_load_si128(reinterpret_cast<const __m128i*>(before_)));
    bool beforeAscii = beforeAscii_;
    size_t i = checked_;
    for (; i < whole; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in_ + i));
        least = _mm_min_epu8(least, bytes);
        const bool ascii = _mm_movemask_epi8(bytes) == 0;
        if (ascii && beforeAscii) {
            // before stays: one block of ASCII looks to the next as any other does.
            units_ += 16;
            continue;
        }
        const Block b = Classify(bytes);
        if (_mm_movemask_epi8(Check(b, before, units)) != 0) {
            illFormed_ = true;
            i += 16;
            break;
        }
        before = b;
        beforeAscii = ascii;
    }
    units_ += static_cast<size_t>(_mm_cvtsi128_si32(units)) +
              static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(units, 8)));
    nul_ = nul_ || _mm_movemask_epi8(_mm_cmpeq_epi8(least, _mm_setzero_si128())) != 0;
    _mm_store_si128(reinterpret_cast<__m128i*>(before_), before.bytes);
    beforeAscii_ = beforeAscii;
    checked_ = i;
    // The rest of what is in place, for NULs alone.
    if (illFormed_) Advance(available);
}

__attribute__((target("sse2"))) Utf8Scan::Result Utf8Scan::Finish(size_t size) {
    Advance(size);
    const size_t whole = size - size % 16;
    if (!nul_) nul_ = HasNul(in_ + whole, size - whole);
    if (illFormed_) return {std::nullopt, nul_};
    // The last bytes, padded with NULs, and then a block of NULs: a sequence cut short by the end asks for a
    // continuation byte that a NUL is not. Each NUL counted is taken off again.
    unsigned char last[16] = {};
    if (size > whole) std::memcpy(last, in_ + whole, size - whole);
    const Block before = Classify(_mm_load_si128(reinterpret_cast<const __m128i*>(before_)));
    const Block tail = Classify(_mm_loadu_si128(reinterpret_cast<const __m128i*>(last)));
    const Block nuls = Classify(_mm_setzero_si128());
    __m128i units = _mm_setzero_si128();
    const __m128i bad = _mm_or_si128(Check(tail, before, units), Check(nuls, tail, units));
    if (_mm_movemask_epi8(bad) != 0) {
        illFormed_ = true;
        return {std::nullopt, nul_};
    }
    const auto counted = static_cast<size_t>(_mm_cvtsi128_si32(units)) +
                         static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(units, 8)));
    return {units_ + counted - (16 - (size - whole)) - 16, nul_};
}

std::optional<size_t> Utf16LengthOfUtf8(std::string_view text) {
    return Utf8Scan(text.data()).Finish(text.size()).units;
}

}  // namespace text
