// Reading and writing typed values through the accessor, against the real registry.
#include "tests/unit/registry_support.h"

#include "common/UniqueHandle.h"

namespace regtest {
namespace {

using B = std::vector<uint8_t>;

struct ReadCase {
    const char* label;
    DWORD type;
    B stored;
    Variant expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.label; }

class RegistryValueRead : public ScratchKey, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(RegistryValueRead, AnswersStoredDataAsTypeAndSetsValueType) {
    const ReadCase& c = GetParam();
    RawSet(HKEY_CURRENT_USER, Path(), L"v", c.type, c.stored);
    cRegistry reg = At(L"", L"v");
    reg.ValueType(99);
    reg.Default(Variant(L"default"));
    const Variant value = reg.Value();
    EXPECT_EQ(value, c.expected);
    EXPECT_EQ(value.VarType(), c.expected.VarType());
    EXPECT_EQ(reg.ValueType(), static_cast<int32_t>(c.type));
}

const ReadCase kReadCases[] = {
    {"sz_abc", REG_SZ, Bytes(std::string("abc\0", 4)), Variant(L"abc")},
    {"sz_terminator_only", REG_SZ, B{0}, Variant(L"")},
    {"sz_no_data", REG_SZ, B{}, Variant(L"")},
    {"sz_ansi_high_byte", REG_SZ, B{'c', 0xE9, 0}, Variant(L"c\u00E9")},
    {"multi_sz_one_two", REG_MULTI_SZ, Bytes(std::string("one\0two\0\0", 9)), Variant(std::wstring(L"one\0two\0", 8))},
    {"multi_sz_no_data", REG_MULTI_SZ, B{}, Variant(L"")},
    {"expand_sz_without_reference", REG_EXPAND_SZ, Bytes(std::string("plain 100%\0", 11)), Variant(L"plain 100%")},
    {"expand_sz_no_data", REG_EXPAND_SZ, B{}, Variant(L"")},
    {"dword_78563412", REG_DWORD, B{0x78, 0x56, 0x34, 0x12}, Variant(int32_t{0x12345678})},
    {"dword_negative", REG_DWORD, B{0xFF, 0xFF, 0xFF, 0xFF}, Variant(int32_t{-1})},
    {"dword_two_bytes", REG_DWORD, B{0x34, 0x12}, Variant(int32_t{0x1234})},
    {"dword_no_data", REG_DWORD, B{}, Variant(int32_t{0})},
    {"dword_eight_bytes", REG_DWORD, B{1, 2, 3, 4, 5, 6, 7, 8}, Variant(int32_t{0x04030201})},
    {"big_endian_12345678", REG_DWORD_BIG_ENDIAN, B{0x12, 0x34, 0x56, 0x78}, Variant(int32_t{0x12345678})},
    {"big_endian_sign", REG_DWORD_BIG_ENDIAN, B{0x80, 0, 0, 1}, Variant(static_cast<int32_t>(0x80000001u))},
    {"big_endian_eight_bytes", REG_DWORD_BIG_ENDIAN, B{1, 2, 3, 4, 5, 6, 7, 8}, Variant(int32_t{0x01020304})},
    {"binary_010203", REG_BINARY, B{1, 2, 3}, Variant(B{1, 2, 3})},
    {"binary_empty", REG_BINARY, B{}, Variant(B{})},
    {"none_bytes", REG_NONE, B{9, 8}, Variant(B{9, 8})},
    {"link_bytes", REG_LINK, B{1, 0, 2, 0}, Variant(B{1, 0, 2, 0})},
    {"qword_as_bytes", REG_QWORD, B{1, 2, 3, 4, 5, 6, 7, 8}, Variant(B{1, 2, 3, 4, 5, 6, 7, 8})},
};

INSTANTIATE_TEST_SUITE_P(Registry, RegistryValueRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

using RegistryValue = ScratchKey;

TEST_F(RegistryValue, ExpandSzReadExpandsEnvironmentReferences) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"KELVANE_REG_TEST", L"C:\\Kel Vane"));
    RawSet(HKEY_CURRENT_USER, Path(), L"v", REG_EXPAND_SZ,
           Bytes(std::string("%KELVANE_REG_TEST%\\x %UNSET_KVT%\0", 33)));
    cRegistry reg = At(L"", L"v");
    EXPECT_EQ(reg.Value(), Variant(L"C:\\Kel Vane\\x %UNSET_KVT%"));
    EXPECT_EQ(reg.ValueType(), REG_EXPAND_SZ);
    SetEnvironmentVariableW(L"KELVANE_REG_TEST", nullptr);
}

