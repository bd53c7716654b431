/*
 * Times processes and windows from outside, with every moment taken from one performance counter
 * so that any two can be subtracted. A Launched stamps its start, then hands the process to a
 * watcher thread that stamps the exit; callers meanwhile poll for a window or a text, and WaitExit
 * later collects the stamp. Most failures come back as negative numbers, which callers must test
 * before subtracting.
 */
#include "bench/Probe.h"

#include <psapi.h>

namespace bench {

double Now() {
    // Queried once, since the counter's frequency is fixed while the system runs.
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    // At 10,000,000 ticks a second, a counter of 25,000,000 gives 2500 ms.
    return static_cast<double>(counter.QuadPart) * 1000.0 / frequency;
}

Launched::Launched(const std::wstring& exe, const std::wstring& arguments) {
    std::wstring commandLine = L"\"" + exe + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // Read before CreateProcessW, so that the cost of creating the process counts as part of the
    // launch.
    started_ = Now();
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return;
    const UniqueKernelHandle thread(info.hThread);
    process_.reset(info.hProcess);
    pid_ = info.dwProcessId;
    // The thread keeps a bare pointer to this object, which therefore must stay at its address
    // until the thread ends; copying is deleted for that reason too.
    watcher_.reset(CreateThread(nullptr, 0, &Launched::Watch, this, 0, nullptr));
}

DWORD WINAPI Launched::Watch(void* self) {
    auto* launched = static_cast<Launched*>(self);
    WaitForSingleObject(launched->process_.get(), INFINITE);
    launched->exited_ = Now();
    return 0;
}

Launched::~Launched() {
    if (!process_) return;
    // The process has to end first: Watch waits on it without a limit, so the wait for the watcher
    // below could otherwise only time out.
    if (WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.get(), 99);
        WaitForSingleObject(process_.get(), 5000);
    }
    WaitForSingleObject(watcher_.get(), 5000);
}

double Launched::WaitExit(DWORD timeoutMs) {
    // Waits for the watcher, not the process: the process is signalled slightly before exited_ is
    // written, while the watcher's end guarantees that it has been.
    if (!process_ || WaitForSingleObject(watcher_.get(), timeoutMs) != WAIT_OBJECT_0) return -1;
    return exited_;
}

DWORD Launched::ExitCode() const {
    // A failed launch answers the same code as a process still running; Ok() tells them apart.
    DWORD code = STILL_ACTIVE;
    if (process_) GetExitCodeProcess(process_.get(), &code);
    return code;
}

double PollUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    const double start = Now();
    for (;;) {
        // Tested before the time-out, so the condition runs at least once even with a limit of 0.
        if (condition()) return Now();
        if (Now() - start > timeoutMs) return -1;
        Sleep(1);
    }
}

namespace {
struct MarkSearch {
    const wchar_t* property;
    HWND found;
};
BOOL CALLBACK FindProc(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<MarkSearch*>(param);
    // TRUE moves the enumeration on to the next window; FALSE below stops it at the first match.
    if (GetPropW(window, search->property) != reinterpret_cast<HANDLE>(1)) return TRUE;
    search->found = window;
    return FALSE;
}
}  // namespace

HWND FindMarked(const wchar_t* property) {
    MarkSearch search{property, nullptr};
    EnumWindows(FindProc, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

long long TextLength(HWND control, DWORD timeoutMs) {
    DWORD_PTR length = 0;
    // -1 keeps a control that did not answer apart from an empty one, which gives 0.
    if (!SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, timeoutMs, &length)) return -1;
    return static_cast<long long>(length);
}

double CloseAndTime(HWND window, Launched& process) {
    const double start = Now();
    // Posted rather than sent, so a window that is slow to close cannot block the bench here; the
    // time-out in WaitExit bounds the wait.
    PostMessageW(window, WM_CLOSE, 0, 0);
    const double exited = process.WaitExit(15000);
    return exited < 0 ? -1 : exited - start;
}

unsigned long long PeakWorkingSet(DWORD pid) {
    const UniqueKernelHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    if (!process) return 0;
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    const BOOL ok = GetProcessMemoryInfo(process.get(), &counters, sizeof counters);
    return ok ? counters.PeakWorkingSetSize : 0;
}

std::wstring ExeDirectory() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

}  // namespace bench
