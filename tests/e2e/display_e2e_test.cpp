// Large documents go into txtDemo in slices while the window keeps answering: the first text shows at once, a later
// launch returns at once, later commands replace or leave the display, and the box ends exactly as one
// SetWindowTextW would leave it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "common/SystemMessage.h"
#include "common/Text.h"
#include "common/UniqueHandle.h"
#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/ProbeClient.h"
#include "tests/e2e/Session.h"

using namespace e2e;

namespace {

HWND Box(HWND form) { return GetDlgItem(form, controls::kTxtDemo); }

LRESULT Ask(HWND form, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(Box(form), message, wParam, lParam, SMTO_NORMAL, 10000, &result);
    return static_cast<LRESULT>(result);
}

// The selection through EM_GETSEL's pointers: the packed answer holds 16 bits for each end, so past 64K it wraps
// (a caret at the end of 4 MiB would read as 0).
std::pair<DWORD, DWORD> Selection(HWND form) {
    DWORD start = 0xFFFFFFFF, end = 0xFFFFFFFF;
    Ask(form, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

// Another process asks the box its length while the display goes on; answers the longest wait in ms, or -1 when
// it once did not answer within the bound.
double LongestAnswer(HWND form, DWORD boundMs) {
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    double longest = 0;
    while (DisplayInProgress(form)) {
        DWORD_PTR length = 0;
        QueryPerformanceCounter(&start);
        if (!SendMessageTimeoutW(Box(form), WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, boundMs, &length)) return -1;
        QueryPerformanceCounter(&end);
        longest = std::max(longest, static_cast<double>(end.QuadPart - start.QuadPart) * 1000.0 /
                                        static_cast<double>(frequency.QuadPart));
        Sleep(20);
    }
    return longest;
}

class DisplayTest : public ::testing::Test {
protected:
    // A first instance launched with this file, once the file's first text is in txtDemo (the window shows
    // before the file is read).
    HWND StartShowing(const std::wstring& name, const std::string& bytes) {
        HWND form = session_.StartFirst(L"\"" + session_.Write(name, bytes) + L"\"");
        const LRESULT noFile = static_cast<LRESULT>(wcslen(L"No file\r\n"));
        EXPECT_TRUE(form && WaitUntil([&] { return Ask(form, WM_GETTEXTLENGTH) != noFile; }));
        return form;
    }

    void ExpectStoppedDisplayLeavesAWorkingWindow(HWND form, DWORD pid, size_t before);

    Session session_;
    const std::string big_ = ShortLines(4u << 20);
};

TEST_F(DisplayTest, FourMegabytesShowAtOnceWhileTheWindowAnswersAndEndAsOneSetText) {
    HWND form = session_.StartFirst();
    ASSERT_NE(form, nullptr);
    const std::wstring path = session_.Write(L"big.qrx", big_);

    Instance later = Instance::Launch(L"\"" + path + L"\"");
    EXPECT_EQ(later.WaitForExit(5000), static_cast<DWORD>(mMain::kExitDone)) << "the hand-off waited for the display";
    EXPECT_TRUE(DisplayInProgress(form)) << "4 MB should still be going in";
    const std::wstring start = ControlText(form, controls::kTxtDemo);
    EXPECT_GT(start.size(), 1000u) << "the visible box is filled at once";
    EXPECT_EQ(text::ToAnsi(start), big_.substr(0, start.size()));
    // Generous, so that only a window that stops answering breaks it: with every core kept four times over busy
    // (stress-ng, 60 workers on 15 cores) the longest wait measured 3.0 to 6.3 s. How long a slice keeps the window
    // waiting is the benchmark's figure (its goal about 100 ms), and the slices' sizes are the unit test
    // NextSliceTest's: the rest of the 4 MB put in at once kept the window from answering for only 2.3 s here
    // (measured), under this bound.
    const double longest = LongestAnswer(form, 15000);
    EXPECT_GE(longest, 0) << "the window did not answer within 15 s during the display";
    std::printf("longest wait for an answer during the display: %.0f ms\n", longest);

    ASSERT_TRUE(WaitForDisplay(form));
    EXPECT_TRUE(text::ToAnsi(ControlText(form, controls::kTxtDemo)) == big_) << "txtDemo is not the whole file";
    EXPECT_EQ(Selection(form), std::make_pair(DWORD{0}, DWORD{0})) << "the caret is at 0, nothing selected";
    EXPECT_EQ(Ask(form, EM_GETFIRSTVISIBLELINE), 0);
    EXPECT_EQ(Ask(form, EM_GETMODIFY), 0);
    EXPECT_EQ(Ask(form, EM_CANUNDO), 0);
}

// A file that takes seconds to read (sparse, 800 MB of NULs; 1.2 GB kept the window from answering for 3 to 5 s
// when it read the file itself): the file is read off the window's thread, so the window answers all along, and
// the later launch ends at once.
TEST_F(DisplayTest, AFileThatTakesSecondsToReadLeavesTheWindowAnswering) {
    HWND form = session_.StartFirst();
    ASSERT_NE(form, nullptr);
    const std::wstring path = session_.Write(L"sparse.qrx", "");
    ASSERT_TRUE(testing_support::MakeSparse(path, 800LL << 20));
    const DWORD_PTR noFile = wcslen(L"No file\r\n");
    Instance later = Instance::Launch(L"\"" + path + L"\"");
    // The order of events, not their times, shows where the file is read: the hand-off comes back as soon as the
    // window has taken the command, and the window then answers while the box still shows no file. A window that
    // read the file itself would answer the hand-off, and then this, only once the file was read and shown.
    ASSERT_EQ(later.WaitForExit(60000), static_cast<DWORD>(mMain::kExitDone));
    DWORD_PTR length = 0;
    ASSERT_NE(SendMessageTimeoutW(Box(form), WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 30000, &length), 0u)
        << "the window did not answer";
    EXPECT_EQ(length, noFile) << "the file was shown before the window answered: it was read on the window's thread";
    EXPECT_TRUE(WaitUntil(
        [&] {
            return SendMessageTimeoutW(Box(form), WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 30000, &length) &&
                   length != noFile;
        },
        120000))
        << "no first text";
    for (HWND box : MessageBoxes(session_.First().Pid())) ADD_FAILURE() << text::ToUtf8(MessageBoxText(box));
    // NULs show as spaces.
    EXPECT_EQ(ControlText(form, controls::kTxtDemo).substr(0, 8), std::wstring(8, L' '));
}

TEST_F(DisplayTest, TheUsersCaretSelectionAndScrollStayAndTypingChangesNothing) {
    HWND form = StartShowing(L"big.qrx", big_);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(DisplayInProgress(form));
    // As the user would: select, scroll, then type over the selection.
    Ask(form, EM_SETSEL, 5, 10);
    Ask(form, EM_LINESCROLL, 0, 20);
    Ask(form, WM_CHAR, 'x', 1);
    ASSERT_TRUE(WaitForDisplay(form));
    EXPECT_TRUE(text::ToAnsi(ControlText(form, controls::kTxtDemo)) == big_) << "typing got into the text";
    EXPECT_EQ(Selection(form), std::make_pair(DWORD{5}, DWORD{10}));
    EXPECT_EQ(Ask(form, EM_GETFIRSTVISIBLELINE), 20);
    // Editable again.
    Ask(form, WM_CHAR, 'x', 1);
    EXPECT_EQ(Ask(form, WM_GETTEXTLENGTH), static_cast<LRESULT>(big_.size() - 4));
}

TEST_F(DisplayTest, AnotherFileHandedOverDuringTheDisplayReplacesIt) {
    HWND form = StartShowing(L"big.qrx", big_);
    ASSERT_NE(form, nullptr);
    const std::wstring second = session_.Write(L"second.qrx", "the second file");
    ASSERT_TRUE(DisplayInProgress(form));

    EXPECT_EQ(Session::HandOff(second), static_cast<DWORD>(mMain::kExitDone));
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"the second file");
    EXPECT_FALSE(DisplayInProgress(form));
    Sleep(500);  // long enough for several slices of the earlier display, were it still going
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"the second file");
    EXPECT_EQ(ControlText(form, controls::kLblCurrent), second);
}

TEST_F(DisplayTest, AFailingHandOffDuringTheDisplayGivesTheBoxAndTheFirstFileEndsWhole) {
    HWND form = StartShowing(L"big.qrx", big_);
    ASSERT_NE(form, nullptr);
    const std::wstring missing = session_.Folder() + L"\\missing.qrx";
    ASSERT_TRUE(DisplayInProgress(form));

    Instance later = Instance::Launch(L"\"" + missing + L"\"");
    HWND box = WaitForMessageBox(session_.First().Pid());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), L"An error occurred: " + SystemMessage(ERROR_FILE_NOT_FOUND));
    // The display goes on under the open box.
    ASSERT_TRUE(WaitForDisplay(form));
    EXPECT_NE(WaitForMessageBox(session_.First().Pid(), 0), nullptr);
    EXPECT_TRUE(text::ToAnsi(ControlText(form, controls::kTxtDemo)) == big_) << "txtDemo is not the first file";
    EXPECT_EQ(ControlText(form, controls::kLblCurrent), missing);
    AnswerMessageBox(box);
    // The sender was answered once its command was taken, however long the box then stood.
    EXPECT_EQ(later.WaitForExit(), static_cast<DWORD>(mMain::kExitDone));
}

