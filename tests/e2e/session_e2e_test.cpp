// The end of the session and what the shell is told of each document shown: the Restart Manager's close (or the
// session's end) ends the process at once with 0 and frees the instance mutex, and each document shown, never one
// that failed, is registered for a restart and added to the recent documents.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>

#include "common/SystemMessage.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/ProbeClient.h"
#include "tests/e2e/Session.h"

using namespace e2e;

namespace {

struct EndCase {
    const char* name;
    LPARAM reason;  // WM_QUERYENDSESSION's and WM_ENDSESSION's lParam
    bool boxOpen;   // a message box of the window is open when the session ends
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndSessionTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndSessionTest, QueryAnswersTrueAndTheEndExitsWithZeroAndFreesTheMutex) {
    const EndCase& c = GetParam();
    Session session;
    HWND form = session.StartFirst();
    ASSERT_NE(form, nullptr);
    std::unique_ptr<Instance> sender;
    if (c.boxOpen) {
        sender = std::make_unique<Instance>(Instance::Launch(L"\"" + session.Folder() + L"\\missing.qrx\""));
        ASSERT_NE(WaitForMessageBox(session.First().Pid()), nullptr);
    }

    // Sent from this process, as the system and the Restart Manager send them.
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(form, WM_QUERYENDSESSION, 0, c.reason, SMTO_NORMAL, 5000, &answer));
    EXPECT_EQ(answer, 1u) << "the session must be allowed to end: nothing is ever saved";
    const ULONGLONG start = GetTickCount64();
    SendMessageTimeoutW(form, WM_ENDSESSION, TRUE, c.reason, SMTO_NORMAL, 5000, &answer);
    // The bound is the behaviour here: the process ends within a second of WM_ENDSESSION.
    EXPECT_EQ(session.First().WaitForExit(1000), 0u);
    EXPECT_LE(GetTickCount64() - start, 1000u);
    EXPECT_FALSE(InstanceMutexExists());
    EXPECT_EQ(FindMarkedWindow(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Session, EndSessionTest,
                         ::testing::Values(EndCase{"RestartManagerClose", ENDSESSION_CLOSEAPP, false},
                                           EndCase{"RestartManagerCloseWithABoxOpen", ENDSESSION_CLOSEAPP, true},
                                           EndCase{"ShutDown", 0, false}),
                         [](const auto& param) { return std::string(param.param.name); });

// The query alone ends nothing: a session whose end another program refuses goes on with Kelvane in it.
TEST(EndSessionRefusedTest, TheQueryAloneLeavesTheWindowRunning) {
    Session session;
    HWND form = session.StartFirst();
    ASSERT_NE(form, nullptr);
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(form, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP, SMTO_NORMAL, 5000, &answer));
    SendMessageTimeoutW(form, WM_ENDSESSION, FALSE, ENDSESSION_CLOSEAPP, SMTO_NORMAL, 5000, &answer);
    EXPECT_TRUE(session.First().Running());
    EXPECT_TRUE(InstanceMutexExists());
    session.ExpectStillAnswers(form);
}

std::wstring RecentShortcut(const std::wstring& fileName) {
    wchar_t recent[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_RECENT, nullptr, SHGFP_TYPE_CURRENT, recent))) return {};
    return std::wstring(recent) + L"\\" + fileName + L".lnk";
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Under Wine RegisterApplicationRestart answers S_OK and registers nothing (GetApplicationRestartSettings answers
// E_NOTIMPL), so the probe build takes its place and reports what the window asked for: that the system would
// start Kelvane with it after an update's restart cannot be shown here. SHAddToRecentDocs is real under Wine.
TEST(ShownDocumentTest, EachShownDocumentIsRegisteredForARestartAndAddedToTheRecentOnesAFailedOneNever) {
    Session session;
    const ProbeClient probe;
    ASSERT_TRUE(probe.Ready());
    EXPECT_EQ(probe.Ask(probe::kRestartCount), 0) << "a window without a document registers no restart";

    const std::wstring shown = session.Write(L"restart me.qrx", "shown");
    const std::wstring shortcut = RecentShortcut(L"restart me.qrx");
    ASSERT_FALSE(shortcut.empty());
    DeleteFileW(shortcut.c_str());
    EXPECT_EQ(Session::HandOff(shown), 0u);
    EXPECT_EQ(ControlText(probe.Form(), controls::kTxtDemo), L"shown");
    EXPECT_EQ(probe.Ask(probe::kRestartCount), 1);
    EXPECT_EQ(probe.RestartCommand(), L"\"" + shown + L"\"");
    // RESTART_NO_CRASH (1) | RESTART_NO_HANG (2): a document that crashes it never brings it back in a loop.
    EXPECT_EQ(probe.Ask(probe::kRestartFlags), 3);
    EXPECT_TRUE(WaitUntil([&] { return Exists(shortcut); }, 5000)) << "no recent document";

    const std::wstring missing = session.Folder() + L"\\never shown.qrx";
    const std::wstring missingShortcut = RecentShortcut(L"never shown.qrx");
    DeleteFileW(missingShortcut.c_str());
    Instance failing = Instance::Launch(L"\"" + missing + L"\"");
    HWND box = WaitForMessageBox(probe.Process().Pid());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), L"An error occurred: " + SystemMessage(ERROR_FILE_NOT_FOUND));
    AnswerMessageBox(box);
    EXPECT_EQ(failing.WaitForExit(), 0u);
    EXPECT_EQ(probe.Ask(probe::kRestartCount), 1) << "a failed open must not replace the restart";
    EXPECT_EQ(probe.RestartCommand(), L"\"" + shown + L"\"");

    // The shell is told in order, off the window's thread: once a later document's shortcut is there, the failed
    // one's would be too.
    const std::wstring next = session.Write(L"shown next.qrx", "next");
    const std::wstring nextShortcut = RecentShortcut(L"shown next.qrx");
    DeleteFileW(nextShortcut.c_str());
    EXPECT_EQ(Session::HandOff(next), 0u);
    EXPECT_EQ(probe.Ask(probe::kRestartCount), 2);
    EXPECT_EQ(probe.RestartCommand(), L"\"" + next + L"\"");
    EXPECT_TRUE(WaitUntil([&] { return Exists(nextShortcut); }, 5000)) << "no recent document";
    EXPECT_FALSE(Exists(missingShortcut)) << "a document that failed was added to the recent ones";
    for (const std::wstring& path : {shortcut, nextShortcut}) DeleteFileW(path.c_str());
}

