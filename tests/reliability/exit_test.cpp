// Closing always ends the process, whatever state its memory is in. A storm of hand-offs too large for Wine to
// deliver (over about 1 MiB each) leaves memory behind in the receiver for each one. After 150 of 2 MB, closing
// the window destroyed it and released the mutex, but Wine sent the window neither WM_DESTROY nor WM_NCDESTROY
// (measured), so nothing ended the message loop and the process ran on with no window.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/e2e/Driver.h"
#include "tests/e2e/Session.h"
#include "tests/reliability/Reliability.h"

using namespace e2e;
using namespace reliability;

namespace {

TEST(ExitAfterDestroy, AWindowClosedAfterAStormOfUndeliverableHandOffsEndsItsProcess) {
    if (!testing_support::RunningOnWine()) GTEST_SKIP() << "the undeliverable hand-off and its leak are Wine's";
    Session session;
    HWND form = session.StartFirst();
    ASSERT_NE(form, nullptr);
    const DWORD pid = session.First().Pid();
    const double before = WorkingSetMb(pid);

    const int count = Count(150, 400);
    StormOfUndeliverableHandOffs(form, count);
    const double after = WorkingSetMb(pid);
    ASSERT_TRUE(session.First().Running());

    const ULONGLONG closed = GetTickCount64();
    PostMessageW(form, WM_CLOSE, 0, 0);
    // Generous: Wine takes about 2 s to take a framed window away without a window manager.
    const DWORD code = session.First().WaitForExit(15000);
    const double seconds = static_cast<double>(GetTickCount64() - closed) / 1000.0;
    Figure(
        "exit after a storm: %d hand-offs of 2 MB took the process from %.0f to %.0f MB; closed, it ended with "
        "exit %lu after %.1f s",
        count, before, after, static_cast<unsigned long>(code), seconds);
    EXPECT_GT(after - before, 200.0) << "the storm did not put the process under memory pressure";
    EXPECT_EQ(code, 0u) << "the process outlived its window";
    EXPECT_FALSE(InstanceMutexExists());
    EXPECT_EQ(FindMarkedWindow(), nullptr);
}

}  // namespace
