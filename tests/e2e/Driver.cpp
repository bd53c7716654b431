/*
 * Drives the program from outside for end-to-end tests: it starts and ends processes, finds their
 * windows, sends keys and messages, and reads back texts, boxes, pixels and registry values. Most
 * waits go through WaitUntil, which polls a condition against a deadline. A thread whose own
 * windows must keep answering uses PumpUntil or PumpUntilExit instead. Messages that need an
 * answer are sent with a time limit, so a window that hangs costs a failed result and not a stuck
 * test. The fake instances and the program meet through one named mutex and the window properties
 * that FindMarkedWindow looks for.
 */
#include "tests/e2e/Driver.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "common/Text.h"
#include "common/UniqueHandle.h"
#include "mainwindow/ControlIds.h"
#include "tests/support/TestSupport.h"

namespace e2e {

std::wstring KelvanePath() { return testing_support::BinaryDirectory() + L"\\Kelvane.exe"; }

// The condition is tested before the clock and once more at the deadline, so a timeout of 0 still
// asks, and a condition that turns true during the last sleep counts. It can therefore run twice
// in a row, which a condition with side effects must bear. No messages are served while this
// waits.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        if (condition()) return true;
        if (GetTickCount64() - start >= timeoutMs) return condition();
        Sleep(10);
    }
}

// As WaitUntil, but for a thread that owns windows: the queue is emptied before each test, so the
// condition sees what the dispatched messages did.
bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (condition()) return true;
        if (GetTickCount64() - start >= timeoutMs) return condition();
        // With no handles this is a sleep of at most 10 ms that arriving input cuts short, so
        // messages are served without the full delay.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// The path is quoted so that one with spaces stays a single first argument. An empty folder passes
// null, and the process then starts in the test's own current directory. The returned object owns
// the process: letting it go out of scope ends a program that still runs.
Instance Instance::Launch(const std::wstring& arguments, const std::wstring& folder, const std::wstring& exe) {
    std::wstring commandLine = L"\"" + exe + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into its command line, so it gets the string's own writable buffer.
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &info))
        throw std::runtime_error("cannot start Kelvane.exe");
    // Closes the thread handle on every way out; only the process handle is kept.
    const UniqueKernelHandle thread(info.hThread);
    Instance instance;
    instance.process_.reset(info.hProcess);
    instance.pid_ = info.dwProcessId;
    return instance;
}

// The handle is tested first, because an Instance without a process has nothing to ask.
// TerminateProcess returns before the process is gone, hence the wait of up to 5 s. Exit code 99
// tells this ending from the 98 that EndAllInstances gives.
Instance::~Instance() {
    if (process_ && Running()) {
        TerminateProcess(process_.get(), 99);
        WaitForSingleObject(process_.get(), 5000);
    }
}

