// The Windows Installer packages under the system's own msiexec: what an install puts on the machine, that the
// installed Kelvane runs from it, that a higher version replaces the first, that removal leaves nothing of
// Kelvane, and that it takes nothing of other programs' beside Kelvane's rows. Each case starts and ends with no
// Kelvane product installed and no Kelvane registration.
#include <windows.h>

#include <msi.h>
#include <msiquery.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <source_location>
#include <string>
#include <vector>

#include "common/UniqueHandle.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/support/Caller.h"
#include "tests/support/TestSupport.h"

using namespace e2e;

namespace {

// The packages' upgrade codes: every version of a package carries its own, and a major upgrade finds the older
// product by it.
constexpr wchar_t kMachineUpgradeCode[] = L"{98AC83EB-2219-4AE4-93D7-7551575C9B69}";
constexpr wchar_t kUserUpgradeCode[] = L"{EDEFD08D-CEA5-4C41-BF0B-DA4594A07B7A}";
constexpr wchar_t kClass[] = L"KelvaneDemo.KelvaneFile";
constexpr wchar_t kUninstall[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

std::wstring Environment(const wchar_t* name) {
    wchar_t value[1024];
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// CTest hands the packages over by their host paths; under Wine the host's "/" is a drive of its own.
std::wstring WindowsPath(const std::wstring& path) {
    if (path.empty() || path[0] != L'/') return path;
    using ToDos = WCHAR*(CDECL*)(LPCSTR);
    const auto toDos = reinterpret_cast<ToDos>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (!toDos) return path;
    // The host's file names are UTF-8.
    std::string hostPath(
        static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, hostPath.data(), static_cast<int>(hostPath.size()), nullptr,
                        nullptr);
    WCHAR* dos = toDos(hostPath.c_str());
    if (!dos) return path;
    std::wstring result(dos);
    HeapFree(GetProcessHeap(), 0, dos);
    return result;
}

std::wstring Package(const wchar_t* dirVariable, const wchar_t* versionVariable, const wchar_t* scope) {
    return WindowsPath(Environment(dirVariable)) + L"\\Kelvane-" + Environment(versionVariable) + L"-" + scope +
           L".msi";
}

std::wstring KnownFolder(int csidl) {
    wchar_t path[MAX_PATH];
    return SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)) ? path : L"";
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string FileBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a program and answers its exit code (or STILL_ACTIVE when it did not end within two minutes).
DWORD Run(std::wstring commandLine) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return GetLastError();
    const UniqueKernelHandle process(info.hProcess), thread(info.hThread);
    WaitForSingleObject(process.get(), 120000);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process.get(), &code);
    return code;
}

DWORD Msiexec(const std::wstring& action, const std::wstring& package) {
    return Run(L"msiexec.exe " + action + L" \"" + package + L"\" /qn");
}

bool KeyExists(HKEY root, const std::wstring& path) {
    UniqueRegKey key;
    return RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

DWORD ValueCount(HKEY root, const std::wstring& path) {
    UniqueRegKey key;
    DWORD values = 0;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return 0;
    RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                     nullptr, nullptr);
    return values;
}

