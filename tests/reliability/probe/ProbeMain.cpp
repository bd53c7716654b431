// Kelvane with a diagnostics message: the same Main and window as Kelvane.exe, plus a hook of a registered
// message through which the tests read what the process holds, and have it do what only the window's own process
// can: build a drop, send WM_DPICHANGED with its rectangle.
#include <windows.h>

#include <shlobj.h>

#include <cstring>
#include <cwchar>
#include <exception>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/UniqueHandle.h"
#include "document/RecentDocuments.h"
#include "document/Restart.h"
#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "platform/ComServices.h"
#include "platform/ErrorReport.h"
#include "platform/Subclass.h"
#include "platform/Toolkit.h"
#include "tests/reliability/probe/ProbeProtocol.h"
#include "tests/support/TestSupport.h"

namespace {

// Live kernel handles: every value the handle table answers for. Registry keys share that table.
LRESULT CountKernelHandles() {
    LRESULT count = 0;
    for (UINT_PTR value = 4; value <= probe::kHighestHandleValue; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    }
    return count;
}

// Live GDI objects: Wine accepts a handle with a zero high word for whatever object holds that slot.
LRESULT CountGdiObjects() {
    LRESULT count = 0;
    for (UINT_PTR slot = 1; slot <= 0xFFFF; ++slot)
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(slot)) != 0) ++count;
    return count;
}

// A count taken when the program is quiet, never a single sample: the shell is told of the documents shown on a
// thread of the program's own, which takes handles and GDI objects while it works, so the count waits for it to be
// done (bounded); every window that waits to be painted is painted first (a paint takes a device context); then
// samples 50 ms apart until two in a row agree (at most 5 s; the last one otherwise).
LRESULT QuietCount(HWND form, LRESULT (*count)()) {
    document::WaitForRecentDocuments(10000);
    RedrawWindow(form, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    LRESULT last = count();
    for (int sample = 0; sample < 100; ++sample) {
        Sleep(50);
        const LRESULT now = count();
        if (now == last) return now;
        last = now;
    }
    return last;
}

// A drop block as the system builds one: DROPFILES, then the UTF-16 names, in a moveable global block.
HGLOBAL BuildDrop(const wchar_t* names) {
    size_t chars = 0;
    for (size_t length = 1; length != 0; chars += length + 1) length = std::wcslen(names + chars);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + (chars + 1) * sizeof(wchar_t));
    auto* header = block ? static_cast<DROPFILES*>(GlobalLock(block)) : nullptr;
    if (!header) {
        if (block) GlobalFree(block);
        return nullptr;
    }
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    std::memcpy(header + 1, names, chars * sizeof(wchar_t));
    GlobalUnlock(block);
    return block;
}

// Still allocated, and still the drop block: a freed handle that the heap gave to another block counts as freed.
bool DropHeld(HGLOBAL block) {
    if (GlobalFlags(block) == GMEM_INVALID_HANDLE) return false;
    const auto* header = static_cast<const DROPFILES*>(GlobalLock(block));
    if (!header) return false;
    const bool held = header->pFiles == sizeof(DROPFILES) && header->fWide;
    GlobalUnlock(block);
    return held;
}

LRESULT Drop(HWND form, const wchar_t* names) {
    HGLOBAL block = BuildDrop(names);
    if (!block) return 0;
    if (!DropHeld(block) || !PostMessageW(form, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0)) {
        GlobalFree(block);
        return 0;
    }
    return reinterpret_cast<LRESULT>(block);
}

LRESULT FontHeight(HWND control) {
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    LOGFONTW attributes{};
    return font && GetObjectW(font, sizeof attributes, &attributes) ? attributes.lfHeight : 0;
}

// EM_GETZOOM is WM_USER + 224 (Richedit.h), which the edit control answers since Windows 10 1809.
LRESULT BoxZoom(HWND box) {
    DWORD numerator = 0, denominator = 0;
    if (!SendMessageW(box, WM_USER + 224, reinterpret_cast<WPARAM>(&numerator),
                      reinterpret_cast<LPARAM>(&denominator)) ||
        denominator == 0)
        return 0;
    return static_cast<LRESULT>(numerator * 100 / denominator);
}

LRESULT IconWidth(HWND form, WPARAM which) {
    const auto icon = reinterpret_cast<HICON>(SendMessageW(form, WM_GETICON, which, 0));
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) return 0;
    const UniqueBitmap colour(info.hbmColor), mask(info.hbmMask);
    BITMAP bitmap{};
    return mask && GetObjectW(mask.get(), sizeof bitmap, &bitmap) ? bitmap.bmWidth : 0;
}

