// The UTF-8 well-formedness check: every row of Unicode's table of well-formed byte sequences (Table 3-7) at its
// lowest and highest sequence, the bytes just outside each row's ranges, truncations, and each case again at every
// place around the sixteen-byte runs of the ASCII fast path. The UTF-16 lengths are the standard's: one code unit
// per scalar value up to U+FFFF, two above.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/Utf8.h"

namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::optional<size_t> units;  // nullopt: ill-formed
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

const Utf8Case kCases[] = {
    {"Empty", "", 0},
    {"Nul", std::string(1, '\0'), 1},
    {"Del", "\x7F", 1},
    {"TwoBytesLowest_U0080", "\xC2\x80", 1},
    {"TwoBytesHighest_U07FF", "\xDF\xBF", 1},
    {"E0Lowest_U0800", "\xE0\xA0\x80", 1},
    {"E0Highest_U0FFF", "\xE0\xBF\xBF", 1},
    {"E1Lowest_U1000", "\xE1\x80\x80", 1},
    {"ECHighest_UCFFF", "\xEC\xBF\xBF", 1},
    {"EDLowest_UD000", "\xED\x80\x80", 1},
    {"EDHighest_UD7FF", "\xED\x9F\xBF", 1},
    {"EELowest_UE000", "\xEE\x80\x80", 1},
    {"EFHighest_UFFFF", "\xEF\xBF\xBF", 1},
    {"ByteOrderMark", "\xEF\xBB\xBF", 1},
    {"F0Lowest_U10000", "\xF0\x90\x80\x80", 2},
    {"F0Highest_U3FFFF", "\xF0\xBF\xBF\xBF", 2},
    {"F1Lowest_U40000", "\xF1\x80\x80\x80", 2},
    {"F3Highest_UFFFFF", "\xF3\xBF\xBF\xBF", 2},
    {"F4Lowest_U100000", "\xF4\x80\x80\x80", 2},
    {"F4Highest_U10FFFF", "\xF4\x8F\xBF\xBF", 2},
    {"MixedLengths", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", 6},
    {"LoneContinuation80", "\x80", std::nullopt},
    {"LoneContinuationBF", "\xBF", std::nullopt},
    {"OverlongC0", "\xC0\x80", std::nullopt},
    {"OverlongC1", "\xC1\xBF", std::nullopt},
    {"TwoBytesTruncated", "\xC2", std::nullopt},
    {"TwoBytesSecondNotContinuation", "\xC2\x41", std::nullopt},
    {"TwoBytesSecondALead", "\xC2\xC2\x80", std::nullopt},
    {"OverlongE0_U07FF", "\xE0\x9F\xBF", std::nullopt},
    {"OverlongE0Lowest", "\xE0\x80\x80", std::nullopt},
    {"SurrogateLowest_UD800", "\xED\xA0\x80", std::nullopt},
    {"SurrogateHighest_UDFFF", "\xED\xBF\xBF", std::nullopt},
    {"ThreeBytesTruncated", "\xEF\xBF", std::nullopt},
    {"ThreeBytesThirdNotContinuation", "\xE1\x80\x41", std::nullopt},
    {"ExtraContinuation", "\xE1\x80\x80\x80", std::nullopt},
    {"OverlongF0_UFFFF", "\xF0\x8F\xBF\xBF", std::nullopt},
    {"AboveU10FFFF", "\xF4\x90\x80\x80", std::nullopt},
    {"F5NeverValid", "\xF5\x80\x80\x80", std::nullopt},
    {"FENeverValid", "\xFE", std::nullopt},
    {"FFNeverValid", "\xFF", std::nullopt},
    {"FourBytesTruncated", "\xF1\x80\x80", std::nullopt},
    {"FourBytesFourthNotContinuation", "\xF0\x90\x80\x41", std::nullopt},
};

class Utf8CheckTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8CheckTest, AnswersTheUtf16LengthOfWellFormedBytesOnly) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(text::Utf16LengthOfUtf8(c.bytes), c.units);
}

// The same bytes after 0 to 33 ASCII bytes and before 0 to 17: every place a sequence can take against the
// sixteen-byte blocks, at the end of the input and inside it.
TEST_P(Utf8CheckTest, AnswersTheSameAtEveryPlaceAmongAsciiRuns) {
    const Utf8Case& c = GetParam();
    for (size_t before = 0; before <= 33; ++before)
        for (size_t after = 0; after <= 17; ++after) {
            const std::string bytes = std::string(before, 'a') + c.bytes + std::string(after, 'z');
            const std::optional<size_t> expected =
                c.units ? std::optional<size_t>(before + *c.units + after) : std::nullopt;
            EXPECT_EQ(text::Utf16LengthOfUtf8(bytes), expected) << "before " << before << ", after " << after;
        }
}

// Checked as its bytes arrive, in pieces of every size up to two blocks and more: the same answer, and whether a
// byte of 0 is among them, wherever the NUL stands (before, in or after a bad sequence, in the last bytes).
TEST_P(Utf8CheckTest, AnswersTheSameCheckedAsTheBytesArriveAndFindsEveryNul) {
    const Utf8Case& c = GetParam();
    for (size_t before : {0, 5, 16, 31}) {
        const size_t size = before + c.bytes.size() + 40;
        for (size_t nulAt :
             {size_t(0), before, before + c.bytes.size(), before + c.bytes.size() + 20, size - 1, size_t(99)}) {
            std::string bytes = std::string(before, 'a') + c.bytes + std::string(40, 'z');
            const bool inserted = nulAt < bytes.size();
            if (inserted) bytes.insert(nulAt, 1, '\0');
            const bool nul = inserted || c.bytes.find('\0') != std::string::npos;
            // A NUL is a character of its own: one code unit more.
            const std::optional<size_t> expected =
                c.units ? std::optional<size_t>(before + *c.units + 40 + (inserted ? 1 : 0)) : std::nullopt;
            for (size_t piece = 1; piece <= 33; ++piece) {
                text::Utf8Scan scan(bytes.data());
                for (size_t available = piece; available < bytes.size(); available += piece) scan.Advance(available);
                const text::Utf8Scan::Result result = scan.Finish(bytes.size());
                EXPECT_EQ(result.units, expected)
                    << "before " << before << ", NUL at " << nulAt << ", pieces of " << piece;
                EXPECT_EQ(result.nul, nul) << "before " << before << ", NUL at " << nulAt << ", pieces of " << piece;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8CheckTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Long runs with no ASCII among them, where every byte goes through the states: one bad byte anywhere is found.
TEST(Utf8CheckRunsTest, ABadByteAnywhereInALongNonAsciiRunIsFound) {
    const struct {
        std::string character;
        size_t units;
    } runs[] = {{"\xD0\x96", 1}, {"\xE4\xB8\xAD", 1}, {"\xF0\x9F\x98\x80", 2}};  // U+0416, U+4E2D, U+1F600
    for (const auto& run : runs) {
        std::string bytes;
        for (int i = 0; i < 200; ++i) bytes += run.character;
        EXPECT_EQ(text::Utf16LengthOfUtf8(bytes), 200 * run.units);
        for (size_t at = 0; at < bytes.size(); at += 7) {
            std::string broken = bytes;
            broken[at] = '\xFF';
            EXPECT_EQ(text::Utf16LengthOfUtf8(broken), std::nullopt) << "0xFF at " << at;
        }
    }
}

}  // namespace
