#pragma once
// Read-only access to documents by UTF-16 name. Every failure is a FileError with a description for the user.
#include <windows.h>

#include <exception>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "common/Text.h"
#include "common/UniqueHandle.h"

namespace files {

class FileError : public std::exception {
public:
    // systemCode: the failed call's GetLastError, or ERROR_SUCCESS for a refusal of the file layer's own.
    FileError(DWORD systemCode, std::wstring description)
        : systemCode_(systemCode), description_(std::move(description)), what_(text::ToUtf8(description_)) {}
    DWORD SystemCode() const noexcept { return systemCode_; }
    const std::wstring& Description() const noexcept { return description_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    DWORD systemCode_;
    std::wstring description_;
    std::string what_;
};

// A file's bytes, in pages of their own: taken without being written first (the read fills them), and given back
// to the system from the start on as a display leaves them behind.
class Bytes {
public:
    Bytes() = default;
    // Room for size bytes, uninitialised; std::bad_alloc when the address space has no range for them.
    explicit Bytes(size_t size);
    // A copy of bytes.
    static Bytes Of(std::string_view bytes);
    Bytes(Bytes&& other) noexcept
        : memory_(std::move(other.memory_)),
          size_(std::exchange(other.size_, 0)),
          givenBack_(std::exchange(other.givenBack_, 0)) {}
    Bytes& operator=(Bytes&& other) noexcept {
        memory_ = std::move(other.memory_);
        size_ = std::exchange(other.size_, 0);
        givenBack_ = std::exchange(other.givenBack_, 0);
        return *this;
    }

    char* Data() noexcept { return static_cast<char*>(memory_.get()); }
    const char* Data() const noexcept { return static_cast<const char*>(memory_.get()); }
    size_t Size() const noexcept { return size_; }
    std::string_view View() const noexcept { return {Data(), size_}; }

    // Gives back the whole pages before offset, once they make up enough to be worth a call: no byte before
    // offset may be read again.
    void GiveBackBefore(size_t offset) noexcept;

private:
    UniqueVirtualMemory memory_;
    size_t size_ = 0;
    size_t givenBack_ = 0;  // bytes from the start whose pages are given back
};

// Looks the name up as a directory listing would. A name that matches nothing is fine; a malformed one
// (bad syntax, too long, or holding a NUL, which Win32 would silently cut short) raises FileError.
void LookUp(const std::wstring& name);

// An existing disk file, open for reading, and its size: what ReadWhole reads. Closed when it goes.
struct OpenFile {
    UniqueFile handle;
    size_t size = 0;
};

// Opens an existing disk file for reading by its full path (process::FullPath's answer, which the caller keeps
// for whatever else it does with the document). Devices, pipes and folders are refused, and so is a file larger
// than the address space could hold ("Not enough memory"), all before any byte is read.
OpenFile Open(const std::wstring& fullPath);

// What ReadWhole raises when it is told to stop: the bytes read so far are given back as it leaves.
class ReadStopped : public std::exception {
public:
    const char* what() const noexcept override { return "The read was stopped."; }
};

// Answers all the open file's bytes, read straight into their room in pieces of a megabyte, and closes the file;
// read (if given) sees every byte read so far after each piece, on a thread of its own while the next piece is
// read, and has seen them all when ReadWhole returns (it must not throw). Between two pieces it looks at stop: once
// that is asked, it raises ReadStopped, so that a read no longer wanted ends within one piece. A file that shrinks
// while it is read is refused rather than shown half read.
Bytes ReadWhole(OpenFile file, const std::function<void(std::string_view soFar)>& read = {},
                const std::stop_token& stop = {});
// The same, opened by its full path.
Bytes ReadWhole(const std::wstring& fullPath, const std::function<void(std::string_view soFar)>& read = {});

}  // namespace files
