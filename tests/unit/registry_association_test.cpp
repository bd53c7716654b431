// Shell file-type association through the accessor: every row under both class roots.
#include <algorithm>

#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "tests/support/Caller.h"
#include "tests/support/TestSupport.h"
#include "tests/unit/registry_support.h"

namespace regtest {
namespace {

const HKEY kHkcr = HKEY_CLASSES_ROOT;
const HKEY kHklm = HKEY_LOCAL_MACHINE;
const std::wstring kMachineClasses = L"SOFTWARE\\Classes\\";
const HKEY kHkcu = HKEY_CURRENT_USER;
const std::wstring kUserClasses = L"Software\\Classes\\";

// A document class and an extension of this test's own, removed from both class roots afterwards.
class RegistryAssociation : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        cls_ = L"KelvaneTest." + std::wstring(test.begin(), test.end());
        ext_ = L"kvt" + std::to_wstring(std::hash<std::string>{}(test) % 100000);
        Track(cls_);
        Track(L"." + ext_);
        for (const std::wstring& key : tracked_) Remove(key);
    }
    void TearDown() override {
        for (const std::wstring& key : tracked_) Remove(key);
    }
    void Track(const std::wstring& key) { tracked_.push_back(key); }
    static void Remove(const std::wstring& key) {
        RegDeleteTreeW(kHkcr, key.c_str());
        RegDeleteTreeW(kHklm, (kMachineClasses + key).c_str());
        RegDeleteTreeW(kHkcu, (kUserClasses + key).c_str());
    }

    // The row's default value, as text typed REG_SZ, under both roots.
    static void ExpectRow(const std::wstring& key, const std::string& data, DWORD type = REG_SZ,
                          std::source_location caller = std::source_location::current()) {
        const testing_support::CallerTrace trace(caller);
        EXPECT_EQ(RawGet(kHkcr, key, L""), std::optional<RawValue>(SzValue(data, type))) << text::ToUtf8(key);
        EXPECT_EQ(RawGet(kHklm, kMachineClasses + key, L""), std::optional<RawValue>(SzValue(data, type)))
            << text::ToUtf8(key);
    }
    static void ExpectNoKey(const std::wstring& key, std::source_location caller = std::source_location::current()) {
        const testing_support::CallerTrace trace(caller);
        EXPECT_FALSE(RawKeyExists(kHkcr, key)) << text::ToUtf8(key);
        EXPECT_FALSE(RawKeyExists(kHklm, kMachineClasses + key)) << text::ToUtf8(key);
    }
    static void ExpectLocation(const cRegistry& reg, HKEY root, const std::wstring& section,
                               std::source_location caller = std::source_location::current()) {
        const testing_support::CallerTrace trace(caller);
        EXPECT_EQ(reg.ClassKey(), root);
        EXPECT_EQ(reg.SectionKey(), section);
        EXPECT_EQ(reg.ValueKey(), L"");
        EXPECT_EQ(reg.ValueType(), REG_SZ);
    }
    std::string Cls() const { return text::ToAnsi(cls_); }

    std::wstring cls_, ext_;
    std::vector<std::wstring> tracked_;
};

TEST_F(RegistryAssociation, WritesEveryRowUnderBothRootsInOrder) {
    cRegistry reg;
    reg.ValueKey(L"stale");
    reg.ValueType(4);
    reg.CreateEXEAssociation(L"C:\\Apps\\kel.exe", cls_, L"Kel Document", ext_, L"Op&en it", true, L"&Print it", true,
                             L"&New one", true, L"&Add it", 3);
    ExpectRow(L"." + ext_, Cls());
    ExpectRow(cls_, "Kel Document");
    ExpectRow(cls_ + L"\\shell\\open", "Op&en it");
    ExpectRow(cls_ + L"\\shell\\open\\command", "\"C:\\Apps\\kel.exe\" \"%1\"");
    ExpectRow(cls_ + L"\\shell\\print", "&Print it");
    ExpectRow(cls_ + L"\\shell\\print\\command", "\"C:\\Apps\\kel.exe\" /p \"%1\"");
    ExpectRow(cls_ + L"\\shell\\add", "&Add it");
    ExpectRow(cls_ + L"\\shell\\add\\command", "\"C:\\Apps\\kel.exe\" /a \"%1\"");
    ExpectRow(cls_ + L"\\shell\\new", "&New one");
    ExpectRow(cls_ + L"\\shell\\new\\command", "\"C:\\Apps\\kel.exe\" /n \"%1\"");
    ExpectRow(cls_ + L"\\DefaultIcon", "\"C:\\Apps\\kel.exe\",3");
    ExpectLocation(reg, kHklm, cls_ + L"\\DefaultIcon");

    // Again, on the same object: the same data, no failure.
    reg.CreateEXEAssociation(L"C:\\Apps\\kel.exe", cls_, L"Kel Document", ext_, L"Op&en it", true, L"&Print it", true,
                             L"&New one", true, L"&Add it", 3);
    ExpectRow(cls_ + L"\\shell\\new\\command", "\"C:\\Apps\\kel.exe\" /n \"%1\"");
}