// Writes each row as REG_SZ, its key made when missing.
void WriteRows(HKEY root, const std::vector<NamedRow>& rows) {
    for (const NamedRow& row : rows) {
        UniqueRegKey key;
        ASSERT_EQ(RegCreateKeyExW(root, row.key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(
            RegSetValueExW(key.get(), row.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(row.data.c_str()),
                           static_cast<DWORD>((row.data.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
    }
}

// Each row holds exactly its REG_SZ text (present), or its value is missing (absent).
void ExpectRows(HKEY root, const std::vector<NamedRow>& rows, bool present) {
    for (const NamedRow& row : rows) {
        SCOPED_TRACE(row.key + L" : " + row.name);
        const auto value = ReadValue(root, row.key, row.name.c_str());
        if (present)
            EXPECT_EQ(value, (StoredValue{REG_SZ, row.data}));
        else
            EXPECT_EQ(value, std::nullopt);
    }
}

// Deletes the key when nothing is left in it.
void DeleteKeyWhenEmpty(HKEY root, const std::wstring& path) {
    DWORD subkeys = 0, values = 0;
    {
        UniqueRegKey key;
        if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS ||
            RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return;
    }
    if (subkeys == 0 && values == 0) RegDeleteKeyW(root, path.c_str());
}

void DeleteValueAndEmptyKey(HKEY root, const std::wstring& path, const wchar_t* name) {
    {
        UniqueRegKey key;
        if (RegOpenKeyExW(root, path.c_str(), 0, KEY_SET_VALUE, key.put()) != ERROR_SUCCESS) return;
        RegDeleteValueW(key.get(), name);
    }
    DeleteKeyWhenEmpty(root, path);
}

// What other programs keep beside Kelvane's rows, below the hive's root (HKEY_LOCAL_MACHINE or
// HKEY_CURRENT_USER): values and subkeys in .QRX and its OpenWithProgids, in the class and its shell, and in the
// shared list of registered applications. A name "" is the key's default value.
std::vector<NamedRow> ForeignRows(bool user) {
    const std::wstring software = user ? L"Software\\" : L"SOFTWARE\\";
    const std::wstring classes = software + L"Classes\\";
    return {
        {classes + L".QRX", L"Content Type", L"text/x-other"},
        {classes + L".QRX\\OpenWithProgids", L"Other.Viewer", L""},
        {classes + L".QRX\\ShellNew", L"NullFile", L""},
        {classes + L"KelvaneDemo.KelvaneFile", L"FriendlyTypeName", L"Other program's name for it"},
        {classes + L"KelvaneDemo.KelvaneFile\\shell\\Other\\command", L"", L"other.exe \"%1\""},
        {software + L"RegisteredApplications", L"Other.Viewer", L"Software\\Other\\Viewer\\Capabilities"},
    };
}

// Every row holds exactly its REG_SZ data under root\prefix.
void ExpectRegistration(HKEY root, const std::wstring& prefix, const std::wstring& exe,
                        std::source_location caller = std::source_location::current()) {
    const testing_support::CallerTrace trace(caller);
    for (const RegistryRow& row : RegistrationRows(exe)) {
        SCOPED_TRACE(prefix + row.key);
        EXPECT_EQ(ReadValue(root, prefix + row.key), (StoredValue{REG_SZ, row.data}));
    }
}

// The class roots a Kelvane registration can live in.
const struct ClassRoot {
    HKEY root;
    const wchar_t* prefix;
    const char* name;
} kClassRoots[] = {
    {HKEY_CLASSES_ROOT, L"", "HKCR"},
    {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\", "HKLM\\SOFTWARE\\Classes"},
    {HKEY_CURRENT_USER, L"Software\\Classes\\", "HKCU\\Software\\Classes"},
};

// A Windows user without administrator rights may read the machine's registry but not write it. Wine gives every
// program full rights, but it refuses writes to a key whose DACL grants only reading: so the keys the program
// writes (the classes' rows and the Default apps rows) are made to stand, empty and read-only, as an
// administrator's earlier registration would.
class MachineClassesReadOnly {
public:
    MachineClassesReadOnly() {
        // All of them first: a key under one already locked could not be created on Windows.
        for (const std::wstring& path : Paths()) {
            UniqueRegKey key;
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_READ, nullptr, key.put(), nullptr);
        }
        for (const std::wstring& path : Paths())
            locks_.push_back(std::make_unique<testing_support::ReadOnlyKey>(HKEY_LOCAL_MACHINE, path));
    }
    ~MachineClassesReadOnly() {
        locks_.clear();
        Lift();
    }

    // Gives Kelvane's own keys back to the administrator (also after an earlier run that ended without its
    // destructor) and deletes them, and Kelvane's value in the shared list. The shared list's own DACL is left to
    // the destructor: on Windows it is the system's.
    static void Lift() {
        for (const std::wstring& path : Paths()) {
            UniqueRegKey key;
            if (path != kMachineApplications &&
                RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, WRITE_DAC, key.put()) == ERROR_SUCCESS)
                SetDacl(key.get(), L"D:(A;OICI;KA;;;WD)");
        }
        for (const wchar_t* top :
             {L"SOFTWARE\\Classes\\KelvaneDemo.KelvaneFile", L"SOFTWARE\\Classes\\.QRX", L"SOFTWARE\\Tavemor\\Kelvane"})
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, top);
        DeleteValueAndEmptyKey(HKEY_LOCAL_MACHINE, kMachineApplications, L"Kelvane");
    }

    // No key holds a value: nothing was written to the machine's registry.
    void ExpectUntouched(std::source_location caller = std::source_location::current()) const {
        const testing_support::CallerTrace trace(caller);
        for (const std::wstring& path : Paths()) {
            SCOPED_TRACE(path);
            EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, path));
            EXPECT_EQ(ValueCount(HKEY_LOCAL_MACHINE, path), 0u);
        }
    }

private:
    static constexpr wchar_t kMachineApplications[] = L"SOFTWARE\\RegisteredApplications";

    // Every key of the machine's registration, each once.
    static std::vector<std::wstring> Paths() {
        std::vector<std::wstring> paths;
        const auto add = [&](const std::wstring& path) {
            if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
        };
        for (const RegistryRow& row : RegistrationRows(L"")) add(L"SOFTWARE\\Classes\\" + row.key);
        for (const NamedRow& row : CapabilityRows(false)) add(row.key);
        return paths;
    }
    static void SetDacl(HKEY key, const wchar_t* sddl) {
        UniqueLocalMemory<PSECURITY_DESCRIPTOR> descriptor;
        if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, descriptor.put(), nullptr))
            RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor.get());
    }
    std::vector<std::unique_ptr<testing_support::ReadOnlyKey>> locks_;
};