// Where a shortcut points, read through the shell's own shortcut object; empty when it cannot be read.
std::wstring ShortcutTarget(const std::wstring& shortcut) {
    const HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::wstring target;
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            wchar_t path[MAX_PATH] = {};
            if (SUCCEEDED(file->Load(shortcut.c_str(), STGM_READ)) &&
                link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH) == S_OK)
                target = path;
            file->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(initialized)) CoUninitialize();
    return target;
}

// A later launch in the document's folder names it relatively: the first instance, started elsewhere, shows it, and
// the recent document's shortcut points at its full path.
TEST(RecentDocumentTest, TheShortcutPointsAtTheFullPathAlsoWhenTheHandOffNamedItRelatively) {
    Session session;
    HWND form = session.StartFirst();
    ASSERT_NE(form, nullptr);
    const std::wstring full = session.Write(L"named relatively.qrx", "named relatively");
    const std::wstring shortcut = RecentShortcut(L"named relatively.qrx");
    ASSERT_FALSE(shortcut.empty());
    DeleteFileW(shortcut.c_str());
    Instance later = Instance::Launch(L"\"named relatively.qrx\"", session.Folder());
    EXPECT_EQ(later.WaitForExit(), 0u);
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"named relatively");
    ASSERT_TRUE(WaitUntil([&] { return Exists(shortcut); }, 30000)) << "no recent document";
    // Under Wine 8.0 the shortcut's target reads back as a file "C" in the current folder, whatever the path
    // (measured: SHARD_PATHW read as an ANSI path). The path the shell is told is checked through the seam of the
    // unit test RecentDocumentsTest; here the target itself, where the shell writes it as documented.
    if (!testing_support::RunningOnWine()) {
        EXPECT_EQ(ShortcutTarget(shortcut), full);
    }
    DeleteFileW(shortcut.c_str());
}

}  // namespace
