#include "common/Utf8.h"

#include <emmintrin.h>

#include <array>
#include <cstdint>

namespace text {
namespace {

// Byte classes, by the ranges a byte may take in Unicode's table of well-formed sequences.
enum Class : uint8_t {
    kAscii,   // 00..7F
    kCont80,  // 80..8F
    kCont90,  // 90..9F
    kContA0,  // A0..BF
    kNever,   // C0..C1, F5..FF: in no well-formed sequence
    kLead2,   // C2..DF
    kLeadE0,  // E0: second byte A0..BF
    kLead3,   // E1..EC, EE..EF
    kLeadED,  // ED: second byte 80..9F (no surrogates)
    kLeadF0,  // F0: second byte 90..BF
    kLead4,   // F1..F3
    kLeadF4,  // F4: second byte 80..8F (nothing above U+10FFFF)
};
constexpr unsigned kClasses = 16;  // a row of the state table, a power of two

// States: between sequences, refused for good, or what the open sequence still needs.
enum State : uint8_t {
    kBetween,
    kRefused,
    kOneMore,
    kTwoMore,
    kAfterE0,
    kAfterED,
    kAfterF0,
    kAfterF1,
    kAfterF4,
    kStates
};

// A state's row in the state table, which is also how a state is held.
constexpr uint8_t Row(State s) { return static_cast<uint8_t>(s * kClasses); }

constexpr std::array<uint8_t, 256> MakeClasses() {
    std::array<uint8_t, 256> c{};
    for (int b = 0; b < 256; ++b) {
        c[b] = b < 0x80    ? kAscii
               : b < 0x90  ? kCont80
               : b < 0xA0  ? kCont90
               : b < 0xC0  ? kContA0
               : b < 0xC2  ? kNever
               : b < 0xE0  ? kLead2
               : b == 0xE0 ? kLeadE0
               : b == 0xED ? kLeadED
               : b < 0xF0  ? kLead3
               : b == 0xF0 ? kLeadF0
               : b < 0xF4  ? kLead4
               : b == 0xF4 ? kLeadF4
                           : kNever;
    }
    return c;
}

// The next state of each state and class, stored as the next state's row offset (state times kClasses), so that a
// step is one addition and one load.
constexpr std::array<uint8_t, size_t{kStates} * kClasses> MakeSteps() {
    std::array<uint8_t, size_t{kStates} * kClasses> next{};
    for (auto& n : next) n = Row(kRefused);
    const auto set = [&](State from, Class c, State to) { next[Row(from) + c] = Row(to); };
    const auto anyCont = [&](State from, State to) {
        for (Class c : {kCont80, kCont90, kContA0}) set(from, c, to);
    };
    set(kBetween, kAscii, kBetween);
    set(kBetween, kLead2, kOneMore);
    set(kBetween, kLeadE0, kAfterE0);
    set(kBetween, kLead3, kTwoMore);
    set(kBetween, kLeadED, kAfterED);
    set(kBetween, kLeadF0, kAfterF0);
    set(kBetween, kLead4, kAfterF1);
    set(kBetween, kLeadF4, kAfterF4);
    anyCont(kOneMore, kBetween);
    anyCont(kTwoMore, kOneMore);
    set(kAfterE0, kContA0, kOneMore);
    set(kAfterED, kCont80, kOneMore);
    set(kAfterED, kCont90, kOneMore);
    set(kAfterF0, kCont90, kTwoMore);
    set(kAfterF0, kContA0, kTwoMore);
    anyCont(kAfterF1, kTwoMore);
    set(kAfterF4, kCont80, kTwoMore);
    return next;
}

// UTF-16 code units that a byte of a well-formed sequence adds: one per lead byte, two for a four-byte one.
constexpr std::array<uint8_t, 256> MakeUnits() {
    std::array<uint8_t, 256> u{};
    for (int b = 0; b < 256; ++b) u[b] = b < 0x80 ? 1 : b < 0xC0 ? 0 : b < 0xF0 ? 1 : 2;
    return u;
}

constexpr std::array<uint8_t, 256> kClassOf = MakeClasses();
constexpr std::array<uint8_t, size_t{kStates}* kClasses> kStep = MakeSteps();
constexpr std::array<uint8_t, 256> kUnitsOf = MakeUnits();

// Where the run of ASCII bytes from i ends, sixteen bytes at a time (SSE2, which every processor that runs
// Windows 8 or later has).
__attribute__((target("sse2"))) size_t AsciiRunEnd(const unsigned char* in, size_t i, size_t size) {
    while (size - i >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(block));
        if (high != 0) return i + static_cast<size_t>(__builtin_ctz(high));
        i += 16;
    }
    while (i < size && in[i] < 0x80) ++i;
    return i;
}

}  // namespace

std::optional<size_t> Utf16LengthOfUtf8(std::string_view bytes) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    size_t units = 0;
    unsigned state = Row(kBetween);
    for (size_t i = 0; i < size;) {
        if (state == Row(kBetween)) {
            const size_t end = AsciiRunEnd(in, i, size);
            units += end - i;
            i = end;
        }
        // Then sixteen bytes through the states, whatever they hold; a refusal stays, so it is looked at once.
        const size_t stop = size - i < 16 ? size : i + 16;
        for (; i < stop; ++i) {
            state = kStep[state + kClassOf[in[i]]];
            units += kUnitsOf[in[i]];
        }
        if (state == Row(kRefused)) return std::nullopt;
    }
    if (state != Row(kBetween)) return std::nullopt;
    return units;
}

}  // namespace text