// Whether the package removes the directory's own folder on removal: a RemoveFile row with no file name for it
// whose install mode includes msidbRemoveFileInstallModeOnRemove (2).
bool RemovesOnUninstall(const std::wstring& package, const std::wstring& directory) {
    UniqueMsiHandle database, view, record;
    if (MsiOpenDatabaseW(package.c_str(), MSIDBOPEN_READONLY, database.put()) != ERROR_SUCCESS ||
        MsiDatabaseOpenViewW(database.get(),
                             L"SELECT `DirProperty`, `InstallMode` FROM `RemoveFile` WHERE `FileName` IS NULL",
                             view.put()) != ERROR_SUCCESS ||
        MsiViewExecute(view.get(), 0) != ERROR_SUCCESS)
        return false;
    while (MsiViewFetch(view.get(), record.put()) == ERROR_SUCCESS) {
        wchar_t property[73];
        DWORD length = 73;
        if (MsiRecordGetStringW(record.get(), 1, property, &length) == ERROR_SUCCESS && directory == property &&
            (MsiRecordGetInteger(record.get(), 2) & 2) != 0)
            return true;
    }
    return false;
}

struct UninstallEntry {
    HKEY root;
    std::wstring productCode;
};

// Every Add/Remove Programs entry of Kelvane, in the machine's list and the user's.
std::vector<UninstallEntry> UninstallEntries() {
    std::vector<UninstallEntry> entries;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        UniqueRegKey list;
        if (RegOpenKeyExW(root, kUninstall, 0, KEY_ENUMERATE_SUB_KEYS, list.put()) != ERROR_SUCCESS) continue;
        wchar_t name[256];
        for (DWORD i = 0; RegEnumKeyW(list.get(), i, name, 256) == ERROR_SUCCESS; ++i) {
            const std::wstring path = std::wstring(kUninstall) + L"\\" + name;
            const auto displayName = ReadValue(root, path, L"DisplayName");
            const auto publisher = ReadValue(root, path, L"Publisher");
            if ((displayName && displayName->data.find(L"Kelvane") != std::wstring::npos) ||
                (publisher && publisher->data == L"Tavemor"))
                entries.push_back({root, name});
        }
    }
    return entries;
}

std::vector<std::wstring> RelatedProducts(const wchar_t* upgradeCode) {
    std::vector<std::wstring> products;
    wchar_t product[39];
    for (DWORD i = 0; MsiEnumRelatedProductsW(upgradeCode, 0, i, product) == ERROR_SUCCESS; ++i)
        products.emplace_back(product);
    return products;
}

std::wstring ProductInfo(const std::wstring& product, const wchar_t* property) {
    wchar_t value[MAX_PATH];
    DWORD length = MAX_PATH;
    return MsiGetProductInfoW(product.c_str(), property, value, &length) == ERROR_SUCCESS ? value : L"";
}