TEST_F(RegistryAssociation, DefaultsWriteFourRowsAndLeaveEarlierVerbs) {
    cRegistry reg;
    reg.CreateEXEAssociation(L"C:\\k.exe", cls_, L"Desc", ext_);
    ExpectRow(L"." + ext_, Cls());
    ExpectRow(cls_, "Desc");
    ExpectRow(cls_ + L"\\shell\\open", "&Open");
    ExpectRow(cls_ + L"\\shell\\open\\command", "\"C:\\k.exe\" \"%1\"");
    for (const wchar_t* absent : {L"\\shell\\print", L"\\shell\\add", L"\\shell\\new", L"\\DefaultIcon"})
        ExpectNoKey(cls_ + absent);
    ExpectLocation(reg, kHklm, cls_ + L"\\shell\\open\\command");

    reg.CreateEXEAssociation(L"C:\\k.exe", cls_, L"Desc", ext_, L"&Open", true);
    reg.CreateEXEAssociation(L"C:\\k.exe", cls_, L"Desc", ext_);
    ExpectRow(cls_ + L"\\shell\\print\\command", "\"C:\\k.exe\" /p \"%1\"");
}

TEST_F(RegistryAssociation, EmptyMenuTextsTakeDefaults) {
    cRegistry reg;
    reg.CreateEXEAssociation(L"C:\\k.exe", cls_, L"", ext_, L"", true, L"", true, L"", true, L"");
    ExpectRow(cls_, "");
    ExpectRow(cls_ + L"\\shell\\open", "&Open");
    ExpectRow(cls_ + L"\\shell\\print", "&Print");
    ExpectRow(cls_ + L"\\shell\\new", "&New");
    ExpectRow(cls_ + L"\\shell\\add", "&Install " + text::ToAnsi(ext_));
}

TEST_F(RegistryAssociation, PathIsTrimmedAndQuotedAtBothEnds) {
    const struct {
        const wchar_t* given;
        const char* command;
        DWORD type;
    } cases[] = {
        {L"  C:\\Program Files\\Kel\\k.exe  ", "\"C:\\Program Files\\Kel\\k.exe\" \"%1\"", REG_SZ},
        {L"\"C:\\Quoted\\k.exe\"", "\"C:\\Quoted\\k.exe\" \"%1\"", REG_SZ},
        {L"\"C:\\Open quote\\k.exe", "\"C:\\Open quote\\k.exe\" \"%1\"", REG_SZ},
        {L"C:\\Close quote\\k.exe\"", "\"C:\\Close quote\\k.exe\" \"%1\"", REG_SZ},
        {L"\tC:\\k.exe", "\"\tC:\\k.exe\" \"%1\"", REG_SZ},
        {L"%KELDIR%\\k.exe", "\"%KELDIR%\\k.exe\" \"%1\"", REG_EXPAND_SZ},
    };
    for (const auto& c : cases) {
        cRegistry reg;
        reg.CreateEXEAssociation(c.given, cls_, L"D", ext_);
        ExpectRow(cls_ + L"\\shell\\open\\command", c.command, c.type);
    }
}

TEST_F(RegistryAssociation, LocationNamesLastRowWritten) {
    const struct {
        bool print, install, newVerb;
        int32_t icon;
        const wchar_t* last;
        const char* lastData;
    } cases[] = {
        {true, false, false, -1, L"\\shell\\print\\command", "\"C:\\k.exe\" /p \"%1\""},
        {true, true, false, -5, L"\\shell\\add\\command", "\"C:\\k.exe\" /a \"%1\""},
        {true, true, true, -2147483647 - 1, L"\\shell\\new\\command", "\"C:\\k.exe\" /n \"%1\""},
        {false, false, true, 0, L"\\DefaultIcon", "\"C:\\k.exe\",0"},
    };
    for (const auto& c : cases) {
        for (const std::wstring& key : tracked_) Remove(key);
        cRegistry reg;
        reg.CreateEXEAssociation(L"C:\\k.exe", cls_, L"D", ext_, L"&Open", c.print, L"&Print", c.newVerb, L"&New",
                                 c.install, L"", c.icon);
        ExpectLocation(reg, kHklm, cls_ + c.last);
        ExpectRow(cls_ + c.last, c.lastData);
        if (c.icon < 0) ExpectNoKey(cls_ + L"\\DefaultIcon");
    }
}

