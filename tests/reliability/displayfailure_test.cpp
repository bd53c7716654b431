// A display during a storm of hand-offs too large for Wine to deliver (over about 1 MiB each), each failed delivery
// leaving memory behind: the display ends with the box editable, no message box comes unless one says what
// stopped it, and the window still closes cleanly. (After such a storm Wine delivers no message another process
// sends the window any more, so neither its text nor a later hand-off can be seen from outside: behaviour.md.)
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "common/SystemMessage.h"
#include "launch/mMain.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/Session.h"
#include "tests/reliability/Reliability.h"

using namespace e2e;
using namespace reliability;

namespace {

TEST(DisplayFailure, AStormOfUndeliverableHandOffsDuringADisplayEndsWithTheBoxEditable) {
    if (!testing_support::RunningOnWine()) GTEST_SKIP() << "the undeliverable hand-off and its leak are Wine's";
    Session session;
    // 16 MB: long enough that the display still runs when the failed deliveries have spent the window thread's
    // nesting (about 65 of them); after that even the thread's own messages to its box and the box's painting go
    // undispatched unless the display and the message loop reach the procedure themselves.
    HWND form = session.StartFirst(L"\"" + session.Write(L"big.qrx", ShortLines(16u << 20)) + L"\"");
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return DisplayInProgress(form); })) << "no display began";
    const DWORD pid = session.First().Pid();
    const BoxAnswerer boxes(pid);
    const double before = WorkingSetMb(pid);

    const int count = Count(1000, 2000);
    StormOfUndeliverableHandOffs(form, count);
    const double after = WorkingSetMb(pid);
    EXPECT_GT(after - before, 200.0) << "the storm did not put the process under memory pressure";

    // Generous: a 16 MB display takes about 15 s under Wine, many more on a loaded machine.
    EXPECT_TRUE(WaitForDisplay(form, 240000)) << "the box stayed read-only";
    Figure("display under a storm: %d hand-offs of 2 MB took the process from %.0f to %.0f MB; %zu message boxes",
           count, before, after, boxes.Answered());
    EXPECT_LE(boxes.Answered(), 1u);
    for (const std::wstring& text : boxes.Texts())
        EXPECT_EQ(text, L"An error occurred: " + SystemMessage(ERROR_NOT_ENOUGH_MEMORY));
    ASSERT_TRUE(session.First().Running());

    PostMessageW(form, WM_CLOSE, 0, 0);
    // Generous: Wine takes about 2 s to take a framed window away without a window manager.
    EXPECT_EQ(session.First().WaitForExit(15000), static_cast<DWORD>(mMain::kExitDone));
}

}  // namespace
