#pragma once
// The main window's private message, timer and subclass numbers, named in one place so that no two meet.
#include <windows.h>

namespace window_messages {

// The text display's next slice: posted to the text box, whose subclass takes it, when nothing waits, or through
// the box's timer when input or painting does.
inline constexpr UINT kDisplayContinue = WM_APP + 0x10;
inline constexpr UINT_PTR kDisplayTimer = 0x4B44;
// A document's read on its own thread is done: posted to the window, the read's number as wParam.
inline constexpr UINT kDocumentRead = WM_APP + 0x12;
// The display's subclass of the text box, through which it tells its own changes from anyone else's.
inline constexpr UINT_PTR kDisplaySubclass = 0x4B44;

// The window's subclass of the text box, through which it follows the caret.
inline constexpr UINT_PTR kKeysSubclass = 0x4B4F;

// A search's next turn: posted to the window when nothing waits, or through the window's timer when input or
// painting does.
inline constexpr UINT kFindContinue = WM_APP + 0x15;
inline constexpr UINT_PTR kFindTimer = 0x4B46;

}  // namespace window_messages