bool Instance::Running() const { return WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

// STILL_ACTIVE (259) stands for a process that has not ended in time, and also for an exit code
// that could not be read.
DWORD Instance::WaitForExit(DWORD timeoutMs) const {
    if (WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.get(), &code);
    return code;
}

// Waits for the exit while the calling thread goes on taking messages, which a launch that sends
// to a window of this thread depends on.
DWORD Instance::PumpUntilExit(DWORD timeoutMs) const {
    const ULONGLONG start = GetTickCount64();
    HANDLE process = process_.get();
    for (;;) {
        const ULONGLONG elapsed = GetTickCount64() - start;
        // Tested before the subtraction below, which would otherwise wrap around as unsigned. With
        // a timeout of 5000 and 1200 ms gone, the next wait lasts at most 3800 ms.
        if (elapsed >= timeoutMs) return WaitForExit(0);
        const DWORD wait =
            MsgWaitForMultipleObjects(1, &process, FALSE, static_cast<DWORD>(timeoutMs - elapsed), QS_ALLINPUT);
        // The process is handle 0, so WAIT_OBJECT_0 is its exit; a filled queue is reported as
        // WAIT_OBJECT_0 + 1 and falls through to the message loop.
        if (wait == WAIT_OBJECT_0) return WaitForExit(0);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

namespace {

// The property must be exactly 1: a window carrying another value under the same name is passed
// over. Returning FALSE ends the enumeration at the first match, and EnumWindows then returns
// FALSE too, so callers go by the stored handle and not by its result.
BOOL CALLBACK FindMarked(HWND window, LPARAM result) {
    if (GetPropA(window, kMarkName) != reinterpret_cast<HANDLE>(1)) return TRUE;
    *reinterpret_cast<HWND*>(result) = window;
    return FALSE;
}

// Carries the process to search for into an enumeration callback, and the window found back out.
struct BoxSearch {
    DWORD pid;
    HWND found;
};

// #32770 is the system's dialog class, so any visible top-level dialog of the process counts, not
// just a message box. A class name too long for the buffer is cut to 15 characters and still
// cannot equal this one.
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

// Returns TRUE for each window, so the enumeration runs to its end and collects every match, where
// FindBox stops at the first.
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

// Each poll stores its result, so after a timeout the window is null.
HWND WaitForMarkedWindow(DWORD timeoutMs) {
    HWND window = nullptr;
    WaitUntil([&] { return (window = FindMarkedWindow()) != nullptr; }, timeoutMs);
    return window;
}

// A window that does not answer gives "<no answer>", which keeps it apart from one whose text is
// empty. If only the second message fails, copied stays 0 and the text comes back empty.
std::wstring WindowText(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 10000, &length)) return L"<no answer>";
    // One more than the length, because WM_GETTEXT counts the terminator in the room it is given
    // but not in the number it returns.
    std::wstring textValue(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, textValue.size(), reinterpret_cast<LPARAM>(textValue.data()), SMTO_NORMAL,
                        10000, &copied);
    textValue.resize(copied);
    return textValue;
}

std::wstring ControlText(HWND form, int controlId) { return WindowText(GetDlgItem(form, controlId)); }

// Gives the control's rectangle in the form's client coordinates. The RECT is passed as two
// points, its top left and bottom right corners, and both are converted in one call.
RECT ControlRect(HWND form, int controlId) {
    RECT rect{};
    GetWindowRect(GetDlgItem(form, controlId), &rect);
    MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The system does not carry the buffer of SB_GETTEXTW across processes, as it does for WM_GETTEXT.
// The text is therefore written to memory allocated inside the bar's own process and copied from
// there. The result is all parts or none: any failure gives an empty list.
std::vector<std::wstring> StatusBarTexts(HWND form) {
    HWND bar = GetDlgItem(form, controls::kStatusBar);
    DWORD pid = 0;
    GetWindowThreadProcessId(form, &pid);
    // VM_OPERATION is needed to allocate and free in the other process, VM_READ to copy the text
    // out.
    const UniqueKernelHandle process(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ, FALSE, pid));
    if (!bar || !process) return {};
    DWORD_PTR parts = 0;
    if (!SendMessageTimeoutW(bar, SB_GETPARTS, 0, 0, SMTO_NORMAL, 10000, &parts)) return {};
    constexpr size_t kRoom = 1024;
    void* remote =
        VirtualAllocEx(process.get(), nullptr, kRoom * sizeof(wchar_t), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remote) return {};
    std::vector<std::wstring> texts;
    for (WPARAM part = 0; part < parts; ++part) {
        DWORD_PTR length = 0;
        std::wstring text(kRoom, L'\0');
        SIZE_T read = 0;
        // The low word of the answer is the length and the high word the way the part is drawn,
        // hence LOWORD. The longest text taken is 1023 characters, as the terminator needs the
        // last place in the room of 1024. A text of 5 characters is read as 6, or 12 bytes.
        if (!SendMessageTimeoutW(bar, SB_GETTEXTLENGTHW, part, 0, SMTO_NORMAL, 10000, &length) ||
            LOWORD(length) >= kRoom ||
            !SendMessageTimeoutW(bar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(remote), SMTO_NORMAL, 10000,
                                 &length) ||
            !ReadProcessMemory(process.get(), remote, text.data(), (LOWORD(length) + 1) * sizeof(wchar_t), &read)) {
            texts.clear();
            break;
        }
        text.resize(LOWORD(length));
        texts.push_back(text);
    }
    // Reached after a failed part too, since the loop leaves by break. MEM_RELEASE requires a size
    // of 0.
    VirtualFreeEx(process.get(), remote, 0, MEM_RELEASE);
    return texts;
}

namespace {
INPUT Key(WORD code, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = code;
    input.ki.dwFlags = flags;
    return input;
}
}  // namespace

// Keys go down in the given order and up in reverse: {VK_MENU, 'V'} becomes Alt down, V down, V
// up, Alt up. One SendInput call keeps other input from falling between them. The keys go to
// whatever has the keyboard focus, so bring the window to the front first.
void PressChord(const std::vector<WORD>& keys) {
    std::vector<INPUT> inputs;
    for (WORD code : keys) inputs.push_back(Key(code, 0));
    for (auto code = std::rbegin(keys); code != std::rend(keys); ++code) inputs.push_back(Key(*code, KEYEVENTF_KEYUP));
    EXPECT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size())
        << "the system took fewer of the keys than it was given";
}

void PressChord(std::initializer_list<WORD> keys) { PressChord(std::vector<WORD>(keys)); }

// Each UTF-16 unit is sent as a character and not as a key, with the virtual key 0 and the unit in
// wScan, so the keyboard layout does not matter. A character outside the basic plane goes as its
// two surrogates.
void TypeText(const std::wstring& text) {
    std::vector<INPUT> inputs;
    for (wchar_t c : text) {
        INPUT down = Key(0, KEYEVENTF_UNICODE), up = Key(0, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP);
        down.ki.wScan = up.ki.wScan = c;
        inputs.push_back(down);
        inputs.push_back(up);
    }
    EXPECT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size())
        << "the system took fewer of the characters than it was given";
}

