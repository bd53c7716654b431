#include "platform/Toolkit.h"

#include <commctrl.h>

#include <cmath>

#include "platform/SystemLibrary.h"

namespace toolkit {
namespace {

constexpr int kDefaultDpi = 96;  // what Windows assumes when the screen cannot be asked

int ScreenDpi(int axis) {
    const UniqueScreenDC screen(GetDC(nullptr));
    const int dpi = screen ? GetDeviceCaps(screen.get(), axis) : 0;
    return dpi > 0 ? dpi : kDefaultDpi;
}

// The subclass functions of the common controls: by name from version 6, by ordinal alone before it (a program
// without the manifest that asks for version 6 gets 5.82 on Windows).
template <typename Function>
Function SubclassFunction(const char* name, WORD ordinal) {
    if (const auto byName = SystemFunction<Function>(L"comctl32.dll", name)) return byName;
    return SystemFunction<Function>(L"comctl32.dll", MAKEINTRESOURCEA(ordinal));
}

}  // namespace

void LoadCommonControls() {
    const auto init =
        SystemFunction<BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*)>(L"comctl32.dll", "InitCommonControlsEx");
    const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    if (init) init(&controls);
}

bool SubclassControl(HWND control, ControlSubclassProc procedure, UINT_PTR id, DWORD_PTR data) {
    static const auto subclass =
        SubclassFunction<BOOL(WINAPI*)(HWND, ControlSubclassProc, UINT_PTR, DWORD_PTR)>("SetWindowSubclass", 410);
    return subclass && subclass(control, procedure, id, data);
}

bool RemoveControlSubclass(HWND control, ControlSubclassProc procedure, UINT_PTR id) {
    static const auto remove =
        SubclassFunction<BOOL(WINAPI*)(HWND, ControlSubclassProc, UINT_PTR)>("RemoveWindowSubclass", 412);
    return remove && remove(control, procedure, id);
}

LRESULT NextSubclassProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    // Only ever called from a procedure that SubclassControl installed, so the library is there.
    static const auto next = SubclassFunction<LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM)>("DefSubclassProc", 413);
    return next ? next(control, message, wParam, lParam) : DefWindowProcW(control, message, wParam, lParam);
}

Dpi ScreenDpi() { return {static_cast<UINT>(ScreenDpi(LOGPIXELSX)), static_cast<UINT>(ScreenDpi(LOGPIXELSY))}; }

Dpi WindowDpi(HWND window) {
    // Windows 10 1607 and later; older systems have one DPI for the whole screen.
    static const auto forWindow = SystemFunction<UINT(WINAPI*)(HWND)>(L"user32.dll", "GetDpiForWindow");
    const UINT dpi = forWindow ? forWindow(window) : 0;
    return dpi ? Dpi{dpi, dpi} : ScreenDpi();
}

float TwipsPerPixelX(Dpi dpi) { return 1440.0f / static_cast<float>(dpi.x); }
float TwipsPerPixelY(Dpi dpi) { return 1440.0f / static_cast<float>(dpi.y); }
int TwipsToPixelsX(float twips, Dpi dpi) { return static_cast<int>(std::lround(twips / TwipsPerPixelX(dpi))); }
int TwipsToPixelsY(float twips, Dpi dpi) { return static_cast<int>(std::lround(twips / TwipsPerPixelY(dpi))); }

RECT FrameForClient(RECT client, DWORD style, DWORD exStyle, Dpi dpi, bool menu) {
    // The caption and borders of a per-monitor aware window are those of its own DPI, not the screen's.
    static const auto forDpi =
        SystemFunction<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>(L"user32.dll", "AdjustWindowRectExForDpi");
    if (!forDpi || !forDpi(&client, style, menu, exStyle, dpi.y)) AdjustWindowRectEx(&client, style, menu, exStyle);
    return client;
}

namespace {
NonClientScalingWatcher nonClientScalingWatcher = nullptr;
}  // namespace

void WatchNonClientScaling(NonClientScalingWatcher watcher) { nonClientScalingWatcher = watcher; }

bool ScaleNonClientArea(HWND window) {
    if (nonClientScalingWatcher) nonClientScalingWatcher(window);
    static const auto scale = SystemFunction<BOOL(WINAPI*)(HWND)>(L"user32.dll", "EnableNonClientDpiScaling");
    return scale && scale(window);
}

