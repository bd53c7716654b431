#include "launch/mMain.h"

#include "document/Document.h"
#include "mainwindow/frmKelvaneDemo.h"
#include "platform/ErrorReport.h"

namespace mMain {
namespace {

constexpr UINT kHandOffTimeoutMs = 5000;
// How long a copy that the user chose to end may take to be gone and to leave its mutex.
constexpr DWORD kTakeOverMs = 10000;
// Named from the application identifier: held while a later launch's notice is on screen.
const std::wstring kNoticeName = std::wstring(kApplicationId) + L"_NOTICE";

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

// What the user is told when the hand-off could not be made.
enum class Trouble {
    NoWindow,  // the mutex is held, but no marked window appeared
    Busy,      // the window did not answer within the bound, but the system does not count it as hung
    Hung,      // IsHungAppWindow: the system counts it as not responding
    // After the user's Yes, the copy answered again and was not ended, but then:
    StoppedAgain,  // it did not take the command (or the restore) within the bound
    Closed,        // it went without taking it, and did not leave its mutex within the bound
    NotEnded,      // it was to be ended, but did not go within the bound
};

// A box is shown only where someone can see it: never from a service or any other window station that is not
// the interactive one.
bool DesktopVisible() {
    USEROBJECTFLAGS flags{};
    HWINSTA station = GetProcessWindowStation();
    return station && GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr) &&
           (flags.dwFlags & WSF_VISIBLE) != 0;
}

// What the launch was asked to open, as the window would name it; empty for none.
std::wstring DocumentName(const std::wstring& command) { return document::Named(command).value_or(std::wstring()); }

std::wstring NoticeText(Trouble trouble, const std::wstring& document, bool offerEnd) {
    const std::wstring cannot = document.empty() ? std::wstring(L", so its window cannot be shown.")
                                                 : L", so it cannot open\r\n\r\n" + document;
    switch (trouble) {
        case Trouble::NoWindow:
            return L"Kelvane is already running, but its window did not appear within 5 seconds" + cannot +
                   L"\r\n\r\nIt may still be starting or closing: try again in a moment. If this keeps happening, "
                   L"end Kelvane in Task Manager.";
        case Trouble::Busy:
            return L"Kelvane is already running, but it did not answer within 5 seconds" + cannot +
                   L"\r\n\r\nIt is busy, or waiting for you to close one of its messages. Close that message, "
                   L"then try again.";
        case Trouble::StoppedAgain:
            return L"Kelvane answered again, so it was not ended, but then it did not answer within 5 seconds" +
                   cannot +
                   L"\r\n\r\nIt is busy, or it has stopped responding again. Try again in a moment; if this keeps "
                   L"happening, end Kelvane in Task Manager.";
        case Trouble::Closed:
            return L"Kelvane answered again, so it was not ended, but then it closed" + cannot +
                   L"\r\n\r\nTry again in a moment.";
        case Trouble::NotEnded:
            return L"Kelvane is not responding, and it could not be ended within 10 seconds" + cannot +
                   L"\r\n\r\nEnd Kelvane in Task Manager, then try again.";
        case Trouble::Hung: break;
    }
    if (!offerEnd)
        return L"Kelvane is already running, but it is not responding" + cannot +
               L"\r\n\r\nWait until it responds, then try again, or end it in Task Manager.";
    return L"Kelvane is already running, but it is not responding" + cannot + L"\r\n\r\nDo you want to end it and " +
           (document.empty() ? L"start Kelvane again?" : L"open the document in a new window?") +
           L" Anything it shows will be closed.\r\n\r\nChoose No to leave it running.";
}

// Says what went wrong, in one box; answers whether the user chose to end a hung copy. At most one notice is on
// screen at a time: a launch that finds one showing ends without its own, and so does one with no visible desktop.
bool ShowNotice(Trouble trouble, const std::wstring& command, bool offerEnd) {
    if (!DesktopVisible()) return false;
    const UniqueKernelHandle showing(CreateMutexW(nullptr, FALSE, kNoticeName.c_str()));
    if (!showing || GetLastError() == ERROR_ALREADY_EXISTS) return false;
    const std::wstring message = NoticeText(trouble, DocumentName(command), offerEnd);
    UINT flags = MB_SETFOREGROUND | (trouble == Trouble::Busy ? MB_ICONINFORMATION : MB_ICONWARNING);
    flags |= offerEnd ? MB_YESNO | MB_DEFBUTTON2 : MB_OK;
    return toolkit::ShowMessageBox(nullptr, message, flags) == IDYES;
}

// The hand-off or activation, each waiting at most kHandOffTimeoutMs; answers the launch's exit code.
int HandOver(const std::wstring& command) {
    if (IsWindowVisible(PreviousWindow) && command.empty())
        return ActivateOtherWindow(PreviousWindow) ? kExitDone : kExitNoRestore;
    return SendHandOff(command) ? kExitDone : kExitSendFailed;
}

// Asked again right before a copy is ended: the notice may have stood for long, and a copy that answers now was
// only busy. A window the system counts as hung is not waited for; any other gets the hand-off's bound.
bool AnswersNow(HWND hWnd) {
    if (IsHungAppWindow(hWnd)) return false;
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(hWnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL, kHandOffTimeoutMs, &result) != 0;
}

// The first instance could not take the command: the user is told. Ending a hung copy is offered where this
// launch may end it; on yes, this launch carries on as the first instance, unless the copy answers again by then:
// it then gets the command as from any later launch, and whatever it does with it the user sees the document or
// one more notice: taken (exit 0); gone (this launch waits for it and carries on as the first instance); or not
// answered again (said so; the launch ends with the hand-off's code). A copy to be ended that does not go is said
// so too.
int AfterFailedHandOver(const std::wstring& command, int failedCode) {
    if (!IsHungAppWindow(PreviousWindow)) {
        ShowNotice(Trouble::Busy, command, false);
        return failedCode;
    }
    const UniqueKernelHandle process = OpenSameUserProcess(PreviousWindow);
    if (!ShowNotice(Trouble::Hung, command, static_cast<bool>(process))) return failedCode;
    if (AnswersNow(PreviousWindow)) {
        const int code = HandOver(command);
        if (code == kExitDone) return code;
        if (IsWindow(PreviousWindow) && WaitForSingleObject(process.get(), 0) != WAIT_OBJECT_0) {
            ShowNotice(Trouble::StoppedAgain, command, false);
            return code;
        }
        if (!TakeOverClosingInstance(process.get(), kMutexName, kTakeOverMs)) {
            ShowNotice(Trouble::Closed, command, false);
            return code;
        }
    } else if (!TakeOverInstance(process.get(), kMutexName, kTakeOverMs)) {
        ShowNotice(Trouble::NotEnded, command, false);
        return failedCode;
    }
    MainForm().Show();
    windowShown = true;
    return kExitDone;
}

}  // namespace

