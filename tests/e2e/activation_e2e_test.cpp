// A later launch without a command line: it sends nothing to a visible first instance, but brings its window to
// the front, restoring it first when it is minimized.
#include <gtest/gtest.h>

#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/Session.h"

using namespace e2e;

namespace {

class EmptyLaunchTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { EndAllInstances(); }
};

// Against a stand-in first instance, which records anything it is sent.
TEST_P(EmptyLaunchTest, SendsNothingAndBringsTheWindowToTheFront) {
    const bool minimized = GetParam();
    FakeFirstInstance fake(true);
    if (minimized) ShowWindow(fake.Window(), SW_MINIMIZE);
    ASSERT_EQ(IsIconic(fake.Window()) != FALSE, minimized);
    (void)TakeForeground();
    ASSERT_NE(GetForegroundWindow(), fake.Window()) << "the test could not take the foreground";

    Instance later = Instance::Launch(L"");
    EXPECT_EQ(later.PumpUntilExit(), static_cast<DWORD>(mMain::kExitDone));
    EXPECT_TRUE(fake.Received().empty());
    EXPECT_FALSE(IsIconic(fake.Window()));
    // The activation reaches the stand-in's thread as a message of its own, which may come after the launch ended.
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == fake.Window(); }, 5000))
        << "foreground " << GetForegroundWindow();
}

// Slow, but answering within the launch's 5 s: the window is restored, and the launch ends with 0.
TEST(SlowRestoreTest, AMinimizedFirstInstanceThatAnswersWithinTheBoundIsRestored) {
    EndAllInstances();
    FakeFirstInstance fake(true);
    fake.SetRestoreDelay(2500);
    ShowWindow(fake.Window(), SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(fake.Window()));

    const ULONGLONG start = GetTickCount64();
    Instance later = Instance::Launch(L"");
    EXPECT_EQ(later.PumpUntilExit(), static_cast<DWORD>(mMain::kExitDone));
    EXPECT_GE(GetTickCount64() - start, 2500u) << "the restore did not wait for the first instance";
    EXPECT_FALSE(IsIconic(fake.Window()));
    EXPECT_TRUE(fake.Received().empty());
}

INSTANTIATE_TEST_SUITE_P(FirstInstance, EmptyLaunchTest, ::testing::Values(false, true),
                         [](const auto& param) { return std::string(param.param ? "Minimized" : "Visible"); });

// Against the real program: the restored window is whole again, its texts untouched.
TEST(EmptyLaunchRealTest, RestoresAMinimizedFirstInstanceWithItsTextsAndLayout) {
    Session session;
    const std::wstring path = session.Write(L"kept.qrx", "kept");
    HWND form = session.StartFirst(L"\"" + path + L"\"");
    ASSERT_NE(form, nullptr);
    ShowWindow(form, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(form));
    (void)TakeForeground();

    EXPECT_EQ(Instance::Launch(L"").WaitForExit(), static_cast<DWORD>(mMain::kExitDone));
    EXPECT_FALSE(IsIconic(form));
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == form; }, 5000));
    EXPECT_EQ(ControlText(form, controls::kLblCurrent), path);
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"kept");
    EXPECT_TRUE(MessageBoxes(session.First().Pid()).empty());
    Session::ExpectBoxFillsClientArea(form);
}

// A first instance that has stopped answering: the later launch gives up within its 5 s and says so, where it
// used to wait for ever on the restore. A visible one needs no restore, and bringing it forward does not wait.
// The stand-in is a thread of this test program: its notice is only ever answered no, which ends nothing.
struct HungCase {
    const char* name;
    bool minimized;
    DWORD code;
};

void PrintTo(const HungCase& c, std::ostream* os) { *os << c.name; }

class HungFirstInstanceTest : public ::testing::TestWithParam<HungCase> {
protected:
    void SetUp() override { EndAllInstances(); }
};

