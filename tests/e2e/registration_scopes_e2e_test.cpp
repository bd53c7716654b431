// Where a launch's registration lands: the machine's classes and HKLM's Default apps rows for a user who may
// write them, the user's for one who may not (an extra verb's refusal included) and for a copy in a user's
// profile, and, when the user's refuse too, the report of the user's refusal with the user's own .QRX untouched;
// a refused Default apps row, wherever it is met, skipped without a word. A standard user is simulated as the
// platform allows: keys an administrator's registration left, read-only for everyone (the descriptors hold while
// this test's Wine server runs), or volatile keys that refuse non-volatile subkeys.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "common/Text.h"
#include "common/UniqueHandle.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/Session.h"
#include "tests/support/TestSupport.h"

using namespace e2e;

namespace {

constexpr wchar_t kClass[] = L"KelvaneDemo.KelvaneFile";
constexpr wchar_t kUserClasses[] = L"Software\\Classes\\";
constexpr wchar_t kMachineClasses[] = L"SOFTWARE\\Classes\\";

HKEY Hive(bool user) { return user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

void SetText(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& data) {
    UniqueRegKey key;
    ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr),
              ERROR_SUCCESS)
        << text::ToUtf8(path);
    ASSERT_EQ(RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

void WriteRows(HKEY root, const std::wstring& prefix, const std::vector<RegistryRow>& rows) {
    for (const RegistryRow& row : rows) SetText(root, prefix + row.key, nullptr, row.data);
}

void WriteCapabilities(bool user) {
    for (const NamedRow& row : CapabilityRows(user)) SetText(Hive(user), row.key, row.name.c_str(), row.data);
}

// Each of the Default apps rows holds its text (present) or is missing (not present).
void ExpectCapabilities(bool user, bool present) {
    for (const NamedRow& row : CapabilityRows(user)) {
        SCOPED_TRACE(text::ToUtf8((user ? L"HKCU\\" : L"HKLM\\") + row.key + L" " + row.name));
        const std::optional<StoredValue> found = ReadValue(Hive(user), row.key, row.name.c_str());
        if (present)
            EXPECT_EQ(found, (StoredValue{REG_SZ, row.data}));
        else
            EXPECT_EQ(found, std::nullopt);
    }
}

void ExpectRows(HKEY root, const std::wstring& prefix, const std::vector<RegistryRow>& rows) {
    for (const RegistryRow& row : rows)
        EXPECT_EQ(ReadValue(root, prefix + row.key), (StoredValue{REG_SZ, row.data})) << text::ToUtf8(prefix + row.key);
}

// Keys made read-only for everyone while this object lives, as a standard user finds what an administrator's
// registration or installer left.
class ReadOnlyKeys {
public:
    void Add(HKEY root, const std::wstring& path) {
        locks_.push_back(std::make_unique<testing_support::ReadOnlyKey>(root, path));
        locked_ = locked_ && locks_.back()->Locked();
    }
    void AddRows(HKEY root, const std::wstring& prefix, const std::vector<RegistryRow>& rows) {
        for (const RegistryRow& row : rows) Add(root, prefix + row.key);
    }
    bool Locked() const { return locked_; }

private:
    std::vector<std::unique_ptr<testing_support::ReadOnlyKey>> locks_;
    bool locked_ = true;
};

const std::vector<RegistryRow> kOlderCopy = RegistrationRows(L"C:\\Program Files\\Kelvane 0.9\\Kelvane.exe");

class RegistrationScopeTest : public RegistrationFixture {
protected:
    // Launches a first instance and waits for its window, or for the launch to end or report; answers the window.
    HWND RunFirst() {
        first_ = std::make_unique<Instance>(Instance::Launch(L""));
        HWND form = nullptr;
        WaitUntil([&] {
            form = FindMarkedWindow();
            return form || !MessageBoxes(first_->Pid()).empty() || !first_->Running();
        });
        EXPECT_TRUE(MessageBoxes(first_->Pid()).empty()) << "no report";
        return form;
    }
    void Close(HWND form) {
        CloseAndWait(form, *first_);
        EXPECT_EQ(first_->WaitForExit(), 0u);
    }

    std::unique_ptr<Instance> first_;
};

// A user who may write the machine's classes: the Default apps rows go to HKEY_LOCAL_MACHINE (OpenWithProgids
// under HKEY_CLASSES_ROOT and HKLM\SOFTWARE\Classes, one store under Wine), none to the user's.
TEST_F(RegistrationScopeTest, AdministratorsLaunchWritesTheMachinesDefaultAppsRowsAndNoneOfTheUsers) {
    HWND form = RunFirst();
    ASSERT_NE(form, nullptr);
    ExpectCapabilities(false, true);
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, L".QRX\\OpenWithProgids", kClass), (StoredValue{REG_SZ, L""}));
    ExpectCapabilities(true, false);
    Close(form);
}

