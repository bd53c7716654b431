#pragma once
// Launch and single instance: the first launch shows the main window; a later one hands its command line to
// the first instance's window in one WM_COPYDATA message, or brings that window to the front, and ends.
#include <windows.h>

#include <string>

#include "common/UniqueHandle.h"

namespace mMain {

inline constexpr wchar_t kApplicationId[] = L"TavemorKELVANEDEMO";
inline const std::wstring kMutexName = std::wstring(kApplicationId) + L"_APPLICATION_MUTEX";
inline const std::wstring kPropertyName = std::wstring(kApplicationId) + L"_APPLICATION";

// What a launch's exit code says.
enum ExitCode : int {
    kExitDone = 0,          // the first instance closed, or the hand-off or activation was made
                            // 1: the top-level error report ended the program (toolkit::kExitUnhandledError)
    kExitNoWindow = 2,      // another instance holds the mutex, but no marked window appeared within 5 s
    kExitSendFailed = 3,    // the hand-off message failed or was not answered within 5 s
};

// Alive for the whole process.
extern UniqueMutex InstanceMutex;
extern HWND PreviousWindow;

// The entry procedure. Answers the exit code of a later instance; a first instance answers kExitDone once its
// window is shown, and the process then runs the message loop.
int Main();

// Main under the top-level error report: an error that leaves it is shown and ends the process.
int MainReportingErrors() noexcept;

bool IsFirstInstance(const std::wstring& name);
void ReleaseInstance();
void FindPreviousWindow();
BOOL CALLBACK EnumWindowsProc(HWND hWnd, LPARAM lParam);
bool IsAppWindow(HWND hWnd);
void MarkAppWindow(HWND hWnd);
void ActivateWindow(HWND hWnd);
void BringToForeground(HWND hWnd);

// The text after the program's own name on the command line, leading blanks skipped.
std::wstring CommandLine();

// The command a later launch hands over: a relative name of an existing file becomes its full path, and a
// path that the ANSI code page cannot carry becomes its short (8.3) form; anything else goes unchanged.
std::wstring HandOffCommand(const std::wstring& commandLine);

// The hand-off message's bytes: the command in the ANSI code page without a terminator, or the one byte 0x00
// for an empty command.
std::string CopyDataPayload(const std::wstring& command);

// True once Main has shown the main window: the process then lives in the message loop.
bool MainWindowShown();

}  // namespace mMain
