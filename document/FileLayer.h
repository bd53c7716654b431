#pragma once
// Read-only access to documents by UTF-16 name. Every failure is a FileError with a description for the user.
#include <windows.h>

#include <exception>
#include <string>
#include <utility>

#include "common/Text.h"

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

// Looks the name up as a directory listing would. A name that matches nothing is fine; a malformed one
// (bad syntax, too long, or holding a NUL, which Win32 would silently cut short) raises FileError.
void LookUp(const std::wstring& name);

// Opens an existing disk file for reading by its full path (process::FullPath's answer, which the caller keeps
// for whatever else it does with the document) and answers all its bytes, read in one read. Devices, pipes and
// folders are refused; a file that changes length while it is read is refused rather than shown half read.
std::string ReadWhole(const std::wstring& fullPath);

// The size in bytes of the disk file that ReadWhole would read by this full path, taken as ReadWhole takes the name
// (devices and pipes are never opened), or 0 when there is none: ReadWhole then says why.
unsigned long long SizeOf(const std::wstring& fullPath);

}  // namespace files
