// Where a slice of a display ends: never inside a CR LF pair or a surrogate pair, and always with progress.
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
                                           SliceCase{"CutBeforeARunOfCrs", L"a\r\r\nb", 0, 3, 1},
                                           SliceCase{"AfterThePairIsFine", L"ab\r\ncd", 0, 4, 4},
                                           SliceCase{"CutBeforeAHighSurrogate", L"ab\xD83D\xDE00z", 0, 3, 2},
                                           SliceCase{"OnlyAPairLeftGoesWhole", L"ab\r\ncd", 2, 1, 4},
                                           SliceCase{"OnlyASurrogatePairLeftGoesWhole", L"\xD83D\xDE00z", 0, 1, 2},
                                           SliceCase{"ALoneCrAtTheEndIsTaken", L"ab\r", 0, 3, 3},
                                           SliceCase{"NothingWantedStillProgresses", L"abc", 1, 0, 2},
                                           SliceCase{"PastTheEndStopsAtTheEnd", L"abc", 1, 10, 3},
                                           SliceCase{"FromTheEndStaysAtTheEnd", L"abc", 3, 5, 3}),
                         [](const auto& param) { return std::string(param.param.name); });

// Cut a text of pairs at every size: the pieces always join back to the text, and none ends inside a pair.
TEST(SlicePiecesTest, PiecesOfEverySizeJoinBackWithNoPairSplit) {
    const std::wstring text = L"x\r\n\r\n\xD83D\xDE00\r\r\nyz\r\n\xD800\xDC00";
    for (size_t wanted = 1; wanted <= text.size(); ++wanted) {
        std::wstring joined;
        for (size_t start = 0; start < text.size();) {
            const size_t end = display::SliceEnd(text, start, wanted);
            ASSERT_GT(end, start);
            if (end < text.size()) {
                EXPECT_NE(text[end - 1], L'\r') << "wanted " << wanted << ", end " << end;
                EXPECT_FALSE(IS_HIGH_SURROGATE(text[end - 1])) << "wanted " << wanted << ", end " << end;
            }
            joined += text.substr(start, end - start);
            start = end;
        }
        EXPECT_EQ(joined, text);
    }
}

}  // namespace
