#pragma once
// Shared pieces of the registry accessor's tests: a scratch key per test, raw registry access that bypasses
// the accessor, and checks of raised errors.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "common/Process.h"
#include "common/RaisedError.h"
#include "common/Text.h"
#include "common/UniqueHandle.h"
#include "registry/cRegistry.h"
#include "tests/support/Caller.h"
#include "tests/support/TestSupport.h"

namespace regtest {

inline HKEY Root(uint32_t value) { return reinterpret_cast<HKEY>(static_cast<uintptr_t>(value)); }

inline std::wstring ClassSource() { return process::ExecutableBaseName() + L".cRegistry"; }

struct RawValue {
    DWORD type = 0;
    std::vector<uint8_t> data;
    friend bool operator==(const RawValue&, const RawValue&) = default;
};

inline std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Raw access through the ANSI API, as the accessor uses it: text data goes in and comes out in the ANSI code
// page with its terminator, so a check sees exactly the bytes the accessor gave or will be given.
inline void RawSet(HKEY root, const std::wstring& path, const std::wstring& name, DWORD type,
                   const std::vector<uint8_t>& data) {
    UniqueRegKey key;
    ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr), 0);
    const BYTE none = 0;
    ASSERT_EQ(RegSetValueExA(key.get(), text::ToAnsi(name).c_str(), 0, type, data.empty() ? &none : data.data(),
                             static_cast<DWORD>(data.size())),
              0);
}

inline std::optional<RawValue> RawGet(HKEY root, const std::wstring& path, const std::wstring& name) {
    UniqueRegKey key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, key.put()) != 0) return std::nullopt;
    RawValue value;
    value.data.resize(65536);
    DWORD size = static_cast<DWORD>(value.data.size());
    if (RegQueryValueExA(key.get(), text::ToAnsi(name).c_str(), nullptr, &value.type, value.data.data(), &size) != 0)
        return std::nullopt;
    value.data.resize(size);
    return value;
}

inline RawValue SzValue(std::string_view text, DWORD type = REG_SZ) {
    RawValue value{type, Bytes(text)};
    value.data.push_back(0);
    return value;
}

inline bool RawKeyExists(HKEY root, const std::wstring& path) {
    UniqueRegKey key;
    return RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, key.put()) == 0;
}

inline void RawCreateVolatile(HKEY root, const std::wstring& path) {
    ASSERT_EQ(testing_support::CreateVolatileKey(root, path), 0);
}

// A non-volatile subkey can be created only under a non-volatile key: this tells how a key was created.
inline bool AcceptsNonVolatileChild(HKEY root, const std::wstring& path) {
    const std::wstring child = path + L"\\probe";
    {
        UniqueRegKey key;
        if (RegCreateKeyExW(root, child.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr) != 0)
            return false;
    }
    RegDeleteKeyW(root, child.c_str());
    return true;
}

// Runs the call, which must raise; answers the error.
inline RaisedError Raised(const std::function<void()>& call) {
    try {
        call();
    } catch (const RaisedError& error) {
        return error;
    }
    ADD_FAILURE() << "no RaisedError";
    return RaisedError(0, L"<none>", L"<none>");
}

inline void ExpectError(const RaisedError& error, int32_t number, const std::wstring& description,
                        const std::wstring& source = ClassSource(),
                        std::source_location caller = std::source_location::current()) {
    const testing_support::CallerTrace trace(caller);
    EXPECT_EQ(error.Number(), number);
    EXPECT_EQ(error.Source(), source);
    EXPECT_EQ(error.Description(), description);
}

// A key under HKEY_CURRENT_USER\Software\KelvaneTests of this test's own, empty at the start, gone afterwards.
class ScratchKey : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = L"Software\\KelvaneTests\\" + std::wstring(name.begin(), name.end());
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        UniqueRegKey key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                                  nullptr),
                  0);
    }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\KelvaneTests");  // only once it is empty
    }

    // An accessor placed at the scratch key (or a path below it).
    cRegistry At(const std::wstring& below = L"", const std::wstring& name = L"") const {
        cRegistry reg;
        reg.ClassKey(HKEY_CURRENT_USER);
        reg.SectionKey(Path(below));
        reg.ValueKey(name);
        return reg;
    }
    std::wstring Path(const std::wstring& below = L"") const { return below.empty() ? path_ : path_ + L"\\" + below; }

    std::wstring path_;
};

}  // namespace regtest