UniqueFont CreatePointFont(const wchar_t* face, float points, int weight, Dpi dpi) {
    LOGFONTW font{};
    font.lfHeight = -static_cast<LONG>(std::lround(points * static_cast<float>(dpi.y) / 72.0f));
    font.lfWeight = weight;
    font.lfCharSet = ANSI_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
    return UniqueFont(CreateFontIndirectW(&font));
}

IconSizes WindowIconSizes(Dpi dpi) {
    // Windows 10 1607 and later; before it one DPI holds for the whole screen, the system's.
    static const auto forDpi = SystemFunction<int(WINAPI*)(int, UINT)>(L"user32.dll", "GetSystemMetricsForDpi");
    if (forDpi) {
        const int small = forDpi(SM_CXSMICON, dpi.x), big = forDpi(SM_CXICON, dpi.x);
        if (small > 0 && big > 0) return {small, big};
    }
    return {GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CXICON)};
}

namespace {

bool DetectNestingFault() {
    // Every Wine is taken to have it: measured on Wine 8.0, and no later build is known to have mended it.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

bool& NestingFault() {
    static bool spent = DetectNestingFault();
    return spent;
}

}  // namespace

bool NestingSpentByFailedHandOffs() { return NestingFault(); }

void SetNestingSpentByFailedHandOffs(bool spent) { NestingFault() = spent; }

LRESULT SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!NestingSpentByFailedHandOffs() || GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId())
        return SendMessageW(window, message, wParam, lParam);
    const auto procedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    return procedure ? CallWindowProcW(procedure, window, message, wParam, lParam) : 0;
}

namespace {
thread_local HWND modelessDialog = nullptr;
HWND acceleratedWindow = nullptr;
HACCEL accelerators = nullptr;
}  // namespace

void SetModelessDialog(HWND dialog) { modelessDialog = dialog; }

void UseAccelerators(HWND window, HACCEL table) {
    acceleratedWindow = window;
    accelerators = window ? table : nullptr;
}

int RunMessageLoop() {
    // Only WM_QUIT ends the loop. A failed GetMessageW is no quit: the system could not hand this thread one
    // message, and the loop goes on with the next. Under Wine 8 that happens to a sent message too large to copy
    // in (measured: 2 MB of WM_COPYDATA; it answers a negative status, 0xC0000005, rather than -1, with last
    // error 5): the message is lost, its sender sees it unanswered, and the next call works. Failures that come
    // one after another, with no message between them, get a short rest each, so that one that never cleared
    // could not take the processor.
    constexpr DWORD kRestAfterFailureMs = 10;
    MSG message{};
    int failuresInARow = 0;
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(message.wParam);
        if (got < 0) {
            if (++failuresInARow > 1) Sleep(kRestAfterFailureMs);
            continue;
        }
        failuresInARow = 0;
        // The window's keys, wherever its focus is; another window of the thread (the Find dialog) keeps its own.
        const bool accelerated = accelerators && message.hwnd &&
                                 (message.hwnd == acceleratedWindow || IsChild(acceleratedWindow, message.hwnd)) &&
                                 TranslateAcceleratorW(acceleratedWindow, accelerators, &message);
        if (!accelerated && (!modelessDialog || !IsDialogMessageW(modelessDialog, &message))) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Where the thread's nesting can be spent (NestingSpentByFailedHandOffs), DispatchMessageW of a WM_PAINT
        // may return without calling the window's procedure once it is, while posted messages and timers are still
        // dispatched (measured on Wine 8's text box: its subclass never saw the WM_PAINT, and its update region
        // stayed). GetMessageW then handed out that WM_PAINT for ever (440 000 times in 30 s) and no timer came
        // again, since WM_TIMER comes only when nothing waits to be painted. There, a window whose update region
        // outlived its WM_PAINT gets the message from its procedure directly, which paints it (measured). Elsewhere
        // WM_PAINT comes from the queue alone, as the system documents: a window that paints again, or validates
        // later, is the queue's to serve.
        if (message.message == WM_PAINT && message.hwnd && NestingSpentByFailedHandOffs() &&
            GetUpdateRect(message.hwnd, nullptr, FALSE))
            SendToWindow(message.hwnd, WM_PAINT, message.wParam, message.lParam);
    }
}

}  // namespace toolkit
