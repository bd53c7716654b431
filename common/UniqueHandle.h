#pragma once
// The one place for owned Win32 handles: a move-only owner template and one Traits per handle kind, so that a
// registry key can never be closed with CloseHandle or a find handle with RegCloseKey. The product takes every
// owner from here, and so do the tests and benchmarks, except where the raw calls are what they measure (the
// accessor benchmark's floor, a fresh handle's value).
#include <windows.h>
// HDROP only; nothing of the shell library is called through its import.
#include <shellapi.h>
// BSTR only.
#include <wtypes.h>

#include <utility>

template <typename Traits>
class UniqueHandle {
public:
    using handle_type = typename Traits::handle_type;

    UniqueHandle() noexcept = default;
    explicit UniqueHandle(handle_type handle) noexcept : handle_(handle) {}
    ~UniqueHandle() { reset(); }

    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    handle_type get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != Traits::invalid(); }

    // For Win32 out-parameters: closes what is held and hands out the slot.
    handle_type* put() noexcept {
        reset();
        return &handle_;
    }

    handle_type release() noexcept { return std::exchange(handle_, Traits::invalid()); }

    void reset(handle_type handle = Traits::invalid()) noexcept {
        const handle_type old = std::exchange(handle_, handle);
        if (old != Traits::invalid()) Traits::close(old);
    }

private:
    handle_type handle_ = Traits::invalid();
};

namespace handle_traits {

// Processes, threads, events, pipes: closed with CloseHandle, invalid as null.
struct Kernel {
    using handle_type = HANDLE;
    static HANDLE invalid() noexcept { return nullptr; }
    static void close(HANDLE handle) noexcept { CloseHandle(handle); }
};

// The instance mutex: a kernel handle too, but a kind of its own, so no other handle is ever stored in its place.
struct Mutex : Kernel {};

// CreateFile (and CreateToolhelp32Snapshot) answer INVALID_HANDLE_VALUE, not null, when they fail.
struct File {
    using handle_type = HANDLE;
    static HANDLE invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE handle) noexcept { CloseHandle(handle); }
};

struct Find {
    using handle_type = HANDLE;
    static HANDLE invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE handle) noexcept { FindClose(handle); }
};

struct RegKey {
    using handle_type = HKEY;
    static HKEY invalid() noexcept { return nullptr; }
    static void close(HKEY key) noexcept { RegCloseKey(key); }
};

template <typename Object>
struct GdiObject {
    using handle_type = Object;
    static Object invalid() noexcept { return nullptr; }
    static void close(Object object) noexcept { DeleteObject(object); }
};

// An icon of LoadImage or CreateIconFromResourceEx (not LR_SHARED: the system owns shared icons).
struct Icon {
    using handle_type = HICON;
    static HICON invalid() noexcept { return nullptr; }
    static void close(HICON icon) noexcept { DestroyIcon(icon); }
};

// A menu not (yet) given to a window: a window's menu bar goes with the window.
struct Menu {
    using handle_type = HMENU;
    static HMENU invalid() noexcept { return nullptr; }
    static void close(HMENU menu) noexcept { DestroyMenu(menu); }
};

struct Accelerators {
    using handle_type = HACCEL;
    static HACCEL invalid() noexcept { return nullptr; }
    static void close(HACCEL table) noexcept { DestroyAcceleratorTable(table); }
};

// The screen's device context from GetDC(nullptr).
struct ScreenDC {
    using handle_type = HDC;
    static HDC invalid() noexcept { return nullptr; }
    static void close(HDC dc) noexcept { ReleaseDC(nullptr, dc); }
};

// A window's device context from GetDC(window): ReleaseDC needs the window as well, so the owner keeps both.
// Only the DC says whether anything is held.
struct WindowDC {
    struct handle_type {
        HWND window = nullptr;
        HDC dc = nullptr;
        friend bool operator==(const handle_type& a, const handle_type& b) noexcept { return a.dc == b.dc; }
    };
    static handle_type invalid() noexcept { return {}; }
    static void close(handle_type held) noexcept { ReleaseDC(held.window, held.dc); }
};

// A DC of CreateCompatibleDC, deleted rather than released.
struct MemoryDC {
    using handle_type = HDC;
    static HDC invalid() noexcept { return nullptr; }
    static void close(HDC dc) noexcept { DeleteDC(dc); }
};

// Memory the system allocated for the caller and that LocalFree releases (FormatMessage, CommandLineToArgvW).
template <typename Pointer>
struct LocalMemory {
    using handle_type = Pointer;
    static Pointer invalid() noexcept { return nullptr; }
    static void close(Pointer memory) noexcept { LocalFree(reinterpret_cast<HLOCAL>(memory)); }
};

// A function of a module the process has already loaded, or nullptr: the owners below release through libraries
// that whoever got the handle has loaded, so the product need not import them.
template <typename Function>
Function LoadedFunction(const wchar_t* module, const char* name) noexcept {
    const HMODULE loaded = GetModuleHandleW(module);
    return loaded ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(loaded, name))) : nullptr;
}

// A drop from WM_DROPFILES, finished with DragFinish. The shell library is found among the loaded modules rather
// than imported: a window that accepts drops has loaded it, and a program that never does need not load it.
struct Drop {
    using handle_type = HDROP;
    static HDROP invalid() noexcept { return nullptr; }
    static void close(HDROP drop) noexcept {
        if (const auto finish = LoadedFunction<void(WINAPI*)(HDROP)>(L"shell32.dll", "DragFinish")) finish(drop);
    }
};