TEST_F(DisplayTest, ClosingDuringTheDisplayEndsTheProcessCleanly) {
    HWND form = StartShowing(L"big.qrx", big_);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(DisplayInProgress(form));
    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(session_.First().WaitForExit(15000), static_cast<DWORD>(mMain::kExitDone));
    EXPECT_FALSE(InstanceMutexExists());
    EXPECT_EQ(FindMarkedWindow(), nullptr);
}

// Every other character a CR or LF: whatever sizes the slices take, their ends meet CR LF pairs, and a pair split
// between two slices would still give the same characters. The box's own line count tells: one line per pair.
TEST_F(DisplayTest, CrLfPairsAtSliceEndsGiveTheSameTextAndLines) {
    std::string pairs;
    for (int i = 0; pairs.size() < (256u << 10); ++i) pairs += i % 3 ? "\r\n" : "x\r\n\r\n";
    HWND form = StartShowing(L"pairs.qrx", pairs);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(WaitForDisplay(form));
    EXPECT_TRUE(text::ToAnsi(ControlText(form, controls::kTxtDemo)) == pairs) << "not byte-identical";
    size_t lines = 1;
    for (size_t at = pairs.find("\r\n"); at != std::string::npos; at = pairs.find("\r\n", at + 2)) ++lines;
    EXPECT_EQ(Ask(form, EM_GETLINECOUNT), static_cast<LRESULT>(lines));
}

