// Single instance and hand-off, driven through real Kelvane.exe processes.
#include <gtest/gtest.h>

#include "common/SystemMessage.h"
#include "common/Text.h"
#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "mainwindow/frmKelvaneDemo.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/Session.h"
#include "tests/support/TestSupport.h"

using namespace e2e;

namespace {

// Instances are ended before and after each test, since a first instance left running would turn
// the next launch into a later one. TearDown runs before the members are destroyed, so the
// processes are ended while the scratch folder still exists.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override { EndAllInstances(); }
    void TearDown() override { EndAllInstances(); }

    // Starts a first instance and waits until it is visible and marked.
    HWND StartFirst(const std::wstring& arguments = L"") {
        // Held by pointer because no process exists until a test asks for one; first_ stays null
        // before this call, so tests that dereference it must call StartFirst first.
        first_ = std::make_unique<Instance>(Instance::Launch(arguments));
        HWND form = WaitForMarkedWindow();
        // ASSERT macros need a void function, so a missing window is only recorded here and null
        // is returned. Callers assert on the result before using it.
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

    // The text box fills the client area but for 120 twips left and right and two pixels above the status bar;
    // the menu bar lies outside the designed client area of 6555 by 3990 twips.
    RECT client;
    GetClientRect(form, &client);
    EXPECT_EQ(client.right, 437);
    EXPECT_EQ(client.bottom, 266);
    EXPECT_NE(GetMenu(form), nullptr);
    const RECT box = ControlRect(form, controls::kTxtDemo);
    EXPECT_EQ(box.left, 8);
    EXPECT_EQ(box.top, 72);
    EXPECT_EQ(box.right, client.right - 8);
    EXPECT_GT(Session::RoomBottom(form), 200) << "the status bar along the client area's bottom, of a text's height";
    EXPECT_EQ(box.bottom, Session::RoomBottom(form) - 2);

    CloseAndWait(form, *first_);
    EXPECT_EQ(first_->WaitForExit(), 0u);
    EXPECT_FALSE(InstanceMutexExists());
}

TEST_F(LaunchTest, LaterLaunchHandsItsFileToTheFirstInstanceAndEnds) {
    HWND form = StartFirst();
    ASSERT_NE(form, nullptr);
    // One byte E9 in the file must appear as U+00E9, so the document is decoded by a single-byte
    // Western code page; as UTF-8 a lone E9 would be invalid.
    const std::wstring path = folder_.WriteFile(L"handed.qrx", "handed over\r\ncaf\xE9");

    Instance later = Instance::Launch(L"\"" + path + L"\"");
    // The controls are read without polling because the sender is held until the first instance
    // has handled the hand-off.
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
    // MB_ICONEXCLAMATION with MB_OK (0x30): the exclamation icon and one OK button.
    EXPECT_EQ(MessageBoxButtons(box), std::vector<int>{IDOK});
    EXPECT_EQ(MessageBoxIcon(box), IDI_EXCLAMATION);
    // The label already names the missing file although loading failed; only the text box keeps
    // its former content.
    EXPECT_EQ(ControlText(form, controls::kLblCurrent), missing);
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"No file\r\n");
    // The box must be answered before the exit is awaited: it holds the hand-off, and with it the
    // later launch.
    AnswerMessageBox(box);
    EXPECT_EQ(later.WaitForExit(), static_cast<DWORD>(mMain::kExitDone));
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// The arguments are the raw tail of the command line, quotes included.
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
    for (const Receipt& receipt : fake.Receipts()) EXPECT_EQ(receipt.dwData, 0u) << "the ANSI form's dwData";
}

// The sender keeps the quotes: 13 path characters and 2 quotes make 15 bytes. The zero byte is
// built by count, since a "\0" literal would convert to an empty string.
INSTANTIATE_TEST_SUITE_P(
    HandOff, PayloadTest,
    ::testing::Values(
        PayloadCase{"EmptyToVisibleWindowSendsNothing", L"", true, {}},
        PayloadCase{"EmptyToHiddenWindowSendsOneZeroByte", L"", false, {std::string(1, '\0')}},
        PayloadCase{"QuotedThirteenCharacterPathIsFifteenBytes", L"\"C:\\Temp\\a.qrx\"", true, {"\"C:\\Temp\\a.qrx\""}},
        PayloadCase{
            "CharacterOutsideTheCodePageBecomesTheDefault", L"C:\\no\u03A9such.qrx", true, {"C:\\no?such.qrx"}}),
    [](const auto& param) { return std::string(param.param.name); });

// The two wire forms against a stand-in first instance: an older build (no capability, or not the value 1) gets
// today's ANSI bytes with dwData 0 and the 8.3 alias; a capable one the UTF-16 bytes and the tag.
struct WireCase {
    const char* name;
    HANDLE capability;   // nullptr: none
    bool emptyToHidden;  // no command line, window not visible
};

