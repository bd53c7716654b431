// Under Wine on a display without a window manager, every framed window that goes away (each message box the
// first instance closes) makes the process wait two seconds for a withdraw notice that never comes. Thousands of
// boxes would take hours, so for the length of this program Kelvane's windows are unmanaged in the test prefix,
// which Wine then unmaps at once. Windows and a session with a window manager are left alone.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "common/UniqueHandle.h"

namespace {

constexpr const wchar_t* kPrograms[] = {L"Kelvane.exe", L"KelvaneProbe.exe"};

bool UnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::wstring DriverKey(const wchar_t* program) {
    return std::wstring(L"Software\\Wine\\AppDefaults\\") + program + L"\\X11 Driver";
}

class UnmanagedWindows : public ::testing::Environment {
public:
    void SetUp() override {
        const char* xvfb = std::getenv("KELVANE_XVFB");
        if (!UnderWine() || !xvfb || std::string(xvfb) != "1") return;
        for (const wchar_t* program : kPrograms) {
            UniqueRegKey key;
            if (RegCreateKeyExW(HKEY_CURRENT_USER, DriverKey(program).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                key.put(), nullptr) != ERROR_SUCCESS)
                continue;
            RegSetValueExW(key.get(), L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"N"), 2 * sizeof(wchar_t));
            set_ = true;
        }
    }

    void TearDown() override {
        if (!set_) return;
        for (const wchar_t* program : kPrograms) {
            RegDeleteKeyW(HKEY_CURRENT_USER, DriverKey(program).c_str());
            RegDeleteKeyW(HKEY_CURRENT_USER, (std::wstring(L"Software\\Wine\\AppDefaults\\") + program).c_str());
        }
    }

private:
    bool set_ = false;
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new UnmanagedWindows);

}  // namespace