// A standard user whose machine's classes name an older copy: the machine refuses, so the seven rows and the
// Default apps rows all go to the user's, and nothing more to the machine's.
TEST_F(RegistrationScopeTest, StandardUsersLaunchWritesTheUsersDefaultAppsRows) {
    WriteRows(HKEY_LOCAL_MACHINE, kMachineClasses, kOlderCopy);
    ReadOnlyKeys machine;
    machine.AddRows(HKEY_LOCAL_MACHINE, kMachineClasses, kOlderCopy);
    ASSERT_TRUE(machine.Locked());

    HWND form = RunFirst();
    ASSERT_NE(form, nullptr);
    ExpectRows(HKEY_CURRENT_USER, kUserClasses, RegistrationRows(KelvanePath()));
    ExpectCapabilities(true, true);
    ExpectCapabilities(false, false);
    ExpectRows(HKEY_LOCAL_MACHINE, kMachineClasses, kOlderCopy);
    Close(form);
}

// A standard user launching the very copy an administrator registered: every row an administrator's launch or
// install left names this copy and is read-only, the Default apps rows included. Each is read and found as it
// should be, so nothing is written, nothing refused, and nothing lands in the user's.
TEST_F(RegistrationScopeTest, RowsThatStandAreReadAndNotWritten) {
    const std::vector<RegistryRow> rows = RegistrationRows(KelvanePath());
    WriteRows(HKEY_LOCAL_MACHINE, kMachineClasses, rows);
    WriteCapabilities(false);
    ReadOnlyKeys machine;
    machine.AddRows(HKEY_LOCAL_MACHINE, kMachineClasses, rows);
    // Each key once: a second lock would save the first one's descriptor and put it back afterwards.
    for (const wchar_t* key :
         {L"SOFTWARE\\RegisteredApplications", L"SOFTWARE\\Tavemor\\Kelvane\\Capabilities",
          L"SOFTWARE\\Tavemor\\Kelvane\\Capabilities\\FileAssociations", L"SOFTWARE\\Classes\\.QRX\\OpenWithProgids"})
        machine.Add(HKEY_LOCAL_MACHINE, key);
    ASSERT_TRUE(machine.Locked());

    HWND form = RunFirst();
    ASSERT_NE(form, nullptr);
    ExpectCapabilities(false, true);
    ExpectCapabilities(true, false);
    ExpectRows(HKEY_LOCAL_MACHINE, kMachineClasses, rows);
    for (const wchar_t* key : {L".QRX", kClass}) {
        UniqueRegKey user;
        EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, (kUserClasses + std::wstring(key)).c_str(), 0, KEY_QUERY_VALUE,
                                user.put()),
                  ERROR_SUCCESS)
            << "nothing may land in the user's classes: " << text::ToUtf8(key);
    }
    Close(form);
}

