#pragma once
// Helpers shared by the test programs.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/UniqueHandle.h"

namespace testing_support {

// The folder that holds the test program (and Kelvane.exe beside it).
std::wstring BinaryDirectory();

// True under Wine, which exports wine_get_version from its ntdll. Tests that rely on what only Wine does skip
// elsewhere: a fresh handle taking the lowest free value, GDI objects found by their slot, the pixel figures of
// the test prefix's 96-dpi screen.
bool RunningOnWine();

// The value of a fresh handle: an event created and closed at once. Wine hands out the lowest free handle value,
// so it is the same before and after some calls only when none of them left a handle open (registry keys share
// the table). Inline, so that the probe build, which links none of the test support, uses the same one.
inline uintptr_t FreshHandleValue() {
    const UniqueKernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    return reinterpret_cast<uintptr_t>(event.get());
}

// The root of the system's drive ("C:\"): a place in no user's profile, where a copy of the program is the
// machine's (the temporary folder lies in the user's profile).
std::wstring OutsideEveryProfile();

// A fresh folder under the temporary folder (or under parent), removed with its files by the destructor.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::wstring& tag, const std::wstring& parent = L"");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::wstring& Path() const { return path_; }
    // Writes a file of these bytes in the folder; answers its full path.
    std::wstring WriteFile(const std::wstring& name, const std::string& bytes) const;

private:
    std::wstring path_;
};

// Makes the file at path sparse and bytes long, all NULs: a file of gigabytes that takes no disk space. False when
// the size could not be set.
bool MakeSparse(const std::wstring& path, long long bytes);

// A key that everyone may only read (DACL D:P(A;;KR;;;WD)), as a standard user finds an administrator's keys:
// opening it for writing answers ERROR_ACCESS_DENIED, also through HKEY_CLASSES_ROOT. Created when missing; its
// own security comes back with the destructor. Under Wine the descriptor lives only in the running Wine server,
// so the key's writer must run in the same server. A key that does not exist cannot be refused this way.
class ReadOnlyKey {
public:
    ReadOnlyKey(HKEY root, std::wstring path);
    ~ReadOnlyKey();
    ReadOnlyKey(const ReadOnlyKey&) = delete;
    ReadOnlyKey& operator=(const ReadOnlyKey&) = delete;
    bool Locked() const { return locked_; }

private:
    HKEY root_;
    std::wstring path_;
    std::vector<BYTE> saved_;  // the key's own DACL, as RegGetKeySecurity gave it
    bool locked_ = false;
};

// Creates a volatile key at path below root. The keys above it that are missing are made first and non-volatile,
// as they stand on Windows (HKCU\Software\Classes is missing from a fresh Wine prefix): made along the way by the
// volatile call, they would be volatile too and refuse every later non-volatile key beneath them.
LONG CreateVolatileKey(HKEY root, const std::wstring& path);

}  // namespace testing_support