// The file version from the version resource, as "a.b.c.d".
std::wstring FileVersion(const std::wstring& path) {
    DWORD ignored = 0;
    std::vector<BYTE> block(GetFileVersionInfoSizeW(path.c_str(), &ignored));
    if (block.empty() || !GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()))
        return L"";
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) return L"";
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    return std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(fixed->dwFileVersionMS)) +
           L"." + std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." +
           std::to_wstring(LOWORD(fixed->dwFileVersionLS));
}

// The target and working folder of a shell link; empty when the link cannot be read.
std::pair<std::wstring, std::wstring> LinkTarget(const std::wstring& link) {
    std::pair<std::wstring, std::wstring> result;
    IShellLinkW* shellLink = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&shellLink))))
        return result;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        wchar_t path[MAX_PATH] = L"";
        wchar_t folder[MAX_PATH] = L"";
        if (SUCCEEDED(file->Load(link.c_str(), STGM_READ)) &&
            SUCCEEDED(shellLink->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
            SUCCEEDED(shellLink->GetWorkingDirectory(folder, MAX_PATH)))
            result = {path, folder};
        file->Release();
    }
    shellLink->Release();
    return result;
}

std::wstring ProcessImage(DWORD pid) {
    const UniqueKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    wchar_t path[MAX_PATH];
    DWORD length = MAX_PATH;
    return process && QueryFullProcessImageNameW(process.get(), 0, path, &length) ? std::wstring(path, length) : L"";
}

// Removes whatever an earlier run left: every Kelvane product, and the registration in every class root.
void RemoveEverything() {
    EndAllInstances();
    for (const wchar_t* code : {kMachineUpgradeCode, kUserUpgradeCode})
        for (const std::wstring& product : RelatedProducts(code)) Run(L"msiexec.exe /x " + product + L" /qn");
    MachineClassesReadOnly::Lift();
    RemoveRegistration();
    // The Default apps rows, and the other program's entry that a case put beside them.
    for (const auto& [root, software] :
         {std::pair{HKEY_LOCAL_MACHINE, L"SOFTWARE\\"}, std::pair{HKEY_CURRENT_USER, L"Software\\"}}) {
        RegDeleteTreeW(root, (std::wstring(software) + L"Tavemor\\Kelvane").c_str());
        DeleteKeyWhenEmpty(root, std::wstring(software) + L"Tavemor");
        for (const wchar_t* name : {L"Kelvane", L"Other.Viewer"})
            DeleteValueAndEmptyKey(root, std::wstring(software) + L"RegisteredApplications", name);
    }
}

class PackageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Wine's shell hands every new shortcut to winemenubuilder, which would add it to the host's own menus.
        std::wstring overrides = Environment(L"WINEDLLOVERRIDES");
        SetEnvironmentVariableW(L"WINEDLLOVERRIDES",
                                ((overrides.empty() ? L"" : overrides + L";") + L"winemenubuilder.exe=d").c_str());
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    }
    void SetUp() override {
        if (Environment(L"KELVANE_PACKAGE_DIR").empty()) GTEST_SKIP() << "KELVANE_PACKAGE_DIR names no packages";
        RemoveEverything();
    }
    void TearDown() override { RemoveEverything(); }

    const std::wstring machinePackage_ = Package(L"KELVANE_PACKAGE_DIR", L"KELVANE_VERSION", L"machine");
    const std::wstring userPackage_ = Package(L"KELVANE_PACKAGE_DIR", L"KELVANE_VERSION", L"user");
    const std::wstring nextMachinePackage_ = Package(L"KELVANE_NEXT_PACKAGE_DIR", L"KELVANE_NEXT_VERSION", L"machine");
    const std::wstring nextUserPackage_ = Package(L"KELVANE_NEXT_PACKAGE_DIR", L"KELVANE_NEXT_VERSION", L"user");
    const std::wstring version_ = Environment(L"KELVANE_VERSION");
    const std::wstring machineFolder_ = KnownFolder(CSIDL_PROGRAM_FILES) + L"\\Kelvane";
    const std::wstring userFolder_ = KnownFolder(CSIDL_LOCAL_APPDATA) + L"\\Programs\\Kelvane";

    void ExpectOnlyItsOwnValuesGo(bool user);
};

