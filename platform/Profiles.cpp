#include "platform/Profiles.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <optional>
#include <string_view>

#include "common/Process.h"
#include "common/UniqueHandle.h"
#include "platform/SystemLibrary.h"

namespace profiles {
namespace {

// A path's names from its root on: the extended or device prefix taken off ("\\?\C:\x" is "C:\x"), split at "\"
// and "/", empty names dropped. A server's share keeps a first name of its own, "\\", so that it never matches a
// drive's path.
std::vector<std::wstring_view> Components(std::wstring_view path) {
    std::vector<std::wstring_view> names;
    const auto strip = [&](std::wstring_view prefix) {
        if (path.substr(0, prefix.size()) != prefix) return false;
        path.remove_prefix(prefix.size());
        return true;
    };
    if (strip(L"\\\\?\\UNC\\") || strip(L"\\\\.\\UNC\\"))
        names.push_back(L"\\\\");
    else if (!strip(L"\\\\?\\") && !strip(L"\\\\.\\") && strip(L"\\\\"))
        names.push_back(L"\\\\");
    while (!path.empty()) {
        const size_t end = path.find_first_of(L"\\/");
        const std::wstring_view name = path.substr(0, end);
        if (!name.empty()) names.push_back(name);
        if (end == std::wstring_view::npos) break;
        path.remove_prefix(end + 1);
    }
    return names;
}

// Two names as the file system compares them: ordinal, without regard to case.
bool SameName(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// How many names path has below folder; nothing when it does not lie in folder (or folder names nothing).
std::optional<size_t> NamesBelow(const std::wstring& path, const std::wstring& folder) {
    const std::vector<std::wstring_view> inside = Components(path), above = Components(folder);
    if (above.empty() || inside.size() < above.size()) return std::nullopt;
    for (size_t i = 0; i < above.size(); ++i)
        if (!SameName(inside[i], above[i])) return std::nullopt;
    return inside.size() - above.size();
}

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
    static const auto known = toolkit::SystemFunction<HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*)>(
        L"shell32.dll", "SHGetKnownFolderPath");
    UniqueCoTaskMemory<PWSTR> path;
    if (!known || FAILED(known(id, 0, nullptr, path.put())) || !path || !*path.get()) return {};
    return LongFinalPath(path.get());
}

// The profile that new users' profiles are made from (C:\Users\Default): a template, no user's.
std::wstring DefaultProfile() {
    static const auto directory =
        toolkit::SystemFunction<BOOL(WINAPI*)(LPWSTR, LPDWORD)>(L"userenv.dll", "GetDefaultUserProfileDirectoryW");
    DWORD size = 0;
    if (!directory) return {};
    directory(nullptr, &size);
    if (size == 0) return {};
    std::wstring path(size, L'\0');
    if (!directory(path.data(), &size)) return {};
    path.resize(path.find(L'\0') == std::wstring::npos ? path.size() : path.find(L'\0'));
    return path.empty() ? path : LongFinalPath(path);
}

}  // namespace

bool InAUsersProfile(const std::wstring& path, const ProfileFolders& folders) {
    for (const std::wstring& own : folders.own)
        if (NamesBelow(path, own).value_or(0) > 0) return true;
    for (const std::wstring& shared : folders.shared)
        if (NamesBelow(path, shared)) return false;
    // A profile's folder, and the file somewhere in it.
    return NamesBelow(path, folders.profiles).value_or(0) > 1;
}

ProfileFolders CurrentProfileFolders() {
    ProfileFolders folders;
    for (REFKNOWNFOLDERID id : {FOLDERID_Profile, FOLDERID_LocalAppData})
        if (std::wstring folder = KnownFolder(id); !folder.empty()) folders.own.push_back(std::move(folder));
    folders.profiles = KnownFolder(FOLDERID_UserProfiles);
    for (std::wstring folder : {KnownFolder(FOLDERID_Public), DefaultProfile()})
        if (!folder.empty()) folders.shared.push_back(std::move(folder));
    return folders;
}

std::wstring LongFinalPath(const std::wstring& path) {
    // The plain form below MAX_PATH and the extended one from there on, whichever form the path came in: Wine 8's
    // GetLongPathNameW answers a name in the extended form unchanged, short names and all, and its
    // GetFinalPathNameByHandleW fails (ERROR_MORE_DATA) for a final path past MAX_PATH (both measured).
    const std::wstring full = process::FullPath(process::AsTyped(path));
    const std::wstring name = process::ExtendedPath(full);
    // No access asked beyond the attributes; a folder opens only with backup semantics.
    const UniqueFile file(CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file) {
        // Too small a buffer answers the size it needs, its terminator counted.
        std::wstring final(MAX_PATH, L'\0');
        for (int attempt = 0; attempt < 4; ++attempt) {
            const DWORD length = GetFinalPathNameByHandleW(file.get(), final.data(), static_cast<DWORD>(final.size()),
                                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
            if (length == 0) break;
            if (length < final.size()) {
                final.resize(length);
                return process::AsTyped(final);
            }
            final.resize(length);
        }
    }
    // A volume without a drive letter, or a file this user may not open: its long name at least.
    std::wstring longName(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD length = GetLongPathNameW(name.c_str(), longName.data(), static_cast<DWORD>(longName.size()));
        if (length == 0) break;
        if (length < longName.size()) {
            longName.resize(length);
            return process::AsTyped(longName);
        }
        longName.resize(length);
    }
    return full;
}

}  // namespace profiles
