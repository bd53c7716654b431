#pragma once
// The window toolkit's seam: twips, the form font, message boxes, the message loop and the top-level error report.
#include <windows.h>

#include <exception>
#include <string>

#include "common/UniqueHandle.h"

namespace toolkit {

inline constexpr wchar_t kProgramTitle[] = L"Kelvane";

// Twips per pixel of the screen, from its real dots per inch (15 at 96 dpi).
float TwipsPerPixelX();
float TwipsPerPixelY();
int TwipsToPixelsX(float twips);
int TwipsToPixelsY(float twips);

// A font given in points, at the screen's real dots per inch.
UniqueFont CreatePointFont(const wchar_t* face, float points, int weight);

// Loads common controls 6 for the window's controls, as the manifest asks. Loaded by name rather than imported, so
// that a later launch, which shows no window, does not pay for the library on every hand-off.
void LoadCommonControls();

// Tells the shell that file associations changed, so that it shows a new document icon at once.
void NotifyAssociationsChanged();

// A modal message box; answers the button pressed.
int ShowMessageBox(HWND owner, const std::wstring& message, UINT flags);

// Runs the thread's message loop until WM_QUIT; answers the quit code.
int RunMessageLoop();

// The top-level error report: one modal box with the error's number and description, then the process ends.
[[noreturn]] void ReportUnhandledError(std::exception_ptr error) noexcept;

// Runs body where the system calls in (the entry procedure, a window procedure, the message hook): an error that
// leaves it goes to the top-level error report and never unwinds through the system's code.
template <typename Body>
auto ReportingErrors(Body&& body) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        ReportUnhandledError(std::current_exception());
    }
}

// The exit code of a process ended by the top-level error report.
inline constexpr UINT kExitUnhandledError = 1;

}  // namespace toolkit
