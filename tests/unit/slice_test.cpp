// Where a slice of a display ends: never inside a CR LF pair or a surrogate pair, anywhere else (a lone CR or LF
// is a character like any other), and always with progress; and how large the next one is.
#include <gtest/gtest.h>

#include <string>

#include "mainwindow/TextDisplay.h"

namespace {

struct SliceCase {
    const char* name;
    std::wstring text;
    size_t start, wanted, end;
};

void PrintTo(const SliceCase& c, std::ostream* os) { *os << c.name; }

class SliceEndTest : public ::testing::TestWithParam<SliceCase> {};

TEST_P(SliceEndTest, EndsAtAWholeCharacterAndLineBreak) {
    const SliceCase& c = GetParam();
    EXPECT_EQ(display::SliceEnd(c.text, c.start, c.wanted), c.end);
}

INSTANTIATE_TEST_SUITE_P(Table, SliceEndTest,
                         ::testing::Values(SliceCase{"PlainTextEndsWhereAsked", L"abcdef", 0, 3, 3},
                                           SliceCase{"CutBeforeTheCrOfAPair", L"ab\r\ncd", 0, 3, 2},
                                           SliceCase{"ALoneCrBeforeAPairMayEndIt", L"a\r\r\nb", 0, 3, 2},
                                           SliceCase{"AfterALoneCr", L"ab\rcd", 0, 3, 3},
                                           SliceCase{"InsideARunOfLoneCrs", std::wstring(65536, L'\r'), 0, 100, 100},
                                           SliceCase{"InsideARunOfLoneLfs", std::wstring(65536, L'\n'), 0, 100, 100},
                                           SliceCase{"AfterALfThatEndsAPair", L"\r\n\r\n\r\n", 1, 3, 4},
                                           SliceCase{"AfterALoneHighSurrogate",
                                                     L"a\xD83D"
                                                     L"bc",
                                                     0, 2, 2},
                                           SliceCase{"AfterThePairIsFine", L"ab\r\ncd", 0, 4, 4},
                                           SliceCase{"CutBeforeAHighSurrogate", L"ab\xD83D\xDE00z", 0, 3, 2},
                                           SliceCase{"OnlyAPairLeftGoesWhole", L"ab\r\ncd", 2, 1, 4},
                                           SliceCase{"OnlyASurrogatePairLeftGoesWhole", L"\xD83D\xDE00z", 0, 1, 2},
                                           SliceCase{"ALoneCrAtTheEndIsTaken", L"ab\r", 0, 3, 3},
                                           SliceCase{"NothingWantedStillProgresses", L"abc", 1, 0, 2},
                                           SliceCase{"PastTheEndStopsAtTheEnd", L"abc", 1, 10, 3},
                                           SliceCase{"FromTheEndStaysAtTheEnd", L"abc", 3, 5, 3}),
                         [](const auto& param) { return std::string(param.param.name); });

// The size of the next slice, by the rule the window answers by: about 50 ms at the last slice's pace (at most
// twice, at least half the size just taken, 2,048 characters to 4 MiB), never less than an eighth of what is shown
// unless that pace says it would take more than 0.3 s, and a slice that took more than 0.3 s keeps its size.
// Expected sizes worked out by hand from that rule.
struct PaceCase {
    const char* name;
    size_t taken;
    double elapsedMs;
    size_t shown, next;
};

void PrintTo(const PaceCase& c, std::ostream* os) { *os << c.name; }

class NextSliceTest : public ::testing::TestWithParam<PaceCase> {};

TEST_P(NextSliceTest, FollowsThePaceWithinItsBounds) {
    const PaceCase& c = GetParam();
    EXPECT_EQ(display::NextSliceChars(c.taken, c.elapsedMs, c.shown), c.next);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NextSliceTest,
    ::testing::Values(PaceCase{"AQuickSliceAtMostDoubles", 16384, 10, 20000, 32768},
                      PaceCase{"SizedToFiftyMilliseconds", 40000, 80, 60000, 25000},
                      PaceCase{"ASlowSliceAtLeastHalves", 20000, 400, 40000, 10000},
                      PaceCase{"NeverLessThanAnEighthOfWhatIsShown", 16384, 40, 800000, 100000},
                      // An eighth (1,000,000) would take 2 s at this pace: 0.3 s worth instead.
                      PaceCase{"TheEighthGivesWayTo300MillisecondsAtThisPace", 100000, 200, 8000000, 150000},
                      // Three seconds for a million: neither the eighth nor half of it, but the same million.
                      PaceCase{"ASliceOver300MillisecondsKeepsItsSize", 1000000, 3000, 8000000, 1000000},
                      PaceCase{"JustOver300MillisecondsKeepsItsSize", 100000, 310, 8000000, 100000},
                      PaceCase{"NeverBelow2048", 2048, 400, 10000, 2048},
                      PaceCase{"NeverAbove4MiB", 4u << 20, 10, 64u << 20, 4u << 20}),
    [](const auto& param) { return std::string(param.param.name); });

// Cut a text of pairs at every size: the pieces always join back to the text, and none ends inside a pair.
TEST(SlicePiecesTest, PiecesOfEverySizeJoinBackWithNoPairSplit) {
    const std::wstring text = L"x\r\n\r\n\xD83D\xDE00\r\r\nyz\r\n\xD800\xDC00\r\rw\n\n\r";
    for (size_t wanted = 1; wanted <= text.size(); ++wanted) {
        std::wstring joined;
        for (size_t start = 0; start < text.size();) {
            const size_t end = display::SliceEnd(text, start, wanted);
            ASSERT_GT(end, start);
            if (end < text.size()) {
                EXPECT_FALSE(text[end - 1] == L'\r' && text[end] == L'\n') << "wanted " << wanted << ", end " << end;
                EXPECT_FALSE(IS_HIGH_SURROGATE(text[end - 1]) && IS_LOW_SURROGATE(text[end]))
                    << "wanted " << wanted << ", end " << end;
            }
            // Where no pair is at stake, the slice ends where asked: a lone CR holds nothing back.
            const size_t asked = start + wanted;
            if (asked < text.size() && !(text[asked - 1] == L'\r' && text[asked] == L'\n') &&
                !IS_HIGH_SURROGATE(text[asked - 1])) {
                EXPECT_EQ(end, asked) << "wanted " << wanted << ", start " << start;
            }
            joined += text.substr(start, end - start);
            start = end;
        }
        EXPECT_EQ(joined, text);
    }
}

}  // namespace
