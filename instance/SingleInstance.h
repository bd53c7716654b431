#pragma once
// The single-instance procedures of mMain: the instance mutex, the window mark and its UTF-16 capability, the
// hand-off's wire forms, and the window procedures that the main window uses (mark, activate, release, the
// command line). Below the window: nothing here knows it.
#include <windows.h>

#include <functional>
#include <string>

#include "common/UniqueHandle.h"

namespace mMain {

inline constexpr wchar_t kApplicationId[] = L"TavemorKELVANEDEMO";
inline const std::wstring kMutexName = std::wstring(kApplicationId) + L"_APPLICATION_MUTEX";
inline const std::wstring kPropertyName = std::wstring(kApplicationId) + L"_APPLICATION";
// Set to 1 beside the mark by a first instance that takes hand-offs in UTF-16 (kUtf16HandOffTag).
inline const std::wstring kUnicodePropertyName = std::wstring(kApplicationId) + L"_APPLICATION_UNICODE";

// dwData of a hand-off whose bytes are UTF-16LE code units without a terminator ("UVLK" in memory). A sender
// that knows only the ANSI form sends 0, and a window without kUnicodePropertyName is only ever sent that.
inline constexpr ULONG_PTR kUtf16HandOffTag = 0x4B4C5655;

// What a launch's exit code says.
enum ExitCode : int {
    kExitDone = 0,        // the first instance closed, or the hand-off or activation was made
                          // 1: the top-level error report ended the program (toolkit::kExitUnhandledError)
    kExitNoWindow = 2,    // another instance holds the mutex, but no marked window appeared within 5 s
    kExitSendFailed = 3,  // the hand-off message failed or was not answered within 5 s
    kExitNoRestore = 4,   // the minimized first instance did not answer the restore within 5 s
    // Not a launch's own: the code a copy ends with when a later launch ended it, on the user's word, because it
    // was not responding.
    kExitEndedNotResponding = 5,
};

// Alive for the whole process.
extern UniqueMutex InstanceMutex;
extern HWND PreviousWindow;

bool IsFirstInstance(const std::wstring& name);
void ReleaseInstance();
// PreviousWindow becomes the first top-level window that carries the mark, or null.
void FindPreviousWindow();
// How a later launch looks for the window of a first instance that may still be starting: `look` at once, then
// again every 50 ms until it answers true or 5 s have passed. Answers what the last look answered. `pause` and
// `now` are the system's Sleep and GetTickCount64, or a test's clock.
bool LookUntilFound(const std::function<bool()>& look, const std::function<void(DWORD)>& pause = Sleep,
                    const std::function<ULONGLONG()>& now = GetTickCount64);
bool IsAppWindow(HWND hWnd);
void MarkAppWindow(HWND hWnd);
// The UTF-16 capability: set on the window before MarkAppWindow, so that a launch that finds the mark sees it.
void MarkUnicodeWindow(HWND hWnd);
bool IsUnicodeWindow(HWND hWnd);
void ActivateWindow(HWND hWnd);
void BringToForeground(HWND hWnd);

// Whether the process (opened with PROCESS_QUERY_LIMITED_INFORMATION) runs as this user: the user SID of its
// token equals `user`. False when its token cannot be read or `user` is no valid SID.
bool RunsAs(HANDLE process, PSID user);

// The process that owns the window, opened to be ended and waited for, when it runs as this process's user
// (RunsAs with this process's own token user) and is not this process; an empty handle otherwise.
UniqueKernelHandle OpenSameUserProcess(HWND hWnd);

// Ends that process with kExitEndedNotResponding and waits, at most timeoutMs in all, for it to be gone and for
// the instance mutex to be released or abandoned; this launch then holds the mutex as the first instance.
// Answers whether it does. Nothing but that process is ever ended.
bool TakeOverInstance(HANDLE process, const std::wstring& name, DWORD timeoutMs);
// The same for a process that is going by itself (its window is gone, or it has ended): it is waited for, never
// ended.
bool TakeOverClosingInstance(HANDLE process, const std::wstring& name, DWORD timeoutMs);

// The text after the program's own name on the command line, leading blanks skipped.
std::wstring CommandLine();

// The command a later launch hands over: a relative name of an existing file becomes its full path, and, for
// an ANSI receiver, a path that the ANSI code page cannot carry becomes its short (8.3) form; anything else
// goes unchanged.
std::wstring HandOffCommand(const std::wstring& commandLine, bool ansiReceiver = true);

// The hand-off message's bytes: the command in the ANSI code page without a terminator, or the one byte 0x00
// for an empty command.
std::string CopyDataPayload(const std::wstring& command);

// The whole hand-off as it leaves a later launch: dwData and the bytes. To a UTF-16 receiver a command goes as
// UTF-16LE with kUtf16HandOffTag; the empty command, and everything to an ANSI receiver, as CopyDataPayload
// with dwData 0.
struct HandOffMessage {
    ULONG_PTR dwData = 0;
    std::string bytes;
};
HandOffMessage HandOffFor(const std::wstring& commandLine, bool unicodeReceiver);

}  // namespace mMain
