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

// Answers a message as SendMessageW answers it: for a window of this thread, by calling its current procedure
// directly (its subclasses stay in the chain), as SendMessageW itself does; any other window through SendMessageW.
// Under Wine 8 a thread that failed to take in a few dozen hand-offs too large to deliver (GetMessageW failing with
// an access violation) loses one level of window-procedure nesting with each: once they are spent, SendMessageW
// answers 0 without calling the procedure, even within the thread, while CallWindowProcW still reaches it
// (measured).
LRESULT SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the thread's message loop until WM_QUIT, and only then (a message the system fails to hand over is
// skipped); answers the quit code.
int RunMessageLoop();
// The loop translates the keys of this table for messages to window or its children into WM_COMMAND to window
// (TranslateAcceleratorW); the caller keeps the table until the window is gone. A null window ends it.
void UseAccelerators(HWND window, HACCEL table);

}  // namespace toolkit
