#include "platform/Toolkit.h"

#include <commctrl.h>
#include <shlobj.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "common/Process.h"
#include "common/RaisedError.h"
#include "common/SystemMessage.h"

namespace toolkit {
namespace {

constexpr int kDefaultDpi = 96;  // what Windows assumes when the screen cannot be asked

// The numbers the top-level report gives errors that carry none of their own: out of memory, as the classic
// runtime numbered it, and 0 for anything else.
constexpr int kErrOutOfMemory = 7;
constexpr int kErrUnexpected = 0;

int ScreenDpi(int axis) {
    const UniqueScreenDC screen(GetDC(nullptr));
    const int dpi = screen ? GetDeviceCaps(screen.get(), axis) : 0;
    return dpi > 0 ? dpi : kDefaultDpi;
}

// A function of a system library loaded on first use; nullptr when the system lacks it.
template <typename Function>
Function SystemFunction(const wchar_t* library, const char* name) {
    HMODULE module = LoadLibraryW(library);
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// The subclass functions of the common controls: by name from version 6, by ordinal alone before it (a program
// without the manifest that asks for version 6 gets 5.82 on Windows).
template <typename Function>
Function SubclassFunction(const char* name, WORD ordinal) {
    if (const auto byName = SystemFunction<Function>(L"comctl32.dll", name)) return byName;
    return SystemFunction<Function>(L"comctl32.dll", MAKEINTRESOURCEA(ordinal));
}

}  // namespace

void LoadCommonControls() {
    const auto init =
        SystemFunction<BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*)>(L"comctl32.dll", "InitCommonControlsEx");
    const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    if (init) init(&controls);
}

bool SubclassControl(HWND control, ControlSubclassProc procedure, UINT_PTR id, DWORD_PTR data) {
    static const auto subclass =
        SubclassFunction<BOOL(WINAPI*)(HWND, ControlSubclassProc, UINT_PTR, DWORD_PTR)>("SetWindowSubclass", 410);
    return subclass && subclass(control, procedure, id, data);
}

bool RemoveControlSubclass(HWND control, ControlSubclassProc procedure, UINT_PTR id) {
    static const auto remove =
        SubclassFunction<BOOL(WINAPI*)(HWND, ControlSubclassProc, UINT_PTR)>("RemoveWindowSubclass", 412);
    return remove && remove(control, procedure, id);
}

LRESULT NextSubclassProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    // Only ever called from a procedure that SubclassControl installed, so the library is there.
    static const auto next = SubclassFunction<LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM)>("DefSubclassProc", 413);
    return next ? next(control, message, wParam, lParam) : DefWindowProcW(control, message, wParam, lParam);
}

