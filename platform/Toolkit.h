#pragma once
// The window toolkit's seam: twips, the form font, dropped files, message boxes, the message loop and the top-level
// error report.
#include <windows.h>

#include <shellapi.h>

#include <exception>
#include <string>

#include "common/UniqueHandle.h"

namespace toolkit {

inline constexpr wchar_t kProgramTitle[] = L"Kelvane";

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
RECT FrameForClient(RECT client, DWORD style, DWORD exStyle, Dpi dpi);

// Asks the system to scale the window's caption, menus and scroll bars with its DPI, as a per-monitor aware
// window of the first version (Windows 10 1607, before per-monitor v2) must at WM_NCCREATE; per-monitor v2 does
// it by itself, and there the call changes nothing. Answers whether the system took it; false where the system
// lacks the call (loaded by name: it is absent before Windows 10 1607).
bool ScaleNonClientArea(HWND window);

// A font given in points, at these dots per inch.
UniqueFont CreatePointFont(const wchar_t* face, float points, int weight, Dpi dpi);

// Dropped files. The shell library is loaded by name on first use, so that a later launch, which shows no window,
// never loads it.
void AcceptDroppedFiles(HWND window);
// The full path of the drop's first file; empty when the drop names none.
std::wstring FirstDroppedFile(HDROP drop);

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

// Tells the shell that file associations changed, so that it shows a new document icon at once.
void NotifyAssociationsChanged();

// What RegisterApplicationRestart is handed: the command line after the program's name, and the flags.
using RestartRegistrar = HRESULT (*)(const wchar_t* commandLine, DWORD flags);
// Puts another registrar in RegisterApplicationRestart's place, for a build that must see the registration where
// the system's call is a stub (Wine's); nullptr puts the system's back.
void SetRestartRegistrar(RestartRegistrar registrar);

// Asks the system to start the program again with this document after a restart by the Restart Manager (an
// installer's update) or by Windows Update: the full path in double quotes, as the shell's open command gives it.
// Never after a crash or a hang, so that a document that crashes the program cannot bring it back in a loop. A
// path too long for the restart command (RESTART_MAX_CMD_LINE) registers a restart without a document, in place
// of the one registered before. Answers the registrar's result.
HRESULT RegisterRestart(const std::wstring& document);

// Adds the document to the shell's recent documents (the Recent folder, the type's jump list), by its full path.
void AddRecentDocument(const std::wstring& document);
// What tells the shell of one document (its full path), on the recent documents' own thread; nullptr (the
// default) is SHAddToRecentDocs. A seam for the tests: a stand-in can record the paths or be stuck.
using RecentDocumentAdder = void (*)(const wchar_t* fullPath);
void SetRecentDocumentAdder(RecentDocumentAdder adder);
// Waits until the shell has been told of every document added (the telling runs on a thread of its own); answers
// false when the time ran out first. For a caller that counts the process's handles or objects.
bool WaitForRecentDocuments(DWORD timeoutMs);

// A modal message box; answers the button pressed.
int ShowMessageBox(HWND owner, const std::wstring& message, UINT flags);

// Runs the thread's message loop until WM_QUIT, and only then (a message the system fails to hand over is
// skipped); answers the quit code.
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