// The per-machine shortcut: in every user's Start menu. Wine's msiexec keeps ProgramMenuFolder the user's own for
// a per-machine install too (measured), so there it is the user's.
std::wstring MachineLink() {
    return KnownFolder(testing_support::RunningOnWine() ? CSIDL_PROGRAMS : CSIDL_COMMON_PROGRAMS) + L"\\Kelvane.lnk";
}

// The Default apps rows under the machine's hive (user false) or the user's.
void ExpectCapabilities(bool user, bool present, std::source_location caller = std::source_location::current()) {
    const testing_support::CallerTrace trace(caller);
    SCOPED_TRACE(user ? "the user's Default apps rows" : "the machine's Default apps rows");
    ExpectRows(user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, CapabilityRows(user), present);
}

// What removal must leave: no file, no shortcut, no registration in any class root, no Default apps row and no key
// left empty by them, no product, no entry.
void ExpectNothingOfKelvane(const std::wstring& folder, const std::wstring& link,
                            std::source_location caller = std::source_location::current()) {
    const testing_support::CallerTrace trace(caller);
    EXPECT_FALSE(Exists(folder + L"\\Kelvane.exe"));
    EXPECT_FALSE(Exists(folder)) << "the program's folder stays";
    EXPECT_FALSE(Exists(link));
    for (const ClassRoot& root : kClassRoots) {
        SCOPED_TRACE(root.name);
        EXPECT_FALSE(KeyExists(root.root, std::wstring(root.prefix) + L".QRX"));
        EXPECT_FALSE(KeyExists(root.root, std::wstring(root.prefix) + kClass));
    }
    for (const bool user : {false, true}) ExpectCapabilities(user, false);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tavemor"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Tavemor"));
    EXPECT_TRUE(UninstallEntries().empty());
    EXPECT_TRUE(RelatedProducts(kMachineUpgradeCode).empty());
    EXPECT_TRUE(RelatedProducts(kUserUpgradeCode).empty());
}

// The license the packages install: the build's LICENSE.txt (the project's LICENSE with Windows line ends).
std::string BuiltLicense() { return FileBytes(WindowsPath(Environment(L"KELVANE_LICENSE_TXT"))); }

// The one Add/Remove Programs entry: name, version, publisher, icon, and the help and "about" links the build was
// given.
void ExpectOneEntry(const std::wstring& version, const wchar_t* upgradeCode, MSIINSTALLCONTEXT context,
                    std::source_location caller = std::source_location::current()) {
    const testing_support::CallerTrace trace(caller);
    const auto entries = UninstallEntries();
    ASSERT_EQ(entries.size(), 1u);
    const auto products = RelatedProducts(upgradeCode);
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(entries[0].productCode, products[0]);
    const std::wstring path = std::wstring(kUninstall) + L"\\" + entries[0].productCode;
    EXPECT_EQ(ReadValue(entries[0].root, path, L"DisplayName"), (StoredValue{REG_SZ, L"Kelvane"}));
    EXPECT_EQ(ReadValue(entries[0].root, path, L"DisplayVersion"), (StoredValue{REG_SZ, version}));
    EXPECT_EQ(ReadValue(entries[0].root, path, L"Publisher"), (StoredValue{REG_SZ, L"Tavemor"}));
    EXPECT_EQ(ReadValue(entries[0].root, path, L"HelpLink"), (StoredValue{REG_SZ, Environment(L"KELVANE_HELP_URL")}));
    EXPECT_EQ(ReadValue(entries[0].root, path, L"URLInfoAbout"),
              (StoredValue{REG_SZ, Environment(L"KELVANE_ABOUT_URL")}));
    // The installer keeps the product's icon (ARPPRODUCTICON) and tells Add/Remove Programs where.
    const std::wstring icon = ProductInfo(products[0], INSTALLPROPERTY_PRODUCTICON);
    EXPECT_TRUE(Exists(icon)) << "icon: " << std::string(icon.begin(), icon.end());
    EXPECT_EQ(ProductInfo(products[0], INSTALLPROPERTY_VERSIONSTRING), version);
    // Installed in its own context only: the machine's, or the user's (unmanaged).
    for (const MSIINSTALLCONTEXT in : {MSIINSTALLCONTEXT_MACHINE, MSIINSTALLCONTEXT_USERUNMANAGED}) {
        wchar_t state[16];
        DWORD length = 16;
        const bool installedThere = MsiGetProductInfoExW(products[0].c_str(), nullptr, in, INSTALLPROPERTY_PRODUCTSTATE,
                                                         state, &length) == ERROR_SUCCESS &&
                                    std::wstring(state) == L"5";
        EXPECT_EQ(installedThere, in == context) << "context " << in;
    }
}

