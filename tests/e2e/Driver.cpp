#include "tests/e2e/Driver.h"

#include <tlhelp32.h>

#include <stdexcept>

#include "common/Text.h"
#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "tests/support/TestSupport.h"

namespace e2e {

std::wstring KelvanePath() { return testing_support::BinaryDirectory() + L"\\Kelvane.exe"; }

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        if (condition()) return true;
        if (GetTickCount64() - start >= timeoutMs) return condition();
        Sleep(10);
    }
}

Instance Instance::Launch(const std::wstring& arguments, const std::wstring& folder, const std::wstring& exe) {
    std::wstring commandLine = L"\"" + exe + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &info))
        throw std::runtime_error("cannot start Kelvane.exe");
    CloseHandle(info.hThread);
    Instance instance;
    instance.process_.reset(info.hProcess);
    instance.pid_ = info.dwProcessId;
    return instance;
}

Instance::~Instance() {
    if (process_ && Running()) {
        TerminateProcess(process_.get(), 99);
        WaitForSingleObject(process_.get(), 5000);
    }
}

bool Instance::Running() const { return WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

DWORD Instance::WaitForExit(DWORD timeoutMs) const {
    if (WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.get(), &code);
    return code;
}

DWORD Instance::PumpUntilExit(DWORD timeoutMs) const {
    const ULONGLONG start = GetTickCount64();
    HANDLE process = process_.get();
    for (;;) {
        const ULONGLONG elapsed = GetTickCount64() - start;
        if (elapsed >= timeoutMs) return WaitForExit(0);
        const DWORD wait = MsgWaitForMultipleObjects(1, &process, FALSE, static_cast<DWORD>(timeoutMs - elapsed),
                                                     QS_ALLINPUT);
        if (wait == WAIT_OBJECT_0) return WaitForExit(0);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

namespace {

BOOL CALLBACK FindMarked(HWND window, LPARAM result) {
    if (GetPropA(window, text::ToAnsi(mMain::kPropertyName).c_str()) != reinterpret_cast<HANDLE>(1)) return TRUE;
    *reinterpret_cast<HWND*>(result) = window;
    return FALSE;
}

struct BoxSearch {
    DWORD pid;
    HWND found;
};

bool IsMessageBoxOf(HWND window, DWORD pid) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    return owner == pid && IsWindowVisible(window) && std::wstring(className) == L"#32770";
}

BOOL CALLBACK FindBox(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<BoxSearch*>(param);
    if (!IsMessageBoxOf(window, search->pid)) return TRUE;
    search->found = window;
    return FALSE;
}

struct BoxList {
    DWORD pid;
    std::vector<HWND> found;
};

BOOL CALLBACK ListBoxes(HWND window, LPARAM param) {
    auto* list = reinterpret_cast<BoxList*>(param);
    if (IsMessageBoxOf(window, list->pid)) list->found.push_back(window);
    return TRUE;
}

}  // namespace

HWND FindMarkedWindow() {
    HWND found = nullptr;
    EnumWindows(FindMarked, reinterpret_cast<LPARAM>(&found));
    return found;
}

HWND WaitForMarkedWindow(DWORD timeoutMs) {
    HWND window = nullptr;
    WaitUntil([&] { return (window = FindMarkedWindow()) != nullptr; }, timeoutMs);
    return window;
}

std::wstring WindowText(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 10000, &length)) return L"<no answer>";
    std::wstring textValue(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, textValue.size(), reinterpret_cast<LPARAM>(textValue.data()),
                        SMTO_NORMAL, 10000, &copied);
    textValue.resize(copied);
    return textValue;
}

std::wstring ControlText(HWND form, int controlId) { return WindowText(GetDlgItem(form, controlId)); }

