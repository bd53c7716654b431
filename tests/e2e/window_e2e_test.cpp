// The main window's layout as its size changes, and its life: closing it ends the instance, and the next launch
// is a first instance again.
#include <gtest/gtest.h>

#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "mainwindow/frmKelvaneDemo.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/Session.h"

using namespace e2e;

namespace {

struct ResizeCase {
    const char* name;
    int width, height;  // client area asked for, in pixels
    bool keepsWidth, keepsHeight;
};

void PrintTo(const ResizeCase& c, std::ostream* os) { *os << c.name; }

class ResizeTest : public ::testing::TestWithParam<ResizeCase> {
protected:
    Session session_;
};

// At 96 dpi the box needs 240 twips (16 px) of width and 1080 twips + 2 px (74 px) of height; below that the move
// would be negative and the box keeps that side.
TEST_P(ResizeTest, TextBoxFollowsTheClientAreaUnlessItWouldBeNegative) {
    if (!testing_support::RunningOnWine()) GTEST_SKIP() << "pixel figures of the test prefix's 96-dpi screen";
    const ResizeCase& c = GetParam();
    HWND form = session_.StartFirst();
    ASSERT_NE(form, nullptr);
    // The design's rule, for the box alone in the client area.
    ASSERT_TRUE(HideStatusBar(form));
    if (c.width < 120) {
        // A framed window cannot be made that narrow (the system keeps its minimum tracking size); as a popup
        // it can, and the layout depends only on the client area.
        const LONG style = GetWindowLongW(form, GWL_STYLE);
        SetWindowLongW(form, GWL_STYLE, (style & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
        SetWindowPos(form, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    ASSERT_TRUE(SetClientSize(form, 300, 200));
    const RECT before = ControlRect(form, controls::kTxtDemo);
    ASSERT_EQ(before.right, 300 - 8);
    ASSERT_EQ(before.bottom, 200 - 2);

    ASSERT_TRUE(SetClientSize(form, c.width, c.height));
    const RECT box = ControlRect(form, controls::kTxtDemo);
    EXPECT_EQ(box.left, 8);
    EXPECT_EQ(box.top, 72);
    EXPECT_EQ(box.right, c.keepsWidth ? before.right : c.width - 8);
    EXPECT_EQ(box.bottom, c.keepsHeight ? before.bottom : c.height - 2);
}

INSTANTIATE_TEST_SUITE_P(ClientArea, ResizeTest,
                         ::testing::Values(ResizeCase{"Larger", 500, 320, false, false},
                                           ResizeCase{"JustHighEnough", 300, 74, false, false},
                                           ResizeCase{"TooLow", 300, 73, false, true},
                                           ResizeCase{"JustWideEnough", 16, 200, false, false},
                                           ResizeCase{"TooNarrow", 15, 200, true, false},
                                           ResizeCase{"TooNarrowAndTooLow", 15, 73, true, true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(MinimizeTest, MinimizingKeepsTheTextBoxAndRestoringFillsTheClientAreaAgain) {
    if (!testing_support::RunningOnWine()) GTEST_SKIP() << "pixel figures of the test prefix's 96-dpi screen";
    Session session;
    HWND form = session.StartFirst();
    ASSERT_NE(form, nullptr);
    // A box that does not fill the client area, so that restoring has something to do.
    HWND box = GetDlgItem(form, controls::kTxtDemo);
    ASSERT_TRUE(SetWindowPos(box, nullptr, 8, 72, 50, 40, SWP_NOZORDER | SWP_NOACTIVATE));
    const RECT before = ControlRect(form, controls::kTxtDemo);
    ASSERT_EQ(before.right - before.left, 50);

    ShowWindow(form, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(form));
    EXPECT_TRUE(SameRect(ControlRect(form, controls::kTxtDemo), before));

    ShowWindow(form, SW_RESTORE);
    ASSERT_FALSE(IsIconic(form));
    EXPECT_TRUE(WaitUntil([&] { return Session::BoxFillsClientArea(form); }, 5000));
}

TEST(RelaunchTest, LaunchAfterCloseIsANewFirstInstanceThatReleasesTheMutexInTurn) {
    Session session;
    HWND form = session.StartFirst();
    ASSERT_NE(form, nullptr);
    CloseAndWait(form, session.First());
    EXPECT_EQ(session.First().WaitForExit(), static_cast<DWORD>(mMain::kExitDone));
    EXPECT_FALSE(InstanceMutexExists());
    EXPECT_EQ(FindMarkedWindow(), nullptr);

    // A new first instance shows its own command line in a window of its own.
    const std::wstring path = session.Write(L"relaunch.qrx", "relaunched");
    Instance again = Instance::Launch(L"\"" + path + L"\"");
    HWND second = WaitForMarkedWindow();
    ASSERT_NE(second, nullptr);
    DWORD owner = 0;
    GetWindowThreadProcessId(second, &owner);
    EXPECT_EQ(owner, again.Pid());
    EXPECT_TRUE(again.Running());
    EXPECT_TRUE(InstanceMutexExists());
    EXPECT_TRUE(WaitUntil([&] { return ControlText(second, controls::kTxtDemo) == L"relaunched"; }));
    EXPECT_EQ(WindowText(second), L"relaunch.qrx - Kelvane and Command Line Passing Demo");
    EXPECT_EQ(ControlText(second, controls::kLblCurrent), path);

    CloseAndWait(second, again);
    EXPECT_EQ(again.WaitForExit(), static_cast<DWORD>(mMain::kExitDone));
    EXPECT_FALSE(InstanceMutexExists());
}

// While the user drags the frame (between the system's WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE) the box keeps its
// size; at the end it is laid out once, by the same rule as any resize.
TEST(DragResizeTest, TheBoxIsLaidOutOnceWhenTheDragEnds) {
    if (!testing_support::RunningOnWine()) GTEST_SKIP() << "pixel figures of the test prefix's 96-dpi screen";
    Session session;
    HWND form = session.StartFirst();
    ASSERT_NE(form, nullptr);
    const RECT before = ControlRect(form, controls::kTxtDemo);
    DWORD_PTR result = 0;
    ASSERT_TRUE(SendMessageTimeoutW(form, WM_ENTERSIZEMOVE, 0, 0, SMTO_NORMAL, 5000, &result));
    for (int step = 1; step <= 3; ++step) {
        ASSERT_TRUE(SetClientSize(form, 500 + 20 * step, 300 + 10 * step));
        EXPECT_TRUE(SameRect(ControlRect(form, controls::kTxtDemo), before)) << "laid out during the drag";
    }
    ASSERT_TRUE(SendMessageTimeoutW(form, WM_EXITSIZEMOVE, 0, 0, SMTO_NORMAL, 5000, &result));
    Session::ExpectBoxFillsClientArea(form);
    // Outside a drag every resize is laid out at once, as before.
    ASSERT_TRUE(SetClientSize(form, 450, 280));
    Session::ExpectBoxFillsClientArea(form);
}

}  // namespace
