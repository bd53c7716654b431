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
    EXPECT_EQ(GetForegroundWindow(), fake.Window());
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

}  // namespace
