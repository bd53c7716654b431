#pragma once
// Drives real Kelvane.exe processes: launches them, finds the marked window, reads what it shows, answers its
// message boxes and closes it.
#include <windows.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/UniqueHandle.h"

namespace e2e {

// The names every copy of the program shares, as they travel (ANSI, no namespace prefix). Spelled out here and
// not taken from the program, so that a change to them fails the tests.
inline constexpr char kMutexName[] = "TavemorKELVANEDEMO_APPLICATION_MUTEX";
inline constexpr char kMarkName[] = "TavemorKELVANEDEMO_APPLICATION";
inline constexpr char kUnicodeMarkName[] = "TavemorKELVANEDEMO_APPLICATION_UNICODE";
inline constexpr ULONG_PTR kUtf16Tag = 0x4B4C5655;

std::wstring KelvanePath();

// The .QRX registration as every first instance writes it: the key paths below a classes root and their default
// values (REG_SZ), for the program at exe. Spelled out here, as the shell and installers read them.
struct RegistryRow {
    std::wstring key;
    std::wstring data;
};
std::vector<RegistryRow> RegistrationRows(const std::wstring& exe);

// The rows through which Settings' Default apps and "Open with" list the program (Windows 8 and later): a named
// value in a key below the hive's root (HKEY_LOCAL_MACHINE for the machine's registration, HKEY_CURRENT_USER for
// the user's), each REG_SZ. Spelled out here, as the shell reads them.
struct NamedRow {
    std::wstring key;
    std::wstring name;
    std::wstring data;
};
std::vector<NamedRow> CapabilityRows(bool user);

// Opens a document as the shell does (ShellExecuteEx, verb "open", no error UI): through the registration of its
// extension. Answers whether it started; process gets the started process's handle, when there is one.
bool ShellOpen(const std::wstring& document, UniqueKernelHandle* process);

// Deletes the registration's two keys, whole, under HKCR, HKLM\SOFTWARE\Classes and HKCU\Software\Classes, and
// the Default apps rows of both hives.
void RemoveRegistration();

struct StoredValue {
    DWORD type;
    std::wstring data;
    friend bool operator==(const StoredValue&, const StoredValue&) = default;
    // A failure shows the type and the text (its ASCII; anything else as '?').
    friend void PrintTo(const StoredValue& value, std::ostream* out) {
        *out << "type " << value.type << " \"";
        for (wchar_t c : value.data) *out << (c < 0x80 ? static_cast<char>(c) : '?');
        *out << "\"";
    }
};
// A value's type and text, its terminating NULs dropped (the default value when name is null); nullopt when the
// key or the value is missing.
std::optional<StoredValue> ReadValue(HKEY root, const std::wstring& path, const wchar_t* name = nullptr);

// Polls every 10 ms until the condition holds or the time is up; answers the condition's last value.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 10000);

// Like WaitUntil, but keeps this thread's own windows answering while it waits: for a condition that this
// thread's windows bring about themselves (a stand-in's window taking the foreground that another process gave it).
bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs = 10000);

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

// The texts of the window's status bar parts (SB_GETTEXTW into a buffer in the window's process, as the parts
// travel no other way); empty when it has no status bar or it cannot be read.
std::vector<std::wstring> StatusBarTexts(HWND form);

// Presses the keys of a chord in order and lets them go in the reverse order (SendInput), as a user holding Ctrl
// and pressing O does.
void PressChord(std::initializer_list<WORD> keys);
void PressChord(const std::vector<WORD>& keys);
// Types the text as characters (KEYEVENTF_UNICODE), each a key pressed and let go.
void TypeText(const std::wstring& text);
// Presses and lets go each key in turn, each once the window has taken the one before.
void PressEach(HWND form, std::initializer_list<WORD> keys);
// Makes the window the foreground window, so that keys go to it; answers whether it came there.
bool BringToFront(HWND form);
// Everything the window was sent or posted before now has been handled.
bool WindowIdle(HWND form);

// A visible message box (dialog) of this process; nullptr if none comes in time.
HWND WaitForMessageBox(DWORD pid, DWORD timeoutMs = 10000);
// Every visible message box of this process, as they stand now.
std::vector<HWND> MessageBoxes(DWORD pid);
std::wstring MessageBoxText(HWND box);
void AnswerMessageBox(HWND box);
// Presses one button of a message box (IDYES, IDNO, ...), as the user would.
void PressMessageBoxButton(HWND box, int button);

// The notice of a later launch that could not hand its command line over. What the launch showed before it ended.
struct Notice {
    std::wstring text;  // empty when it showed none
    std::vector<int> buttons;
};
// Waits for the launch to end, pressing this button on the notice it may show (IDOK where the notice has no such
// button: it offered nothing else); answers the exit code (STILL_ACTIVE when it did not end in time).
DWORD WaitForExitAnsweringNotice(const Instance& launch, int button = IDNO, Notice* shown = nullptr,
                                 DWORD timeoutMs = 30000);