// On Windows a write through HKEY_CLASSES_ROOT to a key the user's classes hold lands in the user's classes, so a
// machine pass that wrote .QRX first and was refused later would already have changed the user's .QRX. The machine's
// rows are therefore asked for write access before any is written: one row the machine's would refuse (here the
// open command's key, read-only, everything else writable) and nothing at all is written there. Wine does not
// merge the user's classes into HKEY_CLASSES_ROOT, so this shows the asking, not the landing itself.
TEST_F(RegistrationScopeTest, AMachineRowThatWouldBeRefusedTurnsTheLaunchBeforeAnyMachineWrite) {
    const std::wstring command = kMachineClasses + std::wstring(kClass) + L"\\shell\\open\\command";
    {
        UniqueRegKey key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, command.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  key.put(), nullptr),
                  ERROR_SUCCESS);
    }
    ReadOnlyKeys machine;
    machine.Add(HKEY_LOCAL_MACHINE, command);
    ASSERT_TRUE(machine.Locked());

    HWND form = RunFirst();
    ASSERT_NE(form, nullptr) << "the launch must go on";
    for (const RegistryRow& row : RegistrationRows(KelvanePath()))
        EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, row.key), std::nullopt) << text::ToUtf8(row.key);
    ExpectCapabilities(false, false);
    ExpectRows(HKEY_CURRENT_USER, kUserClasses, RegistrationRows(KelvanePath()));
    ExpectCapabilities(true, true);
    Close(form);
}

// The extra verb is the only row the machine's classes refuse (a volatile verb key refuses its non-volatile
// command key): that too turns the launch to the user's classes, which take the whole registration.
TEST_F(RegistrationScopeTest, RefusedExtraVerbAloneTurnsTheLaunchToTheUsersClasses) {
    ASSERT_EQ(testing_support::CreateVolatileKey(HKEY_CLASSES_ROOT, std::wstring(kClass) + L"\\shell\\Notepad"),
              ERROR_SUCCESS);

    HWND form = RunFirst();
    ASSERT_NE(form, nullptr) << "the launch must go on";
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, std::wstring(kClass) + L"\\shell\\Notepad\\command"), std::nullopt);
    ExpectRows(HKEY_CURRENT_USER, kUserClasses, RegistrationRows(KelvanePath()));
    ExpectCapabilities(true, true);
    Close(form);
}

// Where a copy lives decides whose registration it writes. A copy in a user's profile (the user package's folder,
// a ZIP unpacked into Downloads, another user's profile), however it is named on the way (its folder's 8.3 short
// name; under Wine the prefix's own folder through drive Z:, which maps the host's "/"), writes the user's classes
// and HKEY_CURRENT_USER's Default apps rows alone, though Wine gives it every right: no other user reaches it, and
// the machine's rows would outlive it. A copy anywhere else writes the machine's, as every copy with those rights
// did.
struct CopyPlace {
    const char* name;
    std::wstring folder;  // made for the copy, with the folders above it
    enum { AsMade, ShortName, ThroughDriveZ } started;
    bool user;  // whose registration it writes
};