// Waits after each key until the form answers a message. The result is not looked at: a form that
// does not answer delays the next key by up to 10 s but does not stop the rest.
void PressEach(HWND form, std::initializer_list<WORD> keys) {
    for (WORD code : keys) {
        PressChord({code});
        WindowIdle(form);
    }
}

// The system may refuse or delay the change, so success is judged by which window is in front and
// not by what SetForegroundWindow returns.
bool BringToFront(HWND form) {
    SetForegroundWindow(form);
    return WaitUntil([&] { return GetForegroundWindow() == form; });
}

// WM_NULL does nothing, but it is answered only when the window's thread gets round to its
// messages. False means no answer within 10 s, or no such window.
bool WindowIdle(HWND form) {
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored) != 0;
}

// Returns the first visible dialog of the process, or null at the deadline. A timeout of 0 makes
// it a plain look without waiting.
HWND WaitForMessageBox(DWORD pid, DWORD timeoutMs) {
    BoxSearch search{pid, nullptr};
    WaitUntil(
        [&] {
            // Cleared in each round, so the handle from an earlier round cannot pass for a new
            // find.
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

// Posted, not sent, so the test does not wait inside the box's closing or whatever the program
// does next.
void AnswerMessageBox(HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); }

void PressMessageBoxButton(HWND box, int button) { PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(button), 0); }

// Answers each box that appears until the process ends or time runs out, and returns STILL_ACTIVE
// in the latter case. When several boxes come one after another, shown keeps the last.
DWORD WaitForExitAnsweringNotice(const Instance& launch, int button, Notice* shown, DWORD timeoutMs) {
    HWND answered = nullptr;
    WaitUntil(
        [&] {
            if (!launch.Running()) return true;
            // A timeout of 0, because the surrounding wait keeps the time and must also notice the
            // exit.
            HWND box = WaitForMessageBox(launch.Pid(), 0);
            // The answer is only posted, so the same box may still stand at the next poll; it must
            // not be answered twice.
            if (!box || box == answered) return false;
            const std::vector<int> buttons = MessageBoxButtons(box);
            // Read before the button is pressed, since the box may be gone right after.
            if (shown) *shown = {MessageBoxText(box), buttons};
            // A box that lacks the wanted button gets IDOK, so an unexpected notice does not hold
            // the program until the timeout.
            const bool has = std::find(buttons.begin(), buttons.end(), button) != buttons.end();
            PressMessageBoxButton(box, has ? button : IDOK);
            answered = box;
            return false;
        },
        timeoutMs);
    return launch.WaitForExit(0);
}

namespace {

// Unlike FindBox, this counts hidden dialogs too, so one that has been created but not yet shown
// still keeps the window from counting as settled.
BOOL CALLBACK FindAnyBox(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<BoxSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (owner != search->pid || std::wstring(className) != L"#32770") return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

// True once the form answers and its process has no dialog. Each message may itself wait up to
// timeoutMs, so the whole call can last longer than that.
bool WaitUntilSettled(HWND form, DWORD timeoutMs) {
    BoxSearch search{0, nullptr};
    GetWindowThreadProcessId(form, &search.pid);
    return WaitUntil(
        [&] {
            DWORD_PTR answer = 0;
            if (!SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &answer)) return false;
            // A message box's own loop answers too: the window is done only when none stands.
            search.found = nullptr;
            // Looked for after the answer, so that a box opened by the work the form was busy with
            // is seen.
            EnumWindows(FindAnyBox, reinterpret_cast<LPARAM>(&search));
            return search.found == nullptr;
        },
        timeoutMs);
}

// Takes the read-only style of the form's text box as the sign of a running display. If the form
// has no such control, the style reads as 0 and the answer is false.
bool DisplayInProgress(HWND form) {
    // Asked after whatever the window is doing now: a hand-off is answered as soon as it is taken, before the
    // window begins its display, and the box's style is read without the window.
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &answer);
    return (GetWindowLongW(GetDlgItem(form, controls::kTxtDemo), GWL_STYLE) & ES_READONLY) != 0;
}

bool WaitForDisplay(HWND form, DWORD timeoutMs) {
    return WaitUntil([&] { return !DisplayInProgress(form); }, timeoutMs);
}

// Opens the mutex and does not create it, so asking cannot bring it into being and make a later
// launch believe an instance is running.
bool InstanceMutexExists() {
    const UniqueMutex mutex(OpenMutexA(SYNCHRONIZE, FALSE, kMutexName));
    if (!mutex) return false;
    return true;
}

// Kernel and user time together, or -1 when the process cannot be opened or read.
double ProcessorMs(DWORD pid) {
    const UniqueKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    FILETIME created, exited, kernel, user;
    if (!process || !GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return -1;
    // A FILETIME counts units of 100 ns in two 32-bit halves, so 10000 make a millisecond:
    // 25,000,000 units are 2500 ms.
    const auto ms = [](const FILETIME& t) {
        return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000.0;
    };
    return ms(kernel) + ms(user);
}

// A failed reading at either end gives -1 and not a difference, so -1 must be told apart from an
// idle process, which gives 0.
double ProcessorMsOver(DWORD pid, DWORD intervalMs) {
    const double before = ProcessorMs(pid);
    Sleep(intervalMs);
    const double after = ProcessorMs(pid);
    return before < 0 || after < 0 ? -1 : after - before;
}

// The window is made at the first call and used again by later ones; it belongs to the thread that
// made that first call.
HWND TakeForeground() {
    // A popup, not a framed window: Wine has no window manager here to withdraw a framed one, and each framed
    // window that goes away costs a two-second wait.
    static HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"e2e foreground", WS_POPUP | WS_VISIBLE, 0, 0,
                                         40, 20, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(window);
    WaitUntil([] { return GetForegroundWindow() == window; }, 5000);
    return window;
}

// The outer size is worked out from the wanted client size, applied, then corrected by what was
// measured. True only if the client area came out exactly as asked.
bool SetClientSize(HWND window, int width, int height) {
    RECT frame{0, 0, width, height};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), GetMenu(window) != nullptr,
                       static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(window, &client);
    // A menu bar wraps onto more rows in a narrow window: the frame grows by what the client area still lacks.
    for (int round = 0; round < 3 && (client.right != width || client.bottom != height); ++round) {
        // Suppose 200 rows are wanted and the client area has 180 in a window 239 high: the new
        // height is 239 + 200 - 180 = 259. A changed width can wrap the menu anew, hence up to
        // three rounds.
        RECT outer{};
        GetWindowRect(window, &outer);
        SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left + width - client.right,
                     outer.bottom - outer.top + height - client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        GetClientRect(window, &client);
    }
    return client.right == width && client.bottom == height;
}

// #32768 is the system's menu class. Visible menus of every process are counted, not just the
// program's own.
int OpenMenus() {
    int open = 0;
    EnumWindows(
        [](HWND window, LPARAM count) WINAPI -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            if (std::wstring(name) == L"#32768" && IsWindowVisible(window)) ++*reinterpret_cast<int*>(count);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&open));
    return open;
}

