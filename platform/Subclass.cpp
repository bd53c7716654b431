#include "platform/Subclass.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/Process.h"
#include "common/RaisedError.h"
#include "common/SystemMessage.h"
#include "platform/ErrorReport.h"
#include "platform/Toolkit.h"

namespace subclass {
namespace {

// The one subclass of the common controls' chain that carries every hook of a window.
constexpr UINT_PTR kHookId = 0x4B4C4E48;  // "HNLK"

LRESULT CALLBACK HookProc(HWND hWnd, UINT iMsg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);

[[noreturn]] void Raise(DWORD code, std::wstring description = {}) {
    if (description.empty()) description = SystemMessage(code);
    throw RaisedError(static_cast<int32_t>(code), process::ExecutableBaseName() + L".Subclass", std::move(description),
                      code);
}

struct Hook {
    ISubclass* subscriber;
    UINT message;
    friend bool operator==(const Hook&, const Hook&) = default;
};

// Only a window's own thread hooks it (HookMessage refuses any other), and in this program one thread owns windows,
// the window's; its other thread, which tells the shell of recent documents, owns none and hooks nothing. So only
// that thread touches the map, and no lock is needed; a program with windows on two threads would need one. A
// window is in the map exactly while HookProc is in its chain.
std::map<HWND, std::vector<Hook>>& HookedWindows() {
    static std::map<HWND, std::vector<Hook>> windows;
    return windows;
}

bool IsHooked(HWND hWnd, const Hook& hook) {
    const auto it = HookedWindows().find(hWnd);
    return it != HookedWindows().end() && std::find(it->second.begin(), it->second.end(), hook) != it->second.end();
}

// Takes HookProc out of the chain wherever it stands: a subclass set above it later keeps working, and the
// window's own procedure is reached again through it.
void Unsubclass(HWND hWnd) {
    toolkit::RemoveControlSubclass(hWnd, &HookProc, kHookId);
    HookedWindows().erase(hWnd);
}

LRESULT CALLBACK HookProc(HWND hWnd, UINT iMsg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (iMsg == WM_NCDESTROY) {
        // The window is going: its hooks go with it, and its own procedure sees the last message.
        Unsubclass(hWnd);
        return toolkit::NextSubclassProc(hWnd, iMsg, wParam, lParam);
    }
    std::vector<Hook> receivers;
    if (const auto it = HookedWindows().find(hWnd); it != HookedWindows().end())
        for (const Hook& hook : it->second)
            if (hook.message == iMsg) receivers.push_back(hook);
    if (receivers.empty()) return toolkit::NextSubclassProc(hWnd, iMsg, wParam, lParam);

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
    return toolkit::NextSubclassProc(hWnd, iMsg, wParam, lParam);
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
    if (it == windows.end()) {
        SetLastError(ERROR_SUCCESS);
        if (!toolkit::SubclassControl(hWnd, &HookProc, kHookId, 0)) {
            const DWORD error = GetLastError();
            Raise(error != ERROR_SUCCESS ? error : ERROR_INVALID_WINDOW_HANDLE);
        }
        it = windows.emplace(hWnd, std::vector<Hook>{}).first;
    }
    it->second.push_back(hook);
}

void UnhookMessage(ISubclass* subscriber, HWND hWnd, UINT iMsg) {
    const Hook hook{subscriber, iMsg};
    if (!IsHooked(hWnd, hook)) Raise(ERROR_NOT_FOUND, L"This message is not hooked for this subscriber.");
    auto& hooks = HookedWindows().find(hWnd)->second;
    hooks.erase(std::find(hooks.begin(), hooks.end(), hook));
    if (hooks.empty()) Unsubclass(hWnd);
}

}  // namespace subclass
