// Key operations and properties of the accessor, against the real registry.
#include "tests/unit/registry_support.h"

namespace regtest {
namespace {

constexpr int32_t kReg = cRegistry::kErrRegistry;

struct Location {
    HKEY root;
    std::wstring section, name;
    int32_t type;
    friend bool operator==(const Location&, const Location&) = default;
};
Location LocationOf(const cRegistry& reg) {
    return {reg.ClassKey(), reg.SectionKey(), reg.ValueKey(), reg.ValueType()};
}

TEST(RegistryNewAccessor, StartsWithoutRootAndRaisesExactCreateFailure) {
    cRegistry reg;
    EXPECT_EQ(reg.ClassKey(), nullptr);
    EXPECT_EQ(reg.SectionKey(), L"");
    EXPECT_EQ(reg.ValueKey(), L"");
    EXPECT_EQ(reg.ValueType(), 0);
    EXPECT_TRUE(reg.Default().IsEmpty());
    EXPECT_FALSE(reg.KeyExists());
    ExpectError(Raised([&] { reg.CreateKey(); }), kReg, L"Failed to create registry Key: '");
}

TEST(RegistryProperties, StoreExactlyWhatIsWrittenAndCopyVariants) {
    cRegistry reg;
    reg.SectionKey(L"  Software\\Odd\\ ");
    EXPECT_EQ(reg.SectionKey(), L"  Software\\Odd\\ ");
    reg.ValueKey(L" name\\");
    EXPECT_EQ(reg.ValueKey(), L" name\\");
    for (uint32_t root : {0u, 0x80000000u, 0xDEADBEEFu, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
        reg.ClassKey(Root(root));
        EXPECT_EQ(reg.ClassKey(), Root(root));
    }
    for (int32_t type : {-5, 0, 7, 11, 0x7FFFFFFF}) {
        reg.ValueType(type);
        EXPECT_EQ(reg.ValueType(), type);
    }
    std::vector<Variant> mine{Variant(L"a")};
    reg.Default(Variant(mine));
    mine.push_back(Variant(L"b"));
    Variant answered = reg.Default();
    ASSERT_EQ(answered.GetKind(), Variant::Kind::Array);
    EXPECT_EQ(answered.AsArray().size(), 1u);
    answered = Variant(L"changed");
    EXPECT_EQ(reg.Default(), Variant(std::vector<Variant>{Variant(L"a")}));
}

using RegistryKeyOps = ScratchKey;

TEST_F(RegistryKeyOps, KeyExistsAnswersWithoutRaising) {
    EXPECT_TRUE(At().KeyExists());
    EXPECT_FALSE(At(L"missing").KeyExists());
    cRegistry invalid = At();
    invalid.ClassKey(Root(0x12345678u));
    EXPECT_FALSE(invalid.KeyExists());
}

TEST_F(RegistryKeyOps, CreateKeyMakesWholePathNonVolatileAndAcceptsExisting) {
    cRegistry reg = At(L"a\\b\\c");
    const Location before = LocationOf(reg);
    EXPECT_TRUE(reg.CreateKey());
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Path(L"a\\b\\c")));
    EXPECT_TRUE(AcceptsNonVolatileChild(HKEY_CURRENT_USER, Path(L"a\\b\\c")));
    EXPECT_TRUE(reg.CreateKey());  // already there: the same answer
    EXPECT_EQ(LocationOf(reg), before);
}

TEST_F(RegistryKeyOps, CreateKeyRefusedRaisesWithPathOnly) {
    RawCreateVolatile(HKEY_CURRENT_USER, Path(L"vol"));
    cRegistry reg = At(L"vol\\child");
    const Location before = LocationOf(reg);
    ExpectError(Raised([&] { reg.CreateKey(); }), kReg, L"Failed to create registry Key: '" + Path(L"vol\\child"));
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Path(L"vol\\child")));
    EXPECT_EQ(LocationOf(reg), before);
}

TEST_F(RegistryKeyOps, DeleteKeyRemovesLeafOnlyAndLeavesKeysWithSubkeysToTheRegistry) {
    RawSet(HKEY_CURRENT_USER, Path(L"leaf"), L"v", REG_DWORD, {1, 0, 0, 0});
    EXPECT_TRUE(At(L"leaf").DeleteKey());
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Path(L"leaf")));

    RawSet(HKEY_CURRENT_USER, Path(L"parent\\kid"), L"v", REG_DWORD, {1, 0, 0, 0});
    cRegistry reg = At(L"parent");
    const RaisedError error = Raised([&] { reg.DeleteKey(); });
    EXPECT_EQ(error.Number(), kReg);
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Path(L"parent\\kid")));
}

