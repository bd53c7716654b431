// Raw messages sent to the first instance's window, as no later launch of ours would send them: the window must
// take only what a hand-off can mean and keep its state otherwise.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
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

    // Sent from another thread: the window answers once it has taken the message; its message box, if any, follows.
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
    EXPECT_TRUE(WaitUntilSettled(form, 15000)) << "an unexpected message box";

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

// Copy-data far larger than any command line. Windows hands it over, and the name is refused with the box;
// under Wine the receiving side fails to take it in (GetMessageW fails once) and the sender is never answered.
// Either way the window stays, with the text the user typed, and takes the next hand-off.
class LargeCopyDataTest : public ::testing::TestWithParam<size_t> {
protected:
    Session session_;
};

TEST_P(LargeCopyDataTest, WindowStaysWithItsTextAndTakesTheNextHandOff) {
    const std::wstring shown = session_.Write(L"shown.qrx", "shown before");
    HWND form = session_.StartFirst(L"\"" + shown + L"\"");
    ASSERT_NE(form, nullptr);
    // As the user types at the end of the text.
    HWND box = GetDlgItem(form, controls::kTxtDemo);
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(box, EM_SETSEL, 12, 12, SMTO_NORMAL, 5000, &ignored);
    for (wchar_t c : std::wstring(L" typed")) SendMessageTimeoutW(box, WM_CHAR, c, 1, SMTO_NORMAL, 5000, &ignored);
    ASSERT_EQ(ControlText(form, controls::kTxtDemo), L"shown before typed");

    const std::string payload(GetParam(), 'a');
    std::atomic<bool> sent{false}, taken{false};
    const ULONGLONG start = GetTickCount64();
    std::thread sender([&] {
        taken = SendCopyData(form, payload, 5000);
        sent = true;
    });
    // A box, should the window have taken the message, is the refused name's.
    HWND messageBox = nullptr;
    WaitUntil(
        [&] {
            return sent || !session_.First().Running() || (messageBox = WaitForMessageBox(session_.First().Pid(), 0));
        },
        30000);
    if (messageBox) {
        EXPECT_EQ(MessageBoxText(messageBox).rfind(L"An error occurred: ", 0), 0u);
        AnswerMessageBox(messageBox);
    }
    sender.join();
    std::printf("%zu bytes: %s after %llu ms, %s\n", payload.size(), taken ? "answered" : "not answered",
                GetTickCount64() - start, messageBox ? "with the box" : "no box");

    ASSERT_TRUE(session_.First().Running())
        << "the first instance ended, exit code " << session_.First().WaitForExit(0);
    EXPECT_EQ(FindMarkedWindow(), form);
    EXPECT_TRUE(InstanceMutexExists());
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"shown before typed");
    EXPECT_EQ(ControlText(form, controls::kLblCurrent), shown);
    // Idle again: a loop that spun on a failure that never cleared would burn a whole processor. The reading is
    // not blind: the start alone took processor time.
    EXPECT_GT(ProcessorMs(session_.First().Pid()), 0);
    const double busy = ProcessorMsOver(session_.First().Pid(), 1000);
    EXPECT_GE(busy, 0) << "the first instance's processor time cannot be read";
    EXPECT_LT(busy, 500.0) << "ms of processor time in 1 s";
    session_.ExpectStillAnswers(form);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeCopyDataTest, ::testing::Values(size_t{2} << 20, size_t{64} << 20),
                         [](const auto& param) { return std::to_string(param.param >> 20) + "MB"; });

}  // namespace
