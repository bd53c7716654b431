#include "launch/mMain.h"

#include "mainwindow/frmKelvaneDemo.h"
#include "platform/Toolkit.h"

namespace mMain {
namespace {

// A launch that starts while the first instance is still loading finds no marked window yet; it looks again
// this often, for at most this long, before it gives up.
constexpr DWORD kLookAgainMs = 50;
constexpr ULONGLONG kLookForMs = 5000;
constexpr UINT kHandOffTimeoutMs = 5000;

bool windowShown = false;

frmKelvaneDemo& MainForm() {
    static frmKelvaneDemo form;
    return form;
}

// Hands the command over; answers whether the first instance took the message in time.
bool SendHandOff(const std::wstring& commandLine) {
    HandOffMessage message = HandOffFor(commandLine, IsUnicodeWindow(PreviousWindow));
    COPYDATASTRUCT data{};
    data.dwData = message.dwData;
    data.cbData = static_cast<DWORD>(message.bytes.size());
    data.lpData = message.bytes.data();
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(PreviousWindow, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                               kHandOffTimeoutMs, &result) != 0;
}

// ActivateWindow for another process's window: that process may not be answering, so the restore waits no
// longer than a hand-off. Answers false when it timed out; the window is then left alone.
bool ActivateOtherWindow(HWND hWnd) {
    if (IsIconic(hWnd)) {
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutA(hWnd, WM_SYSCOMMAND, SC_RESTORE, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL, kHandOffTimeoutMs,
                                 &result))
            return false;
    }
    BringToForeground(hWnd);
    return true;
}

}  // namespace

int Main() {
    if (IsFirstInstance(kMutexName)) {
        MainForm().Show();
        windowShown = true;
        return kExitDone;
    }

    FindPreviousWindow();
    for (const ULONGLONG start = GetTickCount64(); !PreviousWindow && GetTickCount64() - start < kLookForMs;) {
        Sleep(kLookAgainMs);
        FindPreviousWindow();
    }
    if (!PreviousWindow) return kExitNoWindow;

    const std::wstring command = CommandLine();
    // A launch from the shell is in the foreground; the first instance is not, and may take the foreground
    // only when this process allows it.
    DWORD firstInstance = 0;
    GetWindowThreadProcessId(PreviousWindow, &firstInstance);
    AllowSetForegroundWindow(firstInstance);

    if (IsWindowVisible(PreviousWindow) && command.empty())
        return ActivateOtherWindow(PreviousWindow) ? kExitDone : kExitNoRestore;
    return SendHandOff(command) ? kExitDone : kExitSendFailed;
}

int MainReportingErrors() noexcept { return toolkit::ReportingErrors(Main); }

bool MainWindowShown() { return windowShown; }

}  // namespace mMain
