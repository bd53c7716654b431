// The message box of a failed hand-off held open past the sender's 5000 ms: the sender was answered when its
// command was taken and has ended with 0, further hand-offs run in nested ProcessCommand calls under the open box,
// and once every box is closed the window works as before.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/SystemMessage.h"
#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/Session.h"
#include "tests/reliability/Reliability.h"

using namespace e2e;
using namespace reliability;

namespace {

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

HWND WaitForAnotherBox(DWORD pid, HWND known) {
    HWND found = nullptr;
    WaitUntil([&] {
        for (HWND box : MessageBoxes(pid))
            if (box != known) found = box;
        return found != nullptr;
    });
    return found;
}

TEST(HeldBox, SenderIsAnsweredLaterHandOffsNestAndClosingEveryBoxLeavesTheWindowWorking) {
    Session session;
    const std::wstring earlier = session.Write(L"earlier.qrx", "earlier document");
    HWND form = session.StartFirst(Quoted(earlier));
    ASSERT_NE(form, nullptr);
    const DWORD pid = session.First().Pid();
    const std::wstring notFound = L"An error occurred: " + SystemMessage(ERROR_FILE_NOT_FOUND);

    const ULONGLONG start = GetTickCount64();
    Instance held = Instance::Launch(Quoted(session.Folder() + L"\\held.qrx"));
    HWND outer = WaitForMessageBox(pid);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(MessageBoxText(outer), notFound);

    // A good file under the open box: shown by a nested call, and its sender is answered.
    const std::wstring nested = session.Write(L"nested.qrx", "shown under the open box");
    EXPECT_EQ(Session::HandOff(nested), static_cast<DWORD>(mMain::kExitDone));
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"shown under the open box");
    EXPECT_EQ(ControlText(form, controls::kLblCurrent), nested);

    // A missing file under the open box: a second box over the first; answered, its sender is done.
    Instance second = Instance::Launch(Quoted(session.Folder() + L"\\nested-missing.qrx"));
    HWND inner = WaitForAnotherBox(pid, outer);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(MessageBoxText(inner), notFound);
    AnswerMessageBox(inner);
    EXPECT_EQ(second.WaitForExit(), static_cast<DWORD>(mMain::kExitDone));

    // The first sender was answered once its command was taken, and ended with 0 without a notice; past its
    // 5000 ms the first instance's box still stands until the user closes it.
    EXPECT_EQ(held.WaitForExit(), static_cast<DWORD>(mMain::kExitDone));
    const double heldSeconds = static_cast<double>(GetTickCount64() - start) / 1000.0;
    Sleep(static_cast<DWORD>(std::max(0.0, 5500.0 - heldSeconds * 1000.0)));
    EXPECT_TRUE(IsWindow(outer) && IsWindowVisible(outer)) << "the box went with its sender";
    EXPECT_EQ(MessageBoxes(pid), std::vector<HWND>{outer});

    AnswerMessageBox(outer);
    EXPECT_TRUE(WaitUntil([&] { return MessageBoxes(pid).empty(); }));
    // The outer call's failure leaves the nested call's file on show.
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"shown under the open box");
    Figure(
        "held box: sender ended with exit %d within %.1f s, the box still open past 5.5 s; 2 nested hand-offs (1 file "
        "shown, "
        "1 box answered, sender exit 0); window answers after both boxes closed",
        static_cast<int>(held.WaitForExit(0)), heldSeconds);
    session.ExpectStillAnswers(form);
}

}  // namespace
