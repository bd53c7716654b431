#pragma once
// Facts about the running executable, read afresh at every call so that a renamed or moved copy reports its
// own name and folder.
#include <windows.h>

#include <functional>
#include <string>

namespace process {

std::wstring ExecutablePath();       // full path of the running .exe, at any length, as typed (AsTyped)
std::wstring ExecutableDirectory();  // its folder, as the path gives it (a drive root keeps its "\")
std::wstring ExecutableBaseName();   // its file name without folder and without extension

// A module's path read by `read` into a buffer that grows until the path fits. `read` reports as
// GetModuleFileNameW does: the characters copied without the NUL when the path fits, the buffer's size when it was
// cut short to fit (with ERROR_INSUFFICIENT_BUFFER since Vista, silently before), 0 on failure. Answers the whole
// path as typed (AsTyped), or empty on failure and past the longest path the system allows.
std::wstring GrowingModulePath(const std::function<DWORD(wchar_t* buffer, DWORD size)>& read);

// A name's full path against the current folder, for whoever starts from another folder (a restart, the shell,
// the first instance); the name as given when it cannot be resolved (a name holding a NUL never is: the system
// would resolve only what comes before it).
std::wstring FullPath(const std::wstring& name);

// The longest path the system takes in any form: 32,767 characters with its terminating NUL (the system counts a
// path's bytes in 16 bits).
inline constexpr size_t kLongestPath = 32766;

// The form a file call takes so that it works at any length the system allows (32,767 characters): the full
// path in the extended form ("\\?\C:\..." or, for a server's share, "\\?\UNC\server\share\...") once it is
// MAX_PATH characters or longer, where the plain form stops; anything shorter, a device name ("\\.\NUL"), a
// name already in the extended form, a name that cannot be resolved and one that would be longer than the system
// allows go unchanged. Never shown: the user sees a name as typed.
std::wstring ExtendedPath(const std::wstring& name);

// A path as a user types it: the extended form's prefix taken off again ("\\?\C:\x" gives "C:\x",
// "\\?\UNC\server\share" gives "\\server\share"); anything else unchanged.
std::wstring AsTyped(const std::wstring& path);

}  // namespace process