void NotifyAssociationsChanged() {
    const auto notify = SystemFunction<void(WINAPI*)(LONG, UINT, LPCVOID, LPCVOID)>(L"shell32.dll", "SHChangeNotify");
    if (notify) notify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

namespace {

RestartRegistrar restartRegistrar = nullptr;  // nullptr: the system's

HRESULT SystemRestartRegistrar(const wchar_t* commandLine, DWORD flags) {
    // Windows Vista and later.
    static const auto registerRestart =
        SystemFunction<HRESULT(WINAPI*)(PCWSTR, DWORD)>(L"kernel32.dll", "RegisterApplicationRestart");
    return registerRestart ? registerRestart(commandLine, flags) : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
}

}  // namespace

void SetRestartRegistrar(RestartRegistrar registrar) { restartRegistrar = registrar; }

HRESULT RegisterRestart(const std::wstring& document) {
    std::wstring commandLine = L"\"" + process::FullPath(document) + L"\"";
    // The system takes at most RESTART_MAX_CMD_LINE characters; the terminating NUL is counted, to be safe.
    if (commandLine.size() >= RESTART_MAX_CMD_LINE) commandLine.clear();
    const RestartRegistrar registrar = restartRegistrar ? restartRegistrar : &SystemRestartRegistrar;
    return registrar(commandLine.c_str(), RESTART_NO_CRASH | RESTART_NO_HANG);
}

namespace {

std::atomic<RecentDocumentAdder> recentDocumentAdder{nullptr};  // nullptr: the shell's

// Hands documents to SHAddToRecentDocs on a thread of its own, never the window's: the shell writes a shortcut
// through COM and may wait, and under Wine, after a storm of hostile messages to the window, the call never came
// back (measured: the window stopped answering). One thread for the whole process, started on first use; if it
// is stuck, at most kMostPending documents wait and the oldest go first. The thread takes its messages while it
// waits, as an apartment's thread must.
class RecentDocuments {
public:
    // Never destroyed: the thread may be waiting on it until the process ends.
    static RecentDocuments& Instance() {
        static RecentDocuments* const instance = new RecentDocuments;
        return *instance;
    }

    void Add(std::wstring path) {
        if (!wake_) return;
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!started_) {
            std::thread(&RecentDocuments::Run, this).detach();
            started_ = true;
        }
        if (pending_.size() >= kMostPending) pending_.pop_front();
        pending_.push_back(std::move(path));
        ResetEvent(idle_.get());
        SetEvent(wake_.get());
    }

    bool WaitUntilIdle(DWORD timeoutMs) const { return WaitForSingleObject(idle_.get(), timeoutMs) == WAIT_OBJECT_0; }

private:
    static constexpr size_t kMostPending = 16;

    RecentDocuments()
        : wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)), idle_(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

    [[noreturn]] void Run() noexcept {
        const auto initialize = SystemFunction<HRESULT(WINAPI*)(LPVOID, DWORD)>(L"ole32.dll", "CoInitializeEx");
        if (initialize) initialize(nullptr, COINIT_APARTMENTTHREADED);
        const auto add = SystemFunction<void(WINAPI*)(UINT, LPCVOID)>(L"shell32.dll", "SHAddToRecentDocs");
        const HANDLE wake = wake_.get();
        for (;;) {
            MsgWaitForMultipleObjects(1, &wake, FALSE, INFINITE, QS_ALLINPUT);
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            std::deque<std::wstring> taken;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                taken.swap(pending_);
            }
            for (const std::wstring& path : taken) {
                if (const RecentDocumentAdder adder = recentDocumentAdder.load())
                    adder(path.c_str());
                else if (add)
                    add(SHARD_PATHW, path.c_str());
            }
            const std::lock_guard<std::mutex> lock(mutex_);
            if (pending_.empty()) SetEvent(idle_.get());
        }
    }

    UniqueKernelHandle wake_;  // set when a document is pending
    UniqueKernelHandle idle_;  // set while no document is pending or being added
    std::mutex mutex_;
    std::deque<std::wstring> pending_;
    bool started_ = false;
};

}  // namespace

void SetRecentDocumentAdder(RecentDocumentAdder adder) { recentDocumentAdder.store(adder); }

bool WaitForRecentDocuments(DWORD timeoutMs) { return RecentDocuments::Instance().WaitUntilIdle(timeoutMs); }

void AddRecentDocument(const std::wstring& document) {
    // A document the shell is not told of loses nothing: no thread or no memory for it only skips it.
    try {
        RecentDocuments::Instance().Add(process::FullPath(document));
    } catch (const std::exception&) {
    }
}

Dpi ScreenDpi() { return {static_cast<UINT>(ScreenDpi(LOGPIXELSX)), static_cast<UINT>(ScreenDpi(LOGPIXELSY))}; }

Dpi WindowDpi(HWND window) {
    // Windows 10 1607 and later; older systems have one DPI for the whole screen.
    static const auto forWindow = SystemFunction<UINT(WINAPI*)(HWND)>(L"user32.dll", "GetDpiForWindow");
    const UINT dpi = forWindow ? forWindow(window) : 0;
    return dpi ? Dpi{dpi, dpi} : ScreenDpi();
}

float TwipsPerPixelX(Dpi dpi) { return 1440.0f / static_cast<float>(dpi.x); }
float TwipsPerPixelY(Dpi dpi) { return 1440.0f / static_cast<float>(dpi.y); }
int TwipsToPixelsX(float twips, Dpi dpi) { return static_cast<int>(std::lround(twips / TwipsPerPixelX(dpi))); }
int TwipsToPixelsY(float twips, Dpi dpi) { return static_cast<int>(std::lround(twips / TwipsPerPixelY(dpi))); }

