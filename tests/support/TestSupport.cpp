#include "tests/support/TestSupport.h"

#include <sddl.h>
#include <shellapi.h>
#include <winioctl.h>

#include <stdexcept>

#include "common/Process.h"
#include "common/UniqueHandle.h"

namespace testing_support {

std::wstring BinaryDirectory() { return process::ExecutableDirectory(); }

bool RunningOnWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::wstring OutsideEveryProfile() {
    wchar_t windows[MAX_PATH];
    const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    return length >= 3 && length < MAX_PATH ? std::wstring(windows, 3) : L"C:\\";
}

ScratchFolder::ScratchFolder(const std::wstring& tag, const std::wstring& parent) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring under = parent.empty() ? std::wstring(temp) : parent;
    if (under.back() != L'\\') under += L'\\';
    path_ = under + L"kelvane-" + tag + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(GetTickCount64());
    if (!CreateDirectoryW(path_.c_str(), nullptr)) throw std::runtime_error("cannot create a scratch folder");
}

ScratchFolder::~ScratchFolder() {
    // SHFileOperation wants a list ending in two NULs.
    std::wstring from = path_ + L'\0';
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_NO_UI;
    SHFileOperationW(&operation);
}

std::wstring ScratchFolder::WriteFile(const std::wstring& name, const std::string& bytes) const {
    const std::wstring full = path_ + L"\\" + name;
    const UniqueFile file(
        CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw std::runtime_error("cannot write a scratch file");
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size())
        throw std::runtime_error("cannot write a scratch file");
    return full;
}

bool MakeSparse(const std::wstring& path, long long bytes) {
    const UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return false;
    DWORD returned = 0;
    DeviceIoControl(file.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER size;
    size.QuadPart = bytes;
    return SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN) && SetEndOfFile(file.get());
}

ReadOnlyKey::ReadOnlyKey(HKEY root, std::wstring path) : root_(root), path_(std::move(path)) {
    UniqueRegKey key;
    if (RegCreateKeyExW(root_, path_.c_str(), 0, nullptr, 0, KEY_READ | WRITE_DAC, nullptr, key.put(), nullptr) !=
        ERROR_SUCCESS)
        return;
    DWORD size = 0;
    RegGetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, nullptr, &size);
    saved_.resize(size);
    if (size == 0 || RegGetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, saved_.data(), &size) != ERROR_SUCCESS)
        saved_.clear();
    PSECURITY_DESCRIPTOR readOnly = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;KR;;;WD)", SDDL_REVISION_1, &readOnly, nullptr))
        return;
    const UniqueLocalMemory<PSECURITY_DESCRIPTOR> owned(readOnly);
    locked_ = RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, readOnly) == ERROR_SUCCESS;
}

ReadOnlyKey::~ReadOnlyKey() {
    if (!locked_) return;
    // Everyone may read it, and only its owner's right to change the DACL is needed to give it back.
    UniqueRegKey key;
    if (RegOpenKeyExW(root_, path_.c_str(), 0, WRITE_DAC, key.put()) != ERROR_SUCCESS) return;
    PSECURITY_DESCRIPTOR open = nullptr;
    if (!saved_.empty()) {
        RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, saved_.data());
    } else if (ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;KA;;;WD)", SDDL_REVISION_1, &open,
                                                                    nullptr)) {
        const UniqueLocalMemory<PSECURITY_DESCRIPTOR> owned(open);
        RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, open);
    }
}

LONG CreateVolatileKey(HKEY root, const std::wstring& path) {
    if (const size_t last = path.rfind(L'\\'); last != std::wstring::npos) {
        UniqueRegKey parent;
        const LONG made = RegCreateKeyExW(root, path.substr(0, last).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                          KEY_READ, nullptr, parent.put(), nullptr);
        if (made != ERROR_SUCCESS) return made;
    }
    UniqueRegKey key;
    return RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, key.put(),
                           nullptr);
}

}  // namespace testing_support