TEST_F(RegistryAssociation, DotInExtensionIsKept) {
    Track(L".." + ext_);
    cRegistry reg;
    reg.CreateEXEAssociation(L"C:\\k.exe", cls_, L"D", L"." + ext_);
    ExpectRow(L".." + ext_, Cls());
}

// A volatile class key refuses the non-volatile verb keys below it: the first refused row is the open verb's,
// at its HKEY_CLASSES_ROOT write.
TEST_F(RegistryAssociation, RefusedClassesRootWriteStopsThereWithItsLocation) {
    RawCreateVolatile(kHkcr, cls_);
    cRegistry reg;
    const RaisedError error = Raised([&] { reg.CreateEXEAssociation(L"C:\\k.exe", cls_, L"D", ext_, L"&Go", true); });
    ExpectError(error, cRegistry::kErrRegistry,
                L"Failed to set registry value Key: '-2147483648',Section: '" + cls_ +
                    L"\\shell\\open',Key: '' to value: '&Go'");
    ExpectRow(L"." + ext_, Cls());
    ExpectRow(cls_, "D");
    ExpectNoKey(cls_ + L"\\shell");
    ExpectLocation(reg, kHkcr, cls_ + L"\\shell\\open");
}

// A registry call carries a key path of at most 32766 characters; the system would cut a longer one short and
// write another key, so the accessor refuses it. A class path of 32745 characters (folders of 250) is written
// under HKEY_CLASSES_ROOT up to its open verb, and refused under HKEY_LOCAL_MACHINE, where "SOFTWARE\Classes\"
// comes in front.
TEST_F(RegistryAssociation, RefusedMachineWriteStopsThereWithItsLocation) {
    const std::wstring top = L"KelvaneTest.Deep";
    std::wstring cls = top;
    while (cls.size() < 32745) cls += L"\\" + std::wstring(std::min<size_t>(250, 32745 - cls.size() - 1), L'L');
    ASSERT_EQ(cls.size(), 32745u);
    Track(top);
    Remove(top);
    cRegistry reg;
    const RaisedError error = Raised([&] { reg.CreateEXEAssociation(L"C:\\k.exe", cls, L"D", ext_); });
    ExpectError(error, cRegistry::kErrRegistry,
                L"Failed to set registry value Key: '-2147483646',Section: '" + kMachineClasses + cls +
                    L"\\shell\\open',Key: '' to value: '&Open'");
    ExpectLocation(reg, kHklm, kMachineClasses + cls + L"\\shell\\open");
    ExpectRow(L"." + ext_, text::ToAnsi(cls));
    ExpectRow(cls, "D");
    EXPECT_EQ(RawGet(kHkcr, cls + L"\\shell\\open", L""), std::optional<RawValue>(SzValue("&Open")));
    EXPECT_FALSE(RawKeyExists(kHkcr, cls + L"\\shell\\open\\command"));
}

std::vector<Variant> Items(std::initializer_list<Variant> items) { return items; }

TEST_F(RegistryAssociation, AdditionalVerbsFollowTheClassOnTheSameObject) {
    cRegistry reg;
    reg.CreateEXEAssociation(L"C:\\k.exe", cls_, L"D", ext_, L"&Open", false, L"", false, L"", false, L"", 1);
    reg.CreateAdditionalEXEAssociations(
        cls_, Items({L"Notepad", L"Open with &Notepad", L"NOTEPAD.EXE \"%1\"", L"Two", L"Second", L"cmd %1 %2"}));
    ExpectRow(cls_ + L"\\shell\\Notepad", "Open with &Notepad");
    ExpectRow(cls_ + L"\\shell\\Notepad\\command", "NOTEPAD.EXE \"%1\"");
    ExpectRow(cls_ + L"\\shell\\Two", "Second");
    ExpectRow(cls_ + L"\\shell\\Two\\command", "cmd %1 %2", REG_EXPAND_SZ);
    ExpectLocation(reg, kHklm, cls_ + L"\\shell\\Two\\command");
    ExpectRow(cls_ + L"\\DefaultIcon", "\"C:\\k.exe\",1");
}

TEST_F(RegistryAssociation, AdditionalTriplesAreWrittenInArrayOrder) {
    cRegistry reg;
    reg.CreateEXEAssociation(L"C:\\k.exe", cls_, L"D", ext_);
    reg.CreateAdditionalEXEAssociations(cls_, Items({L"v", L"first", L"c1", L"v", L"second", L"c2"}));
    ExpectRow(cls_ + L"\\shell\\v", "second");
    ExpectRow(cls_ + L"\\shell\\v\\command", "c2");
}