std::wstring Environment(const wchar_t* name) {
    wchar_t value[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(value, length) : std::wstring();
}

// The path as Wine's drive Z: names it: the host's path of the file, its "/" as "\".
std::wstring ThroughDriveZ(const std::wstring& path) {
    using ToUnix = char*(CDECL*)(LPCWSTR);
    const auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* unix = toUnix ? toUnix(path.c_str()) : nullptr;
    if (!unix) return {};
    // The host's names are UTF-8.
    std::wstring host(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, unix, -1, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, unix, -1, host.data(), static_cast<int>(host.size()));
    HeapFree(GetProcessHeap(), 0, unix);
    host.resize(host.find(L'\0'));
    std::wstring z = L"Z:" + host;
    std::replace(z.begin(), z.end(), L'/', L'\\');
    return z;
}

// The path of the process's program file, as the system keeps it.
std::wstring ImageOf(DWORD pid) {
    const UniqueKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    wchar_t path[MAX_PATH];
    DWORD length = MAX_PATH;
    return process && QueryFullProcessImageNameW(process.get(), 0, path, &length) ? std::wstring(path, length) : L"";
}

TEST_F(RegistrationScopeTest, ACopyInAUsersProfileWritesThatUsersRowsAloneAndAnyOtherTheMachines) {
    const std::wstring profile = Environment(L"USERPROFILE");
    const std::wstring localAppData = Environment(L"LOCALAPPDATA");
    const std::wstring publicFolder = Environment(L"PUBLIC");
    ASSERT_FALSE(profile.empty() || localAppData.empty() || publicFolder.empty());
    const std::wstring profiles = profile.substr(0, profile.find_last_of(L'\\'));
    const std::wstring drive = profile.substr(0, 2);
    const CopyPlace places[] = {
        {"UserPackageFolder", localAppData + L"\\Programs\\Kelvane", CopyPlace::AsMade, true},
        {"Downloads", profile + L"\\Downloads\\Kelvane-1.1.0-win32", CopyPlace::AsMade, true},
        {"ShortName", profile + L"\\Downloads\\Kelvane unpacked here", CopyPlace::ShortName, true},
        {"ThroughDriveZ", localAppData + L"\\Programs\\Kelvane", CopyPlace::ThroughDriveZ, true},
        {"AnotherUsersProfile", profiles + L"\\Alice\\Downloads", CopyPlace::AsMade, true},
        {"NextToTheProfile", profile + L"2\\Kelvane", CopyPlace::AsMade, true},  // another user's, too
        {"Public", publicFolder + L"\\Kelvane", CopyPlace::AsMade, false},
        {"DriveRoot", drive + L"\\Kelvane Tools", CopyPlace::AsMade, false},
        {"ProfilesFolderItself", profiles, CopyPlace::AsMade, false},
    };
    for (const CopyPlace& place : places) {
        SCOPED_TRACE(place.name);
        if (place.started == CopyPlace::ThroughDriveZ && !testing_support::RunningOnWine()) continue;
        RemoveRegistration();
        // Every folder on the way that is missing, removed again afterwards.
        std::vector<std::wstring> made;
        for (size_t at = place.folder.find(L'\\', 3);; at = place.folder.find(L'\\', at + 1)) {
            const std::wstring folder = place.folder.substr(0, at);
            if (CreateDirectoryW(folder.c_str(), nullptr)) made.push_back(folder);
            if (at == std::wstring::npos) break;
        }
        const std::wstring copy = place.folder + L"\\Kelvane.exe";
        ASSERT_TRUE(CopyFileW(KelvanePath().c_str(), copy.c_str(), FALSE)) << text::ToUtf8(copy);
        std::wstring started = copy;
        if (place.started == CopyPlace::ShortName) {
            wchar_t shortPath[MAX_PATH];
            ASSERT_GT(GetShortPathNameW(copy.c_str(), shortPath, MAX_PATH), 0u);
            started = shortPath;
            ASSERT_NE(started.find(L'~'), std::wstring::npos) << text::ToUtf8(started);
        } else if (place.started == CopyPlace::ThroughDriveZ) {
            started = ThroughDriveZ(copy);
            ASSERT_EQ(started.rfind(L"Z:\\", 0), 0u) << text::ToUtf8(started);
        }

        first_ = std::make_unique<Instance>(Instance::Launch(L"", L"", started));
        HWND form = WaitForMarkedWindow();
        ASSERT_NE(form, nullptr) << text::ToUtf8(started);
        EXPECT_TRUE(MessageBoxes(first_->Pid()).empty()) << "no report";
        // The rows name the copy as the system started it (Wine answers a short name's long form, as it does for
        // the process's image).
        const std::vector<RegistryRow> rows = RegistrationRows(ImageOf(first_->Pid()));
        if (place.user) {
            ExpectRows(HKEY_CURRENT_USER, kUserClasses, rows);
            // (HKEY_CLASSES_ROOT would show the user's rows on Windows, which merges them in.)
            for (const RegistryRow& row : rows)
                EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, kMachineClasses + row.key), std::nullopt)
                    << text::ToUtf8(row.key);
        } else {
            ExpectRows(HKEY_CLASSES_ROOT, L"", rows);
            ExpectRows(HKEY_LOCAL_MACHINE, kMachineClasses, rows);
            for (const wchar_t* key : {L".QRX", kClass})
                EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kUserClasses + std::wstring(key)), std::nullopt);
        }
        ExpectCapabilities(place.user, true);
        ExpectCapabilities(!place.user, false);
        Close(form);

        DeleteFileW(copy.c_str());
        for (auto folder = made.rbegin(); folder != made.rend(); ++folder) RemoveDirectoryW(folder->c_str());
    }
}