// The last byte the platform reports is taken for the terminator: what is answered is the data reported,
// one byte short. (Windows reports 3 bytes for "abc" stored without its NUL; Wine makes room for one.)
TEST_F(RegistryValue, SzWithoutTerminatorAnswersReportedSizeLessOne) {
    RawSet(HKEY_CURRENT_USER, Path(), L"v", REG_SZ, Bytes("abc"));
    DWORD size = 0;
    {
        UniqueRegKey key;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Path().c_str(), 0, KEY_QUERY_VALUE, key.put()), 0);
        RegQueryValueExA(key.get(), "v", nullptr, nullptr, nullptr, &size);
    }
    ASSERT_GE(size, 3u);
    EXPECT_EQ(At(L"", L"v").Value(), Variant(std::wstring(L"abc").substr(0, size - 1)));
}

TEST_F(RegistryValue, MissingValueOrKeyAnswersDefaultAndKeepsValueType) {
    cRegistry reg = At(L"", L"absent");
    reg.ValueType(3);
    EXPECT_TRUE(reg.Value().IsEmpty());
    reg.Default(Variant(B{5, 6}));
    EXPECT_EQ(reg.Value(), Variant(B{5, 6}));
    reg.SectionKey(Path(L"no\\such\\key"));
    EXPECT_EQ(reg.Value(), Variant(B{5, 6}));
    reg.ClassKey(nullptr);
    EXPECT_EQ(reg.Value(), Variant(B{5, 6}));
    EXPECT_EQ(reg.ValueType(), 3);
}

struct WriteCase {
    const char* label;
    int32_t valueType;
    Variant value;
    RawValue stored;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.label; }

class RegistryValueWrite : public ScratchKey, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(RegistryValueWrite, StoresTypeAndBytesInANewKeyPath) {
    const WriteCase& c = GetParam();
    cRegistry reg = At(L"new\\path", L"v");
    reg.ValueType(c.valueType);
    reg.Value(c.value);
    EXPECT_EQ(RawGet(HKEY_CURRENT_USER, Path(L"new\\path"), L"v"), std::optional<RawValue>(c.stored));
    EXPECT_TRUE(AcceptsNonVolatileChild(HKEY_CURRENT_USER, Path(L"new\\path")));
    EXPECT_EQ(reg.ValueType(), c.valueType);
}

const WriteCase kWriteCases[] = {
    {"empty_text", 1, Variant(L""), SzValue("")},
    {"abc", 1, Variant(L"abc"), SzValue("abc")},
    {"empty_variant", 1, Variant(), SzValue("")},
    {"int32_as_text", 1, Variant(int32_t{5}), SzValue("5")},
    {"int16_as_text", 1, Variant(int16_t{-1}), SzValue("-1")},
    {"one_percent", 1, Variant(L"%1"), SzValue("%1")},
    {"adjacent_percents", 1, Variant(L"a%%b"), SzValue("a%%b")},
    {"percents_1_and_3", 1, Variant(L"%a%"), SzValue("%a%", REG_EXPAND_SZ)},
    {"two_placeholders", 1, Variant(L"x \"%1\" \"%2\""), SzValue("x \"%1\" \"%2\"", REG_EXPAND_SZ)},
    {"windir_reference", 2, Variant(L"%WINDIR%\\x"), SzValue("%WINDIR%\\x", REG_EXPAND_SZ)},
    {"expand_type_plain_text", 2, Variant(L"plain"), SzValue("plain")},
    {"expand_type_single_percent", 2, Variant(L"50%"), SzValue("50%")},
    {"bytes_010203", 3, Variant(B{1, 2, 3}), RawValue{REG_BINARY, B{1, 2, 3}}},
    {"bytes_empty", 3, Variant(B{}), RawValue{REG_BINARY, B{}}},
    {"int16_minus_one_dword", 4, Variant(int16_t{-1}), RawValue{REG_DWORD, B{0xFF, 0xFF, 0xFF, 0xFF}}},
    {"int32_dword", 4, Variant(int32_t{0x12345678}), RawValue{REG_DWORD, B{0x78, 0x56, 0x34, 0x12}}},
    {"big_endian_type_stores_dword", 5, Variant(int32_t{0x12345678}), RawValue{REG_DWORD, B{0x78, 0x56, 0x34, 0x12}}},
};