TEST_F(RegistryAssociation, InvalidItemListRaisesBeforeAnything) {
    cRegistry maker;
    maker.CreateEXEAssociation(L"C:\\k.exe", cls_, L"D", ext_);
    const std::vector<Variant> lists[] = {Items({}), Items({L"a", L"b"}), Items({L"a", L"b", L"c", L"d"})};
    for (const std::vector<Variant>& items : lists) {
        cRegistry reg;
        reg.ClassKey(HKEY_CURRENT_USER);
        reg.SectionKey(L"where");
        reg.ValueKey(L"name");
        reg.ValueType(3);
        ExpectError(Raised([&] { reg.CreateAdditionalEXEAssociations(cls_, items); }), cRegistry::kErrInvalidItems,
                    L"Invalid parameter list passed to CreateAdditionalEXEAssociations - expected Name/Text/Command");
        EXPECT_EQ(reg.ClassKey(), HKEY_CURRENT_USER);
        EXPECT_EQ(reg.SectionKey(), L"where");
        EXPECT_EQ(reg.ValueKey(), L"name");
        EXPECT_EQ(reg.ValueType(), 3);
        ExpectNoKey(cls_ + L"\\shell\\a");
    }
}

TEST_F(RegistryAssociation, MissingClassRaisesAndWritesNothing) {
    cRegistry reg;
    reg.ClassKey(HKEY_CURRENT_USER);
    const RaisedError error = Raised([&] { reg.CreateAdditionalEXEAssociations(cls_, Items({L"a", L"b", L"c"})); });
    ExpectError(error, cRegistry::kErrClassMissing,
                L"Error - attempt to create additional associations before class defined.");
    EXPECT_EQ(reg.ClassKey(), kHkcr);
    EXPECT_EQ(reg.SectionKey(), cls_);
    ExpectNoKey(cls_);
}

// The first verb's key is volatile, so its command key is refused: that value alone is missing, the second verb
// is written whole, and the caller hears nothing.
TEST_F(RegistryAssociation, RefusedVerbIsSkippedAndTheRestWritten) {
    cRegistry reg;
    reg.CreateEXEAssociation(L"C:\\k.exe", cls_, L"D", ext_);
    RawCreateVolatile(kHkcr, cls_ + L"\\shell\\locked");
    EXPECT_NO_THROW(reg.CreateAdditionalEXEAssociations(
        cls_,
        Items({L"locked\\verb", L"Locked", L"l.exe", L"locked", L"Menu", L"x.exe", L"open2", L"Other", L"y.exe"})));
    ExpectNoKey(cls_ + L"\\shell\\locked\\verb");
    ExpectRow(cls_ + L"\\shell\\locked", "Menu");
    ExpectNoKey(cls_ + L"\\shell\\locked\\command");
    ExpectRow(cls_ + L"\\shell\\open2", "Other");
    ExpectRow(cls_ + L"\\shell\\open2\\command", "y.exe");
    ExpectLocation(reg, kHklm, cls_ + L"\\shell\\open2\\command");
}

TEST_F(RegistryAssociation, ItemsWithoutTextFormWriteNothingOfTheirOwn) {
    cRegistry reg;
    reg.CreateEXEAssociation(L"C:\\k.exe", cls_, L"D", ext_);
    const Variant noText(std::vector<uint8_t>{1});
    reg.CreateAdditionalEXEAssociations(cls_, Items({int32_t{7}, L"Seven", L"s.exe", noText, L"Lost", L"lost.exe", L"t",
                                                     noText, L"t.exe", L"c", L"C", Variant::MissingArgument()}));
    ExpectRow(cls_ + L"\\shell\\7", "Seven");
    ExpectRow(cls_ + L"\\shell\\7\\command", "s.exe");  // not overwritten by the nameless triple
    ExpectRow(cls_, "D");
    ExpectRow(cls_ + L"\\shell\\t\\command", "t.exe");
    EXPECT_FALSE(RawGet(kHkcr, cls_ + L"\\shell\\t", L""));
    ExpectRow(cls_ + L"\\shell\\c", "C");
    EXPECT_FALSE(RawGet(kHkcr, cls_ + L"\\shell\\c\\command", L""));
}

