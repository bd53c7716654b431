#pragma once
// The question KelvaneProbe.exe answers: send its marked window the registered message with one of these as wParam.
// Where lParam is an address, it is one in the probe's own memory (the asker writes the data there first).
#include <windows.h>

#include <string>

namespace probe {

inline constexpr wchar_t kMessageName[] = L"KelvaneProbeDiagnostics";

enum Question : WPARAM {
    kKernelHandles = 0,          // number of live kernel handles (values 4 to kHighestHandleValue)
    kGdiObjects = 1,             // number of live GDI objects
    kFreshEvent = 2,             // value of a fresh event handle (Wine hands out the lowest free value)
    kGdiObjectsWithOneMore = 3,  // the GDI count taken while one more brush is held: shows the count sees it
    // lParam: the address of file names, each ended by a NUL, the list by one more NUL. The probe builds the
    // shell's drop block from them, as the system does for a drop, and posts it to its window in WM_DROPFILES.
    // Answers the block's handle, 0 when it could not be built; the handle is answered only if kDropHeld holds
    // for it at that moment, so that the question is seen to tell a held block from a freed one.
    kDropFiles = 4,
    kDropHeld = 5,    // lParam: a handle kDropFiles answered; 1 while its block is still allocated, 0 once freed
    kDpiChanged = 6,  // lParam: the address of a DpiChange, which the probe sends to its window as WM_DPICHANGED
    kFontHeight = 7,  // lParam: a control's identifier; the lfHeight of the font it draws with, 0 if none
    // The restart registrations the window asked for, seen in RegisterApplicationRestart's place (a stub under
    // Wine): how many so far; the last one's flags; its command line's length in characters and its address in
    // the probe's memory (read it with ReadProcessMemory).
    kRestartCount = 8,
    kRestartFlags = 9,
    kRestartCommandLength = 10,
    kRestartCommandAddress = 11,
    // Posted, not sent: the probe stops taking messages for lParam milliseconds, as a hung program does, or
    // until its wake event (WakeEventName) is set, whichever comes first.
    kHang = 12,
    // lParam: ICON_SMALL or ICON_BIG; the width in pixels of the icon the window answers WM_GETICON with (0: none).
    // Icons are the process's own under Wine: read where the window lives.
    kIconWidth = 13,
    // txtDemo refuses the next EM_REPLACESEL it is sent, as a box short of memory takes nothing of an append: the
    // message goes no further and answers 0. Answers 1 once the refusal is in place.
    kRefuseNextAppend = 14,
    // lParam: a HandOffFault. The next WM_COPYDATA the window is sent meets it before the window sees it; answers 1
    // once it is in place.
    kOnNextHandOff = 15,
    // What the window asked where Wine shows nothing. How often it asked the system to scale its own caption and
    // borders (EnableNonClientDpiScaling), and the message it was handling when it first asked (0: none seen).
    kNonClientScalingAsks = 16,
    kNonClientScalingMessage = 17,
    // lParam: a control's identifier; the last accessible name the window asked for it (SetHwndPropStr): its
    // length in characters (-1: none asked) and its address in the probe's memory.
    kAccessibleNameLength = 18,
    kAccessibleNameAddress = 19,
    // txtDemo's own zoom, in percent, as EM_GETZOOM answers it (numerator * 100 / denominator); 0 where the box
    // answers FALSE (it has no zoom of its own: Wine's, and Windows' before 10 1809).
    kBoxZoom = 20,
};

// What the probe does with the next hand-off (kOnNextHandOff). Each of the first two ends at its wake event
// (WakeEventName) or after a minute; the hand-off then goes on to the window, as any other.
enum HandOffFault : LPARAM {
    // Holds it unanswered while still taking every other message, as an older build's message box did: busy, not
    // hung.
    kHoldHandOff = 0,
    // Takes no message at all meanwhile, as a hung program does.
    kHangOnHandOff = 1,
    // Ends the process at once with kExitOnHandOffCode, the hand-off unanswered: a copy that goes.
    kExitOnHandOff = 2,
};
inline constexpr UINT kExitOnHandOffCode = 7;

// An auto-reset event the probe creates before it answers any question; setting it ends a kHang at once.
inline std::wstring WakeEventName(DWORD probePid) { return L"KelvaneProbeWake" + std::to_wstring(probePid); }

// What a monitor's DPI change brings: the new DPI and the system's suggested window rectangle.
struct DpiChange {
    UINT dpi;
    RECT suggested;
};

inline constexpr UINT_PTR kHighestHandleValue = 0x10000;

}  // namespace probe