INSTANTIATE_TEST_SUITE_P(Registry, RegistryValueWrite, ::testing::ValuesIn(kWriteCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST_F(RegistryValue, BigEndianWriteThenReadReportsStoredType) {
    cRegistry reg = At(L"", L"v");
    reg.ValueType(5);
    reg.Value(Variant(int32_t{-7}));
    EXPECT_EQ(reg.ValueType(), 5);
    EXPECT_EQ(reg.Value(), Variant(int32_t{-7}));
    EXPECT_EQ(reg.ValueType(), 4);
}

std::wstring WriteFailure(const std::wstring& root, const std::wstring& section, const std::wstring& name,
                          const std::wstring& value) {
    return L"Failed to set registry value Key: '" + root + L"',Section: '" + section + L"',Key: '" + name +
           L"' to value: '" + value + L"'";
}

// 0x800469A9 as the signed number callers compare; ERROR_INVALID_DATA, the system code of an unusable write.
constexpr int32_t kSetValueFailed = -2147194455;
constexpr DWORD kInvalidData = 13;

// A value that is no integer cannot be stored as a DWORD: the write fails out loud, as any other unusable write
// does, and stores nothing (the key itself is made, as for every write).
TEST_F(RegistryValue, DwordWriteOfNonIntegerRaisesAndStoresNothing) {
    const struct {
        Variant value;
        const wchar_t* text;  // as the description shows it
    } cases[] = {{Variant(L"12"), L"12"}, {Variant(L""), L""}, {Variant(), L""}};
    for (int32_t type : {4, 5}) {
        for (const auto& c : cases) {
            cRegistry reg = At(L"k", L"v");
            reg.ValueType(type);
            const RaisedError error = Raised([&] { reg.Value(c.value); });
            ExpectError(error, kSetValueFailed, WriteFailure(L"-2147483647", Path(L"k"), L"v", c.text));
            EXPECT_EQ(error.SystemCode(), kInvalidData);
            EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Path(L"k")));
            EXPECT_FALSE(RawGet(HKEY_CURRENT_USER, Path(L"k"), L"v")) << "type " << type;
        }
    }
}

TEST_F(RegistryValue, UnsupportedValueTypeRaisesAfterCreatingKey) {
    for (int32_t type : {0, 6, 7, 8, -1}) {
        cRegistry reg = At(L"k", L"v");
        reg.ValueType(type);
        ExpectError(Raised([&] { reg.Value(Variant(int32_t{42})); }), cRegistry::kErrSetValue,
                    WriteFailure(L"-2147483647", Path(L"k"), L"v", L"42"));
        EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Path(L"k")));
        EXPECT_FALSE(RawGet(HKEY_CURRENT_USER, Path(L"k"), L"v"));
        EXPECT_EQ(reg.ValueType(), type);
    }
}

TEST_F(RegistryValue, RefusedKeyRaises26001EndingWithTheValue) {
    RawCreateVolatile(HKEY_CURRENT_USER, Path(L"vol"));
    cRegistry reg = At(L"vol\\child", L"name");
    reg.ValueType(1);
    ExpectError(Raised([&] { reg.Value(Variant(L"it's")); }), cRegistry::kErrRegistry,
                WriteFailure(L"-2147483647", Path(L"vol\\child"), L"name", L"it's"));
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Path(L"vol\\child")));

    reg.ClassKey(nullptr);
    reg.ValueType(4);
    ExpectError(Raised([&] { reg.Value(Variant(int16_t{-3})); }), cRegistry::kErrRegistry,
                WriteFailure(L"0", Path(L"vol\\child"), L"name", L"-3"));
}

