#pragma once
// Read-only access to documents by UTF-16 name. Every failure is a FileError with a description for the user.
#include <windows.h>

#include <exception>
#include <string>

#include "common/UniqueHandle.h"

namespace files {

struct FileTraits {
    using handle_type = HANDLE;
    static HANDLE invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE handle) noexcept { CloseHandle(handle); }
};
using UniqueFile = UniqueHandle<FileTraits>;

struct FindTraits {
    using handle_type = HANDLE;
    static HANDLE invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE handle) noexcept { FindClose(handle); }
};
using UniqueFind = UniqueHandle<FindTraits>;

class FileError : public std::exception {
public:
    explicit FileError(std::wstring description) : description_(std::move(description)) {}
    const std::wstring& Description() const noexcept { return description_; }
    const char* what() const noexcept override { return "FileError"; }

private:
    std::wstring description_;
};

// Looks the name up as a directory listing would. A name that matches nothing is fine; a malformed one
// (bad syntax, too long, or holding a NUL, which Win32 would silently cut short) raises FileError.
void LookUp(const std::wstring& name);

// Opens an existing disk file for reading and answers all its bytes, read in one read. Devices, pipes and
// folders are refused; a file that changes length while it is read is refused rather than shown half read.
std::string ReadWhole(const std::wstring& name);

}  // namespace files
