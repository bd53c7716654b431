#pragma once
// What the user is told: a message box under the program's title, and the top-level error report with the one
// error boundary where the system calls in.
#include <windows.h>

#include <exception>
#include <string>

namespace toolkit {

inline constexpr wchar_t kProgramTitle[] = L"Kelvane";

// A modal message box; answers the button pressed.
int ShowMessageBox(HWND owner, const std::wstring& message, UINT flags);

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