// The per-user form: the same rows, once, under the user's own classes and nowhere else.
TEST_F(RegistryAssociation, UserFormWritesEveryRowUnderTheUsersClassesOnly) {
    cRegistry reg;
    reg.CreateUserEXEAssociation(L"C:\\\u7528\u6237\\k.exe", cls_, L"D", ext_, L"&Open", true, L"", false, L"", false,
                                 L"", 1);
    reg.CreateUserAdditionalEXEAssociations(cls_, Items({L"Notepad", L"Open with &Notepad", L"NOTEPAD.EXE \"%1\""}));
    const std::wstring quoted = L"\"C:\\\u7528\u6237\\k.exe\"";
    const struct {
        std::wstring key;
        std::wstring data;
    } rows[] = {
        {L"." + ext_, cls_},
        {cls_, L"D"},
        {cls_ + L"\\shell\\open", L"&Open"},
        {cls_ + L"\\shell\\open\\command", quoted + L" \"%1\""},
        {cls_ + L"\\shell\\print", L"&Print"},
        {cls_ + L"\\shell\\print\\command", quoted + L" /p \"%1\""},
        {cls_ + L"\\DefaultIcon", quoted + L",1"},
        {cls_ + L"\\shell\\Notepad", L"Open with &Notepad"},
        {cls_ + L"\\shell\\Notepad\\command", L"NOTEPAD.EXE \"%1\""},
    };
    for (const auto& row : rows) {
        cRegistry read;
        read.ClassKey(kHkcu);
        read.SectionKey(kUserClasses + row.key);
        EXPECT_EQ(read.Value(), Variant(row.data)) << text::ToUtf8(row.key);
        EXPECT_EQ(read.ValueType(), REG_SZ) << text::ToUtf8(row.key);
        EXPECT_FALSE(RawKeyExists(kHklm, kMachineClasses + row.key)) << text::ToUtf8(row.key);
    }
    EXPECT_EQ(reg.ClassKey(), kHkcu);
    EXPECT_EQ(reg.SectionKey(), kUserClasses + cls_ + L"\\shell\\Notepad\\command");
    EXPECT_EQ(reg.ValueKey(), L"");
    EXPECT_EQ(reg.ValueType(), REG_SZ);
    EXPECT_FALSE(reg.SkippedRefusal());
}

// Each form's extra verbs look for the class where that form writes it.
TEST_F(RegistryAssociation, EachFormLooksForTheClassWhereItWritesIt) {
    cRegistry machine;
    machine.CreateEXEAssociation(L"C:\\k.exe", cls_, L"D", ext_);
    cRegistry user;
    ExpectError(Raised([&] {
                    user.CreateUserAdditionalEXEAssociations(cls_, Items({L"a", L"b", L"c"}));
                }),
                cRegistry::kErrClassMissing,
                L"Error - attempt to create additional associations before class defined.");
    EXPECT_EQ(user.ClassKey(), kHkcu);
    EXPECT_EQ(user.SectionKey(), kUserClasses + cls_);
    EXPECT_FALSE(RawKeyExists(kHkcu, kUserClasses + cls_));
    ExpectError(Raised([&] {
                    user.CreateUserAdditionalEXEAssociations(cls_, Items({L"a", L"b"}));
                }),
                cRegistry::kErrInvalidItems,
                L"Invalid parameter list passed to CreateAdditionalEXEAssociations - expected Name/Text/Command");

    RegDeleteTreeW(kHkcr, cls_.c_str());
    RegDeleteTreeW(kHklm, (kMachineClasses + cls_).c_str());
    user.CreateUserEXEAssociation(L"C:\\k.exe", cls_, L"D", ext_);
    EXPECT_NO_THROW(user.CreateUserAdditionalEXEAssociations(cls_, Items({L"a", L"b", L"c"})));
    EXPECT_EQ(RawGet(kHkcu, kUserClasses + cls_ + L"\\shell\\a\\command", L""), std::optional<RawValue>(SzValue("c")));
}