// Found by googletest through the parameter's namespace; without it a failing case would be
// printed as raw bytes.
void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

class WireFormTest : public ::testing::TestWithParam<WireCase> {
protected:
    void SetUp() override { EndAllInstances(); }
    testing_support::ScratchFolder folder_{L"wire"};
};

TEST_P(WireFormTest, LaterLaunchSpeaksTheFormTheWindowSaysItTakes) {
    const WireCase& c = GetParam();
    // The file must really exist, as GetShortPathNameW fails for a missing one. Its name mixes
    // characters outside Western code pages with one that needs a surrogate pair.
    const std::wstring path = folder_.WriteFile(L"\u65E5\u672C\u8A9E notes \U0001F600.qrx", "x");
    FakeFirstInstance fake(!c.emptyToHidden);
    if (c.capability) fake.SetUnicodeMark(c.capability);
    Instance later = Instance::Launch(c.emptyToHidden ? L"" : L"\"" + path + L"\"");
    EXPECT_EQ(later.PumpUntilExit(), static_cast<DWORD>(mMain::kExitDone));
    // Asserted, since front() on an empty list is undefined.
    ASSERT_EQ(fake.Receipts().size(), 1u);
    const Receipt& got = fake.Receipts().front();

    // Tested first because this case also carries capability 1 and would otherwise be checked as
    // UTF-16.
    if (c.emptyToHidden) {
        EXPECT_EQ(got.dwData, 0u);
        EXPECT_EQ(got.bytes, std::string(1, '\0'));
    } else if (c.capability == reinterpret_cast<HANDLE>(1)) {
        EXPECT_EQ(got.dwData, 0x4B4C5655u);
        EXPECT_EQ(got.bytes, Utf16Bytes(L"\"" + path + L"\""));
    } else {
        wchar_t alias[MAX_PATH] = {};
        ASSERT_NE(GetShortPathNameW(path.c_str(), alias, MAX_PATH), 0u);
        EXPECT_EQ(got.dwData, 0u);
        EXPECT_EQ(got.bytes, text::ToAnsi(L"\"" + std::wstring(alias) + L"\""));
        // Where char is signed, byte E9 is -23 and would pass as below 0x80; the cast makes it
        // 233.
        for (char byte : got.bytes) EXPECT_LT(static_cast<unsigned char>(byte), 0x80) << "not the ASCII alias";
    }
}

INSTANTIATE_TEST_SUITE_P(HandOff, WireFormTest,
                         ::testing::Values(WireCase{"OlderBuildGetsTheAnsiAlias", nullptr, false},
                                           WireCase{"CapabilityOtherThanOneIsNone", reinterpret_cast<HANDLE>(2), false},
                                           WireCase{"CapableWindowGetsUtf16AndTheTag", reinterpret_cast<HANDLE>(1),
                                                    false},
                                           WireCase{"EmptyCommandStaysOneZeroByte", reinterpret_cast<HANDLE>(1), true}),
                         [](const auto& param) { return std::string(param.param.name); });

// A window whose property holds anything but 1 is no first instance, even when the enumeration meets it first.
struct TwoWindows {
    HWND wrong, right, first;
};

// Returning FALSE stops the enumeration at the first match, and also makes EnumWindows return
// FALSE, so the caller looks at the first field instead.
BOOL CALLBACK FirstOfTwo(HWND window, LPARAM param) {
    auto* two = reinterpret_cast<TwoWindows*>(param);
    if (window != two->wrong && window != two->right) return TRUE;
    two->first = window;
    return FALSE;
}

TEST(MarkValueTest, OnlyTheValueOneMarksTheFirstInstance) {
    EndAllInstances();
    // Both values are non-zero, so a sender that only checked that the property exists would
    // accept the wrong window.
    for (const INT_PTR value : {2, -1}) {
        SCOPED_TRACE(value);
        // Hidden: a command line is handed over either way.
        FakeFirstInstance right(false);
        // Created without a marked window, so that the next line can give it one with the wrong
        // value.
        FakeFirstInstance wrong(false, false);
        wrong.CreateMarkedWindow(false, reinterpret_cast<HANDLE>(value));
        // EnumWindows goes from the top of the Z order down, so raising this window makes it the
        // first one met, without showing or activating it.
        SetWindowPos(wrong.Window(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        TwoWindows two{wrong.Window(), right.Window(), nullptr};
        EnumWindows(FirstOfTwo, reinterpret_cast<LPARAM>(&two));
        ASSERT_EQ(two.first, wrong.Window()) << "the test needs the wrongly marked window first";

        Instance later = Instance::Launch(L"\"C:\\Temp\\a.qrx\"");
        EXPECT_EQ(later.PumpUntilExit(), static_cast<DWORD>(mMain::kExitDone));
        EXPECT_TRUE(wrong.Receipts().empty());
        EXPECT_EQ(right.Received(), std::vector<std::string>{"\"C:\\Temp\\a.qrx\""});
    }
}

}  // namespace
