#pragma once
// The window toolkit's seam: dots per inch and twips, the window's frame, the form font, the common controls and
// their subclasses, and the message loop.
#include <windows.h>

#include "common/UniqueHandle.h"

namespace toolkit {

// Dots per inch along each axis: the screen's, or one window's.
struct Dpi {
    UINT x = 96, y = 96;
    bool operator==(const Dpi&) const = default;
};

// The screen's dots per inch (its LOGPIXELS).
Dpi ScreenDpi();
// The window's own dots per inch: on a per-monitor aware system, that of the monitor it stands on; elsewhere the
// screen's.
Dpi WindowDpi(HWND window);

// Twips per pixel at these dots per inch (15 at 96).
float TwipsPerPixelX(Dpi dpi);
float TwipsPerPixelY(Dpi dpi);
int TwipsToPixelsX(float twips, Dpi dpi);
int TwipsToPixelsY(float twips, Dpi dpi);

// The frame that holds a client area of this rectangle, with the window's frame at these dots per inch.
RECT FrameForClient(RECT client, DWORD style, DWORD exStyle, Dpi dpi, bool menu = false);

// Asks the system to scale the window's caption, menus and scroll bars with its DPI, as a per-monitor aware
// window of the first version (Windows 10 1607, before per-monitor v2) must at WM_NCCREATE; per-monitor v2 does
// it by itself, and there the call changes nothing. Answers whether the system took it; false where the system
// lacks the call (loaded by name: it is absent before Windows 10 1607).
bool ScaleNonClientArea(HWND window);
// Shown each window that ScaleNonClientArea is called for, before the system is asked: for a build that must see
// the request where the system's call does nothing (Wine's is a stub). nullptr: none.
using NonClientScalingWatcher = void (*)(HWND window) noexcept;
void WatchNonClientScaling(NonClientScalingWatcher watcher);

// A font given in points, at these dots per inch.
UniqueFont CreatePointFont(const wchar_t* face, float points, int weight, Dpi dpi);

// The small (caption, taskbar) and big (Alt+Tab) icon sizes in pixels for a window at these dots per inch.
struct IconSizes {
    int small = 16, big = 32;
};
IconSizes WindowIconSizes(Dpi dpi);

// Loads common controls 6 for the window's controls, as the manifest asks. Loaded by name rather than imported, so
// that a later launch, which shows no window, does not pay for the library on every hand-off.
void LoadCommonControls();

// Subclasses a control through the common controls' SetWindowSubclass, loaded by name like the library itself,
// so that the control's own procedure and any other subclass stay chained. Answers false when the system has
// no such function or refused; RemoveControlSubclass answers whether one was removed, and NextSubclassProc
// (DefSubclassProc) passes a message on from inside the subclass procedure.
using ControlSubclassProc = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
bool SubclassControl(HWND control, ControlSubclassProc procedure, UINT_PTR id, DWORD_PTR data);
bool RemoveControlSubclass(HWND control, ControlSubclassProc procedure, UINT_PTR id);
LRESULT NextSubclassProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);

// Whether this system spends a thread's window-procedure nesting on sent messages it fails to hand over, the fault
// that SendToWindow and RunMessageLoop work around. Wine 8 does (detected once, by ntdll's wine_get_version): a
// WM_COPYDATA above about 1 MiB never reaches the window, GetMessageW fails instead (an access violation status),
// and each such failure costs the thread one of its about 66 levels. Once about 65 have failed, SendMessageW to a
// window of the thread answers 0 without calling its procedure, and DispatchMessageW of a WM_PAINT returns without
// calling it either, while CallWindowProcW still reaches the procedure (measured). Windows hands such messages
// over (documented), so none fails this way there.
bool NestingSpentByFailedHandOffs();
// For tests: the answer above, for the whole process, from now on (the rules of Windows on any system with false).
void SetNestingSpentByFailedHandOffs(bool spent);

// Sends a message as SendMessageW does, the thread's and the system's WH_CALLWNDPROC and WH_CALLWNDPROCRET hooks
// included. Where the nesting can be spent (above), a window of this thread gets it from its current procedure
// directly instead (its subclasses stay in the chain, but no hook sees it), so that it still arrives then.
LRESULT SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The thread's modeless dialog (the Find dialog), to which the message loop hands its keyboard's messages through
// IsDialogMessageW, so that Tab, Enter, Escape and access keys work in it; nullptr for none.
void SetModelessDialog(HWND dialog);

// Runs the thread's message loop until WM_QUIT, and only then (a message the system fails to hand over is
// skipped); answers the quit code. It never sends WM_PAINT itself, except where the nesting can be spent (above).
int RunMessageLoop();
// The loop translates the keys of this table for messages to window or its children into WM_COMMAND to window
// (TranslateAcceleratorW); the caller keeps the table until the window is gone. A null window ends it.
void UseAccelerators(HWND window, HACCEL table);

}  // namespace toolkit
