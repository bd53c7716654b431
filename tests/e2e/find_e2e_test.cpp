// Find in a real instance, driven with real key presses: Ctrl+F brings the system's Find dialog, owned by the
// window; Enter in it finds the next match (down, or up, with or without case, round the end), F3 and Shift+F3
// in the box find again; a search that finds nothing says so in a message box titled "Kelvane"; and during a
// 16 MB display the search looks at what has arrived while the window goes on answering.
#include <windows.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/Session.h"
#include "tests/support/TestSupport.h"

using namespace e2e;

namespace {

// The Find dialog's find-what field (dlgs.h edt1), in Windows' dialog and in Wine's.
constexpr int kEdt1 = 0x0480;

HWND Box(HWND form) { return GetDlgItem(form, controls::kTxtDemo); }

// A visible dialog owned by owner that has this control; nullptr when there is none.
HWND OwnedDialogWith(HWND owner, int control) {
    struct Search {
        HWND owner;
        int control;
        HWND found;
    } search{owner, control, nullptr};
    EnumWindows(
        [](HWND window, LPARAM param) WINAPI -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            wchar_t className[16] = {};
            GetClassNameW(window, className, 16);
            if (GetWindow(window, GW_OWNER) != s->owner || std::wstring(className) != L"#32770" ||
                !IsWindowVisible(window) || !GetDlgItem(window, s->control))
                return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND FindDialog(HWND form) { return OwnedDialogWith(form, kEdt1); }

bool TakeForeground(HWND window) {
    SetForegroundWindow(window);
    return WaitUntil([&] { return GetForegroundWindow() == window; });
}

// The selection through EM_GETSEL's pointers (its packed answer holds 16 bits for each end).
std::pair<DWORD, DWORD> Selection(HWND form) {
    DWORD start = 0xFFFFFFFF, end = 0xFFFFFFFF;
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(Box(form), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end),
                        SMTO_NORMAL, 10000, &ignored);
    return {start, end};
}

std::pair<DWORD, DWORD> Range(size_t start, size_t length) {
    return {static_cast<DWORD>(start), static_cast<DWORD>(start + length)};
}

// Waits until the selection is this one, the window answering a WM_NULL within bound throughout.
bool WaitForSelection(HWND form, std::pair<DWORD, DWORD> expected, DWORD timeoutMs = 30000,
                      DWORD answerBoundMs = 5000) {
    bool answered = true;
    const bool reached = WaitUntil(
        [&] {
            DWORD_PTR ignored = 0;
            answered = answered && SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_NORMAL, answerBoundMs, &ignored);
            return Selection(form) == expected;
        },
        timeoutMs);
    EXPECT_TRUE(answered) << "the window once took more than " << answerBoundMs << " ms to answer";
    return reached;
}

// The status bar's last part, where a search leaves its word.
std::wstring StatusNote(HWND form) {
    const std::vector<std::wstring> parts = StatusBarTexts(form);
    return parts.size() == 4 ? parts[3] : L"(no status bar of four parts)";
}

// Ctrl+F in the window, which the test put in the foreground; answers the Find dialog once it has the foreground.
HWND PressCtrlF(HWND form) {
    EXPECT_TRUE(TakeForeground(form)) << "the window did not take the foreground";
    PressChord({VK_CONTROL, 'F'});
    HWND dialog = nullptr;
    // Wine takes a second or two to build a dialog on an idle machine: a generous bound.
    EXPECT_TRUE(WaitUntil([&] { return (dialog = FindDialog(form)) != nullptr; }, 60000)) << "no Find dialog";
    if (dialog) {
        EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == dialog; }));
    }
    return dialog;
}

// A message box of the process: a dialog with the static text 0xFFFF that a message box shows its text in.
HWND WaitForMessageBoxOver(HWND owner) {
    HWND box = nullptr;
    WaitUntil([&] { return (box = OwnedDialogWith(owner, 0xFFFF)) != nullptr; }, 30000);
    return box;
}