bool InstanceMutexExists();

// The processor time, user and kernel, that the process takes during the next intervalMs; negative when its
// times cannot be read.
double ProcessorMsOver(DWORD pid, DWORD intervalMs);
// All the processor time the process has taken so far; negative when it cannot be read.
double ProcessorMs(DWORD pid);

// Makes a small window of the test program the foreground window, so that a test sees whether the program takes
// the foreground back; answers that window (it lives as long as the test program).
HWND TakeForeground();

// The window's thread is in a menu's loop: keys go through the X server, so each press waits until the menu it
// opens is up, or it is gone.
bool InMenu(HWND form);
// How many menus are open on the screen (visible windows of the menu class, #32768): a submenu makes two.
int OpenMenus();

// Hides the window's status bar with View > Status Bar's keys, so that the box fills the client area alone.
bool HideStatusBar(HWND form);

// Sizes the window so that its client area is width by height pixels; answers whether it got exactly that.
bool SetClientSize(HWND window, int width, int height);

// Closes the window as the user would and waits for the process to end.
void CloseAndWait(HWND form, const Instance& instance);

// Ends every Kelvane window and process left by an earlier test, so each test starts with none running.
void EndAllInstances();

// Waits until the window has done with what it was handed: a hand-off is answered once it is taken, before its
// open and any message box it gives. Done means it answers a message while no message box of its process stands
// (shown, or made and about to show); answers whether that came in time.
bool WaitUntilSettled(HWND form, DWORD timeoutMs = 60000);

// txtDemo is read-only while a display is still going in, slice by slice; it is editable again once it holds the
// whole text (or the display was stopped).
bool DisplayInProgress(HWND form);
// Waits until no display is in progress; answers whether that came in time.
bool WaitForDisplay(HWND form, DWORD timeoutMs = 120000);

// A text of `bytes` bytes in short lines ended by CR LF, so that every line of the file is one line of the box.
std::string ShortLines(size_t bytes);

// Sends one WM_COPYDATA with these bytes, as a later launch would; answers whether it was taken in time.
bool SendCopyData(HWND target, const std::string& payload, DWORD timeoutMs = 5000, ULONG_PTR dwData = 0);

// The bytes of a text as UTF-16LE code units, low byte first, without a terminator.
std::string Utf16Bytes(const std::wstring& textValue);

// The buttons of a message box, by control identifier.
std::vector<int> MessageBoxButtons(HWND box);
// Which of the system's message-box icons (IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK) the box shows,
// compared pixel by pixel on the screen; nullptr when none matches within the time.
LPCWSTR MessageBoxIcon(HWND box, DWORD timeoutMs = 5000);

// One WM_COPYDATA as a stand-in first instance received it.
struct Receipt {
    ULONG_PTR dwData;
    std::string bytes;
    ULONGLONG at;  // GetTickCount64 when it arrived
};

// Stands in for a first instance: holds the mutex and a marked window, and records every WM_COPYDATA payload.
class FakeFirstInstance {
public:
    explicit FakeFirstInstance(bool visible, bool withWindow = true);
    ~FakeFirstInstance();
    FakeFirstInstance(const FakeFirstInstance&) = delete;
    FakeFirstInstance& operator=(const FakeFirstInstance&) = delete;

    // Creates and marks the window later (for a launch that arrives while the first instance is loading).
    // Answers when the mark was set.
    ULONGLONG CreateMarkedWindow(bool visible, HANDLE mark = reinterpret_cast<HANDLE>(1));
    // Says, as a UTF-16 capable first instance does, that it takes hand-offs in UTF-16.
    void SetUnicodeMark(HANDLE value = reinterpret_cast<HANDLE>(1));
    HWND Window() const { return window_; }
    // A slow first instance: it takes this long over each restore (WM_SYSCOMMAND SC_RESTORE) before doing it.
    void SetRestoreDelay(DWORD ms) { restoreDelayMs_ = ms; }
    std::vector<std::string> Received() const;
    const std::vector<Receipt>& Receipts() const { return receipts_; }

private:
    static LRESULT CALLBACK Proc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    UniqueMutex mutex_;
    HWND window_ = nullptr;
    std::vector<Receipt> receipts_;
    DWORD restoreDelayMs_ = 0;
};

// A first instance that stops answering: holds the mutex and a marked window, owned by a thread of its own that
// then blocks without taking messages until the stand-in is destroyed.
class HungFirstInstance {
public:
    explicit HungFirstInstance(bool minimized);
    ~HungFirstInstance();
    HungFirstInstance(const HungFirstInstance&) = delete;
    HungFirstInstance& operator=(const HungFirstInstance&) = delete;

    HWND Window() const { return window_; }

private:
    UniqueMutex mutex_;
    UniqueKernelHandle ready_;
    UniqueKernelHandle release_;
    UniqueKernelHandle thread_;
    HWND window_ = nullptr;
};

}  // namespace e2e
