#pragma once
// Drives real Kelvane.exe processes: launches them, finds the marked window, reads what it shows, answers its
// message boxes and closes it.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "common/UniqueHandle.h"

namespace e2e {

struct KernelHandleTraits {
    using handle_type = HANDLE;
    static constexpr HANDLE invalid() noexcept { return nullptr; }
    static void close(HANDLE handle) noexcept { CloseHandle(handle); }
};
using UniqueKernelHandle = UniqueHandle<KernelHandleTraits>;

std::wstring KelvanePath();

// Polls every 10 ms until the condition holds or the time is up; answers the condition's last value.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 10000);

// One launched process. Ends it (if still running) when it goes out of scope.
class Instance {
public:
    static Instance Launch(const std::wstring& arguments, const std::wstring& folder = L"",
                           const std::wstring& exe = KelvanePath());
    Instance(Instance&&) = default;
    Instance& operator=(Instance&&) = default;
    ~Instance();

    DWORD Pid() const { return pid_; }
    bool Running() const;
    // The exit code, or STILL_ACTIVE when it has not ended in time.
    DWORD WaitForExit(DWORD timeoutMs = 15000) const;
    // Like WaitForExit, but keeps this thread's own windows answering while it waits.
    DWORD PumpUntilExit(DWORD timeoutMs = 15000) const;

private:
    Instance() = default;
    UniqueKernelHandle process_;
    DWORD pid_ = 0;
};

// The first top-level window carrying the instance mark, as a later launch would find it; nullptr if none.
HWND FindMarkedWindow();
HWND WaitForMarkedWindow(DWORD timeoutMs = 10000);

std::wstring WindowText(HWND window);
std::wstring ControlText(HWND form, int controlId);
// The control's place and size in the form's client area, in pixels.
RECT ControlRect(HWND form, int controlId);

// A visible message box (dialog) of this process; nullptr if none comes in time.
HWND WaitForMessageBox(DWORD pid, DWORD timeoutMs = 10000);
// Every visible message box of this process, as they stand now.
std::vector<HWND> MessageBoxes(DWORD pid);
std::wstring MessageBoxText(HWND box);
void AnswerMessageBox(HWND box);

bool InstanceMutexExists();

// Makes a small window of the test program the foreground window, so that a test sees whether the program takes
// the foreground back; answers that window (it lives as long as the test program).
HWND TakeForeground();

// Sizes the window so that its client area is width by height pixels; answers whether it got exactly that.
bool SetClientSize(HWND window, int width, int height);

// Closes the window as the user would and waits for the process to end.
void CloseAndWait(HWND form, const Instance& instance);

// Ends every Kelvane window and process left by an earlier test, so each test starts with none running.
void EndAllInstances();

// txtDemo is read-only while a display is still going in, slice by slice; it is editable again once it holds the
// whole text (or the display was stopped).
bool DisplayInProgress(HWND form);
// Waits until no display is in progress; answers whether that came in time.
bool WaitForDisplay(HWND form, DWORD timeoutMs = 120000);

// Sends one WM_COPYDATA with these bytes, as a later launch would; answers whether it was taken in time.
bool SendCopyData(HWND target, const std::string& payload, DWORD timeoutMs = 5000);

// Stands in for a first instance: holds the mutex and a marked window, and records every WM_COPYDATA payload.
class FakeFirstInstance {
public:
    explicit FakeFirstInstance(bool visible, bool withWindow = true);
    ~FakeFirstInstance();
    FakeFirstInstance(const FakeFirstInstance&) = delete;
    FakeFirstInstance& operator=(const FakeFirstInstance&) = delete;

    // Creates and marks the window later (for a launch that arrives while the first instance is loading).
    void CreateMarkedWindow(bool visible);
    HWND Window() const { return window_; }
    const std::vector<std::string>& Received() const { return received_; }

private:
    static LRESULT CALLBACK Proc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    UniqueKernelHandle mutex_;
    HWND window_ = nullptr;
    std::vector<std::string> received_;
};

}  // namespace e2e