class FindTest : public ::testing::Test {
protected:
    HWND StartShowing(const std::string& bytes) {
        HWND form = session_.StartFirst(L"\"" + session_.Write(L"find.qrx", bytes) + L"\"");
        const LRESULT noFile = static_cast<LRESULT>(wcslen(L"No file\r\n"));
        EXPECT_TRUE(form && WaitUntil([&] {
                        DWORD_PTR length = 0;
                        SendMessageTimeoutW(Box(form), WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 10000, &length);
                        return static_cast<LRESULT>(length) != noFile;
                    }));
        return form;
    }
    Session session_;
};

// "beta" at 6, "Beta" at 18 and "beta" at 24.
constexpr char kText[] = "alpha beta\r\nGamma Beta\r\nbeta end";

TEST_F(FindTest, EnterF3AndShiftF3FindDownAndUpWithAndWithoutCaseAndWrapAround) {
    HWND form = StartShowing(kText);
    ASSERT_NE(form, nullptr);
    HWND dialog = PressCtrlF(form);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"alpha beta\r\nGamma Beta\r\nbeta end")
        << "no character of Ctrl+F in the box";

    TypeText(L"beta");
    ASSERT_TRUE(WaitUntil([&] { return WindowText(GetDlgItem(dialog, kEdt1)) == L"beta"; }));
    {
        SCOPED_TRACE("Enter in the dialog: down, without case, round the end");
        for (const auto& expected : {Range(6, 4), Range(18, 4), Range(24, 4), Range(6, 4)}) {
            PressChord({VK_RETURN});
            EXPECT_TRUE(WaitForSelection(form, expected)) << expected.first;
        }
        EXPECT_TRUE(WaitUntil([&] { return StatusNote(form) == L"Passed the end; found from the top"; }))
            << "the status bar said " << testing::PrintToString(StatusNote(form));
    }
    {
        SCOPED_TRACE("Escape, then F3 and Shift+F3 in the box");
        PressChord({VK_ESCAPE});
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); })) << "Escape left the dialog open";
        ASSERT_TRUE(TakeForeground(form));
        PressChord({VK_F3});
        EXPECT_TRUE(WaitForSelection(form, Range(18, 4)));
        EXPECT_TRUE(WaitUntil([&] { return StatusNote(form).empty(); })) << "a plain match leaves no word";
        PressChord({VK_SHIFT, VK_F3});
        EXPECT_TRUE(WaitForSelection(form, Range(6, 4)));
        PressChord({VK_SHIFT, VK_F3});
        EXPECT_TRUE(WaitForSelection(form, Range(24, 4))) << "up round the start, from the bottom";
        EXPECT_TRUE(WaitUntil([&] { return StatusNote(form) == L"Passed the start; found from the bottom"; }))
            << "the status bar said " << testing::PrintToString(StatusNote(form));
    }
    {
        SCOPED_TRACE("Match case (Alt+C), then Up (Alt+U)");
        dialog = PressCtrlF(form);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(WindowText(GetDlgItem(dialog, kEdt1)), L"beta") << "the dialog offers what it last found";
        PressChord({VK_MENU, 'C'});
        PressChord({VK_RETURN});
        EXPECT_TRUE(WaitForSelection(form, Range(6, 4))) << "down from 28 with case: round the end, past Beta";
        PressChord({VK_RETURN});
        EXPECT_TRUE(WaitForSelection(form, Range(24, 4)));
        PressChord({VK_MENU, 'U'});
        PressChord({VK_RETURN});
        EXPECT_TRUE(WaitForSelection(form, Range(6, 4))) << "up from 24 with case, past Beta";
        PressChord({VK_ESCAPE});
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
    }
    {
        SCOPED_TRACE("Edit > Find Next by its access keys (Alt+E, N)");
        ASSERT_TRUE(TakeForeground(form));
        PressChord({VK_MENU, 'E'});
        ASSERT_TRUE(WaitUntil([&] { return InMenu(form); })) << "the Edit menu did not open";
        PressChord({'N'});
        EXPECT_TRUE(WaitForSelection(form, Range(24, 4))) << "down from 10, with the case of the last search";
        EXPECT_TRUE(WaitUntil([&] { return !InMenu(form); })) << "the menu stayed open";
    }
    EXPECT_TRUE(MessageBoxes(session_.First().Pid()).empty());
    session_.ExpectStillAnswers(form);
}