TEST_F(PackageTest, PerMachineInstallsRunsAndRemovesEverything) {
    ASSERT_EQ(Msiexec(L"/i", machinePackage_), 0u);

    const std::wstring exe = machineFolder_ + L"\\Kelvane.exe";
    ASSERT_TRUE(Exists(exe));
    EXPECT_EQ(FileBytes(exe), FileBytes(KelvanePath())) << "the build's Kelvane.exe";
    EXPECT_EQ(FileVersion(exe), version_ + L".0");
    EXPECT_EQ(FileBytes(machineFolder_ + L"\\LICENSE.txt"), BuiltLicense());
    EXPECT_EQ(BuiltLicense().rfind("MIT License\r\n", 0), 0u) << "the MIT licence, with Windows line ends";

    const std::wstring link = MachineLink();
    ASSERT_TRUE(Exists(link));
    EXPECT_EQ(LinkTarget(link), std::make_pair(exe, machineFolder_ + L"\\"));

    ExpectRegistration(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\", exe);
    ExpectRegistration(HKEY_CLASSES_ROOT, L"", exe);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\.QRX"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, std::wstring(L"Software\\Classes\\") + kClass));
    ExpectCapabilities(false, true);
    ExpectCapabilities(true, false);
    ExpectOneEntry(version_, kMachineUpgradeCode, MSIINSTALLCONTEXT_MACHINE);

    {
        // The shell opens a document through the package's registration: the installed Kelvane starts and shows it.
        testing_support::ScratchFolder folder(L"package");
        const std::wstring document = folder.WriteFile(L"Installed.qrx", "opened through the installed package");
        UniqueKernelHandle started;
        ASSERT_TRUE(ShellOpen(document, &started));
        const HWND form = WaitForMarkedWindow();
        ASSERT_NE(form, nullptr);
        DWORD pid = 0;
        GetWindowThreadProcessId(form, &pid);
        const UniqueKernelHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
        EXPECT_EQ(ProcessImage(pid), exe);
        EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(form) != FALSE; }));  // marked before it shows
        EXPECT_TRUE(WaitForDisplay(form));
        EXPECT_EQ(ControlText(form, controls::kLblCurrent), document);
        EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"opened through the installed package");

        // The launch wrote its own registration: byte for byte the package's, so the package still owns it.
        ExpectRegistration(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\", exe);
        ExpectCapabilities(false, true);
        PostMessageW(form, WM_CLOSE, 0, 0);
        EXPECT_EQ(WaitForSingleObject(process.get(), 15000), WAIT_OBJECT_0);
    }

    ASSERT_EQ(Msiexec(L"/x", machinePackage_), 0u);
    ExpectNothingOfKelvane(machineFolder_, link);
}

