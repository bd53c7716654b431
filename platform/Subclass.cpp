#include "platform/Subclass.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/Process.h"
#include "common/RaisedError.h"
#include "common/SystemMessage.h"
#include "platform/Toolkit.h"

namespace subclass {
namespace {

LRESULT CALLBACK HookProc(HWND hWnd, UINT iMsg, WPARAM wParam, LPARAM lParam);

[[noreturn]] void Raise(DWORD code, std::wstring description = {}) {
    if (description.empty()) description = SystemMessage(code);
    throw RaisedError(static_cast<int32_t>(code), process::ExecutableBaseName() + L".Subclass", std::move(description),
                      code);
}

// Owns the replacement of one window's procedure: puts the original back when it ends, unless the window is gone
// or somebody else has replaced the procedure since (then theirs stays and keeps calling ours' original).
class SubclassRegistration {
public:
    static SubclassRegistration Install(HWND hWnd) {
        SetLastError(0);
        const LONG_PTR previous = SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HookProc));
        const DWORD error = GetLastError();
        if (previous == 0) Raise(error != 0 ? error : ERROR_INVALID_WINDOW_HANDLE);
        return SubclassRegistration(hWnd, reinterpret_cast<WNDPROC>(previous));
    }

    SubclassRegistration(SubclassRegistration&& other) noexcept
        : hWnd_(std::exchange(other.hWnd_, nullptr)), original_(std::exchange(other.original_, nullptr)) {}
    SubclassRegistration& operator=(SubclassRegistration&&) = delete;
    SubclassRegistration(const SubclassRegistration&) = delete;
    SubclassRegistration& operator=(const SubclassRegistration&) = delete;

    ~SubclassRegistration() {
        if (hWnd_ && IsWindow(hWnd_) &&
            GetWindowLongPtrW(hWnd_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&HookProc)) {
            SetWindowLongPtrW(hWnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
        }
    }

    WNDPROC Original() const noexcept { return original_; }

private:
    SubclassRegistration(HWND hWnd, WNDPROC original) : hWnd_(hWnd), original_(original) {}
    HWND hWnd_;
    WNDPROC original_;
};

struct Hook {
    ISubclass* subscriber;
    UINT message;
    friend bool operator==(const Hook&, const Hook&) = default;
};

struct HookedWindow {
    SubclassRegistration registration;
    std::vector<Hook> hooks;
};

// Windows are hooked on their own thread only, and every program here has one thread: no lock is needed.
std::map<HWND, HookedWindow>& HookedWindows() {
    static std::map<HWND, HookedWindow> windows;
    return windows;
}

bool IsHooked(HWND hWnd, const Hook& hook) {
    const auto it = HookedWindows().find(hWnd);
    return it != HookedWindows().end() &&
           std::find(it->second.hooks.begin(), it->second.hooks.end(), hook) != it->second.hooks.end();
}

LRESULT CALLBACK HookProc(HWND hWnd, UINT iMsg, WPARAM wParam, LPARAM lParam) {
    auto& windows = HookedWindows();
    const auto it = windows.find(hWnd);
    if (it == windows.end()) return DefWindowProcW(hWnd, iMsg, wParam, lParam);
    const WNDPROC original = it->second.registration.Original();

    if (iMsg == WM_NCDESTROY) {
        // The window is going: its hooks go with it, and its own procedure sees the last message.
        windows.erase(it);
        return CallWindowProcW(original, hWnd, iMsg, wParam, lParam);
    }

    std::vector<Hook> receivers;
    for (const Hook& hook : it->second.hooks)
        if (hook.message == iMsg) receivers.push_back(hook);
    if (receivers.empty()) return CallWindowProcW(original, hWnd, iMsg, wParam, lParam);

    bool consumed = false;
    LRESULT result = 0;
    // An error that a subscriber lets go ends the program.
    toolkit::ReportingErrors([&] {
        for (const Hook& hook : receivers) {
            // A subscriber may unhook another (or itself) while handling the message.
            if (!IsHooked(hWnd, hook)) continue;
            const LRESULT answer = hook.subscriber->WindowProc(hWnd, iMsg, wParam, lParam);
            if (hook.subscriber->MsgResponse() == ISubclass::kConsume) {
                consumed = true;
                result = answer;
            }
        }
    });
    if (consumed) return result;
    return CallWindowProcW(original, hWnd, iMsg, wParam, lParam);
}

void CheckWindow(ISubclass* subscriber, HWND hWnd) {
    if (!subscriber) Raise(ERROR_INVALID_PARAMETER, L"No subscriber was given for the message hook.");
    if (!IsWindow(hWnd)) Raise(ERROR_INVALID_WINDOW_HANDLE);
    if (GetWindowThreadProcessId(hWnd, nullptr) != GetCurrentThreadId())
        Raise(ERROR_ACCESS_DENIED, L"Messages can be hooked only on the thread that owns the window.");
}

}  // namespace

void HookMessage(ISubclass* subscriber, HWND hWnd, UINT iMsg) {
    CheckWindow(subscriber, hWnd);
    const Hook hook{subscriber, iMsg};
    if (IsHooked(hWnd, hook)) Raise(ERROR_ALREADY_EXISTS, L"This message is already hooked for this subscriber.");
    auto& windows = HookedWindows();
    auto it = windows.find(hWnd);
    if (it == windows.end()) it = windows.emplace(hWnd, HookedWindow{SubclassRegistration::Install(hWnd), {}}).first;
    it->second.hooks.push_back(hook);
}

void UnhookMessage(ISubclass* subscriber, HWND hWnd, UINT iMsg) {
    const Hook hook{subscriber, iMsg};
    if (!IsHooked(hWnd, hook)) Raise(ERROR_NOT_FOUND, L"This message is not hooked for this subscriber.");
    auto& windows = HookedWindows();
    const auto it = windows.find(hWnd);
    auto& hooks = it->second.hooks;
    hooks.erase(std::find(hooks.begin(), hooks.end(), hook));
    if (hooks.empty()) windows.erase(it);
}

}  // namespace subclass