TEST_F(FindTest, ASearchThatFindsNothingSaysSoOverTheDialogAndMovesNothing) {
    HWND form = StartShowing(kText);
    ASSERT_NE(form, nullptr);
    HWND dialog = PressCtrlF(form);
    ASSERT_NE(dialog, nullptr);
    TypeText(L"beta");
    PressChord({VK_RETURN});
    ASSERT_TRUE(WaitForSelection(form, Range(6, 4)));

    // The dialog's field: its whole text selected, replaced by what is typed next.
    PressChord({VK_HOME});
    PressChord({VK_SHIFT, VK_END});
    TypeText(L"zebra");
    ASSERT_TRUE(WaitUntil([&] { return WindowText(GetDlgItem(dialog, kEdt1)) == L"zebra"; }));
    PressChord({VK_RETURN});
    HWND box = WaitForMessageBoxOver(dialog);
    ASSERT_NE(box, nullptr) << "no message box over the Find dialog";
    EXPECT_EQ(MessageBoxText(box), L"Cannot find \"zebra\"");
    EXPECT_EQ(WindowText(box), L"Kelvane");
    EXPECT_EQ(Selection(form), Range(6, 4));
    AnswerMessageBox(box);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
    // The dialog is the user's again: Escape closes it.
    ASSERT_TRUE(TakeForeground(dialog));
    PressChord({VK_ESCAPE});
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
    session_.ExpectStillAnswers(form);
}

size_t BoxLength(HWND form) {
    DWORD_PTR length = 0;
    SendMessageTimeoutW(Box(form), WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 15000, &length);
    return length;
}

TEST_F(FindTest, DuringASixteenMegabyteDisplayItSearchesWhatHasArrivedAndTheWindowAnswers) {
    const std::string top = "needle at the top\r\n";
    const std::string lines = ShortLines(16u << 20);
    const std::string last = "the last needle\r\n";
    const size_t whole = top.size() + lines.size() + last.size();
    HWND form = StartShowing(top + lines + last);
    ASSERT_NE(form, nullptr);
    // As generous as the display's own test: under Wine each of the display's later slices may take a second,
    // and more on a loaded machine.
    constexpr DWORD kAnswerMs = 15000;

    HWND dialog = PressCtrlF(form);
    ASSERT_NE(dialog, nullptr);
    TypeText(L"last needle");
    ASSERT_TRUE(WaitUntil([&] { return WindowText(GetDlgItem(dialog, kEdt1)) == L"last needle"; }));
    // Under Wine the display takes about 15 s, so the search begins while less than half the text has arrived
    // (Windows' box may have it all at once): the rest, at more than a second a megabyte, cannot come meanwhile.
    const bool early = DisplayInProgress(form) && BoxLength(form) < whole / 2;
    if (testing_support::RunningOnWine()) {
        ASSERT_TRUE(early) << "half the text had arrived before the find began";
    }
    if (early) {
        // What has not arrived is not waited for: the search looks at what the box holds now.
        PressChord({VK_RETURN});
        HWND box = WaitForMessageBoxOver(dialog);
        ASSERT_NE(box, nullptr) << "no word that nothing was found";
        EXPECT_EQ(MessageBoxText(box), L"Cannot find \"last needle\"");
        EXPECT_TRUE(DisplayInProgress(form)) << "the search waited for the display";
        AnswerMessageBox(box);
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
        ASSERT_TRUE(TakeForeground(dialog));
    }

    PressChord({VK_HOME});
    PressChord({VK_SHIFT, VK_END});
    TypeText(L"needle");
    ASSERT_TRUE(WaitUntil([&] { return WindowText(GetDlgItem(dialog, kEdt1)) == L"needle"; }));
    PressChord({VK_RETURN});
    EXPECT_TRUE(WaitForSelection(form, Range(0, 6), 60000, kAnswerMs));

    ASSERT_TRUE(WaitForDisplay(form, 300000));
    // The whole 16 MB now: from the top's match on to the very end, the window answering throughout.
    PressChord({VK_RETURN});
    EXPECT_TRUE(WaitForSelection(form, Range(whole - last.size() + 9, 6), 60000, kAnswerMs));
    EXPECT_EQ(MessageBoxes(session_.First().Pid()).size(), 1u) << "only the Find dialog is up";
}

}  // namespace
