#include "document/FileLayer.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "common/Process.h"
#include "common/SystemMessage.h"
#include "common/UniqueHandle.h"

namespace files {
namespace {

[[noreturn]] void Fail(DWORD code) { throw FileError(code, SystemMessage(code)); }

// A NUL would cut the name short in every call. A name longer than any path is refused before any call sees it:
// Wine 8.0 takes such a name's length modulo 32,768 characters in the extended form, and its FindFirstFileW
// faulted on one (measured).
void RefuseMalformed(const std::wstring& name) {
    if (name.find(L'\0') != std::wstring::npos) Fail(ERROR_INVALID_NAME);
    if (name.size() > process::kLongestPath) Fail(ERROR_FILENAME_EXCED_RANGE);
}

const wchar_t kNotOnDisk[] = L"The name does not refer to a file on disk, so it cannot be shown.";

// A device name (CON, NUL, COM1, a named pipe) resolves into the device namespace "\\.\". Such names are refused
// before they are opened: opening a serial port or a pipe has effects of its own, and opening CON in a program
// without a console fails with a description that says nothing useful.
bool NamesADevice(const std::wstring& fullPath) { return fullPath.rfind(L"\\\\.\\", 0) == 0; }

// A piece small enough to be checked while the processor's cache still holds it, large enough that the calls
// cost nothing beside the copy.
constexpr size_t kReadPiece = 1 << 20;

// Giving pages back costs a call: only once this much can go.
constexpr size_t kGiveBackAtLeast = 256 << 10;

size_t PageSize() {
    static const size_t size = [] {
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        return static_cast<size_t>(info.dwPageSize);
    }();
    return size;
}

// Shows whoever watches a large read each piece on a thread of its own, while the next piece is read: a check of the
// bytes then costs the read nothing (where no thread can be started, on the reader's thread). Made after the
// bytes and gone before them, so that the thread never outlives what it reads.
class Watcher {
public:
    Watcher(const std::function<void(std::string_view)>& read, bool ownThread) : read_(read) {
        if (!read_ || !ownThread) return;
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
        }
    }
    ~Watcher() {
        if (!thread_.joinable()) return;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        more_.notify_one();
        thread_.join();
    }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // The bytes are no longer wanted: the thread checks no more of them than it has begun.
    void Abandon() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            abandoned_ = true;
        }
        more_.notify_one();
    }

    void Read(std::string_view soFar) {
        if (!thread_.joinable()) {
            if (read_) read_(soFar);
            return;
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            latest_ = soFar;
        }
        more_.notify_one();
    }

private:
    void Run() {
        std::string_view seen;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                more_.wait(lock, [&] { return done_ || abandoned_ || latest_.size() > seen.size(); });
                if (abandoned_ || latest_.size() == seen.size()) return;
                seen = latest_;
            }
            read_(seen);
        }
    }

    const std::function<void(std::string_view)>& read_;
    std::mutex mutex_;
    std::condition_variable more_;
    std::string_view latest_;
    bool done_ = false;
    bool abandoned_ = false;
    std::thread thread_;
};

}  // namespace

Bytes::Bytes(size_t size) : size_(size) {
    if (size == 0) return;
    // Committed pages read as zeros until written, and are not written here.
    memory_.reset(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!memory_) throw std::bad_alloc();
}

Bytes Bytes::Of(std::string_view bytes) {
    Bytes copy(bytes.size());
    if (!bytes.empty()) std::memcpy(copy.Data(), bytes.data(), bytes.size());
    return copy;
}

void Bytes::GiveBackBefore(size_t offset) noexcept {
    const size_t end = std::min(offset, size_) / PageSize() * PageSize();
    if (!memory_ || end < givenBack_ + kGiveBackAtLeast) return;
    // A page that could not be given back stays readable: nothing is lost but the room.
    if (VirtualFree(Data() + givenBack_, end - givenBack_, MEM_DECOMMIT)) givenBack_ = end;
}

void LookUp(const std::wstring& name) {
    RefuseMalformed(name);
    WIN32_FIND_DATAW found;
    UniqueFind find(FindFirstFileW(process::ExtendedPath(name).c_str(), &found));
    if (find) return;
    const DWORD error = GetLastError();
    switch (error) {
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_DIRECTORY:
        case ERROR_INVALID_PARAMETER: Fail(error);
        default: return;  // no match (or no right to list): the open will say what is wrong
    }
}

OpenFile Open(const std::wstring& fullPath) {
    RefuseMalformed(fullPath);
    if (NamesADevice(fullPath)) throw FileError(ERROR_SUCCESS, kNotOnDisk);
    // Others may go on reading and writing the file while it is shown; the read's length check catches a writer
    // that truncates it mid-read.
    OpenFile file;
    file.handle.reset(CreateFileW(process::ExtendedPath(fullPath).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    if (!file.handle) Fail(GetLastError());

    // Reading a console, a serial port or a pipe whole can block for ever: only disk files are read.
    if (GetFileType(file.handle.get()) != FILE_TYPE_DISK) throw FileError(ERROR_SUCCESS, kNotOnDisk);

    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.handle.get(), &size)) Fail(GetLastError());
    if (size.QuadPart > std::numeric_limits<DWORD>::max() ||
        static_cast<unsigned long long>(size.QuadPart) > std::string().max_size())
        Fail(ERROR_NOT_ENOUGH_MEMORY);
    file.size = static_cast<size_t>(size.QuadPart);
    return file;
}

Bytes ReadWhole(OpenFile file, const std::function<void(std::string_view soFar)>& read, const std::stop_token& stop) {
    // Closed as this returns, whichever way.
    const UniqueFile handle = std::move(file.handle);
    if (!handle) Fail(ERROR_INVALID_HANDLE);
    if (stop.stop_requested()) throw ReadStopped();
    Bytes bytes;
    try {
        bytes = Bytes(file.size);
    } catch (const std::bad_alloc&) {
        Fail(ERROR_NOT_ENOUGH_MEMORY);
    }

    // A thread's start costs more than a few pieces' check.
    Watcher watcher(read, bytes.Size() > 4 * kReadPiece);
    for (size_t done = 0; done < bytes.Size();) {
        // No longer wanted: the watcher lets the rest go, and the bytes are given back as this leaves.
        if (stop.stop_requested()) {
            watcher.Abandon();
            throw ReadStopped();
        }
        const auto piece = static_cast<DWORD>(std::min(kReadPiece, bytes.Size() - done));
        // Under Wine a read into pages never written took a third longer than into the same pages written first,
        // one byte a page (72 MB: 75 ms against 52 ms, measured), and the bytes are not zero-filled whole for it.
        for (size_t page = 0; page < piece; page += PageSize()) bytes.Data()[done + page] = 0;
        DWORD got = 0;
        if (!ReadFile(handle.get(), bytes.Data() + done, piece, &got, nullptr)) Fail(GetLastError());
        // The end came before the size taken: the file was cut short meanwhile.
        if (got == 0) throw FileError(ERROR_SUCCESS, L"The file changed while it was being read; it was not shown.");
        done += got;
        watcher.Read(std::string_view(bytes.Data(), done));
    }
    return bytes;
}

Bytes ReadWhole(const std::wstring& fullPath, const std::function<void(std::string_view soFar)>& read) {
    return ReadWhole(Open(fullPath), read);
}

}  // namespace files
