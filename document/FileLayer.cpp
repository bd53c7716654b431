#include "document/FileLayer.h"

#include <limits>
#include <new>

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

}  // namespace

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

std::string ReadWhole(const std::wstring& fullPath) {
    RefuseMalformed(fullPath);
    if (NamesADevice(fullPath)) throw FileError(ERROR_SUCCESS, kNotOnDisk);
    // Others may go on reading and writing the file while it is shown; the length check below catches a writer
    // that truncates it mid-read.
    UniqueFile file(CreateFileW(process::ExtendedPath(fullPath).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
    if (!file) Fail(GetLastError());

    // Reading a console, a serial port or a pipe whole can block for ever: only disk files are read.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) throw FileError(ERROR_SUCCESS, kNotOnDisk);

    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size)) Fail(GetLastError());
    if (size.QuadPart > std::numeric_limits<DWORD>::max() ||
        static_cast<unsigned long long>(size.QuadPart) > std::string().max_size())
        Fail(ERROR_NOT_ENOUGH_MEMORY);

    std::string bytes;
    try {
        bytes.resize(static_cast<size_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
        Fail(ERROR_NOT_ENOUGH_MEMORY);
    }

    DWORD read = 0;
    if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) Fail(GetLastError());
    if (read != bytes.size())
        throw FileError(ERROR_SUCCESS, L"The file changed while it was being read; it was not shown.");
    return bytes;
}

unsigned long long SizeOf(const std::wstring& fullPath) {
    if (fullPath.find(L'\0') != std::wstring::npos || NamesADevice(fullPath)) return 0;
    // For no access: the size alone.
    const UniqueFile file(CreateFileW(fullPath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileSizeEx(file.get(), &size) || size.QuadPart < 0)
        return 0;
    return static_cast<unsigned long long>(size.QuadPart);
}

}  // namespace files