// A value name has at most 16383 characters (the registry's documented limit): a longer one is refused by the
// store itself, 0x800469A9 with the write-failure description, whatever the type; the key's own path is fine, so
// it is never 26001. Past 32766 characters a registry call could not even carry the name whole.
TEST_F(RegistryValue, ValueNameLongerThanTheRegistryTakesIsARefusedStore) {
    const struct {
        int32_t type;
        Variant value;
        const wchar_t* text;
    } writes[] = {{1, Variant(L"data"), L"data"}, {4, Variant(int32_t{1}), L"1"}};
    for (size_t length : {16384u, 20000u, 32766u, 32767u, 40000u}) {
        const std::wstring longName(length, L'n');
        for (const auto& w : writes) {
            cRegistry reg = At(L"k", longName);
            reg.ValueType(w.type);
            const RaisedError error = Raised([&] { reg.Value(w.value); });
            ExpectError(error, kSetValueFailed, WriteFailure(L"-2147483647", Path(L"k"), longName, w.text));
            EXPECT_NE(error.SystemCode(), 0u) << length;
            RegistryNameList names;
            int32_t count = -1;
            At(L"k").EnumerateValues(names, count);
            EXPECT_EQ(count, 0) << length << ": nothing stored";
        }
    }
    cRegistry longest = At(L"k", std::wstring(16383, L'n'));
    longest.ValueType(1);
    EXPECT_NO_THROW(longest.Value(Variant(L"data")));
    EXPECT_EQ(RawGet(HKEY_CURRENT_USER, Path(L"k"), std::wstring(16383, L'n')),
              std::optional<RawValue>(SzValue("data")));

    // The description would need the bytes as text: that is a type mismatch.
    cRegistry bytes = At(L"k", std::wstring(20000, L'n'));
    bytes.ValueType(3);
    ExpectError(Raised([&] { bytes.Value(Variant(B{1})); }), 13, L"Type mismatch", process::ExecutableBaseName());
}

// A REG_BINARY write of anything but an array of bytes: 26001 and nothing else, no source, no description, no
// system code (nothing failed in the system), and nothing stored; the key exists, as the write created it first.
TEST_F(RegistryValue, BinaryWriteOfWrongKindRaises26001AloneAndStoresNothing) {
    for (const Variant& value : {Variant(L"text"), Variant(int32_t{1}), Variant(), Variant(std::vector<Variant>{})}) {
        cRegistry reg = At(L"k", L"v");
        reg.ValueType(3);
        const RaisedError error = Raised([&] { reg.Value(value); });
        EXPECT_EQ(error.Number(), 26001);
        EXPECT_EQ(error.Source(), L"");
        EXPECT_EQ(error.Description(), L"");
        EXPECT_EQ(error.SystemCode(), 0u);
        EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Path(L"k")));
        EXPECT_FALSE(RawGet(HKEY_CURRENT_USER, Path(L"k"), L"v"));
    }
}

TEST_F(RegistryValue, ValuesWithoutTextFormAreATypeMismatch) {
    const Variant noText[] = {Variant(B{1, 2}), Variant(std::vector<Variant>{Variant(L"a")}),
                              Variant::MissingArgument()};
    for (const Variant& value : noText) {
        cRegistry text = At(L"k", L"v");
        text.ValueType(1);
        ExpectError(Raised([&] { text.Value(value); }), 13, L"Type mismatch", process::ExecutableBaseName());
        EXPECT_FALSE(RawGet(HKEY_CURRENT_USER, Path(L"k"), L"v"));
        cRegistry bad = At(L"k", L"v");
        bad.ValueType(0);
        EXPECT_EQ(Raised([&] { bad.Value(value); }).Number(), 13);
    }
}

}  // namespace
}  // namespace regtest