// The root is shown as its 32-bit value read as a signed integer.
TEST_F(RegistryKeyOps, DeleteKeyFailureNamesRootAsSignedDecimal) {
    const struct {
        uint32_t root;
        const wchar_t* text;
    } cases[] = {
        {0x80000000u, L"-2147483648"}, {0x80000002u, L"-2147483646"}, {0x80000001u, L"-2147483647"}, {0u, L"0"},
        {0x00012345u, L"74565"},
    };
    for (const auto& c : cases) {
        cRegistry reg = At(L"missing");
        reg.ClassKey(Root(c.root));
        const Location before = LocationOf(reg);
        ExpectError(Raised([&] { reg.DeleteKey(); }), kReg,
                    L"Failed to delete registry Key: '" + std::wstring(c.text) + L"',Section: '" + Path(L"missing"));
        EXPECT_EQ(LocationOf(reg), before);
    }
}

TEST_F(RegistryKeyOps, DeleteValueRemovesNamedAndDefaultValues) {
    RawSet(HKEY_CURRENT_USER, Path(), L"named", REG_SZ, Bytes(std::string("x\0", 2)));
    RawSet(HKEY_CURRENT_USER, Path(), L"", REG_SZ, Bytes(std::string("d\0", 2)));
    RawSet(HKEY_CURRENT_USER, Path(), L"other", REG_SZ, Bytes(std::string("o\0", 2)));
    EXPECT_TRUE(At(L"", L"named").DeleteValue());
    EXPECT_FALSE(RawGet(HKEY_CURRENT_USER, Path(), L"named"));
    EXPECT_TRUE(At(L"", L"").DeleteValue());
    EXPECT_FALSE(RawGet(HKEY_CURRENT_USER, Path(), L""));
    EXPECT_TRUE(RawGet(HKEY_CURRENT_USER, Path(), L"other"));
}

TEST_F(RegistryKeyOps, DeleteValueFailuresDescribeWhatFailed) {
    cRegistry missingKey = At(L"missing", L"v");
    ExpectError(Raised([&] { missingKey.DeleteValue(); }), kReg,
                L"Failed to open key '-2147483647',Section: '" + Path(L"missing") + L"' for delete access");

    cRegistry missingValue = At(L"", L"nope");
    const Location before = LocationOf(missingValue);
    ExpectError(Raised([&] { missingValue.DeleteValue(); }), kReg,
                L"Failed to delete registry Key: '-2147483647',Section: '" + Path() + L"',Key: 'nope");
    EXPECT_EQ(LocationOf(missingValue), before);
}

// Beside its own number, a raised error keeps the registry's answer that caused it, and what() is its description.
TEST_F(RegistryKeyOps, RaisedErrorsKeepTheRegistrysOwnAnswer) {
    RawCreateVolatile(HKEY_CURRENT_USER, Path(L"vol"));
    cRegistry underVolatile = At(L"vol\\child", L"v");
    underVolatile.ValueType(REG_SZ);
    cRegistry missing = At(L"missing", L"v");
    cRegistry mismatch = At(L"", L"v");
    mismatch.ValueType(REG_SZ);
    const struct {
        const char* what;
        std::function<void()> call;
        int32_t number;
        DWORD systemCode;
    } cases[] = {
        {"CreateKey under a volatile key", [&] { underVolatile.CreateKey(); }, kReg, 1021},  // child must be volatile
        {"Value write under a volatile key", [&] { underVolatile.Value(Variant(L"x")); }, kReg, 1021},
        {"DeleteKey of a missing key", [&] { missing.DeleteKey(); }, kReg, 2},  // file not found
        {"DeleteValue in a missing key", [&] { missing.DeleteValue(); }, kReg, 2},
        {"text form of an array: no registry call failed", [&] { mismatch.Value(Variant(std::vector<uint8_t>{1})); },
         13, 0},
    };
    for (const auto& c : cases) {
        const RaisedError error = Raised(c.call);
        EXPECT_EQ(error.Number(), c.number) << c.what;
        EXPECT_EQ(error.SystemCode(), c.systemCode) << c.what;
        EXPECT_EQ(std::string(error.what()), text::ToUtf8(error.Description())) << c.what;
    }
}

}  // namespace
}  // namespace regtest