// A refused Default apps row never costs a launch: it is skipped where the seven rows go, in the machine's or in
// the user's, and the launch shows its window with the seven rows and every other Default apps row written. Each
// Default apps key is refused in turn, read-only (D:P(A;;KR;;;WD)) as an administrator's registration left it;
// and a volatile .QRX refuses its non-volatile OpenWithProgids key ("Subkey must be volatile"), the user's naming
// another program's class, as another program may have left it. In the user's case the machine's classes name an
// older copy, read-only, so the seven rows go to the user's classes.
struct SkippedRow {
    const char* name;
    const wchar_t* key;           // the refusing key, below the hive's Software key
    bool isVolatile;              // else read-only
    std::vector<size_t> missing;  // the Default apps rows it refuses, as CapabilityRows lists them
};

void PrintTo(const SkippedRow& row, std::ostream* out) { *out << row.name; }

class SkippedRowTest : public RegistrationScopeTest,
                       public ::testing::WithParamInterface<std::tuple<SkippedRow, bool>> {};

TEST_P(SkippedRowTest, IsLeftOutAndTheLaunchShowsItsWindowWithEveryOtherRow) {
    const auto& [row, user] = GetParam();
    const HKEY hive = Hive(user);
    const std::wstring software = user ? L"Software\\" : L"SOFTWARE\\";
    ReadOnlyKeys locks;
    if (user) {
        WriteRows(HKEY_LOCAL_MACHINE, kMachineClasses, kOlderCopy);
        locks.AddRows(HKEY_LOCAL_MACHINE, kMachineClasses, kOlderCopy);
    }
    const std::wstring key = software + row.key;
    if (row.isVolatile) {
        ASSERT_EQ(testing_support::CreateVolatileKey(hive, key), ERROR_SUCCESS);
        if (user) SetText(hive, key, nullptr, L"Other.Doc");
    } else {
        // The keys below it as they stand after an earlier registration, so that only this one refuses.
        for (const NamedRow& named : CapabilityRows(user)) {
            if (named.key.size() <= key.size() || named.key.compare(0, key.size() + 1, key + L"\\") != 0) continue;
            UniqueRegKey below;
            ASSERT_EQ(
                RegCreateKeyExW(hive, named.key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, below.put(), nullptr),
                ERROR_SUCCESS);
        }
        locks.Add(hive, key);
    }
    ASSERT_TRUE(locks.Locked());

    HWND form = RunFirst();
    ASSERT_NE(form, nullptr) << "the launch must go on";
    ExpectRows(user ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT, user ? kUserClasses : L"",
               RegistrationRows(KelvanePath()));
    const std::vector<NamedRow> capabilities = CapabilityRows(user);
    for (size_t i = 0; i < capabilities.size(); ++i) {
        const NamedRow& named = capabilities[i];
        SCOPED_TRACE(text::ToUtf8(named.key + L" " + named.name));
        const bool refused = std::find(row.missing.begin(), row.missing.end(), i) != row.missing.end();
        EXPECT_EQ(ReadValue(hive, named.key, named.name.c_str()),
                  refused ? std::nullopt : std::optional<StoredValue>(StoredValue{REG_SZ, named.data}));
    }
    if (user) {
        ExpectRows(HKEY_LOCAL_MACHINE, kMachineClasses, kOlderCopy);
        ExpectCapabilities(false, false);
    } else {
        ExpectCapabilities(true, false);
    }
    Close(form);
}