// Reads the state of the form's thread from the system without sending it a message.
bool InMenu(HWND form) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &info) && (info.flags & GUI_INMENUMODE);
}

bool HideStatusBar(HWND form) {
    HWND bar = GetDlgItem(form, controls::kStatusBar);
    if (!bar || !BringToFront(form)) return false;
    // View > Status Bar, by its access keys.
    PressChord({VK_MENU, 'V'});
    // The second key means something only once the menu is open; sent earlier, it could reach the
    // form as plain typing.
    if (!WaitUntil([&] { return InMenu(form); })) return false;
    PressChord({'S'});
    return WaitUntil([&] { return !IsWindowVisible(bar) && !InMenu(form); }) && WindowIdle(form);
}

void CloseAndWait(HWND form, const Instance& instance) {
    PostMessageW(form, WM_CLOSE, 0, 0);
    instance.WaitForExit();
}

// Ends by force every process whose name begins with "kelvane" in any letter case, apart from the
// calling one, which is spared by its id. Exit code 98 marks this ending.
void EndAllInstances() {
    // This call reports failure as INVALID_HANDLE_VALUE, as file functions do, and not as null.
    const UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is filled in.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        std::wstring name = entry.szExeFile;
        for (auto& c : name) c = static_cast<wchar_t>(towlower(c));
        // Searching backwards from position 0 can match only at the start, which makes rfind a
        // test for the prefix.
        if (entry.th32ProcessID == GetCurrentProcessId() || name.rfind(L"kelvane", 0) != 0) continue;
        if (const UniqueKernelHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
            process) {
            TerminateProcess(process.get(), 98);
            WaitForSingleObject(process.get(), 5000);
        }
    }
    // A window of an ended process can outlast it for a while under Wine on a loaded machine, and a later launch
    // of the next case would hand over to it: the next case starts once it has gone (30 s only as the limit).
    WaitUntil([] { return !InstanceMutexExists() && !FindMarkedWindow(); }, 30000);
}

