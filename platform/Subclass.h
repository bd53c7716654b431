#pragma once
// A window-procedure hook: hands chosen messages of a window to a subscriber, on the window's own thread,
// while the sender still waits (so a WM_COPYDATA payload is still valid). It is one subclass in the common
// controls' chain (SetWindowSubclass), so other subclasses of the window, above or below it, stay chained.
#include <windows.h>

#include <cstdint>

class ISubclass {
public:
    // How the hook combines the subscriber with the window's own procedure, as MsgResponse answers it.
    static constexpr int32_t kPassOn = 0;   // WindowProc runs, then the window's own procedure, whose result counts
    static constexpr int32_t kConsume = 1;  // WindowProc alone handles the message; its result is the message's

    virtual int32_t MsgResponse() = 0;
    virtual void MsgResponse(int32_t RHS) = 0;
    virtual LRESULT WindowProc(HWND hWnd, UINT iMsg, WPARAM wParam, LPARAM lParam) = 0;

protected:
    ~ISubclass() = default;
};

namespace subclass {

// From this call on, every iMsg that reaches hWnd goes to subscriber->WindowProc. The window must belong to the
// calling thread. Raises a RaisedError when the hook cannot be set (no such window, another thread's window,
// no subscriber, the same hook twice, or the system refusing the window procedure).
void HookMessage(ISubclass* subscriber, HWND hWnd, UINT iMsg);

// Stops that delivery; once the last hook of a window goes, the hook leaves the window's subclass chain, wherever
// it stands in it, and every message goes on to the window's own procedure.
// Raises a RaisedError when no such hook is in place.
void UnhookMessage(ISubclass* subscriber, HWND hWnd, UINT iMsg);

}  // namespace subclass