// What the window registered for a restart, kept where RegisterApplicationRestart would have taken it.
struct Restarts {
    LRESULT count = 0;
    DWORD flags = 0;
    std::wstring commandLine;
} restarts;

HRESULT RecordRestart(const wchar_t* commandLine, DWORD flags) {
    ++restarts.count;
    restarts.flags = flags;
    restarts.commandLine = commandLine ? commandLine : L"";
    return S_OK;
}

// The messages this thread's windows are handling, innermost last, as the system's hooks around each window
// procedure see them: so that a request can be placed in the message it was made in.
struct Handling {
    HWND window;
    UINT message;
};
std::vector<Handling> handling;

LRESULT CALLBACK BeforeProcedure(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        try {
            handling.push_back({sent->hwnd, sent->message});
        } catch (...) {  // nothing crosses the system's call of a hook
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK AfterProcedure(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* done = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        for (auto at = handling.rbegin(); at != handling.rend(); ++at)
            if (at->window == done->hwnd && at->message == done->message) {
                handling.erase(std::next(at).base());
                break;
            }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Each window's requests to scale its caption and borders: the message it was handling at each (0: none seen).
std::map<HWND, std::vector<UINT>> nonClientScaling;

void RecordNonClientScaling(HWND window) noexcept {
    UINT message = 0;
    for (auto at = handling.rbegin(); at != handling.rend(); ++at)
        if (at->window == window) {
            message = at->message;
            break;
        }
    try {
        nonClientScaling[window].push_back(message);
    } catch (...) {
    }
}

std::map<HWND, std::wstring> accessibleNames;

void RecordAccessibleName(HWND control, const std::wstring& name) noexcept {
    try {
        accessibleNames[control] = name;
    } catch (...) {
    }
}

// Taken first of txtDemo's messages (the latest subclass is called first): the next EM_REPLACESEL stops here.
constexpr UINT_PTR kRefusalSubclass = 0x5052;
LRESULT CALLBACK RefuseAppend(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message != EM_REPLACESEL) return toolkit::NextSubclassProc(box, message, wParam, lParam);
    toolkit::RemoveControlSubclass(box, &RefuseAppend, kRefusalSubclass);
    return 0;
}

// The wake event of kHang and of the hand-off's faults: auto-reset, made before any question is answered.
HANDLE WakeEvent() {
    static const UniqueKernelHandle wake(
        CreateEventW(nullptr, FALSE, FALSE, probe::WakeEventName(GetCurrentProcessId()).c_str()));
    return wake.get();
}

// Taken first of the form's messages (the latest subclass is called first): the next WM_COPYDATA meets the fault
// given as the subclass's data, then goes on.
constexpr UINT_PTR kHandOffSubclass = 0x5048;
constexpr DWORD kLongestFaultMs = 60000;
LRESULT CALLBACK OnHandOff(HWND form, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR fault) {
    if (message != WM_COPYDATA) return toolkit::NextSubclassProc(form, message, wParam, lParam);
    toolkit::RemoveControlSubclass(form, &OnHandOff, kHandOffSubclass);
    HANDLE wake = WakeEvent();
    switch (static_cast<probe::HandOffFault>(fault)) {
        case probe::kExitOnHandOff: ExitProcess(probe::kExitOnHandOffCode);
        case probe::kHangOnHandOff: WaitForSingleObject(wake, kLongestFaultMs); break;
        case probe::kHoldHandOff:
            for (const ULONGLONG start = GetTickCount64(); GetTickCount64() - start < kLongestFaultMs;) {
                if (MsgWaitForMultipleObjects(1, &wake, FALSE, 100, QS_ALLINPUT) == WAIT_OBJECT_0) break;
                MSG other;
                while (PeekMessageW(&other, nullptr, 0, 0, PM_REMOVE)) {
                    TranslateMessage(&other);
                    DispatchMessageW(&other);
                }
            }
            break;
    }
    return toolkit::NextSubclassProc(form, message, wParam, lParam);
}

class Diagnostics final : public ISubclass {
public:
    Diagnostics() : wake_(WakeEvent()) {}
    int32_t MsgResponse() override { return kConsume; }
    void MsgResponse(int32_t) override {}
    LRESULT WindowProc(HWND form, UINT, WPARAM wParam, LPARAM lParam) override {
        if (wParam == probe::kFreshEvent) document::WaitForRecentDocuments(10000);
        switch (wParam) {
            case probe::kKernelHandles: return QuietCount(form, &CountKernelHandles);
            case probe::kGdiObjects: return QuietCount(form, &CountGdiObjects);
            case probe::kFreshEvent: return static_cast<LRESULT>(testing_support::FreshHandleValue());
            case probe::kGdiObjectsWithOneMore: {
                const UniqueBrush brush(CreateSolidBrush(RGB(1, 2, 3)));
                return QuietCount(form, &CountGdiObjects);
            }
            case probe::kDropFiles: return Drop(form, reinterpret_cast<const wchar_t*>(lParam));
            case probe::kDropHeld: return DropHeld(reinterpret_cast<HGLOBAL>(lParam)) ? 1 : 0;
            case probe::kDpiChanged: {
                const auto* change = reinterpret_cast<const probe::DpiChange*>(lParam);
                return SendMessageW(form, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(change->dpi, change->dpi),
                                    reinterpret_cast<LPARAM>(&change->suggested));
            }
            case probe::kFontHeight: return FontHeight(GetDlgItem(form, static_cast<int>(lParam)));
            case probe::kRestartCount: return restarts.count;
            case probe::kRestartFlags: return static_cast<LRESULT>(restarts.flags);
            case probe::kRestartCommandLength: return static_cast<LRESULT>(restarts.commandLine.size());
            case probe::kRestartCommandAddress: return reinterpret_cast<LRESULT>(restarts.commandLine.c_str());
            case probe::kHang: WaitForSingleObject(wake_, static_cast<DWORD>(lParam)); return 0;
            case probe::kOnNextHandOff:
                return toolkit::SubclassControl(form, &OnHandOff, kHandOffSubclass, static_cast<DWORD_PTR>(lParam)) ? 1
                                                                                                                    : 0;
            case probe::kRefuseNextAppend:
                return toolkit::SubclassControl(GetDlgItem(form, controls::kTxtDemo), &RefuseAppend, kRefusalSubclass,
                                                0)
                           ? 1
                           : 0;
            case probe::kIconWidth: return IconWidth(form, static_cast<WPARAM>(lParam));
            case probe::kNonClientScalingAsks: return static_cast<LRESULT>(nonClientScaling[form].size());
            case probe::kNonClientScalingMessage:
                return nonClientScaling[form].empty() ? 0 : static_cast<LRESULT>(nonClientScaling[form].front());
            case probe::kAccessibleNameLength: {
                const auto name = accessibleNames.find(GetDlgItem(form, static_cast<int>(lParam)));
                return name == accessibleNames.end() ? -1 : static_cast<LRESULT>(name->second.size());
            }
            case probe::kAccessibleNameAddress: {
                const auto name = accessibleNames.find(GetDlgItem(form, static_cast<int>(lParam)));
                return name == accessibleNames.end() ? 0 : reinterpret_cast<LRESULT>(name->second.c_str());
            }
            case probe::kBoxZoom: return BoxZoom(GetDlgItem(form, controls::kTxtDemo));
            default: return -1;
        }
    }

private:
    HANDLE wake_;
};

BOOL CALLBACK FindOwnMarkedWindow(HWND window, LPARAM result) {
    if (!mMain::IsAppWindow(window)) return TRUE;
    *reinterpret_cast<HWND*>(result) = window;
    return FALSE;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    document::SetRestartRegistrar(&RecordRestart);
    toolkit::WatchNonClientScaling(&RecordNonClientScaling);
    toolkit::WatchAccessibleNames(&RecordAccessibleName);
    // Around the window's creation only: where in its messages the window asks what it asks.
    const HHOOK before = SetWindowsHookExW(WH_CALLWNDPROC, &BeforeProcedure, nullptr, GetCurrentThreadId());
    const HHOOK after = SetWindowsHookExW(WH_CALLWNDPROCRET, &AfterProcedure, nullptr, GetCurrentThreadId());
    const int exitCode = mMain::MainReportingErrors();
    if (before) UnhookWindowsHookEx(before);
    if (after) UnhookWindowsHookEx(after);
    handling.clear();
    if (!mMain::MainWindowShown()) return exitCode;

    HWND form = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindOwnMarkedWindow, reinterpret_cast<LPARAM>(&form));
    static Diagnostics diagnostics;
    toolkit::ReportingErrors(
        [&] { subclass::HookMessage(&diagnostics, form, RegisterWindowMessageW(probe::kMessageName)); });
    return toolkit::RunMessageLoop();
}