// Returns exactly the asked number of bytes, which must be at least 2, ending in a line break. For
// 100, lines are added until there are 100 or more, the text is cut to 98, and the last "\r\n"
// brings it to 100. The line before the end is usually cut short.
std::string ShortLines(size_t bytes) {
    std::string result;
    result.reserve(bytes + 80);
    for (int line = 0; result.size() < bytes; ++line)
        result += "line " + std::to_string(line) + ": the quick brown fox\r\n";
    result.resize(bytes - 2);
    return result + "\r\n";
}

// True means that the target answered in time, not that it accepted the data: its answer is
// dropped. The size is that of the payload alone, with no terminator added.
bool SendCopyData(HWND target, const std::string& payload, DWORD timeoutMs, ULONG_PTR dwData) {
    COPYDATASTRUCT data{};
    data.dwData = dwData;
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = const_cast<char*>(payload.data());
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, timeoutMs,
                               &result) != 0;
}

// Holding the mutex under the program's own name makes a launch believe that an instance is
// running. Without a window this is the state of an instance that has its mutex but no window yet;
// CreateMarkedWindow can add one later.
FakeFirstInstance::FakeFirstInstance(bool visible, bool withWindow) {
    mutex_.reset(CreateMutexA(nullptr, TRUE, kMutexName));
    if (withWindow) CreateMarkedWindow(visible);
}

// Returns the tick count taken just after the mark was set, so a test can measure from the moment
// the window could first be found. A mark other than 1 gives a window that FindMarkedWindow does
// not see.
ULONGLONG FakeFirstInstance::CreateMarkedWindow(bool visible, HANDLE mark) {
    // A static, so the class is registered once per process however many windows are made; a
    // second registration would fail.
    static const ATOM atom = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &FakeFirstInstance::Proc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"KelvaneFakeFirstInstance";
        return RegisterClassW(&windowClass);
    }();
    (void)atom;
    // A live first instance takes its messages: so does this thread now, or the system, which judges a window by
    // when its thread last did, would count the new window as not responding after a case that kept the thread
    // busy, and a later launch would show its notice instead of handing over.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    // The object travels as the creation parameter, from which Proc picks it up in WM_NCCREATE.
    window_ = CreateWindowExW(0, L"KelvaneFakeFirstInstance", L"fake first instance", WS_OVERLAPPEDWINDOW, 10, 10, 200,
                              100, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    SetPropA(window_, kMarkName, mark);
    // Taken before the window is shown, so the time that showing takes is not lost from the
    // measurement.
    const ULONGLONG marked = GetTickCount64();
    if (visible) ShowWindow(window_, SW_SHOWNORMAL);
    return marked;
}

void FakeFirstInstance::SetUnicodeMark(HANDLE value) { SetPropA(window_, kUnicodeMarkName, value); }

