// Texts through the accessor, whole: key paths, value names, values and listings outside the ANSI code page
// round-trip exactly, and text the code page carries lands and reads as it always did.
#include <algorithm>

#include "tests/unit/registry_support.h"

namespace regtest {
namespace {

// The stored bytes of a text value as the system keeps them: UTF-16 code units and a terminator.
RawValue Utf16Value(const std::wstring& text, DWORD type = REG_SZ) {
    RawValue value{type, {}};
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.c_str());
    value.data.assign(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
    return value;
}

std::optional<RawValue> RawGetW(HKEY root, const std::wstring& path, const std::wstring& name) {
    UniqueRegKey key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, key.put()) != 0) return std::nullopt;
    RawValue value;
    value.data.resize(65536);
    DWORD size = static_cast<DWORD>(value.data.size());
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &value.type, value.data.data(), &size) != 0)
        return std::nullopt;
    value.data.resize(size);
    return value;
}

std::vector<std::wstring> Names(const RegistryNameList& list) { return {list.begin(), list.end()}; }

struct ScriptCase {
    const char* label;
    std::wstring name;  // a key name, a value name and part of the value, all at once
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.label; }

class RegistryText : public ScratchKey, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(RegistryText, NamesValuesAndListingsRoundTripExactly) {
    const std::wstring& name = GetParam().name;
    const std::wstring value = L"C:\\" + name + L"\\Kelvane.exe \"%1\"";
    ASSERT_TRUE(SetEnvironmentVariableW(L"KELVANE_REG_SCRIPT", name.c_str()));

    cRegistry reg = At(name, name);
    reg.ValueType(REG_SZ);
    reg.Value(Variant(value));
    EXPECT_EQ(RawGetW(HKEY_CURRENT_USER, Path(name), name), std::optional<RawValue>(Utf16Value(value)));
    EXPECT_TRUE(reg.KeyExists());
    EXPECT_EQ(reg.Value(), Variant(value));
    EXPECT_EQ(reg.ValueType(), REG_SZ);

    reg.ValueKey(name + L"%");
    reg.Value(Variant(L"%KELVANE_REG_SCRIPT%\\" + name));
    EXPECT_EQ(reg.Value(), Variant(name + L"\\" + name));
    EXPECT_EQ(reg.ValueType(), REG_EXPAND_SZ);

    RegistryNameList names;
    int32_t count = 0;
    EXPECT_TRUE(reg.EnumerateValues(names, count));
    std::vector<std::wstring> listed = Names(names);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::wstring>{name, name + L"%"}));
    cRegistry parent = At();
    EXPECT_TRUE(parent.EnumerateSections(names, count));
    EXPECT_EQ(Names(names), std::vector<std::wstring>{name});

    // The error texts carry the exact names too.
    RawCreateVolatile(HKEY_CURRENT_USER, Path(name + L"\\vol"));
    cRegistry refused = At(name + L"\\vol\\" + name, name);
    refused.ValueType(REG_SZ);
    ExpectError(Raised([&] { refused.Value(Variant(value)); }), cRegistry::kErrRegistry,
                L"Failed to set registry value Key: '-2147483647',Section: '" + Path(name + L"\\vol\\" + name) +
                    L"',Key: '" + name + L"' to value: '" + value + L"'");

    EXPECT_TRUE(reg.DeleteValue());
    EXPECT_FALSE(RawGetW(HKEY_CURRENT_USER, Path(name), name + L"%"));
    RegDeleteKeyW(HKEY_CURRENT_USER, Path(name + L"\\vol").c_str());
    reg.ValueKey(name);
    EXPECT_TRUE(reg.DeleteValue());
    EXPECT_TRUE(reg.DeleteKey());
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Path(name)));
    SetEnvironmentVariableW(L"KELVANE_REG_SCRIPT", nullptr);
}

const ScriptCase kScriptCases[] = {
    {"cyrillic", L"\u0414\u043C\u0438\u0442\u0440\u0438\u0439"},              // Дмитрий
    {"cjk", L"\u7528\u6237"},                                                 // 用户
    {"greek_and_ansi", L"\u0391\u03B8\u03AE\u03BD\u03B1 \u00E9\u20AC"},       // Αθήνα é€
    {"surrogate_pair", L"note \xD83D\xDCDD"},                                 // U+1F4DD
    {"hebrew_arabic", L"\u05E9\u05DC\u05D5\u05DD \u0633\u0644\u0627\u0645"},  // שלום سلام
};

INSTANTIATE_TEST_SUITE_P(Registry, RegistryText, ::testing::ValuesIn(kScriptCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

using RegistryAnsiText = ScratchKey;

// Every character of the code page's upper half (1252 here): what the accessor writes reads through the ANSI call
// as exactly those bytes, and bytes written through the ANSI call read back as the same characters.
TEST_F(RegistryAnsiText, UpperHalfLandsAndReadsAsThroughTheAnsiCalls) {
    std::string bytes;
    for (int b = 0x80; b <= 0xFF; ++b) bytes.push_back(static_cast<char>(b));
    const std::wstring text = text::FromAnsi(bytes);
    ASSERT_EQ(text.size(), bytes.size());

    cRegistry reg = At(L"", L"upper");
    reg.ValueType(REG_SZ);
    reg.Value(Variant(text));
    EXPECT_EQ(RawGet(HKEY_CURRENT_USER, Path(), L"upper"), std::optional<RawValue>(SzValue(bytes)));
    EXPECT_EQ(RawGetW(HKEY_CURRENT_USER, Path(), L"upper"), std::optional<RawValue>(Utf16Value(text)));

    RawSet(HKEY_CURRENT_USER, Path(), L"a\xE9", REG_SZ, Bytes(bytes + '\0'));
    cRegistry ansi = At(L"", text::FromAnsi("a\xE9"));
    EXPECT_EQ(ansi.Value(), Variant(text));
}

// A text value of an odd byte count (possible through the W call): its whole code units are read and the last
// one is taken for the terminator; the stray byte is no character and nothing is read beyond the data.
TEST_F(RegistryAnsiText, OddByteCountReadsWholeUnitsOnly) {
    const wchar_t stored[] = L"abcd";
    const struct {
        DWORD bytes;
        std::wstring expected;
    } cases[] = {{1, L""}, {3, L""}, {5, L"a"}, {7, L"ab"}, {10, L"abcd"}};
    for (const auto& c : cases) {
        UniqueRegKey key;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Path().c_str(), 0, KEY_SET_VALUE, key.put()), 0);
        ASSERT_EQ(RegSetValueExW(key.get(), L"odd", 0, REG_SZ, reinterpret_cast<const BYTE*>(stored), c.bytes), 0);
        EXPECT_EQ(At(L"", L"odd").Value(), Variant(c.expected)) << c.bytes;
    }
}

}  // namespace
}  // namespace regtest