INSTANTIATE_TEST_SUITE_P(
    DefaultAppsKeys, SkippedRowTest,
    ::testing::Combine(
        ::testing::Values(SkippedRow{"RegisteredApplications", L"RegisteredApplications", false, {0}},
                          SkippedRow{"Capabilities", L"Tavemor\\Kelvane\\Capabilities", false, {1, 2}},
                          SkippedRow{
                              "FileAssociations", L"Tavemor\\Kelvane\\Capabilities\\FileAssociations", false, {3}},
                          SkippedRow{"OpenWithProgids", L"Classes\\.QRX\\OpenWithProgids", false, {4}},
                          SkippedRow{"VolatileQrx", L"Classes\\.QRX", true, {4}}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<SkippedRow, bool>>& param) {
        return std::string(std::get<0>(param.param).name) + (std::get<1>(param.param) ? "InTheUsers" : "InTheMachines");
    });

// The machine's classes refuse, and so do the user's: the launch ends through the report, which names the user's
// refusal, and the user's .QRX still names the class it named before, so the user's documents still open.
struct UserRefusal {
    const char* name;
    bool (*arrange)(ReadOnlyKeys& locks);  // makes both classes refuse, the user's at a row that comes before .QRX
    const wchar_t* description;            // the user's refusal, as the report gives it
};

void PrintTo(const UserRefusal& refusal, std::ostream* out) { *out << refusal.name; }

class UsersRefusalTest : public RegistrationScopeTest, public ::testing::WithParamInterface<UserRefusal> {};

TEST_P(UsersRefusalTest, EndsTheLaunchWithTheUsersRefusalAndLeavesTheUsersExtensionAsItWas) {
    SetText(HKEY_CURRENT_USER, kUserClasses + std::wstring(L".QRX"), nullptr, L"Other.Doc");
    ReadOnlyKeys locks;
    ASSERT_TRUE(GetParam().arrange(locks)) << "could not arrange the refusal";

    Instance refused = Instance::Launch(L"");
    HWND box = WaitForMessageBox(refused.Pid());
    ASSERT_NE(box, nullptr) << "no top-level error report";
    EXPECT_EQ(WindowText(box), L"Kelvane");
    const std::wstring report = MessageBoxText(box);
    EXPECT_EQ(
        report.find(L"Error 26001 in Kelvane.cRegistry\r\n\r\n" + std::wstring(GetParam().description) + L"\r\n\r\n"),
        0u)
        << text::ToUtf8(report);
    EXPECT_EQ(FindMarkedWindow(), nullptr);
    AnswerMessageBox(box);
    EXPECT_EQ(refused.WaitForExit(), 1u);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kUserClasses + std::wstring(L".QRX")), (StoredValue{REG_SZ, L"Other.Doc"}));
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, UsersRefusalTest,
    ::testing::Values(
        // A standard user: the machine's classes name an older copy, read-only; the user's class key is read-only
        // too, so the class's own row is the first the user's classes refuse.
        UserRefusal{"ReadOnlyUserClassKey",
                    [](ReadOnlyKeys& locks) {
                        WriteRows(HKEY_LOCAL_MACHINE, kMachineClasses, kOlderCopy);
                        locks.AddRows(HKEY_LOCAL_MACHINE, kMachineClasses, kOlderCopy);
                        const std::wstring userClass = kUserClasses + std::wstring(kClass);
                        UniqueRegKey key;
                        if (RegCreateKeyExW(HKEY_CURRENT_USER, userClass.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                            nullptr, key.put(), nullptr) != ERROR_SUCCESS)
                            return false;
                        locks.Add(HKEY_CURRENT_USER, userClass);
                        return locks.Locked();
                    },
                    L"Failed to set registry value Key: '-2147483647',Section: "
                    L"'Software\\Classes\\KelvaneDemo.KelvaneFile',Key: '' to value: 'Tavemor Kelvane Demo'"},
        // The extra verb alone is refused, in the machine's classes and in the user's (a volatile verb key
        // refuses its non-volatile command key).
        UserRefusal{"VolatileExtraVerb",
                    [](ReadOnlyKeys&) {
                        const std::wstring verb = std::wstring(kClass) + L"\\shell\\Notepad";
                        return testing_support::CreateVolatileKey(HKEY_CLASSES_ROOT, verb) == ERROR_SUCCESS &&
                               testing_support::CreateVolatileKey(HKEY_CURRENT_USER, kUserClasses + verb) ==
                                   ERROR_SUCCESS;
                    },
                    L"Failed to set registry value Key: '-2147483647',Section: "
                    L"'Software\\Classes\\KelvaneDemo.KelvaneFile\\shell\\Notepad\\command',Key: '' to value: "
                    L"'NOTEPAD.EXE \"%1\"'"}),
    [](const ::testing::TestParamInfo<UserRefusal>& refusal) { return std::string(refusal.param.name); });

}  // namespace