// Returns copies of the payloads alone, in order of arrival. Receipts are added only when the
// thread that owns the window takes its messages, so pump first.
std::vector<std::string> FakeFirstInstance::Received() const {
    std::vector<std::string> bytes;
    for (const Receipt& receipt : receipts_) bytes.push_back(receipt.bytes);
    return bytes;
}

FakeFirstInstance::~FakeFirstInstance() {
    if (window_) DestroyWindow(window_);
}

LRESULT CALLBACK FakeFirstInstance::Proc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(hWnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    // Null for messages that arrive before WM_NCCREATE has stored the object, which is why each
    // use below tests it.
    auto* self = reinterpret_cast<FakeFirstInstance*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (message == WM_COPYDATA && self) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // The data is valid only while the message is handled, so it is copied here. Its length
        // comes from cbData, so zero bytes inside the payload are kept.
        self->receipts_.push_back(
            Receipt{data->dwData, std::string(static_cast<const char*>(data->lpData), data->cbData), GetTickCount64()});
        return 1;
    }
    // The system uses the low four bits of this parameter itself: 0xF122 masked gives 0xF120,
    // SC_RESTORE. After the delay the command still goes on to the default handling.
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_RESTORE && self && self->restoreDelayMs_)
        Sleep(self->restoreDelayMs_);
    return DefWindowProcW(hWnd, message, wParam, lParam);
}

namespace {

// Shared between the constructor of HungFirstInstance and its thread. It lives on the
// constructor's stack, so the thread may use it only until it sets ready.
struct HungStart {
    bool minimized;
    HANDLE ready;
    HANDLE release;
    HWND window;
};

// A window's messages go to the thread that made it, so a window that hangs while the test runs on
// needs a thread of its own.
DWORD WINAPI HungThread(void* param) {
    auto* start = static_cast<HungStart*>(param);
    // Copied now because start may be gone by the time the thread waits on it.
    const HANDLE release = start->release;
    HWND window = CreateWindowExW(0, L"STATIC", L"hung first instance", WS_OVERLAPPEDWINDOW, 20, 20, 240, 120, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window) {
        ShowWindow(window, SW_SHOWNORMAL);
        if (start->minimized) ShowWindow(window, SW_MINIMIZE);
        SetPropA(window, kMarkName, reinterpret_cast<HANDLE>(1));
        SetPropA(window, kUnicodeMarkName, reinterpret_cast<HANDLE>(1));
        // The messages from creating and showing are taken here; after this the thread takes none,
        // and the window stops answering.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    // Written before the event is set, so the constructor reads a finished value. It is null if
    // the window could not be made, and ready is set all the same.
    start->window = window;
    SetEvent(start->ready);  // start is not touched after this
    // Hung: no message is taken until the test lets go.
    WaitForSingleObject(release, 60000);
    // Only the thread that made a window can destroy it, so this cannot be left to the destructor.
    if (window) DestroyWindow(window);
    return 0;
}

}  // namespace

// Returns only after the thread has its window up and marked, or throws when that takes more than
// 10 s.
HungFirstInstance::HungFirstInstance(bool minimized) {
    mutex_.reset(CreateMutexA(nullptr, TRUE, kMutexName));
    ready_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // A manual-reset event that starts unset: once set it stays so, even if the thread comes to
    // its wait later.
    release_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HungStart start{minimized, ready_.get(), release_.get(), nullptr};
    thread_.reset(CreateThread(nullptr, 0, HungThread, &start, 0, nullptr));
    if (!thread_ || WaitForSingleObject(ready_.get(), 10000) != WAIT_OBJECT_0)
        throw std::runtime_error("the hung stand-in did not start");
    window_ = start.window;
}

// Lets the thread go and waits for it, so that its window is gone before the next test looks for
// one.
HungFirstInstance::~HungFirstInstance() {
    SetEvent(release_.get());
    WaitForSingleObject(thread_.get(), 10000);
}

// The low byte of each unit comes first, as Windows keeps UTF-16 in memory: U+20AC becomes AC 20.
// No terminator is added.
std::string Utf16Bytes(const std::wstring& textValue) {
    std::string bytes;
    for (wchar_t unit : textValue) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>((unit >> 8) & 0xFF));
    }
    return bytes;
}

