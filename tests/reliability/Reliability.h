#pragma once
// Shared by the reliability scenarios: bounded or soak counts, a thread that answers the first instance's
// message boxes as they come, and a few readings of a running instance.
#include <windows.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/Driver.h"

namespace reliability {

// KELVANE_SOAK=1 (make soak) picks the large counts.
bool Soak();
int Count(int bounded, int soak);

// One line per scenario, the figure the README quotes.
void Figure(const char* format, ...);

std::wstring ProbePath();

// "path" in double quotes, in the ANSI code page: what a later launch hands over for a file opened from the shell.
std::string QuotedAnsi(const std::wstring& path);

// A control's whole text, read through WM_GETTEXT with a long timeout (a 16 MB text takes a while);
// "<no answer>" when the window does not answer within it.
std::wstring LongControlText(HWND form, int controlId, DWORD timeoutMs = 60000);
bool Answers(HWND window, DWORD timeoutMs = 10000);

// A process's working set in MB, the figure Wine answers truly (its private usage reads 0); -1 when unreadable.
double WorkingSetMb(DWORD pid);

// count WM_COPYDATA messages of 2 MB from four senders at once, as many launches would send them. Wine delivers
// none of them and keeps about 4 MB of each in the receiver, so each gets a short wait.
void StormOfUndeliverableHandOffs(HWND form, int count);

// Answers every message box of one process as soon as it shows, remembering each box's text.
class BoxAnswerer {
public:
    explicit BoxAnswerer(DWORD pid);
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    size_t Answered() const;
    std::vector<std::wstring> Texts() const;
    // Texts of the boxes answered since the given count.
    std::vector<std::wstring> TextsSince(size_t count) const;

private:
    void Run();
    DWORD pid_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::wstring> texts_;
    std::set<HWND> answered_;
    std::thread thread_;
};

// Launches one instance per argument text, all at once.
std::vector<e2e::Instance> LaunchAll(const std::vector<std::wstring>& arguments,
                                     const std::wstring& exe = e2e::KelvanePath());

// The pid owning a window.
DWORD OwnerPid(HWND window);

// Every top-level window carrying the instance mark.
std::vector<HWND> MarkedWindows();

}  // namespace reliability
