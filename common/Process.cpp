#include "common/Process.h"

#include <windows.h>

#include <iterator>

namespace process {

namespace {
// The prefixes of the extended form, of its form for a server's share, and of the device namespace.
constexpr wchar_t kExtended[] = L"\\\\?\\";
constexpr wchar_t kExtendedUnc[] = L"\\\\?\\UNC\\";
constexpr wchar_t kDevice[] = L"\\\\.\\";
}  // namespace

std::wstring GrowingModulePath(const std::function<DWORD(wchar_t* buffer, DWORD size)>& read) {
    // A copy may stand in a folder far deeper than MAX_PATH. A path that fills the buffer was cut short, even
    // when it fills it exactly: the NUL needs room too.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = read(path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return AsTyped(path);
        }
        if (path.size() > kLongestPath) return {};
        path.resize(path.size() * 2);
    }
}

std::wstring ExecutablePath() {
    return GrowingModulePath([](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); });
}

std::wstring ExecutableDirectory() {
    const std::wstring path = ExecutablePath();
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return {};
    // "C:\Kelvane.exe" gives "C:\", as a folder path would be written; any other folder loses its separator.
    if (slash == 2 && path[1] == L':') return path.substr(0, 3);
    return path.substr(0, slash);
}

std::wstring ExecutableBaseName() {
    const std::wstring path = ExecutablePath();
    const size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos) name.resize(dot);
    return name;
}

std::wstring FullPath(const std::wstring& name) {
    // The system would cut a name short at a NUL.
    if (name.find(L'\0') != std::wstring::npos) return name;
    // The answer's length may change between the calls when another thread changes the current folder: the
    // buffer grows until it fits.
    DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    for (int attempt = 0; size != 0 && attempt < 4; ++attempt) {
        std::wstring path(size, L'\0');
        const DWORD length = GetFullPathNameW(name.c_str(), size, path.data(), nullptr);
        if (length == 0) break;
        if (length < size) {
            path.resize(length);
            return path;
        }
        size = length;
    }
    return name;
}

std::wstring ExtendedPath(const std::wstring& name) {
    if (name.rfind(kExtended, 0) == 0 || name.rfind(kDevice, 0) == 0) return name;
    const std::wstring full = FullPath(name);
    if (full.size() < MAX_PATH || full.rfind(kDevice, 0) == 0) return name;
    std::wstring extended;
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\')
        extended = kExtended + full;
    else if (full.rfind(L"\\\\", 0) == 0)
        extended = kExtendedUnc + full.substr(2);
    // Past the system's limit the plain name gets the system's refusal. Wine 8.0 takes the extended form's length
    // modulo 32,768 characters there (measured: 65,535 answers as 32,767 does), and FindFirstFileW with such a
    // name of 36,953 characters, wildcards among them, read past its buffer and faulted.
    if (extended.empty() || extended.size() > kLongestPath) return name;
    return extended;
}

std::wstring AsTyped(const std::wstring& path) {
    if (path.rfind(kExtendedUnc, 0) == 0) return L"\\\\" + path.substr(std::size(kExtendedUnc) - 1);
    if (path.rfind(kExtended, 0) == 0) return path.substr(std::size(kExtended) - 1);
    return path;
}

}  // namespace process
