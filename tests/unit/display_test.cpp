// The display in slices, driven directly: an owner window and a text box of this test's own. A text that anyone
// else puts into the box while slices remain stays as it was put, whatever its length; the rest of the file is
// never appended to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/Text.h"
#include "document/FileText.h"
#include "mainwindow/TextDisplay.h"
#include "platform/Toolkit.h"

namespace {

// Short lines, far more than the box shows, so that the display goes in slices.
std::wstring Lines(size_t chars) {
    std::wstring result;
    for (int line = 0; result.size() < chars; ++line) result += L"line " + std::to_wstring(line) + L": some text\r\n";
    return result;
}

std::wstring BoxText(HWND box) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(box)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(box, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring X(size_t count) { return std::wstring(count, L'x'); }
std::wstring Emoji(size_t count) {
    std::wstring emoji;
    for (size_t i = 0; i < count; ++i) emoji += L"\U0001F600";
    return emoji;
}

bool ReadOnly(HWND box) { return (GetWindowLongW(box, GWL_STYLE) & ES_READONLY) != 0; }

// The edit control's end-of-line extended styles, from CommCtrl.h: EM_GETEXTENDEDSTYLE is ECM_FIRST (0x1500) + 11,
// ES_EX_ALLOWEOL_ALL is ES_EX_ALLOWEOL_CR (1) | ES_EX_ALLOWEOL_LF (2).
constexpr UINT kGetExtendedStyle = 0x150B;
constexpr LRESULT kAllowEolAll = 0x3;

// What a lone CR comes back as from a box that the display asked for every line end: itself where the box took the
// styles (Windows 10 1809 and later), an LF under Wine 8, whose box breaks at a lone LF but not at a lone CR
// (measured).
std::wstring LoneCrAsShown(HWND box) {
    return (SendMessageW(box, kGetExtendedStyle, 0, 0) & kAllowEolAll) == kAllowEolAll ? L"\r" : L"\n";
}

// Each lone CR of text as the box gives it back.
std::wstring WithLoneCrsAsShown(std::wstring text, HWND box) {
    const std::wstring cr = LoneCrAsShown(box);
    std::wstring result;
    for (size_t at = 0; at < text.size(); ++at)
        result +=
            text[at] == L'\r' && (at + 1 == text.size() || text[at + 1] != L'\n') ? cr : std::wstring(1, text[at]);
    return result;
}

// The box's lines as it breaks them (its lines without word wrap's: each line's text through EM_GETLINE, and a new
// line only after a line end).
std::vector<std::wstring> BoxLines(HWND box) {
    std::vector<std::wstring> lines;
    const auto count = static_cast<int>(SendMessageW(box, EM_GETLINECOUNT, 0, 0));
    for (int line = 0; line < count; ++line) {
        const auto at = static_cast<int>(SendMessageW(box, EM_LINEINDEX, line, 0));
        const auto length = static_cast<size_t>(SendMessageW(box, EM_LINELENGTH, at, 0));
        std::wstring text(std::max<size_t>(length, 1) + 1, L'\0');
        *reinterpret_cast<WORD*>(text.data()) = static_cast<WORD>(text.size());
        text.resize(static_cast<size_t>(SendMessageW(box, EM_GETLINE, line, reinterpret_cast<LPARAM>(text.data()))));
        lines.push_back(text);
    }
    return lines;
}

// The box's owner forwards nothing: the display runs through its own subclass of the box.
class DisplayFixture : public ::testing::Test {
protected:
    void SetUp() override {
        static const ATOM atom = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = &OwnerProc;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"KelvaneDisplayTestOwner";
            return RegisterClassW(&windowClass);
        }();
        ASSERT_NE(atom, 0);
        owner_ = CreateWindowExW(0, L"KelvaneDisplayTestOwner", L"owner", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(owner_, nullptr);
        box_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL, 0,
                               0, 380, 280, owner_, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(box_, nullptr);
        SendMessageW(box_, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
    }
    void TearDown() override {
        display_.Stop();
        if (owner_) DestroyWindow(owner_);
    }

    // Takes the owner's messages until the display has ended; answers whether it ended in time.
    bool PumpUntilEnded(DWORD timeoutMs = 60000) {
        const ULONGLONG start = GetTickCount64();
        while (display_.InProgress()) {
            if (GetTickCount64() - start > timeoutMs) return false;
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            if (display_.InProgress()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        return true;
    }

    // Takes the thread's messages until a message posted now has come back and a timer set now at the display's
    // own period (the shortest there is) has fired twice: whatever the display still had posted or set has had its
    // turn by then. Answers whether that happened within a generous bound.
    bool PumpPastPendingWork() {
        const UINT_PTR timer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, nullptr);
        if (!timer || !PostMessageW(owner_, WM_APP, 0, 0)) return false;
        bool marked = false;
        int fired = 0;
        const ULONGLONG start = GetTickCount64();
        while ((!marked || fired < 2) && GetTickCount64() - start < 30000) {
            MSG message;
            if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
                continue;
            }
            if (message.hwnd == owner_ && message.message == WM_APP) marked = true;
            if (!message.hwnd && message.message == WM_TIMER && message.wParam == timer) ++fired;
            DispatchMessageW(&message);
        }
        KillTimer(nullptr, timer);
        return marked && fired >= 2;
    }

    static LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        return DefWindowProcW(window, message, wParam, lParam);
    }

    display::TextDisplay display_;
    HWND owner_ = nullptr;
    HWND box_ = nullptr;
    const std::wstring text_ = Lines(256 << 10);
};

TEST_F(DisplayFixture, WithNobodyElseTheBoxEndsWithTheWholeText) {
    ASSERT_TRUE(display_.Show(box_, text_));
    ASSERT_TRUE(display_.InProgress());
    EXPECT_TRUE(ReadOnly(box_));
    EXPECT_LT(static_cast<size_t>(GetWindowTextLengthW(box_)), text_.size()) << "the first slice is the whole text";
    ASSERT_TRUE(PumpUntilEnded());
    EXPECT_TRUE(BoxText(box_) == text_);
    EXPECT_FALSE(ReadOnly(box_));
}

// NULs show as spaces, so the box holds as many characters as the text: one near the start, in the first slice,
// and one far past it. A file goes through the same way, decoded first only as far as its first slice.
TEST_F(DisplayFixture, NulsShowAsSpacesAndTheBoxHoldsEveryCharacter) {
    std::wstring withNuls = text_;
    withNuls[5] = L'\0';
    withNuls[withNuls.size() / 2] = L'\0';
    std::wstring expected = text_;
    expected[5] = expected[expected.size() / 2] = L' ';
    ASSERT_TRUE(display_.Show(box_, withNuls));
    ASSERT_TRUE(PumpUntilEnded());
    EXPECT_EQ(BoxText(box_).size(), expected.size());
    EXPECT_TRUE(BoxText(box_) == expected);
}

TEST_F(DisplayFixture, AFileWithABomBadBytesAndNulsEndsAsItsWholeText) {
    std::string bytes = "\xEF\xBB\xBF";
    std::wstring expected;
    for (int line = 0; bytes.size() < (256u << 10); ++line) {
        const std::string number = std::to_string(line);
        bytes += "line " + number + std::string(": \xE0] \0 \xC3\xA9\xF0\x9D\x84\x9E\xED\xA0\x80\r\n", 18);
        expected += L"line " + std::wstring(number.begin(), number.end()) +
                    L": \uFFFD]   \u00E9\U0001D11E\uFFFD\uFFFD\uFFFD\r\n";
    }
    ASSERT_TRUE(display_.Show(box_, text::FileText(bytes)));
    const std::wstring first = BoxText(box_);
    EXPECT_GT(first.size(), 0u);
    EXPECT_LT(first.size(), expected.size()) << "the first slice is the whole text";
    EXPECT_TRUE(expected.compare(0, first.size(), first) == 0) << "the first slice is not the text's start";
    ASSERT_TRUE(PumpUntilEnded());
    EXPECT_EQ(BoxText(box_).size(), expected.size());
    EXPECT_TRUE(BoxText(box_) == expected);
}

// Progress is told as the box holds it: rising, never past the whole, once done at the end with the file's line
// ends; a display stopped by another text ends with what the box held.
TEST_F(DisplayFixture, ProgressRisesToTheWholeAndEndsOnceWithTheLineEnds) {
    std::string bytes;
    while (bytes.size() < (256u << 10)) bytes += "a line\r\n";
    bytes += "last\n";
    std::vector<display::TextDisplay::Progress> told;
    display_.OnProgress([&](const display::TextDisplay::Progress& progress) { told.push_back(progress); });
    ASSERT_TRUE(display_.Show(box_, text::FileText(bytes)));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(told[0].done);
    EXPECT_EQ(told[0].total, bytes.size());
    EXPECT_EQ(told[0].shown, static_cast<size_t>(GetWindowTextLengthW(box_)));
    ASSERT_TRUE(PumpUntilEnded());
    ASSERT_GE(told.size(), 3u) << "256 KB in one or two slices";
    for (size_t i = 1; i < told.size(); ++i) {
        EXPECT_GE(told[i].shown, told[i - 1].shown);
        EXPECT_EQ(told[i].done, i + 1 == told.size());
    }
    EXPECT_EQ(told.back().shown, bytes.size());
    EXPECT_EQ(told.back().lineEnds, text::FileText::LineEnds::Mixed) << "CR LF and the last LF";

    told.clear();
    ASSERT_TRUE(display_.Show(box_, text::FileText(bytes)));
    const size_t first = static_cast<size_t>(GetWindowTextLengthW(box_));
    SetWindowTextW(box_, L"someone else's");
    ASSERT_FALSE(display_.InProgress());
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(told.back().done);
    EXPECT_EQ(told.back().shown, first);
}

// A file that begins with more CRs than twice what the box shows, so that its first decoded part is CRs alone and
// its NULs come only with the rest of the file: they still show as spaces.
TEST_F(DisplayFixture, AFileThatBeginsWithManyCrsStillShowsItsNulsAsSpaces) {
    const std::string lines = text::ToAnsi(Lines(64 << 10));
    std::string bytes = std::string(64 << 10, '\r') + std::string("a\0b\0c\r\n", 7) + lines;
    bytes[bytes.size() - 100] = '\0';
    std::string expected = bytes;
    std::replace(expected.begin(), expected.end(), '\0', ' ');
    ASSERT_TRUE(display_.Show(box_, text::FileText(bytes)));
    ASSERT_TRUE(PumpUntilEnded());
    const std::wstring shown = BoxText(box_);
    EXPECT_EQ(shown.size(), expected.size());
    EXPECT_TRUE(shown == WithLoneCrsAsShown(text::FromAnsi(expected), box_)) << "a NUL did not show as a space";
}

// A lone CR, a lone LF and a CR LF each end a line of the box, as Notepad shows them, in the first slice and in
// every later one; the box gives back each lone LF and CR LF as it is, and each lone CR as it took it.
TEST_F(DisplayFixture, EveryKindOfLineEndEndsALineOfTheBox) {
    std::wstring text;
    std::vector<std::wstring> lines;
    const wchar_t* const ends[] = {L"\r", L"\n", L"\r\n"};
    for (int line = 0; text.size() < (64u << 10); ++line) {
        lines.push_back(L"line " + std::to_wstring(line) + L": some text");
        text += lines.back() + ends[line % 3];
    }
    lines.emplace_back();  // after the last line end
    ASSERT_TRUE(display_.Show(box_, text));
    ASSERT_TRUE(display_.InProgress()) << "the text went in at once: no later slice is tried";
    ASSERT_TRUE(PumpUntilEnded());
    const std::vector<std::wstring> shown = BoxLines(box_);
    ASSERT_EQ(shown.size(), lines.size());
    for (size_t line = 0; line < lines.size(); ++line) ASSERT_EQ(shown[line], lines[line]) << "line " << line;
    EXPECT_TRUE(BoxText(box_) == WithLoneCrsAsShown(text, box_));
}

// One line far longer than the box lays out quickly, as a minified file has: the box holds it in lines of at most
// 512 characters (64 emoji), each cut after the last space before the 512th where one comes in its last 64
// characters, and nothing else changes.
TEST_F(DisplayFixture, ALongLineShowsInLinesOfAtMost512CharactersAndLosesNothing) {
    struct Case {
        const char* name;
        std::wstring line;
        size_t longestShown;
    };
    std::wstring words;
    for (int word = 0; words.size() < (256u << 10); ++word) words += L"word" + std::to_wstring(word % 1000) + L" ";
    const Case cases[] = {
        {"NoSpace", std::wstring(256u << 10, L'x'), 512}, {"Words", words, 512}, {"Emoji", Emoji(8192), 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(display_.Show(box_, c.line));
        ASSERT_TRUE(PumpUntilEnded());
        const std::wstring shown = BoxText(box_);
        std::wstring joined;
        size_t longest = 0, pieces = 0;
        for (size_t at = 0; at <= shown.size();) {
            const size_t end = std::min(shown.find(L"\r\n", at), shown.size());
            longest = std::max(longest, end - at);
            if (c.line == words && end < shown.size() && shown[end - 1] != L' ')
                ADD_FAILURE() << "a line of words cut inside a word at " << joined.size() + end - at;
            joined += shown.substr(at, end - at);
            ++pieces;
            at = end + 2;
        }
        EXPECT_TRUE(joined == c.line) << "the line's characters changed";
        EXPECT_LE(longest, c.longestShown);
        EXPECT_GE(pieces, c.line.size() / c.longestShown);
        if (c.line[0] == L'x') {
            EXPECT_TRUE(shown.substr(0, 514) == std::wstring(512, L'x') + L"\r\n");
        }
    }
}

struct ShapeCase {
    const char* name;
    display::LineEnds ends;
    std::wstring text;
    size_t from, to, column;
    std::optional<std::wstring> given;  // nullopt: the box is given the characters as they are
    size_t columnAfter;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class ShapeLinesTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeLinesTest, GivesEachLineEndAndLongLineAsTheBoxShowsIt) {
    const ShapeCase& c = GetParam();
    size_t column = c.column;
    std::wstring out = L"untouched";
    const bool changed = display::ShapeLines(c.text, c.from, c.to, c.ends, column, out);
    EXPECT_EQ(changed, c.given.has_value());
    EXPECT_TRUE(out == c.given.value_or(L"untouched"));
    EXPECT_EQ(column, c.columnAfter);
}

// The ends: both lone breaks kept where the box honours them; where it breaks at a lone LF alone (Wine), a lone CR
// given as an LF; at a lone CR alone, a lone LF as a CR; at neither (Windows before 1809), each as CR LF.
INSTANTIATE_TEST_SUITE_P(
    Table, ShapeLinesTest,
    ::testing::Values(
        ShapeCase{"KeptWhereTheBoxBreaksAtBoth", {L"\r", L"\n"}, L"a\rb\nc\r\nd", 0, 8, 0, std::nullopt, 1},
        ShapeCase{"LoneCrAsLfWhereTheBoxBreaksAtLf", {L"\n", L"\n"}, L"a\rb\r\nc\nd", 0, 8, 0, L"a\nb\r\nc\nd", 1},
        ShapeCase{"LoneLfAsCrWhereTheBoxBreaksAtCr", {L"\r", L"\r"}, L"a\nb\r\nc\rd", 0, 8, 0, L"a\rb\r\nc\rd", 1},
        ShapeCase{"EachLoneEndAsCrLfWhereTheBoxBreaksAtNeither",
                  {L"\r\n", L"\r\n"},
                  L"a\rb\nc\r\n",
                  0,
                  7,
                  0,
                  L"a\r\nb\r\nc\r\n",
                  0},
        ShapeCase{"ACrLastInTheTextIsLone", {L"\n", L"\n"}, L"ab\r", 0, 3, 0, L"ab\n", 0},
        ShapeCase{"ACrBeforeTheLfOfTheNextCrLfIsLone", {L"\n", L"\n"}, L"a\r\r\nb", 0, 5, 0, L"a\n\r\nb", 1},
        ShapeCase{"OnlyTheSliceIsGiven", {L"\n", L"\n"}, L"ab\rcd", 1, 4, 0, L"b\nc", 1},
        ShapeCase{"ALineOf512StaysWhole", {L"\n", L"\n"}, X(512), 0, 512, 0, std::nullopt, 512},
        ShapeCase{"ALongerLineIsCutEvery512",
                  {L"\n", L"\n"},
                  X(1300),
                  0,
                  1300,
                  0,
                  X(512) + L"\r\n" + X(512) + L"\r\n" + X(276),
                  276},
        ShapeCase{"CutAfterASpaceInTheLast64",
                  {L"\n", L"\n"},
                  X(480) + L" " + std::wstring(100, L'y'),
                  0,
                  581,
                  0,
                  X(480) + L" \r\n" + std::wstring(100, L'y'),
                  100},
        ShapeCase{"ASpaceBeforeTheLast64DoesNotCut",
                  {L"\n", L"\n"},
                  X(400) + L" " + X(200),
                  0,
                  601,
                  0,
                  X(400) + L" " + X(111) + L"\r\n" + X(89),
                  89},
        ShapeCase{"NeverInsideASurrogatePair",
                  {L"\n", L"\n"},
                  X(511) + L"\U0001F600x",
                  0,
                  514,
                  0,
                  X(511) + L"\U0001F600\r\nx",
                  1},
        ShapeCase{"ALineOfEmojiIsCutEvery64",
                  {L"\n", L"\n"},
                  Emoji(150),
                  0,
                  300,
                  0,
                  Emoji(64) + L"\r\n" + Emoji(64) + L"\r\n" + Emoji(22),
                  176},
        ShapeCase{
            "NotBeforeACombiningMark", {L"\n", L"\n"}, X(512) + L"\u0301y", 0, 514, 0, X(512) + L"\u0301\r\ny", 1},
        ShapeCase{"NotAroundAJoiner", {L"\n", L"\n"}, X(511) + L"a\u200Dbc", 0, 515, 0, X(511) + L"a\u200Db\r\nc", 1},
        ShapeCase{"ARunOfMarksIsCut64Later",
                  {L"\n", L"\n"},
                  X(512) + std::wstring(200, L'\u0301'),
                  0,
                  712,
                  0,
                  X(512) + std::wstring(64, L'\u0301') + L"\r\n" + std::wstring(136, L'\u0301'),
                  136},
        ShapeCase{"TheColumnCarriesFromTheLastSlice", {L"\n", L"\n"}, X(100), 0, 100, 500, X(12) + L"\r\n" + X(88), 88},
        ShapeCase{
            "ALineEndStartsTheColumnAgain", {L"\n", L"\n"}, X(20) + L"\r\n" + X(100), 0, 122, 490, std::nullopt, 100}),
    [](const auto& param) { return std::string(param.param.name); });

// A box short of memory may answer a set as done and keep what it held: nothing is then shown, and Show says so.
LRESULT CALLBACK KeepsItsText(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == WM_SETTEXT) return TRUE;
    return toolkit::NextSubclassProc(box, message, wParam, lParam);
}

TEST_F(DisplayFixture, ABoxThatKeepsItsTextAfterTheSetIsNotShown) {
    SetWindowTextW(box_, L"the earlier text");
    ASSERT_TRUE(toolkit::SubclassControl(box_, &KeepsItsText, 1, 0));
    for (const std::wstring& text : {std::wstring(L"a small file"), text_}) {
        EXPECT_FALSE(display_.Show(box_, text));
        EXPECT_EQ(display_.Failure(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
        EXPECT_FALSE(display_.InProgress());
        EXPECT_EQ(BoxText(box_), L"the earlier text");
    }
    toolkit::RemoveControlSubclass(box_, &KeepsItsText, 1);
}

// A box that takes less of a slice than it was given (here its text limit, reached part way): the display ends
// there, the box keeps what it took and becomes editable, and the report says why, once.
TEST_F(DisplayFixture, ABoxThatTakesLessOfASliceEndsTheDisplayAndItIsReported) {
    std::vector<DWORD> reports;
    display_.OnFailure([&](DWORD error) { reports.push_back(error); });
    ASSERT_TRUE(display_.Show(box_, text_));
    const size_t first = BoxText(box_).size();
    SendMessageW(box_, EM_SETLIMITTEXT, first + 100, 0);
    ASSERT_TRUE(PumpUntilEnded());
    EXPECT_EQ(reports, std::vector<DWORD>{ERROR_NOT_ENOUGH_MEMORY});
    const std::wstring kept = BoxText(box_);
    EXPECT_GE(kept.size(), first);
    EXPECT_LT(kept.size(), text_.size());
    EXPECT_TRUE(text_.compare(0, kept.size(), kept) == 0) << "the box's text is not the text's start";
    EXPECT_FALSE(ReadOnly(box_));
}

struct ForeignCase {
    const char* name;
    // Changes the box as another program would.
    std::function<void(HWND box)> change;
};

void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.name; }

class ForeignTextTest : public DisplayFixture, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignTextTest, ForeignTextStaysAndTheDisplayEnds) {
    ASSERT_TRUE(display_.Show(box_, text_));
    ASSERT_TRUE(display_.InProgress());
    // A slice or two in first, as a user would see the display going.
    MSG message;
    for (int i = 0; i < 3 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageW(&message);
    ASSERT_TRUE(display_.InProgress());

    GetParam().change(box_);
    const std::wstring foreign = BoxText(box_);
    EXPECT_FALSE(display_.InProgress()) << "the display goes on over another program's text";
    ASSERT_TRUE(PumpUntilEnded());
    ASSERT_TRUE(PumpPastPendingWork());
    EXPECT_EQ(BoxText(box_).size(), foreign.size()) << "the rest of the file was appended";
    EXPECT_TRUE(BoxText(box_) == foreign);
    EXPECT_FALSE(ReadOnly(box_));
}

// A change that no subclass sees: another program makes the box editable again and types into it, which goes into
// the box through no WM_SETTEXT or EM_REPLACESEL. The next turn finds the box's length changed: the typed text
// stays and nothing more is appended.
TEST_F(DisplayFixture, TypingAfterAnotherProgramMadeTheBoxEditableIsNoticedAndNothingIsAppended) {
    std::vector<DWORD> reports;
    display_.OnFailure([&](DWORD error) { reports.push_back(error); });
    ASSERT_TRUE(display_.Show(box_, text_));
    ASSERT_TRUE(display_.InProgress());
    const std::wstring before = BoxText(box_);
    SendMessageW(box_, EM_SETREADONLY, FALSE, 0);
    SendMessageW(box_, EM_SETSEL, 0, 0);
    SendMessageW(box_, WM_CHAR, L'x', 1);
    const std::wstring typed = BoxText(box_);
    ASSERT_TRUE(typed == L"x" + before) << "the box did not take the typed character";
    ASSERT_TRUE(PumpUntilEnded());
    ASSERT_TRUE(PumpPastPendingWork());
    EXPECT_EQ(BoxText(box_).size(), typed.size()) << "the rest of the text was appended to the typed text";
    EXPECT_TRUE(BoxText(box_) == typed);
    EXPECT_FALSE(ReadOnly(box_));
    EXPECT_TRUE(reports.empty()) << "another program's change is no failure of the box";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ForeignTextTest,
    ::testing::Values(
        // As long as what was shown: the length alone cannot tell it from the display's own text.
        ForeignCase{"SetTextOfTheShownLength",
                    [](HWND box) {
                        std::wstring other = BoxText(box);
                        for (wchar_t& c : other)
                            if (c == L'e') c = L'E';
                        SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(other.c_str()));
                    }},
        ForeignCase{
            "ShorterSetText",
            [](HWND box) { SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"another program's text")); }},
        ForeignCase{"EmptySetText", [](HWND box) { SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"")); }},
        // A selection replaced by as many characters: the length stays again.
        ForeignCase{"ReplacedSelectionOfTheSameLength",
                    [](HWND box) {
                        SendMessageW(box, EM_SETSEL, 0, 4);
                        SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"LINE"));
                    }}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