// A standard user meets the machine's classes read-only. A row that already holds exactly its text is read and
// left alone, so a registration that stands meets no refusal; a row that must change is refused with the usual
// error, and the extra verbs note the refusal they skip.
TEST_F(RegistryAssociation, ReadOnlyMachineClassesRefuseOnlyRowsThatMustChange) {
    cRegistry admin;
    admin.CreateEXEAssociation(L"C:\\Old\\k.exe", cls_, L"D", ext_, L"&Open", false, L"", false, L"", false, L"", 1);
    admin.CreateAdditionalEXEAssociations(cls_, Items({L"Notepad", L"Open with &Notepad", L"NOTEPAD.EXE \"%1\""}));
    std::vector<std::unique_ptr<testing_support::ReadOnlyKey>> locks;
    for (const std::wstring& key :
         {L"." + ext_, cls_, cls_ + L"\\shell\\open", cls_ + L"\\shell\\open\\command", cls_ + L"\\DefaultIcon",
          cls_ + L"\\shell\\Notepad", cls_ + L"\\shell\\Notepad\\command"}) {
        locks.push_back(std::make_unique<testing_support::ReadOnlyKey>(kHkcr, key));
        ASSERT_TRUE(locks.back()->Locked()) << text::ToUtf8(key);
    }

    cRegistry same;
    EXPECT_NO_THROW(same.CreateEXEAssociation(L"C:\\Old\\k.exe", cls_, L"D", ext_, L"&Open", false, L"", false, L"",
                                              false, L"", 1));
    EXPECT_NO_THROW(
        same.CreateAdditionalEXEAssociations(cls_, Items({L"Notepad", L"Open with &Notepad", L"NOTEPAD.EXE \"%1\""})));
    EXPECT_FALSE(same.SkippedRefusal());
    ExpectLocation(same, kHklm, cls_ + L"\\shell\\Notepad\\command");

    cRegistry moved;
    const RaisedError error = Raised([&] {
        moved.CreateEXEAssociation(L"C:\\New\\k.exe", cls_, L"D", ext_, L"&Open", false, L"", false, L"", false, L"",
                                   1);
    });
    ExpectError(error, cRegistry::kErrRegistry,
                L"Failed to set registry value Key: '-2147483648',Section: '" + cls_ +
                    L"\\shell\\open\\command',Key: '' to value: '\"C:\\New\\k.exe\" \"%1\"'");
    EXPECT_EQ(error.SystemCode(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ExpectLocation(moved, kHkcr, cls_ + L"\\shell\\open\\command");
    ExpectRow(cls_ + L"\\shell\\open\\command", "\"C:\\Old\\k.exe\" \"%1\"");

    moved.CreateAdditionalEXEAssociations(cls_, Items({L"Notepad", L"Open with &Wordpad", L"NOTEPAD.EXE \"%1\""}));
    ASSERT_TRUE(moved.SkippedRefusal());
    ExpectError(*moved.SkippedRefusal(), cRegistry::kErrRegistry,
                L"Failed to set registry value Key: '-2147483648',Section: '" + cls_ +
                    L"\\shell\\Notepad',Key: '' to value: 'Open with &Wordpad'");
    ExpectRow(cls_ + L"\\shell\\Notepad", "Open with &Notepad");
    moved.CreateAdditionalEXEAssociations(cls_, Items({L"Notepad", L"Open with &Notepad", L"NOTEPAD.EXE \"%1\""}));
    EXPECT_FALSE(moved.SkippedRefusal());

    // The user's own classes take what the machine's refused.
    moved.CreateUserEXEAssociation(L"C:\\New\\k.exe", cls_, L"D", ext_, L"&Open", false, L"", false, L"", false, L"",
                                   1);
    EXPECT_EQ(RawGet(kHkcu, kUserClasses + cls_ + L"\\shell\\open\\command", L""),
              std::optional<RawValue>(SzValue("\"C:\\New\\k.exe\" \"%1\"")));
}

// A registration of this test's own class and application, as rows: the class's rows (Turn) and the Default apps
// rows (Skip), written literally; removes the application's rows afterwards.
class RegistryRegistration : public RegistryAssociation {
protected:
    void SetUp() override {
        RegistryAssociation::SetUp();
        app_ = L"KelvaneTest.App" + ext_;
        capabilities_ = L"Software\\KelvaneTests\\" + app_;
        RemoveApplication();
    }
    void TearDown() override {
        RemoveApplication();
        RegistryAssociation::TearDown();
    }
    void RemoveApplication() const {
        for (HKEY hive : {kHklm, kHkcu}) {
            RegDeleteTreeW(hive, capabilities_.c_str());
            RegDeleteKeyW(hive, L"Software\\KelvaneTests");  // only once it is empty
            UniqueRegKey registered;
            if (RegOpenKeyExW(hive, L"Software\\RegisteredApplications", 0, KEY_SET_VALUE, registered.put()) == 0)
                RegDeleteValueW(registered.get(), app_.c_str());
        }
    }
    std::vector<RegistrationRow> Rows() const {
        using enum RegistrationTree;
        using enum OnRefusal;
        return {
            {Classes, L"." + ext_, L"", cls_, Turn},
            {Classes, cls_, L"", L"D", Turn},
            {Classes, cls_ + L"\\shell\\open\\command", L"", L"\"C:\\k.exe\" \"%1\"", Turn},
            {Classes, cls_ + L"\\shell\\v", L"", L"Open with &V", Turn},
            {Classes, cls_ + L"\\shell\\v\\command", L"", L"v.exe \"%1\"", Turn},
            {Hive, L"Software\\RegisteredApplications", app_, capabilities_, Skip},
            {Hive, capabilities_, L"ApplicationName", app_, Skip},
            {Hive, capabilities_ + L"\\FileAssociations", L"." + ext_, cls_, Skip},
            {Classes, L"." + ext_ + L"\\OpenWithProgids", cls_, L"", Skip},
        };
    }
    // Where a hive row of the given scope lands, and a classes row (the machine's under HKLM\SOFTWARE\Classes).
    static HKEY Hive(bool user) { return user ? kHkcu : kHklm; }
    static std::wstring Classes(bool user) { return user ? kUserClasses : kMachineClasses; }
    // Each row stands in the scope, but the one named missing.
    void ExpectRows(bool user, const std::wstring& missingKey = L"", const std::wstring& missingName = L"",
                    std::source_location caller = std::source_location::current()) const {
        const testing_support::CallerTrace trace(caller);
        for (const RegistrationRow& row : Rows()) {
            const std::wstring key = row.tree == RegistrationTree::Classes ? Classes(user) + row.sKey : row.sKey;
            const std::optional<RawValue> found = RawGet(Hive(user), key, row.sName);
            if (row.sKey == missingKey && row.sName == missingName)
                EXPECT_EQ(found, std::nullopt) << text::ToUtf8(key + L" " + row.sName);
            else
                EXPECT_EQ(found, std::optional<RawValue>(SzValue(text::ToAnsi(row.sText))))
                    << text::ToUtf8(key + L" " + row.sName);
        }
    }

    std::wstring app_, capabilities_;
};

// Where the registration landed, and the refusal that ended it. A Turn row (here the extra verb) refused in the
// machine's classes turns it to the user's; refused there too, the user's refusal ends it, before the user's
// extension is touched.
TEST_F(RegistryRegistration, TellsWhereItLandedAndTheRefusalThatEndedIt) {
    cRegistry admin;
    RegistrationResult result = admin.RegisterDocumentType(Rows());
    EXPECT_EQ(result.scope, RegistrationScope::Machine);
    EXPECT_FALSE(result.refusal);
    EXPECT_FALSE(admin.SkippedRefusal());
    ExpectRow(L"." + ext_, Cls());
    ExpectRow(cls_ + L"\\shell\\v\\command", "v.exe \"%1\"");
    ExpectRows(false);
    EXPECT_EQ(RawGet(kHkcr, L"." + ext_ + L"\\OpenWithProgids", cls_), std::optional<RawValue>(SzValue("")));
    EXPECT_FALSE(RawKeyExists(kHkcu, kUserClasses + L"." + ext_));
    EXPECT_FALSE(RawGet(kHkcu, L"Software\\RegisteredApplications", app_));

    // The machine's verb key volatile: its command key is refused, and the user's classes take everything.
    for (const std::wstring& key : tracked_) Remove(key);
    RemoveApplication();
    RawCreateVolatile(kHkcr, cls_ + L"\\shell\\v");
    cRegistry standard;
    result = standard.RegisterDocumentType(Rows());
    EXPECT_EQ(result.scope, RegistrationScope::User);
    EXPECT_FALSE(result.refusal);
    ExpectRows(true);

    // The user's verb key volatile too: the user's refusal ends it, and the user's extension names what it did.
    for (const std::wstring& key : tracked_) Remove(key);
    RawCreateVolatile(kHkcr, cls_ + L"\\shell\\v");
    RawCreateVolatile(kHkcu, kUserClasses + cls_ + L"\\shell\\v");
    RawSet(kHkcu, kUserClasses + L"." + ext_, L"", REG_SZ, Bytes(std::string("Other.Doc\0", 10)));
    cRegistry refused;
    result = refused.RegisterDocumentType(Rows());
    EXPECT_EQ(result.scope, RegistrationScope::User);
    ASSERT_TRUE(result.refusal);
    ExpectError(*result.refusal, 26001,
                L"Failed to set registry value Key: '-2147483647',Section: 'Software\\Classes\\" + cls_ +
                    L"\\shell\\v\\command',Key: '' to value: 'v.exe \"%1\"'");
    EXPECT_EQ(RawGet(kHkcu, kUserClasses + L"." + ext_, L""), std::optional<RawValue>(SzValue("Other.Doc")));
}

// A registration asked for the user's alone, by a caller that may write the machine's: every row in the user's
// classes and HKEY_CURRENT_USER, the machine's neither written nor asked, and no refusal.
TEST_F(RegistryRegistration, TheUsersAloneWritesNoMachineRowWhateverTheRights) {
    cRegistry reg;
    const RegistrationResult result = reg.RegisterDocumentType(Rows(), RegistrationScope::User);
    EXPECT_EQ(result.scope, RegistrationScope::User);
    EXPECT_FALSE(result.refusal);
    EXPECT_FALSE(reg.SkippedRefusal());
    ExpectRows(true);
    for (const RegistrationRow& row : Rows()) {
        const std::wstring key = row.tree == RegistrationTree::Classes ? kMachineClasses + row.sKey : row.sKey;
        EXPECT_EQ(RawGet(kHklm, key, row.sName), std::nullopt) << text::ToUtf8(key + L" " + row.sName);
    }
    EXPECT_FALSE(RawKeyExists(kHkcr, L"." + ext_));
    EXPECT_FALSE(RawKeyExists(kHkcr, cls_));
}

// A refused Skip row, in the machine's or in the user's, is left out and nothing else changes: the registration
// stays where it is, ends in no refusal, writes every other row (the user's extension last, still), and keeps the
// skipped refusal for a caller that asks. Each refusal is a real one: a read-only key (D:P(A;;KR;;;WD)) or a
// volatile key that refuses the non-volatile key beneath it (ERROR_CHILD_MUST_BE_VOLATILE, 1021).
TEST_F(RegistryRegistration, ARefusedSkipRowIsLeftOutAndTheRegistrationGoesOn) {
    enum class Lock { ReadOnly, Volatile };
    struct Case {
        const char* name;
        Lock lock;
        RegistrationTree tree;  // where the refusing key lies
        std::wstring key;       // the refusing key, as a row names it
        std::wstring rowKey;    // the row it refuses
        std::wstring rowName;
        DWORD systemCode;  // the registry's answer to that row's write
    };
    constexpr RegistrationTree kInClasses = RegistrationTree::Classes, kInHive = RegistrationTree::Hive;
    const std::wstring registered = L"Software\\RegisteredApplications";
    const std::wstring withProgids = L"." + ext_ + L"\\OpenWithProgids";
    const Case cases[] = {
        {"RegisteredApplications read-only", Lock::ReadOnly, kInHive, registered, registered, app_,
         ERROR_ACCESS_DENIED},
        {"Capabilities volatile", Lock::Volatile, kInHive, capabilities_, capabilities_ + L"\\FileAssociations",
         L"." + ext_, ERROR_CHILD_MUST_BE_VOLATILE},
        {"extension volatile", Lock::Volatile, kInClasses, L"." + ext_, withProgids, cls_,
         ERROR_CHILD_MUST_BE_VOLATILE},
        {"OpenWithProgids read-only", Lock::ReadOnly, kInClasses, withProgids, withProgids, cls_, ERROR_ACCESS_DENIED},
    };
    for (const bool user : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (user ? " in the user's" : " in the machine's"));
            for (const std::wstring& key : tracked_) Remove(key);
            RemoveApplication();
            {
                // A standard user: the machine's class key read-only, as an administrator's registration left it.
                std::optional<testing_support::ReadOnlyKey> machine;
                if (user) {
                    machine.emplace(kHklm, kMachineClasses + cls_);
                    ASSERT_TRUE(machine->Locked());
                }
                const std::wstring path = c.tree == kInClasses ? Classes(user) + c.key : c.key;
                std::optional<testing_support::ReadOnlyKey> readOnly;
                if (c.lock == Lock::ReadOnly) {
                    readOnly.emplace(Hive(user), path);
                    ASSERT_TRUE(readOnly->Locked());
                } else {
                    RawCreateVolatile(Hive(user), path);
                }

                cRegistry reg;
                const RegistrationResult result = reg.RegisterDocumentType(Rows());
                EXPECT_EQ(result.scope, user ? RegistrationScope::User : RegistrationScope::Machine);
                EXPECT_FALSE(result.refusal);
                ASSERT_TRUE(reg.SkippedRefusal());
                EXPECT_EQ(reg.SkippedRefusal()->Number(), 26001);
                EXPECT_EQ(reg.SkippedRefusal()->SystemCode(), c.systemCode);
                ExpectRows(user, c.rowKey, c.rowName);
                if (user)
                    EXPECT_EQ(RawGet(kHklm, kMachineClasses + L"." + ext_, L""), std::nullopt);
                else
                    EXPECT_FALSE(RawKeyExists(kHkcu, kUserClasses + L"." + ext_));
            }
        }
    }
}

}  // namespace
}  // namespace regtest