// NULs in the first slice and far past it: each shows as a space, as in Notepad, and the box holds every
// character of the file; no box follows.
TEST_F(DisplayTest, NulsShowAsSpacesAndTheWholeFileGoesIn) {
    std::string bytes = ShortLines(1u << 20);
    bytes[3] = '\0';
    bytes[600000] = '\0';
    std::string expected = bytes;
    expected[3] = expected[600000] = ' ';
    HWND form = StartShowing(L"nuls.qrx", bytes);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(WaitForDisplay(form));
    const std::wstring shown = ControlText(form, controls::kTxtDemo);
    EXPECT_EQ(shown.size(), expected.size());
    EXPECT_TRUE(text::ToAnsi(shown) == expected) << shown.size() << " characters";
    EXPECT_TRUE(MessageBoxes(session_.First().Pid()).empty());
    EXPECT_EQ(ControlText(form, controls::kLblCurrent), session_.Folder() + L"\\nuls.qrx");
}

// A display the box stopped part way leaves a working window: one message box saying so, the box editable and
// holding the file's start, and the next document (large enough for slices) shown whole, with no other box.
void DisplayTest::ExpectStoppedDisplayLeavesAWorkingWindow(HWND form, DWORD pid, size_t before) {
    HWND box = WaitForMessageBox(pid, 60000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), L"An error occurred: " + SystemMessage(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_FALSE(DisplayInProgress(form));
    const std::wstring kept = ControlText(form, controls::kTxtDemo);
    EXPECT_GE(kept.size(), before);
    EXPECT_LT(kept.size(), big_.size());
    EXPECT_TRUE(text::ToAnsi(kept) == big_.substr(0, kept.size())) << "the box's text is not the file's start";
    AnswerMessageBox(box);

    const std::string next = ShortLines(512u << 10);
    ASSERT_EQ(Session::HandOff(session_.Write(L"next.qrx", next)), static_cast<DWORD>(mMain::kExitDone));
    ASSERT_TRUE(WaitForDisplay(form));
    const std::wstring shown = ControlText(form, controls::kTxtDemo);
    EXPECT_EQ(shown.size(), next.size());
    EXPECT_TRUE(text::ToAnsi(shown) == next) << "the next document is not whole";
    EXPECT_TRUE(MessageBoxes(pid).empty()) << "more than one message box";
}

// A box that takes less of a slice than it is given (here because another program lowers its text limit during
// the display): the display stops there. The next document has the box's whole room again.
TEST_F(DisplayTest, ABoxThatTakesLessOfASliceEndsTheDisplayWithTheMessageBox) {
    HWND form = StartShowing(L"big.qrx", big_);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(DisplayInProgress(form));
    const auto before = static_cast<size_t>(Ask(form, WM_GETTEXTLENGTH));
    Ask(form, EM_SETLIMITTEXT, before + 10);
    ExpectStoppedDisplayLeavesAWorkingWindow(form, session_.First().Pid(), before);
    session_.ExpectStillAnswers(form);
}

// A box that refuses one slice, taking nothing of it, as a box short of memory does (the probe's txtDemo stops the
// next append before it reaches the box).
TEST_F(DisplayTest, ABoxThatRefusesASliceEndsTheDisplayOnceAndTheNextDocumentShowsWhole) {
    const ProbeClient probe;
    ASSERT_TRUE(probe.Ready());
    HWND form = probe.Form();
    ASSERT_EQ(Session::HandOff(session_.Write(L"big.qrx", big_)), static_cast<DWORD>(mMain::kExitDone));
    ASSERT_TRUE(DisplayInProgress(form));
    const auto before = static_cast<size_t>(Ask(form, WM_GETTEXTLENGTH));
    ASSERT_EQ(probe.Ask(probe::kRefuseNextAppend), 1);
    ExpectStoppedDisplayLeavesAWorkingWindow(form, probe.Process().Pid(), before);
}

// Another program puts its own text into the box during the display: it stays as it was put. As long as what was
// shown (read just before), the length alone would not tell it from the display's own text.
class ForeignTextTest : public DisplayTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ForeignTextTest, AnotherProgramsTextStaysAndTheRestIsNotAppended) {
    const bool sameLength = GetParam();
    HWND form = StartShowing(L"big.qrx", big_);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(DisplayInProgress(form));
    std::wstring foreign = L"another program's text";
    if (sameLength) {
        foreign = text::FromAnsi(big_.substr(0, static_cast<size_t>(Ask(form, WM_GETTEXTLENGTH))));
        for (wchar_t& c : foreign)
            if (c == L'e') c = L'E';
    }
    Ask(form, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(foreign.c_str()));
    ASSERT_TRUE(WaitForDisplay(form, 10000)) << "the display went on";
    Sleep(500);  // long enough for several slices, were it still going
    const std::wstring shown = ControlText(form, controls::kTxtDemo);
    EXPECT_EQ(shown.size(), foreign.size());
    EXPECT_TRUE(shown == foreign) << "txtDemo is not the other program's text";
    EXPECT_FALSE(DisplayInProgress(form));
}

INSTANTIATE_TEST_SUITE_P(Display, ForeignTextTest, ::testing::Values(true, false),
                         [](const auto& param) { return std::string(param.param ? "AsLongAsShown" : "Short"); });

}  // namespace
