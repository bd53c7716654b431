// A file above 32 MB is read off the window's thread. A later command that fails before its own file is read (a
// missing file, a folder, a device, a malformed name) leaves that read to finish: its text is shown, and the label
// names its file again.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "common/SystemMessage.h"
#include "common/Text.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/Session.h"

using namespace e2e;

namespace {

constexpr size_t kNoFileLength = 9;  // "No file" and a line break, what txtDemo holds at start

DWORD_PTR BoxLength(HWND form) {
    DWORD_PTR length = 0;
    SendMessageTimeoutW(GetDlgItem(form, controls::kTxtDemo), WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 30000, &length);
    return length;
}

TEST(LargeRead, ACommandThatFailsBeforeItsFileIsReadLeavesTheReadToBeShown) {
    const std::wstring notOnDisk = L"The name does not refer to a file on disk, so it cannot be shown.";
    Session session;
    const std::wstring missing = session.Folder() + L"\\missing.qrx";
    const struct {
        const char* what;
        std::string payload;  // as a later launch hands it over, in the ANSI code page
        std::wstring description;
    } cases[] = {
        {"missing file", "\"" + text::ToAnsi(missing) + "\"", SystemMessage(ERROR_FILE_NOT_FOUND)},
        {"folder", "\"" + text::ToAnsi(session.Folder()) + "\"", SystemMessage(ERROR_ACCESS_DENIED)},
        {"device", "NUL", notOnDisk},
        {"malformed name", std::string("\"C:\\a\0b.qrx\"", 12), SystemMessage(ERROR_INVALID_NAME)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EndAllInstances();
        HWND form = session.StartFirst();
        ASSERT_NE(form, nullptr);
        // A read of a quarter second or so: the failing command comes within milliseconds of it.
        const std::wstring large = session.Write(L"large.qrx", "");
        ASSERT_TRUE(testing_support::MakeSparse(large, 384LL << 20));
        ASSERT_TRUE(SendCopyData(form, "\"" + text::ToAnsi(large) + "\""));
        // The failure's box holds the hand-off: sent from a thread of its own.
        std::thread failing([&] { SendCopyData(form, c.payload, 60000); });
        HWND box = WaitForMessageBox(session.First().Pid(), 30000);
        EXPECT_NE(box, nullptr) << "no message box";
        if (box) {
            EXPECT_EQ(MessageBoxText(box), L"An error occurred: " + c.description);
        }
        // The large file's read goes on, under the box too, and its text comes.
        EXPECT_TRUE(WaitUntil([&] { return BoxLength(form) > kNoFileLength; }, 120000))
            << "the large file's read was thrown away";
        EXPECT_EQ(ControlText(form, controls::kLblCurrent), large) << "the label does not name the text shown";
        if (box) AnswerMessageBox(box);
        failing.join();
    }
}

}  // namespace