namespace {

std::wstring ClassOf(HWND window) {
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    return name;
}

// Window class names ignore letter case, hence the comparison that does too. Hidden buttons are
// left out.
BOOL CALLBACK ListButtons(HWND window, LPARAM param) {
    if (IsWindowVisible(window) && _wcsicmp(ClassOf(window).c_str(), L"Button") == 0)
        reinterpret_cast<std::vector<int>*>(param)->push_back(GetDlgCtrlID(window));
    return TRUE;
}

BOOL CALLBACK FindIconControl(HWND window, LPARAM param) {
    if (_wcsicmp(ClassOf(window).c_str(), L"Static") != 0 ||
        (GetWindowLongW(window, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
        return TRUE;
    *reinterpret_cast<HWND*>(param) = window;
    return FALSE;
}

// A top-down 32-bit bitmap of width by height pixels in a memory DC of its own.
HBITMAP CreateTopDownBitmap(HDC dc, int width, int height, void** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first in memory, so the first pixel is the top left
    // corner; MessageBoxIcon relies on that for its background.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

// A bitmap that GDI draws on through Dc() and whose pixels can also be read and written directly.
// If the bitmap cannot be made, size_ is 0 and there are no pixels.
class Canvas {
public:
    Canvas(int width, int height)
        : dc_(CreateCompatibleDC(nullptr)),
          bitmap_(CreateTopDownBitmap(dc_.get(), width, height, &bits_)),
          selected_(dc_.get(), bitmap_.get()),
          size_(bits_ ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0) {}
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC Dc() const { return dc_.get(); }
    std::vector<DWORD> Pixels() const {
        // GDI may hold drawing calls back in a batch, so they are flushed before the memory is
        // read.
        GdiFlush();
        std::vector<DWORD> pixels(static_cast<const DWORD*>(bits_), static_cast<const DWORD*>(bits_) + size_);
        // The top byte of a 32-bit pixel carries no colour and may differ between two ways of
        // drawing: 0xFF102030 and 0x00102030 must compare equal.
        for (DWORD& pixel : pixels) pixel &= 0xFFFFFF;
        return pixels;
    }
    // Takes a pixel as Pixels() returns it, with red in the third byte, and not a COLORREF, whose
    // red is the lowest byte.
    void Fill(DWORD pixel) {
        GdiFlush();
        std::fill(static_cast<DWORD*>(bits_), static_cast<DWORD*>(bits_) + size_, pixel);
    }

private:
    // In this order: the bitmap is selected out before it is deleted, and deleted before its DC.
    UniqueMemoryDC dc_;
    // Must stay declared before bitmap_: members are initialised in this order, and the null set
    // here would otherwise overwrite the address that creating the bitmap stores.
    void* bits_ = nullptr;
    UniqueBitmap bitmap_;
    SelectedObject selected_;
    size_t size_;
};

}  // namespace

std::vector<int> MessageBoxButtons(HWND box) {
    std::vector<int> buttons;
    EnumChildWindows(box, ListButtons, reinterpret_cast<LPARAM>(&buttons));
    return buttons;
}

// Tells the icon by sight: the control's area is copied from the screen and compared, pixel for
// pixel, with each standard icon drawn at the same size. Null means that the box has no icon
// control or that nothing matched in time. The icon must lie uncovered on the screen.
LPCWSTR MessageBoxIcon(HWND box, DWORD timeoutMs) {
    HWND control = nullptr;
    EnumChildWindows(box, FindIconControl, reinterpret_cast<LPARAM>(&control));
    RECT place{};
    if (!control || !GetWindowRect(control, &place)) return nullptr;
    const int width = place.right - place.left, height = place.bottom - place.top;
    if (width <= 0 || height <= 0) return nullptr;

    static const LPCWSTR kIcons[] = {IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK};
    LPCWSTR found = nullptr;
    // Repeated because the box may exist before it has been painted; each round takes a fresh copy
    // of the screen.
    WaitUntil(
        [&] {
            Canvas screen(width, height);
            const UniqueScreenDC desktop(GetDC(nullptr));
            BitBlt(screen.Dc(), 0, 0, width, height, desktop.get(), place.left, place.top, SRCCOPY);
            const std::vector<DWORD> shown = screen.Pixels();
            for (LPCWSTR icon : kIcons) {
                // Drawn as the box's icon control draws it, on the background the control shows at its corner.
                Canvas drawn(width, height);
                drawn.Fill(shown.front());
                DrawIconEx(drawn.Dc(), 0, 0, LoadIconW(nullptr, icon), width, height, 0, nullptr, DI_NORMAL);
                if (drawn.Pixels() == shown) {
                    found = icon;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

// The classes rows a registration is expected to leave, as a key below a classes root and its
// default value. For C:\A B\K.exe the open command is "C:\A B\K.exe" "%1", quoted so that spaces
// in either path do not split it.
std::vector<RegistryRow> RegistrationRows(const std::wstring& exe) {
    const std::wstring quoted = L"\"" + exe + L"\"";
    return {
        {L".QRX", L"KelvaneDemo.KelvaneFile"},
        {L"KelvaneDemo.KelvaneFile", L"Tavemor Kelvane Demo"},
        {L"KelvaneDemo.KelvaneFile\\shell\\open", L"&Open"},
        {L"KelvaneDemo.KelvaneFile\\shell\\open\\command", quoted + L" \"%1\""},
        {L"KelvaneDemo.KelvaneFile\\DefaultIcon", quoted + L",1"},
        {L"KelvaneDemo.KelvaneFile\\shell\\Notepad", L"Open with &Notepad"},
        {L"KelvaneDemo.KelvaneFile\\shell\\Notepad\\command", L"NOTEPAD.EXE \"%1\""},
    };
}

// The named values expected outside the plain classes rows, with paths relative to the hive. The
// user flag changes only the letter case of the first key, which the registry ignores when it
// looks a key up. In the last row the value's name carries the meaning and its text is empty.
std::vector<NamedRow> CapabilityRows(bool user) {
    const std::wstring software = user ? L"Software\\" : L"SOFTWARE\\";
    return {
        {software + L"RegisteredApplications", L"Kelvane", L"Software\\Tavemor\\Kelvane\\Capabilities"},
        {software + L"Tavemor\\Kelvane\\Capabilities", L"ApplicationName", L"Kelvane"},
        {software + L"Tavemor\\Kelvane\\Capabilities", L"ApplicationDescription", L"Kelvane document viewer"},
        {software + L"Tavemor\\Kelvane\\Capabilities\\FileAssociations", L".QRX", L"KelvaneDemo.KelvaneFile"},
        {software + L"Classes\\.QRX\\OpenWithProgids", L"KelvaneDemo.KelvaneFile", L""},
    };
}

// Opens the document as a double click would, through its registered verb. Errors show no dialog,
// which could otherwise hold the test. The caller receives ownership of the process handle; it can
// be null even after success, when the shell started no new process.
bool ShellOpen(const std::wstring& document, UniqueKernelHandle* process) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = document.c_str();
    info.nShow = SW_SHOWNORMAL;
    const bool started = ShellExecuteExW(&info) != FALSE;
    process->reset(info.hProcess);
    return started;
}

// Clears both the machine's and the user's places, since a registration may have gone to either.
// Results are ignored: a key that is not there is the usual case.
void RemoveRegistration() {
    const std::pair<HKEY, const wchar_t*> roots[] = {{HKEY_CLASSES_ROOT, L""},
                                                     {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\"},
                                                     {HKEY_CURRENT_USER, L"Software\\Classes\\"}};
    for (const auto& [root, prefix] : roots)
        for (const wchar_t* key : {L"KelvaneDemo.KelvaneFile", L".QRX"})
            RegDeleteTreeW(root, (std::wstring(prefix) + key).c_str());
    // The Default apps rows outside the classes (OpenWithProgids went with .QRX).
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        UniqueRegKey registered;
        if (RegOpenKeyExW(hive, L"Software\\RegisteredApplications", 0, KEY_SET_VALUE, registered.put()) ==
            ERROR_SUCCESS)
            RegDeleteValueW(registered.get(), L"Kelvane");
        RegDeleteTreeW(hive, L"Software\\Tavemor\\Kelvane");
        RegDeleteKeyW(hive, L"Software\\Tavemor");  // only once it is empty
    }
}

// Gives nothing when the key or value is missing or cannot be read. The first query asks for the
// size in bytes, the second fetches the data.
std::optional<StoredValue> ReadValue(HKEY root, const std::wstring& path, const wchar_t* name) {
    UniqueRegKey key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    std::wstring data(size / sizeof(wchar_t), L'\0');
    if (RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
        return std::nullopt;
    // "Open" stored with its terminator takes 10 bytes, so five units, and the loop below trims it
    // to four. A text thus compares equal whether or not it was stored with a terminator.
    data.resize(size / sizeof(wchar_t));
    while (!data.empty() && data.back() == L'\0') data.pop_back();
    return StoredValue{type, data};
}

}  // namespace e2e