RECT ControlRect(HWND form, int controlId) {
    RECT rect{};
    GetWindowRect(GetDlgItem(form, controlId), &rect);
    MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

HWND WaitForMessageBox(DWORD pid, DWORD timeoutMs) {
    BoxSearch search{pid, nullptr};
    WaitUntil(
        [&] {
            search.found = nullptr;
            EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        timeoutMs);
    return search.found;
}

std::vector<HWND> MessageBoxes(DWORD pid) {
    BoxList list{pid, {}};
    EnumWindows(ListBoxes, reinterpret_cast<LPARAM>(&list));
    return list.found;
}

std::wstring MessageBoxText(HWND box) {
    // A message box shows its text in the static control 0xFFFF.
    return WindowText(GetDlgItem(box, 0xFFFF));
}

void AnswerMessageBox(HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); }

bool DisplayInProgress(HWND form) {
    return (GetWindowLongW(GetDlgItem(form, controls::kTxtDemo), GWL_STYLE) & ES_READONLY) != 0;
}

bool WaitForDisplay(HWND form, DWORD timeoutMs) {
    return WaitUntil([&] { return !DisplayInProgress(form); }, timeoutMs);
}

bool InstanceMutexExists() {
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, text::ToAnsi(mMain::kMutexName).c_str());
    if (!mutex) return false;
    CloseHandle(mutex);
    return true;
}

HWND TakeForeground() {
    // A popup, not a framed window: Wine has no window manager here to withdraw a framed one, and each framed
    // window that goes away costs a two-second wait.
    static HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"e2e foreground", WS_POPUP | WS_VISIBLE,
                                         0, 0, 40, 20, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(window);
    WaitUntil([] { return GetForegroundWindow() == window; }, 5000);
    return window;
}

bool SetClientSize(HWND window, int width, int height) {
    RECT frame{0, 0, width, height};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(window, &client);
    return client.right == width && client.bottom == height;
}

void CloseAndWait(HWND form, const Instance& instance) {
    PostMessageW(form, WM_CLOSE, 0, 0);
    instance.WaitForExit();
}

void EndAllInstances() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        std::wstring name = entry.szExeFile;
        for (auto& c : name) c = static_cast<wchar_t>(towlower(c));
        if (entry.th32ProcessID == GetCurrentProcessId() || name.rfind(L"kelvane", 0) != 0) continue;
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID)) {
            TerminateProcess(process, 98);
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
    }
    CloseHandle(snapshot);
    WaitUntil([] { return !InstanceMutexExists() && !FindMarkedWindow(); }, 5000);
}

bool SendCopyData(HWND target, const std::string& payload, DWORD timeoutMs) {
    COPYDATASTRUCT data{};
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = const_cast<char*>(payload.data());
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, timeoutMs,
                               &result) != 0;
}

FakeFirstInstance::FakeFirstInstance(bool visible, bool withWindow) {
    mutex_.reset(CreateMutexA(nullptr, TRUE, text::ToAnsi(mMain::kMutexName).c_str()));
    if (withWindow) CreateMarkedWindow(visible);
}

void FakeFirstInstance::CreateMarkedWindow(bool visible) {
    static const ATOM atom = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &FakeFirstInstance::Proc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"KelvaneFakeFirstInstance";
        return RegisterClassW(&windowClass);
    }();
    (void)atom;
    window_ = CreateWindowExW(0, L"KelvaneFakeFirstInstance", L"fake first instance", WS_OVERLAPPEDWINDOW, 10, 10,
                              200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    SetPropA(window_, text::ToAnsi(mMain::kPropertyName).c_str(), reinterpret_cast<HANDLE>(1));
    if (visible) ShowWindow(window_, SW_SHOWNORMAL);
}

FakeFirstInstance::~FakeFirstInstance() {
    if (window_) DestroyWindow(window_);
}

LRESULT CALLBACK FakeFirstInstance::Proc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(hWnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* self = reinterpret_cast<FakeFirstInstance*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (message == WM_COPYDATA && self) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        self->received_.emplace_back(static_cast<const char*>(data->lpData), data->cbData);
        return 1;
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
}

}  // namespace e2e
