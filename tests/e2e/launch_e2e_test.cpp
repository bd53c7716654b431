// Single instance and hand-off, driven through real Kelvane.exe processes.
#include <gtest/gtest.h>

#include "common/SystemMessage.h"
#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "mainwindow/frmKelvaneDemo.h"
#include "tests/e2e/Driver.h"
#include "tests/support/TestSupport.h"

using namespace e2e;

namespace {

class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override { EndAllInstances(); }
    void TearDown() override { EndAllInstances(); }

    // Starts a first instance and waits until it is visible and marked.
    HWND StartFirst(const std::wstring& arguments = L"") {
        first_ = std::make_unique<Instance>(Instance::Launch(arguments));
        HWND form = WaitForMarkedWindow();
        EXPECT_NE(form, nullptr) << "no marked window appeared";
        EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(form) != FALSE; }));
        return form;
    }

    std::unique_ptr<Instance> first_;
    testing_support::ScratchFolder folder_{L"launch"};
};

TEST_F(LaunchTest, FirstLaunchWithoutFileShowsTheDesignedWindowAndReleasesTheMutexOnClose) {
    if (!testing_support::RunningOnWine()) GTEST_SKIP() << "pixel figures of the test prefix's 96-dpi screen";
    HWND form = StartFirst();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(WindowText(form), frmKelvaneDemo::kCaption);
    EXPECT_EQ(ControlText(form, controls::kLblCurrent), L"");
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"No file\r\n");
    EXPECT_EQ(ControlText(form, controls::kLblInfo), frmKelvaneDemo::kInfoText);
    EXPECT_TRUE(InstanceMutexExists());
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == form; }));

    // The text box fills the client area but for 120 twips left and right and two pixels below.
    RECT client;
    GetClientRect(form, &client);
    const RECT box = ControlRect(form, controls::kTxtDemo);
    EXPECT_EQ(box.left, 8);
    EXPECT_EQ(box.top, 72);
    EXPECT_EQ(box.right, client.right - 8);
    EXPECT_EQ(box.bottom, client.bottom - 2);

    CloseAndWait(form, *first_);
    EXPECT_EQ(first_->WaitForExit(), 0u);
    EXPECT_FALSE(InstanceMutexExists());
}

TEST_F(LaunchTest, LaterLaunchHandsItsFileToTheFirstInstanceAndEnds) {
    HWND form = StartFirst();
    ASSERT_NE(form, nullptr);
    const std::wstring path = folder_.WriteFile(L"handed.qrx", "handed over\r\ncaf\xE9");

    Instance later = Instance::Launch(L"\"" + path + L"\"");
    EXPECT_EQ(later.WaitForExit(), static_cast<DWORD>(mMain::kExitDone));
    EXPECT_EQ(ControlText(form, controls::kLblCurrent), path);
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"handed over\r\ncaf\u00E9");
    EXPECT_EQ(FindMarkedWindow(), form) << "a later launch must not open a window of its own";
}

TEST_F(LaunchTest, MissingFileShowsTheMessageBoxAndKeepsTheText) {
    HWND form = StartFirst();
    ASSERT_NE(form, nullptr);
    const std::wstring missing = folder_.Path() + L"\\missing.qrx";

    Instance later = Instance::Launch(L"\"" + missing + L"\"");
    HWND box = WaitForMessageBox(first_->Pid());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(WindowText(box), L"Kelvane");
    EXPECT_EQ(MessageBoxText(box), L"An error occurred: " + SystemMessage(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(ControlText(form, controls::kLblCurrent), missing);
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"No file\r\n");
    AnswerMessageBox(box);
    EXPECT_EQ(later.WaitForExit(), static_cast<DWORD>(mMain::kExitDone));
}

struct PayloadCase {
    const char* name;
    std::wstring arguments;
    bool visible;
    std::vector<std::string> expected;  // payloads the first instance receives
};

class PayloadTest : public ::testing::TestWithParam<PayloadCase> {
protected:
    void SetUp() override { EndAllInstances(); }
};

TEST_P(PayloadTest, LaterLaunchSendsExactlyThesePayloadBytes) {
    const PayloadCase& c = GetParam();
    FakeFirstInstance fake(c.visible);
    Instance later = Instance::Launch(c.arguments);
    EXPECT_EQ(later.PumpUntilExit(), static_cast<DWORD>(mMain::kExitDone));
    EXPECT_EQ(fake.Received(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    HandOff, PayloadTest,
    ::testing::Values(
        PayloadCase{"EmptyToVisibleWindowSendsNothing", L"", true, {}},
        PayloadCase{"EmptyToHiddenWindowSendsOneZeroByte", L"", false, {std::string(1, '\0')}},
        PayloadCase{"QuotedThirteenCharacterPathIsFifteenBytes", L"\"C:\\Temp\\a.qrx\"", true,
                    {"\"C:\\Temp\\a.qrx\""}},
        PayloadCase{"CharacterOutsideTheCodePageBecomesTheDefault", L"C:\\no\u03A9such.qrx", true,
                    {"C:\\no?such.qrx"}}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