TEST_F(PackageTest, HigherVersionReplacesTheFirstAndTheSameVersionIsNeverTwice) {
    const std::wstring next = Environment(L"KELVANE_NEXT_VERSION");
    const std::wstring exe = machineFolder_ + L"\\Kelvane.exe";
    ASSERT_EQ(Msiexec(L"/i", machinePackage_), 0u);
    const auto first = RelatedProducts(kMachineUpgradeCode);
    // The same package again is the same product: still one entry.
    Msiexec(L"/i", machinePackage_);
    ExpectOneEntry(version_, kMachineUpgradeCode, MSIINSTALLCONTEXT_MACHINE);

    ASSERT_EQ(Msiexec(L"/i", nextMachinePackage_), 0u);
    ExpectOneEntry(next, kMachineUpgradeCode, MSIINSTALLCONTEXT_MACHINE);
    EXPECT_NE(RelatedProducts(kMachineUpgradeCode), first);
    EXPECT_EQ(FileVersion(exe), next + L".0");
    ExpectRegistration(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\", exe);

    // The older package does not go over the newer one.
    EXPECT_NE(Msiexec(L"/i", machinePackage_), 0u);
    ExpectOneEntry(next, kMachineUpgradeCode, MSIINSTALLCONTEXT_MACHINE);
    EXPECT_EQ(FileVersion(exe), next + L".0");

    ASSERT_EQ(Msiexec(L"/x", nextMachinePackage_), 0u);
    ExpectNothingOfKelvane(machineFolder_, MachineLink());
}

TEST_F(PackageTest, PerUserInstallsForAStandardUserAndRemovesEverything) {
    const MachineClassesReadOnly standardUser;
    ASSERT_EQ(Msiexec(L"/i", userPackage_), 0u);

    const std::wstring exe = userFolder_ + L"\\Kelvane.exe";
    ASSERT_TRUE(Exists(exe));
    EXPECT_EQ(FileBytes(exe), FileBytes(KelvanePath()));
    EXPECT_EQ(FileBytes(userFolder_ + L"\\LICENSE.txt"), BuiltLicense());
    const std::wstring link = KnownFolder(CSIDL_PROGRAMS) + L"\\Kelvane.lnk";
    ASSERT_TRUE(Exists(link));
    EXPECT_EQ(LinkTarget(link), std::make_pair(exe, userFolder_ + L"\\"));
    ExpectRegistration(HKEY_CURRENT_USER, L"Software\\Classes\\", exe);
    ExpectCapabilities(true, true);
    standardUser.ExpectUntouched();
    ExpectOneEntry(version_, kUserUpgradeCode, MSIINSTALLCONTEXT_USERUNMANAGED);

    {
        // The installed copy started by its user, who may not write the machine's classes: it lies in the user's
        // profile, so it looks in the user's classes alone, finds the package's rows there, exactly its own, writes
        // nothing and shows its window.
        const Instance started = Instance::Launch(L"", L"", exe);
        HWND form = nullptr;
        WaitUntil([&] {
            form = FindMarkedWindow();
            return form || !MessageBoxes(started.Pid()).empty() || !started.Running();
        });
        ASSERT_NE(form, nullptr) << "no window: the launch ended, or showed a report, when refused the machine's "
                                    "classes";
        EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(form) != FALSE; }));  // marked before it shows
        EXPECT_EQ(ProcessImage(started.Pid()), exe);
        PostMessageW(form, WM_CLOSE, 0, 0);
        EXPECT_EQ(started.WaitForExit(), 0u);
        standardUser.ExpectUntouched();
        ExpectRegistration(HKEY_CURRENT_USER, L"Software\\Classes\\", exe);
        ExpectCapabilities(true, true);
    }

    ASSERT_EQ(Msiexec(L"/x", userPackage_), 0u);
    standardUser.ExpectUntouched();
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\.QRX"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, std::wstring(L"Software\\Classes\\") + kClass));
    ExpectCapabilities(true, false);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Tavemor"));
    EXPECT_FALSE(Exists(exe));
    // Wine's msiexec takes the folder even without the package's RemoveFolder (measured): the package must still
    // say so, as Windows Installer removes a folder in the user's profile only when told.
    EXPECT_FALSE(Exists(userFolder_)) << "%LOCALAPPDATA%\\Programs\\Kelvane stays";
    EXPECT_TRUE(RemovesOnUninstall(userPackage_, L"INSTALLDIR"));
    EXPECT_FALSE(Exists(link));
    EXPECT_TRUE(UninstallEntries().empty());
    EXPECT_TRUE(RelatedProducts(kUserUpgradeCode).empty());
}

