#pragma once
// Launching and watching processes and windows from the bench, with one clock for everything.
#include <windows.h>

#include <functional>
#include <string>

#include "common/UniqueHandle.h"

namespace bench {

// Milliseconds on the performance counter.
double Now();

// A launched process; its exit is recorded by a waiting thread the moment it happens, so that watching something
// else meanwhile does not delay it. Ends the process if it is still running when it goes out of scope.
class Launched {
public:
    Launched(const std::wstring& exe, const std::wstring& arguments);
    ~Launched();
    Launched(const Launched&) = delete;
    Launched& operator=(const Launched&) = delete;

    double Started() const { return started_; }
    DWORD Pid() const { return pid_; }
    HANDLE Handle() const { return process_.get(); }
    bool Ok() const { return static_cast<bool>(process_); }
    // Waits for the exit; answers the time it happened (Now() clock), or a negative number on time-out.
    double WaitExit(DWORD timeoutMs = 30000);
    DWORD ExitCode() const;

private:
    static DWORD WINAPI Watch(void* self);
    UniqueKernelHandle process_;
    UniqueKernelHandle watcher_;  // the thread that notes when the process ended
    DWORD pid_ = 0;
    double started_ = 0;
    volatile double exited_ = -1;
};

// Polls every millisecond; answers the time the condition first held, or a negative number on time-out.
double PollUntil(const std::function<bool()>& condition, DWORD timeoutMs = 30000);

// The first visible-or-not top-level window carrying this property with the value 1.
HWND FindMarked(const wchar_t* property);

// The text length of another process's control, as WM_GETTEXTLENGTH answers it; -1 when it does not answer.
long long TextLength(HWND control, DWORD timeoutMs = 120000);

// Closes a window as the user would; answers the milliseconds until its process has ended (negative: it did not).
double CloseAndTime(HWND window, Launched& process);

// The peak working set of a process, in bytes (0 when it cannot be read).
unsigned long long PeakWorkingSet(DWORD pid);

std::wstring ExeDirectory();

}  // namespace bench