TEST_P(HungFirstInstanceTest, LaterLaunchWithoutCommandLineEndsWithinItsBound) {
    const HungCase& c = GetParam();
    HungFirstInstance hung(c.minimized);
    ASSERT_NE(hung.Window(), nullptr);
    ASSERT_EQ(IsIconic(hung.Window()) != FALSE, c.minimized);
    WINDOWPLACEMENT before{};
    before.length = sizeof before;
    GetWindowPlacement(hung.Window(), &before);

    const ULONGLONG start = GetTickCount64();
    Instance later = Instance::Launch(L"");
    EXPECT_EQ(WaitForExitAnsweringNotice(later, IDNO, nullptr, 15000), c.code);
    // One wait of 5 s and the launch's own start (7.4 s measured at a load of 8 to 10 times the cores), never two.
    EXPECT_LT(GetTickCount64() - start, 10000u) << "the launch must give up after one wait of 5 s";

    WINDOWPLACEMENT after{};
    after.length = sizeof after;
    GetWindowPlacement(hung.Window(), &after);
    EXPECT_EQ(IsIconic(hung.Window()) != FALSE, c.minimized);
    EXPECT_EQ(after.showCmd, before.showCmd);
    EXPECT_TRUE(SameRect(after.rcNormalPosition, before.rcNormalPosition));
    EXPECT_EQ(FindMarkedWindow(), hung.Window());
}

INSTANTIATE_TEST_SUITE_P(FirstInstance, HungFirstInstanceTest,
                         ::testing::Values(HungCase{"MinimizedGivesExitCode4", true, 4},
                                           HungCase{"VisibleIsBroughtForwardWithoutWaiting", false, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

// A first instance that the system already counts as not responding (no message taken for 5 s): the restore is
// not even tried, the notice comes at once, and its "no" ends the launch with 4 well before its 5 s.
TEST(NotRespondingTest, AFirstInstanceAlreadyCountedHungIsRefusedAtOnce) {
    EndAllInstances();
    HungFirstInstance hung(true);
    ASSERT_NE(hung.Window(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return IsHungAppWindow(hung.Window()) != FALSE; }, 15000))
        << "the system never counted the stand-in as not responding";

    const ULONGLONG start = GetTickCount64();
    Instance later = Instance::Launch(L"");
    Notice notice;
    EXPECT_EQ(WaitForExitAnsweringNotice(later, IDNO, &notice, 15000), 4u);
    // Less than the 5 s that a wait for the window takes by itself (3.9 s measured at a load of 8 to 10 times the
    // cores, the launch's own start).
    EXPECT_LT(GetTickCount64() - start, 5000u) << "the launch waited for a window the system knew was hung";
    EXPECT_EQ(notice.buttons, (std::vector<int>{IDYES, IDNO}));
    EXPECT_TRUE(IsIconic(hung.Window()));
}

// A minimized window comes back at the size it had, not maximized, whichever side restores it: the later launch
// (no command line) or the first instance itself (a handed-over file).
TEST(RestoreSizeTest, MinimizedWindowComesBackAtItsEarlierSize) {
    Session session;
    HWND form = session.StartFirst();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(SetClientSize(form, 420, 260));
    RECT before{};
    GetWindowRect(form, &before);
    const std::wstring path = session.Write(L"restored.qrx", "restored");
    for (const std::wstring& arguments : {std::wstring(), L"\"" + path + L"\""}) {
        SCOPED_TRACE(arguments.empty() ? "later launch restores" : "first instance restores");
        ShowWindow(form, SW_MINIMIZE);
        ASSERT_TRUE(IsIconic(form));
        EXPECT_EQ(Instance::Launch(arguments).WaitForExit(), static_cast<DWORD>(mMain::kExitDone));
        // A handed-over file is opened, and the window restored, once the hand-off has been answered.
        EXPECT_TRUE(WaitUntilSettled(form));
        EXPECT_FALSE(IsIconic(form));
        EXPECT_FALSE(IsZoomed(form));
        RECT after{};
        GetWindowRect(form, &after);
        EXPECT_TRUE(SameRect(after, before)) << after.right - after.left << " x " << after.bottom - after.top;
    }
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"restored");
}

}  // namespace