RECT FrameForClient(RECT client, DWORD style, DWORD exStyle, Dpi dpi) {
    // The caption and borders of a per-monitor aware window are those of its own DPI, not the screen's.
    static const auto forDpi =
        SystemFunction<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>(L"user32.dll", "AdjustWindowRectExForDpi");
    if (!forDpi || !forDpi(&client, style, FALSE, exStyle, dpi.y)) AdjustWindowRectEx(&client, style, FALSE, exStyle);
    return client;
}

bool ScaleNonClientArea(HWND window) {
    static const auto scale = SystemFunction<BOOL(WINAPI*)(HWND)>(L"user32.dll", "EnableNonClientDpiScaling");
    return scale && scale(window);
}

UniqueFont CreatePointFont(const wchar_t* face, float points, int weight, Dpi dpi) {
    LOGFONTW font{};
    font.lfHeight = -static_cast<LONG>(std::lround(points * static_cast<float>(dpi.y) / 72.0f));
    font.lfWeight = weight;
    font.lfCharSet = ANSI_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
    return UniqueFont(CreateFontIndirectW(&font));
}

void AcceptDroppedFiles(HWND window) {
    const auto accept = SystemFunction<void(WINAPI*)(HWND, BOOL)>(L"shell32.dll", "DragAcceptFiles");
    if (accept) accept(window, TRUE);
}

std::wstring FirstDroppedFile(HDROP drop) {
    static const auto query =
        SystemFunction<UINT(WINAPI*)(HDROP, UINT, LPWSTR, UINT)>(L"shell32.dll", "DragQueryFileW");
    if (!query || query(drop, 0xFFFFFFFF, nullptr, 0) == 0) return {};
    std::wstring path(query(drop, 0, nullptr, 0), L'\0');
    if (path.empty()) return {};
    const UINT copied = query(drop, 0, path.data(), static_cast<UINT>(path.size() + 1));
    path.resize(copied < path.size() ? copied : path.size());
    return path;
}

int ShowMessageBox(HWND owner, const std::wstring& message, UINT flags) {
    return MessageBoxW(owner, message.c_str(), kProgramTitle, flags);
}

int RunMessageLoop() {
    // Only WM_QUIT ends the loop. A failed GetMessageW is no quit: the system could not hand this thread one
    // message, and the loop goes on with the next. Under Wine 8 that happens to a sent message too large to copy
    // in (measured: 2 MB of WM_COPYDATA; it answers a negative status, 0xC0000005, rather than -1, with last
    // error 5): the message is lost, its sender sees it unanswered, and the next call works. Failures that come
    // one after another, with no message between them, get a short rest each, so that one that never cleared
    // could not take the processor.
    constexpr DWORD kRestAfterFailureMs = 10;
    MSG message{};
    int failuresInARow = 0;
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(message.wParam);
        if (got < 0) {
            if (++failuresInARow > 1) Sleep(kRestAfterFailureMs);
            continue;
        }
        failuresInARow = 0;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void ReportUnhandledError(std::exception_ptr error) noexcept {
    std::wstring text;
    try {
        std::rethrow_exception(error);
    } catch (const RaisedError& raised) {
        text = L"Error " + std::to_wstring(raised.Number());
        if (!raised.Source().empty()) text += L" in " + raised.Source();
        text += L"\r\n\r\n" + raised.Description();
        // The reason, in the system's own words, unless the description already ends with them.
        const DWORD code = raised.SystemCode();
        const std::wstring reason = code != ERROR_SUCCESS ? SystemDescription(code) : std::wstring();
        if (!reason.empty() && !raised.Description().ends_with(reason)) text += L"\r\n\r\n" + reason;
    } catch (const std::bad_alloc&) {
        text = L"Error " + std::to_wstring(kErrOutOfMemory) + L"\r\n\r\nOut of memory";
    } catch (const std::exception& other) {
        text = L"Error " + std::to_wstring(kErrUnexpected) + L"\r\n\r\nUnexpected failure: ";
        for (const char* c = other.what(); *c; ++c) text += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    } catch (...) {
        text = L"Error " + std::to_wstring(kErrUnexpected) + L"\r\n\r\nUnexpected failure";
    }
    MessageBoxW(nullptr, text.c_str(), kProgramTitle, MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL);
    ExitProcess(kExitUnhandledError);
}

}  // namespace toolkit