int Main() {
    if (IsFirstInstance(kMutexName)) {
        MainForm().Show();
        windowShown = true;
        return kExitDone;
    }

    // A launch that starts while the first instance is still loading finds no marked window yet: it looks again.
    LookUntilFound([] {
        FindPreviousWindow();
        return PreviousWindow != nullptr;
    });
    const std::wstring command = CommandLine();
    if (!PreviousWindow) {
        ShowNotice(Trouble::NoWindow, command, false);
        return kExitNoWindow;
    }

    // A launch from the shell is in the foreground; the first instance is not, and may take the foreground
    // only when this process allows it.
    DWORD firstInstance = 0;
    GetWindowThreadProcessId(PreviousWindow, &firstInstance);
    AllowSetForegroundWindow(firstInstance);

    // A window the system already counts as hung would only keep this launch waiting: the code is the one the
    // launch would end with. A visible one is still brought forward, which needs no answer from it.
    if (IsHungAppWindow(PreviousWindow)) {
        int code = kExitSendFailed;
        if (command.empty()) code = IsWindowVisible(PreviousWindow) ? HandOver(command) : kExitNoRestore;
        return AfterFailedHandOver(command, code);
    }
    const int code = HandOver(command);
    // A window that went away meanwhile was closing: the hand-off simply came too late.
    if (code == kExitDone || !IsWindow(PreviousWindow)) return code;
    return AfterFailedHandOver(command, code);
}

int MainReportingErrors() noexcept { return toolkit::ReportingErrors(Main); }

bool MainWindowShown() { return windowShown; }

}  // namespace mMain