// The user package's copy started with every right (under Wine always; on Windows when it runs elevated, or by an
// administrator): it lies in the user's profile, so it is that user's alone. It registers in the user's classes,
// finds the package's rows there, exactly its own, and writes no machine row; so removal leaves none, where a
// machine row would go on naming a program that is gone, for every user.
TEST_F(PackageTest, PerUserCopyWithFullRightsWritesNoMachineRowAndRemovalLeavesNone) {
    ASSERT_EQ(Msiexec(L"/i", userPackage_), 0u);
    const std::wstring exe = userFolder_ + L"\\Kelvane.exe";
    ASSERT_TRUE(Exists(exe));
    {
        const Instance started = Instance::Launch(L"", L"", exe);
        HWND form = nullptr;
        WaitUntil([&] {
            form = FindMarkedWindow();
            return form || !MessageBoxes(started.Pid()).empty() || !started.Running();
        });
        ASSERT_NE(form, nullptr) << "no window";
        EXPECT_TRUE(MessageBoxes(started.Pid()).empty()) << "no report";
        EXPECT_EQ(ProcessImage(started.Pid()), exe);
        PostMessageW(form, WM_CLOSE, 0, 0);
        EXPECT_EQ(started.WaitForExit(), 0u);
    }
    for (const ClassRoot& root : kClassRoots) {
        if (root.root == HKEY_CURRENT_USER) continue;
        SCOPED_TRACE(root.name);
        EXPECT_FALSE(KeyExists(root.root, std::wstring(root.prefix) + L".QRX"));
        EXPECT_FALSE(KeyExists(root.root, std::wstring(root.prefix) + kClass));
    }
    ExpectCapabilities(false, false);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tavemor"));
    ExpectRegistration(HKEY_CURRENT_USER, L"Software\\Classes\\", exe);
    ExpectCapabilities(true, true);

    ASSERT_EQ(Msiexec(L"/x", userPackage_), 0u);
    ExpectNothingOfKelvane(userFolder_, KnownFolder(CSIDL_PROGRAMS) + L"\\Kelvane.lnk");
}

// Another program's values and subkeys beside Kelvane's rows, in .QRX, in the class and in the list of registered
// applications: each survives the install, the upgrade (which removes the older product first) and the removal,
// unchanged. Removal takes exactly the package's values, and each key only when nothing else is left in it.
void PackageTest::ExpectOnlyItsOwnValuesGo(bool user) {
    const HKEY root = user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    const std::wstring software = user ? L"Software\\" : L"SOFTWARE\\";
    const std::wstring classes = software + L"Classes\\";
    const std::wstring exe = (user ? userFolder_ : machineFolder_) + L"\\Kelvane.exe";
    const wchar_t* upgradeCode = user ? kUserUpgradeCode : kMachineUpgradeCode;
    const std::wstring next = Environment(L"KELVANE_NEXT_VERSION");
    const std::vector<NamedRow> foreign = ForeignRows(user);
    WriteRows(root, foreign);

    ASSERT_EQ(Msiexec(L"/i", user ? userPackage_ : machinePackage_), 0u);
    {
        SCOPED_TRACE("installed");
        ExpectRows(root, foreign, true);
        ExpectRegistration(root, classes, exe);
        ExpectCapabilities(user, true);
    }

    ASSERT_EQ(Msiexec(L"/i", user ? nextUserPackage_ : nextMachinePackage_), 0u);
    {
        SCOPED_TRACE("upgraded");
        ASSERT_EQ(RelatedProducts(upgradeCode).size(), 1u);
        EXPECT_EQ(FileVersion(exe), next + L".0");
        ExpectRows(root, foreign, true);
        ExpectRegistration(root, classes, exe);
        ExpectCapabilities(user, true);
    }

    ASSERT_EQ(Msiexec(L"/x", user ? nextUserPackage_ : nextMachinePackage_), 0u);
    SCOPED_TRACE("removed");
    EXPECT_TRUE(RelatedProducts(upgradeCode).empty());
    ExpectRows(root, foreign, true);
    for (const RegistryRow& row : RegistrationRows(exe)) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(ReadValue(root, classes + row.key), std::nullopt);
    }
    ExpectCapabilities(user, false);
    for (const wchar_t* key : {L"KelvaneDemo.KelvaneFile\\shell\\open", L"KelvaneDemo.KelvaneFile\\DefaultIcon",
                               L"KelvaneDemo.KelvaneFile\\shell\\Notepad"})
        EXPECT_FALSE(KeyExists(root, classes + key)) << "the emptied key stays";
    EXPECT_FALSE(KeyExists(root, software + L"Tavemor")) << "the emptied key stays";
}

TEST_F(PackageTest, PerMachineRemovalTakesOnlyItsOwnValues) { ExpectOnlyItsOwnValuesGo(false); }

TEST_F(PackageTest, PerUserRemovalTakesOnlyItsOwnValues) { ExpectOnlyItsOwnValuesGo(true); }

}  // namespace
