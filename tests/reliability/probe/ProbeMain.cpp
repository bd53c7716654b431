// Kelvane with a diagnostics message: the same Main and window as Kelvane.exe, plus a hook of a registered
// message through which the reliability suite reads what the process holds.
#include <windows.h>

#include <exception>

#include "common/UniqueHandle.h"
#include "launch/mMain.h"
#include "platform/Subclass.h"
#include "platform/Toolkit.h"
#include "tests/reliability/probe/ProbeProtocol.h"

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

LRESULT FreshEventValue() {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(event);
    return reinterpret_cast<LRESULT>(event);
}

class Diagnostics final : public ISubclass {
public:
    int32_t MsgResponse() override { return kConsume; }
    void MsgResponse(int32_t) override {}
    LRESULT WindowProc(HWND, UINT, WPARAM wParam, LPARAM) override {
        switch (wParam) {
            case probe::kKernelHandles: return CountKernelHandles();
            case probe::kGdiObjects: return CountGdiObjects();
            case probe::kFreshEvent: return FreshEventValue();
            case probe::kGdiObjectsWithOneMore: {
                const UniqueBrush brush(CreateSolidBrush(RGB(1, 2, 3)));
                return CountGdiObjects();
            }
            default: return -1;
        }
    }
};

BOOL CALLBACK FindOwnMarkedWindow(HWND window, LPARAM result) {
    if (!mMain::IsAppWindow(window)) return TRUE;
    *reinterpret_cast<HWND*>(result) = window;
    return FALSE;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const int exitCode = mMain::MainReportingErrors();
    if (!mMain::MainWindowShown()) return exitCode;

    HWND form = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindOwnMarkedWindow, reinterpret_cast<LPARAM>(&form));
    static Diagnostics diagnostics;
    toolkit::ReportingErrors(
        [&] { subclass::HookMessage(&diagnostics, form, RegisterWindowMessageW(probe::kMessageName)); });
    return toolkit::RunMessageLoop();
}
