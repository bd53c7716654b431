// Raw messages sent to the first instance's window, as no later launch of ours would send them: the window must
// take only what a hand-off can mean and keep its state otherwise.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "common/SystemMessage.h"
#include "common/Text.h"
#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/Session.h"

using namespace e2e;

namespace {

struct RawCase {
    const char* name;
    UINT message;
    std::function<std::string(const Session&)> payload;
    std::wstring description;  // of the message box; empty when none may appear
    bool activates;            // restored from minimized and brought to the front
    ULONG_PTR dwData = 0;
};

void PrintTo(const RawCase& c, std::ostream* os) { *os << c.name; }

class RawMessageTest : public ::testing::TestWithParam<RawCase> {
protected:
    Session session_;
};

TEST_P(RawMessageTest, WindowTakesOnlyWhatAHandOffMeans) {
    const RawCase& c = GetParam();
    const std::wstring shown = session_.Write(L"shown.qrx", "shown before");
    HWND form = session_.StartFirst(L"\"" + shown + L"\"");
    ASSERT_NE(form, nullptr);
    const std::string payload = c.payload(session_);
    ShowWindow(form, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(form));
    const HWND other = TakeForeground();
    ASSERT_EQ(GetForegroundWindow(), other);

    // Sent from another thread: the window answers only once its message box, if any, is closed.
    bool taken = false;
    std::thread sender([&] {
        if (c.message == WM_COPYDATA) {
            taken = SendCopyData(form, payload, 10000, c.dwData);
        } else {
            DWORD_PTR result = 0;
            taken = SendMessageTimeoutW(form, c.message, 0, 0, SMTO_NORMAL, 10000, &result) != 0;
        }
    });
    if (!c.description.empty()) {
        HWND box = WaitForMessageBox(session_.First().Pid());
        EXPECT_NE(box, nullptr) << "no message box";
        if (box) {
            EXPECT_EQ(MessageBoxText(box), L"An error occurred: " + c.description);
            AnswerMessageBox(box);
        }
    }
    sender.join();
    EXPECT_TRUE(taken);
    EXPECT_TRUE(MessageBoxes(session_.First().Pid()).empty()) << "an unexpected message box";

    EXPECT_EQ(ControlText(form, controls::kLblCurrent), shown);
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"shown before");
    if (c.activates) {
        EXPECT_FALSE(IsIconic(form));
        EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == form; }, 5000));
        Session::ExpectBoxFillsClientArea(form);
    } else {
        EXPECT_TRUE(IsIconic(form));
        EXPECT_EQ(GetForegroundWindow(), other);
    }
    session_.ExpectStillAnswers(form);
}

INSTANTIATE_TEST_SUITE_P(
    Sent, RawMessageTest,
    ::testing::Values(
        RawCase{"NoBytesAreIgnored", WM_COPYDATA, [](const Session&) { return std::string(); }, L"", false},
        RawCase{"OneZeroByteOnlyActivates", WM_COPYDATA, [](const Session&) { return std::string(1, '\0'); }, L"",
                true},
        RawCase{"SpacesOnlyActivateAndLoadNothing", WM_COPYDATA, [](const Session&) { return std::string("   "); }, L"",
                true},
        // Cut at the NUL, the name would be an existing file; whole, it is a malformed one.
        RawCase{"NulInsideIsAMalformedName", WM_COPYDATA,
                [](const Session& s) {
                    const std::wstring path = s.Write(L"before-nul.qrx", "must not show");
                    return text::ToAnsi(path) + std::string(1, '\0') + "junk";
                },
                SystemMessage(ERROR_INVALID_NAME), true},
        RawCase{"OtherMessageChangesNothing", WM_COPYDATA + 1, [](const Session&) { return std::string(); }, L"",
                false},
        // The UTF-16 form (dwData 0x4B4C5655): only whole code units are a text.
        RawCase{"Utf16OddByteCountIsIgnored", WM_COPYDATA,
                [](const Session& s) { return Utf16Bytes(s.Folder() + L"\\shown.qrx").substr(1); }, L"", false,
                0x4B4C5655},
        RawCase{"Utf16NoBytesAreIgnored", WM_COPYDATA, [](const Session&) { return std::string(); }, L"", false,
                0x4B4C5655},
        RawCase{"Utf16OneNulOnlyActivates", WM_COPYDATA, [](const Session&) { return std::string(2, '\0'); }, L"", true,
                0x4B4C5655},
        RawCase{"Utf16NulInsideIsAMalformedName", WM_COPYDATA,
                [](const Session& s) {
                    const std::wstring path = s.Write(L"before-nul.qrx", "must not show");
                    return Utf16Bytes(path + std::wstring(1, L'\0') + L"junk");
                },
                SystemMessage(ERROR_INVALID_NAME), true, 0x4B4C5655},
        // Any other dwData is the ANSI form: UTF-16 bytes read as ANSI hold NULs, a malformed name.
        RawCase{"OtherTagIsReadAsAnsi", WM_COPYDATA,
                [](const Session& s) { return Utf16Bytes(s.Write(L"utf16-as-ansi.qrx", "must not show")); },
                SystemMessage(ERROR_INVALID_NAME), true, 2}),
    [](const auto& param) { return std::string(param.param.name); });

// What an older build or a peer sends: ANSI bytes with dwData 0, taken byte for byte as before.
TEST(AnsiHandOffTest, ZeroTagAnsiBytesShowTheFile) {
    Session session;
    HWND form = session.StartFirst();
    ASSERT_NE(form, nullptr);
    const std::wstring path = session.Write(L"caf\u00E9 \u00BD.qrx", "sent as ANSI");
    EXPECT_TRUE(SendCopyData(form, text::ToAnsi(L"\"" + path + L"\""), 10000, 0));
    EXPECT_EQ(ControlText(form, controls::kLblCurrent), path);
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"sent as ANSI");
    EXPECT_TRUE(MessageBoxes(session.First().Pid()).empty());
}

}  // namespace