// A COM object's reference, released once.
template <typename Interface>
struct ComObject {
    using handle_type = Interface*;
    static Interface* invalid() noexcept { return nullptr; }
    static void close(Interface* object) noexcept { object->Release(); }
};

// Memory COM allocated for the caller (a shell item's name), freed with CoTaskMemFree. Found among the loaded
// modules, as the drop's function is: whoever got such memory has loaded ole32.dll.
template <typename Pointer>
struct CoTaskMemory {
    using handle_type = Pointer;
    static Pointer invalid() noexcept { return nullptr; }
    static void close(Pointer memory) noexcept {
        if (const auto free = LoadedFunction<void(WINAPI*)(LPVOID)>(L"ole32.dll", "CoTaskMemFree")) free(memory);
    }
};

// A BSTR that the callee allocated (an accessible object's name), freed with SysFreeString, found among the loaded
// modules in the same way (oleaut32.dll).
struct BString {
    using handle_type = BSTR;
    static BSTR invalid() noexcept { return nullptr; }
    static void close(BSTR text) noexcept {
        if (const auto free = LoadedFunction<void(WINAPI*)(BSTR)>(L"oleaut32.dll", "SysFreeString")) free(text);
    }
};

// A Windows Installer handle (MSIHANDLE: a database, a view, a record), closed with MsiCloseHandle. Found among
// the loaded modules, as the drop's is: whoever opened one has loaded msi.dll, and the product links none of it.
struct Msi {
    using handle_type = unsigned long;
    static unsigned long invalid() noexcept { return 0; }
    static void close(unsigned long handle) noexcept {
        if (const auto closeHandle = LoadedFunction<UINT(WINAPI*)(unsigned long)>(L"msi.dll", "MsiCloseHandle"))
            closeHandle(handle);
    }
};

// Pages of VirtualAlloc (reserved and committed at once), released whole with VirtualFree.
struct VirtualMemory {
    using handle_type = void*;
    static void* invalid() noexcept { return nullptr; }
    static void close(void* memory) noexcept { VirtualFree(memory, 0, MEM_RELEASE); }
};

// A window station and a desktop (a test's station without a visible desktop, as a service has).
struct WindowStation {
    using handle_type = HWINSTA;
    static HWINSTA invalid() noexcept { return nullptr; }
    static void close(HWINSTA station) noexcept { CloseWindowStation(station); }
};

struct Desktop {
    using handle_type = HDESK;
    static HDESK invalid() noexcept { return nullptr; }
    static void close(HDESK desktop) noexcept { CloseDesktop(desktop); }
};

}  // namespace handle_traits

using UniqueKernelHandle = UniqueHandle<handle_traits::Kernel>;
using UniqueMutex = UniqueHandle<handle_traits::Mutex>;
using UniqueFile = UniqueHandle<handle_traits::File>;
using UniqueFind = UniqueHandle<handle_traits::Find>;
using UniqueRegKey = UniqueHandle<handle_traits::RegKey>;
using UniqueFont = UniqueHandle<handle_traits::GdiObject<HFONT>>;
using UniqueBrush = UniqueHandle<handle_traits::GdiObject<HBRUSH>>;
using UniqueBitmap = UniqueHandle<handle_traits::GdiObject<HBITMAP>>;
using UniqueIcon = UniqueHandle<handle_traits::Icon>;
using UniqueMenu = UniqueHandle<handle_traits::Menu>;
using UniqueAccelerators = UniqueHandle<handle_traits::Accelerators>;
using UniqueScreenDC = UniqueHandle<handle_traits::ScreenDC>;
using UniqueWindowDC = UniqueHandle<handle_traits::WindowDC>;
using UniqueMemoryDC = UniqueHandle<handle_traits::MemoryDC>;
using UniqueDrop = UniqueHandle<handle_traits::Drop>;
using UniqueMsiHandle = UniqueHandle<handle_traits::Msi>;
using UniqueVirtualMemory = UniqueHandle<handle_traits::VirtualMemory>;
using UniqueWindowStation = UniqueHandle<handle_traits::WindowStation>;
using UniqueDesktop = UniqueHandle<handle_traits::Desktop>;
template <typename Pointer>
using UniqueLocalMemory = UniqueHandle<handle_traits::LocalMemory<Pointer>>;
template <typename Interface>
using UniqueCom = UniqueHandle<handle_traits::ComObject<Interface>>;
using UniqueBString = UniqueHandle<handle_traits::BString>;
template <typename Pointer>
using UniqueCoTaskMemory = UniqueHandle<handle_traits::CoTaskMemory<Pointer>>;

// The window's DC, owned with the window it came from.
inline UniqueWindowDC AcquireWindowDC(HWND window) noexcept { return UniqueWindowDC({window, GetDC(window)}); }

// An object selected into a DC for one scope: the DC's earlier object goes back when the scope ends, on every
// path, so the object may be deleted afterwards. Selects nothing when either is null.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) noexcept
        : dc_(dc), previous_(dc && object ? SelectObject(dc, object) : nullptr) {}
    ~SelectedObject() {
        if (previous_ && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A movable local memory block locked for one scope (a text box's text, through EM_GETHANDLE): unlocked when the
// scope ends, on every path, so that its owner may move it again. Holds nothing when the handle is null.
class LockedLocal {
public:
    explicit LockedLocal(HLOCAL memory) noexcept : memory_(memory), data_(memory ? LocalLock(memory) : nullptr) {}
    ~LockedLocal() {
        if (data_) LocalUnlock(memory_);
    }
    LockedLocal(const LockedLocal&) = delete;
    LockedLocal& operator=(const LockedLocal&) = delete;
    const void* get() const noexcept { return data_; }

private:
    HLOCAL memory_;
    void* data_;
};
