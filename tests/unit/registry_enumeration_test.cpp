// Listing the value names and subkey names of the accessor's key.
#include "tests/unit/registry_support.h"

#include <algorithm>

#include "common/UniqueHandle.h"

namespace regtest {
namespace {

using RegistryEnumeration = ScratchKey;

std::vector<std::wstring> Names(const RegistryNameList& list) { return {list.begin(), list.end()}; }

// The value names in the platform's own enumeration order.
std::vector<std::wstring> RawValueNames(HKEY root, const std::wstring& path) {
    std::vector<std::wstring> names;
    UniqueRegKey key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, key.put()) != 0) return names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[512];
        DWORD length = 512;
        if (RegEnumValueW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != 0) break;
        names.emplace_back(name, length);
    }
    return names;
}

std::vector<std::wstring> RawSubkeyNames(HKEY root, const std::wstring& path) {
    std::vector<std::wstring> names;
    UniqueRegKey key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_ENUMERATE_SUB_KEYS, key.put()) != 0) return names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[1024];
        DWORD length = 1024;
        if (RegEnumKeyExW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != 0) break;
        names.emplace_back(name, length);
    }
    return names;
}

void MakeKey(const std::wstring& path) { RawSet(HKEY_CURRENT_USER, path, L"x", REG_DWORD, {0, 0, 0, 0}); }

TEST_F(RegistryEnumeration, ValuesListedFromOneInPlatformOrderIncludingDefault) {
    for (const wchar_t* name : {L"zeta", L"", L"alpha", L"Mid name"})
        RawSet(HKEY_CURRENT_USER, Path(), name, REG_SZ, Bytes(std::string("v\0", 2)));
    cRegistry reg = At(L"", L"kept");
    reg.ValueType(7);
    RegistryNameList names;
    int32_t count = -1;
    EXPECT_TRUE(reg.EnumerateValues(names, count));
    const std::vector<std::wstring> expected = RawValueNames(HKEY_CURRENT_USER, Path());
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(names.Count(), 4);
    EXPECT_EQ(Names(names), expected);
    for (int32_t i = 1; i <= 4; ++i) EXPECT_EQ(names[i], expected[static_cast<size_t>(i - 1)]);
    EXPECT_THROW(names[0], std::out_of_range);
    EXPECT_THROW(names[5], std::out_of_range);
    EXPECT_EQ(reg.SectionKey(), Path());
    EXPECT_EQ(reg.ValueKey(), L"kept");
    EXPECT_EQ(reg.ValueType(), 7);
}

TEST_F(RegistryEnumeration, NothingToListGivesNoElementsAndEmptiesEarlierList) {
    RawSet(HKEY_CURRENT_USER, Path(L"full"), L"a", REG_SZ, Bytes(std::string("v\0", 2)));
    MakeKey(Path(L"full\\sub"));
    RawCreateVolatile(HKEY_CURRENT_USER, Path(L"empty"));  // no values, no subkeys

    cRegistry places[3] = {At(L"empty"), At(L"missing"), At(L"empty")};
    places[2].ClassKey(nullptr);
    for (cRegistry& reg : places) {
        RegistryNameList values, sections;
        int32_t valueCount = -1, sectionCount = -1;
        ASSERT_TRUE(At(L"full").EnumerateValues(values, valueCount));
        ASSERT_TRUE(At(L"full").EnumerateSections(sections, sectionCount));
        ASSERT_TRUE(values.HasElements() && sections.HasElements());

        EXPECT_TRUE(reg.EnumerateValues(values, valueCount));
        EXPECT_TRUE(reg.EnumerateSections(sections, sectionCount));
        EXPECT_EQ(valueCount, 0);
        EXPECT_EQ(sectionCount, 0);
        EXPECT_FALSE(values.HasElements());
        EXPECT_FALSE(sections.HasElements());
    }
    // Subkeys but no values: still no value names, not one empty name.
    RegistryNameList values;
    int32_t valueCount = -1;
    EXPECT_TRUE(At().EnumerateValues(values, valueCount));
    EXPECT_EQ(valueCount, 0);
    EXPECT_FALSE(values.HasElements());
}

TEST_F(RegistryEnumeration, SectionsListedInPlatformOrderWithFullLongNames) {
    const std::wstring longest(254, L'k');
    for (const std::wstring& name : {std::wstring(L"b"), longest, std::wstring(L"A key")}) MakeKey(Path(name));
    MakeKey(Path(L"b\\grandchild"));  // not a subkey of the listed key
    RegistryNameList names;
    int32_t count = 0;
    EXPECT_TRUE(At().EnumerateSections(names, count));
    const std::vector<std::wstring> expected = RawSubkeyNames(HKEY_CURRENT_USER, Path());
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Names(names), expected);
    EXPECT_NE(std::find(names.begin(), names.end(), longest), names.end());
}

// A key name has up to 255 characters (the registry's documented limit): one of the full length is listed whole
// among the others, and the listing goes on past it.
TEST_F(RegistryEnumeration, SubkeyNameOfTheFull255CharactersIsListedWhole) {
    const std::wstring longest(255, L'm');
    for (const std::wstring& name : {std::wstring(L"a"), longest, std::wstring(L"z")}) MakeKey(Path(name));
    const std::vector<std::wstring> raw = RawSubkeyNames(HKEY_CURRENT_USER, Path());
    ASSERT_EQ(raw.size(), 3u) << "the registry did not take a 255-character key name";
    ASSERT_NE(raw.back(), longest) << "the long name must stand before another to show that the listing goes on";
    RegistryNameList names;
    int32_t count = 0;
    EXPECT_TRUE(At().EnumerateSections(names, count));
    EXPECT_EQ(Names(names), raw);
    EXPECT_EQ(count, 3);
    EXPECT_NE(std::find(names.begin(), names.end(), longest), names.end());
}

TEST_F(RegistryEnumeration, EmptySectionKeyListsTheRootItself) {
    cRegistry reg;
    reg.ClassKey(HKEY_CURRENT_USER);
    RegistryNameList names;
    int32_t count = 0;
    EXPECT_TRUE(reg.EnumerateSections(names, count));
    EXPECT_EQ(Names(names), RawSubkeyNames(HKEY_CURRENT_USER, L""));
    EXPECT_NE(std::find(names.begin(), names.end(), L"Software"), names.end());
}

}  // namespace
}  // namespace regtest
