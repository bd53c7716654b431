// The .QRX registration that every first instance writes, checked through the registry, through reg.exe and
// through the shell that follows it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <source_location>
#include <vector>

#include "common/Text.h"
#include "common/UniqueHandle.h"
#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/Session.h"
#include "tests/support/Caller.h"
#include "tests/support/TestSupport.h"

using namespace e2e;

namespace {

constexpr wchar_t kClass[] = L"KelvaneDemo.KelvaneFile";

std::vector<std::wstring> Subkeys(HKEY root, const std::wstring& path) {
    std::vector<std::wstring> names;
    UniqueRegKey key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_ENUMERATE_SUB_KEYS, key.put()) != ERROR_SUCCESS) return names;
    wchar_t name[256];
    for (DWORD i = 0; RegEnumKeyW(key.get(), i, name, 256) == ERROR_SUCCESS; ++i) names.emplace_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

constexpr wchar_t kUserClasses[] = L"Software\\Classes\\";
// The machine's classes by their own path: on Windows HKEY_CLASSES_ROOT shows the user's classes ahead of them.
constexpr wchar_t kMachineClasses[] = L"SOFTWARE\\Classes\\";

void WriteRows(HKEY root, const std::wstring& prefix, const std::vector<RegistryRow>& rows) {
    for (const RegistryRow& row : rows) {
        UniqueRegKey key;
        ASSERT_EQ(RegCreateKeyExW(root, (prefix + row.key).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(),
                                  nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(row.data.c_str()),
                                 static_cast<DWORD>((row.data.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
}

void ExpectRows(HKEY root, const std::wstring& prefix, const std::vector<RegistryRow>& rows,
                std::source_location caller = std::source_location::current()) {
    const testing_support::CallerTrace trace(caller);
    for (const RegistryRow& row : rows)
        EXPECT_EQ(ReadValue(root, prefix + row.key), (StoredValue{REG_SZ, row.data})) << text::ToUtf8(prefix + row.key);
}

// The registration's keys, read-only for everyone, as a standard user finds the keys an administrator's
// registration (or an installer) left: under Wine the descriptors hold while this test's Wine server runs.
class ReadOnlyRows {
public:
    ReadOnlyRows(HKEY root, const std::wstring& prefix, const std::vector<RegistryRow>& rows) {
        for (const RegistryRow& row : rows) {
            locks_.push_back(std::make_unique<testing_support::ReadOnlyKey>(root, prefix + row.key));
            locked_ = locked_ && locks_.back()->Locked();
        }
    }
    bool Locked() const { return locked_; }

private:
    std::vector<std::unique_ptr<testing_support::ReadOnlyKey>> locks_;
    bool locked_ = true;
};

// The top-level report of a refused registration: the program's caption, the accessor's number and the write
// it was refused.
void ExpectRegistrationReport(HWND box, const std::wstring& failure,
                              std::source_location caller = std::source_location::current()) {
    const testing_support::CallerTrace trace(caller);
    EXPECT_EQ(WindowText(box), L"Kelvane");
    const std::wstring report = MessageBoxText(box);
    EXPECT_NE(report.find(L"26001"), std::wstring::npos) << text::ToUtf8(report);
    EXPECT_NE(report.find(failure), std::wstring::npos) << text::ToUtf8(report);
}

// Runs reg.exe, as a user would, and answers what it printed.
std::string RegQuery(const std::wstring& key) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    UniqueKernelHandle readEnd, writeEnd;
    if (!CreatePipe(readEnd.put(), writeEnd.put(), &inherit, 0)) return {};
    SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = writeEnd.get();
    std::wstring commandLine = L"reg.exe query \"" + key + L"\" /s";
    PROCESS_INFORMATION info{};
    std::string output;
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                       &startup, &info)) {
        const UniqueKernelHandle process(info.hProcess), thread(info.hThread);
        // Only reg.exe holds the write end now: the reads end when it does.
        writeEnd.reset();
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(readEnd.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) output.append(buffer, read);
        WaitForSingleObject(process.get(), 10000);
    }
    output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
    return output;
}

class RegistrationTest : public RegistrationFixture {
protected:
    // Launches a first instance of this executable and waits for its window; answers it.
    HWND RunFirst(const std::wstring& exe = KelvanePath(), const std::wstring& arguments = L"") {
        first_ = std::make_unique<Instance>(Instance::Launch(arguments, L"", exe));
        return WaitForMarkedWindow();
    }

    std::unique_ptr<Instance> first_;
    testing_support::ScratchFolder folder_{L"registration"};
    // Where copies of the program stand: in no user's profile, so that they write the machine's classes (a copy
    // in the temporary folder, which lies in the profile, is the user's).
    testing_support::ScratchFolder copies_{L"registration", testing_support::OutsideEveryProfile()};
};

TEST_F(RegistrationTest, FirstLaunchWritesEveryRowUnderBothClassRoots) {
    ASSERT_NE(RunFirst(), nullptr);
    for (const RegistryRow& row : RegistrationRows(KelvanePath())) {
        EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, row.key), (StoredValue{REG_SZ, row.data})) << text::ToUtf8(row.key);
        EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\" + row.key), (StoredValue{REG_SZ, row.data}))
            << text::ToUtf8(row.key);
    }
    // No print, new or install verb.
    EXPECT_EQ(Subkeys(HKEY_CLASSES_ROOT, std::wstring(kClass) + L"\\shell"),
              (std::vector<std::wstring>{L"Notepad", L"open"}));
    // A launch that may write the machine's classes writes nothing in the user's.
    for (const wchar_t* key : {L".QRX", kClass}) {
        UniqueRegKey user;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (kUserClasses + std::wstring(key)).c_str(), 0, KEY_QUERY_VALUE,
                                user.put()),
                  ERROR_FILE_NOT_FOUND)
            << text::ToUtf8(key);
    }

    // reg.exe sees the same.
    const std::string listed = RegQuery(L"HKCR\\.QRX");
    EXPECT_NE(listed.find("REG_SZ"), std::string::npos) << listed;
    EXPECT_NE(listed.find("KelvaneDemo.KelvaneFile"), std::string::npos) << listed;
    const std::string command = RegQuery(L"HKCR\\KelvaneDemo.KelvaneFile\\shell\\open\\command");
    EXPECT_NE(command.find(text::ToAnsi(L"\"" + KelvanePath() + L"\" \"%1\"")), std::string::npos) << command;
}

TEST_F(RegistrationTest, LaterLaunchRegistersNothing) {
    ASSERT_NE(RunFirst(), nullptr);
    const std::wstring openCommand = std::wstring(kClass) + L"\\shell\\open\\command";
    {
        UniqueRegKey key;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, openCommand.c_str(), 0, KEY_SET_VALUE, key.put()), ERROR_SUCCESS);
        const wchar_t changed[] = L"changed";
        RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(changed), sizeof changed);
    }
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L".QRX");

    Instance later = Instance::Launch(L"");
    EXPECT_EQ(later.WaitForExit(), static_cast<DWORD>(mMain::kExitDone));
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, openCommand), (StoredValue{REG_SZ, L"changed"}));
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, L".QRX"), std::nullopt);
}

TEST_F(RegistrationTest, CopyElsewhereRegistersItsOwnQuotedPathWithLowerCaseExe) {
    const std::wstring spaced = copies_.Path() + L"\\with spaces";
    ASSERT_TRUE(CreateDirectoryW(spaced.c_str(), nullptr));
    const struct {
        std::wstring copy;        // where the executable is copied to and started from
        std::wstring registered;  // the path the registration must name
    } cases[] = {
        {spaced + L"\\Renamed.EXE", spaced + L"\\Renamed.exe"},
        {L"C:\\KelvaneAtRoot.bin", L"C:\\KelvaneAtRoot.exe"},  // a drive root: one backslash
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(CopyFileW(KelvanePath().c_str(), c.copy.c_str(), FALSE));
        HWND form = RunFirst(c.copy);
        ASSERT_NE(form, nullptr) << text::ToUtf8(c.copy);
        const std::wstring quoted = L"\"" + c.registered + L"\"";
        for (const std::wstring& prefix : {std::wstring(), std::wstring(L"SOFTWARE\\Classes\\")}) {
            const HKEY root = prefix.empty() ? HKEY_CLASSES_ROOT : HKEY_LOCAL_MACHINE;
            EXPECT_EQ(ReadValue(root, prefix + kClass + L"\\shell\\open\\command"),
                      (StoredValue{REG_SZ, quoted + L" \"%1\""}));
            EXPECT_EQ(ReadValue(root, prefix + kClass + L"\\DefaultIcon"), (StoredValue{REG_SZ, quoted + L",1"}));
        }
        CloseAndWait(form, *first_);
        DeleteFileW(c.copy.c_str());
    }
}

TEST_F(RegistrationTest, ShellOpensADocumentInANewInstanceOrHandsItToTheRunningOne) {
    // Register, then close: the shell must start Kelvane itself.
    HWND form = RunFirst();
    ASSERT_NE(form, nullptr);
    CloseAndWait(form, *first_);
    ASSERT_TRUE(WaitUntil([] { return !InstanceMutexExists(); }));

    const std::wstring first = folder_.WriteFile(L"first.qrx", "opened by the shell");
    UniqueKernelHandle started;
    ASSERT_TRUE(ShellOpen(first, &started));
    form = WaitForMarkedWindow();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return ControlText(form, controls::kTxtDemo) == L"opened by the shell"; }));
    EXPECT_EQ(ControlText(form, controls::kLblCurrent), first);

    const std::wstring second = folder_.WriteFile(L"second.qrx", "handed over by the shell");
    UniqueKernelHandle handing;
    ASSERT_TRUE(ShellOpen(second, &handing));
    ASSERT_TRUE(handing);
    EXPECT_EQ(WaitForSingleObject(handing.get(), 15000), WAIT_OBJECT_0);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(handing.get(), &code);
    EXPECT_EQ(code, static_cast<DWORD>(mMain::kExitDone));
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"handed over by the shell");
    EXPECT_EQ(FindMarkedWindow(), form);
}

TEST_F(RegistrationTest, RefusedRegistrationEndsTheLaunchThroughTheErrorReportBeforeAnyWindowShows) {
    // A volatile class key refuses the non-volatile verb keys beneath it: in the machine's classes and in the
    // user's, so that neither takes the registration.
    ASSERT_EQ(testing_support::CreateVolatileKey(HKEY_CLASSES_ROOT, kClass), ERROR_SUCCESS);
    ASSERT_EQ(testing_support::CreateVolatileKey(HKEY_CURRENT_USER, kUserClasses + std::wstring(kClass)),
              ERROR_SUCCESS);

    Instance refused = Instance::Launch(L"");
    HWND box = WaitForMessageBox(refused.Pid());
    ASSERT_NE(box, nullptr);
    // The user's refusal ended the launch: the report names it.
    ExpectRegistrationReport(box,
                             L"Failed to set registry value Key: '-2147483647',Section: "
                             L"'Software\\Classes\\KelvaneDemo.KelvaneFile\\shell\\open',Key: '' to value: '&Open'");
    EXPECT_EQ(FindMarkedWindow(), nullptr) << "the window must never be marked";
    // What was written before the refusal stays.
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, L".QRX"), (StoredValue{REG_SZ, kClass}));
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, kClass), (StoredValue{REG_SZ, L"Tavemor Kelvane Demo"}));

    AnswerMessageBox(box);
    EXPECT_EQ(refused.WaitForExit(), 1u);  // the top-level report's documented exit code
    EXPECT_FALSE(InstanceMutexExists());

    // Once the refusal is lifted the next launch runs normally.
    RemoveRegistration();
    HWND form = RunFirst();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(form) != FALSE; }));
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, std::wstring(kClass) + L"\\shell\\open"), (StoredValue{REG_SZ, L"&Open"}));
}

// A standard user launching another copy than the one registered machine-wide: the machine's classes refuse,
// and the same seven values go to the user's classes; the launch goes on as any other.
TEST_F(RegistrationTest, ReadOnlyMachineClassesNamingAnOlderCopyGiveAPerUserRegistration) {
    const std::vector<RegistryRow> older = RegistrationRows(L"C:\\Program Files\\Kelvane 0.9\\Kelvane.exe");
    WriteRows(HKEY_LOCAL_MACHINE, kMachineClasses, older);
    const ReadOnlyRows locked(HKEY_LOCAL_MACHINE, kMachineClasses, older);
    ASSERT_TRUE(locked.Locked());

    const std::wstring document = folder_.WriteFile(L"standard.qrx", "opened by a standard user");
    HWND form = RunFirst(KelvanePath(), L"\"" + document + L"\"");
    ASSERT_NE(form, nullptr) << "the launch must go on";
    EXPECT_TRUE(WaitUntil([&] { return ControlText(form, controls::kTxtDemo) == L"opened by a standard user"; }));
    EXPECT_TRUE(MessageBoxes(first_->Pid()).empty()) << "no report";
    ExpectRows(HKEY_CURRENT_USER, kUserClasses, RegistrationRows(KelvanePath()));
    ExpectRows(HKEY_LOCAL_MACHINE, kMachineClasses, older);

    const std::wstring second = folder_.WriteFile(L"second.qrx", "handed over");
    Instance later = Instance::Launch(L"\"" + second + L"\"");
    EXPECT_EQ(later.WaitForExit(), static_cast<DWORD>(mMain::kExitDone));
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"handed over");
    CloseAndWait(form, *first_);
    EXPECT_EQ(first_->WaitForExit(), 0u);
}

TEST_F(RegistrationTest, ReadOnlyUserClassesTooEndTheLaunchThroughTheErrorReport) {
    const std::vector<RegistryRow> older = RegistrationRows(L"C:\\Program Files\\Kelvane 0.9\\Kelvane.exe");
    WriteRows(HKEY_LOCAL_MACHINE, kMachineClasses, older);
    WriteRows(HKEY_CURRENT_USER, kUserClasses, older);
    const ReadOnlyRows machine(HKEY_LOCAL_MACHINE, kMachineClasses, older);
    const ReadOnlyRows user(HKEY_CURRENT_USER, kUserClasses, older);
    ASSERT_TRUE(machine.Locked() && user.Locked());

    Instance refused = Instance::Launch(L"");
    HWND box = WaitForMessageBox(refused.Pid());
    ASSERT_NE(box, nullptr);
    ExpectRegistrationReport(box,
                             L"Failed to set registry value Key: '-2147483647',Section: "
                             L"'Software\\Classes\\KelvaneDemo.KelvaneFile\\shell\\open\\command'");
    EXPECT_EQ(FindMarkedWindow(), nullptr);
    AnswerMessageBox(box);
    EXPECT_EQ(refused.WaitForExit(), 1u);
    ExpectRows(HKEY_CURRENT_USER, kUserClasses, older);
}

// A copy in a folder whose name the ANSI code page cannot carry: every root names its exact path.
TEST_F(RegistrationTest, CopyInACyrillicAndCjkFolderIsRegisteredByItsExactPath) {
    const std::wstring folder = copies_.Path() + L"\\\u7528\u6237";
    const std::wstring inner = folder + L"\\\u0414\u043C\u0438\u0442\u0440\u0438\u0439";  // 用户\Дмитрий
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(inner.c_str(), nullptr));
    const std::wstring copy = inner + L"\\Kelvane.exe";
    ASSERT_TRUE(CopyFileW(KelvanePath().c_str(), copy.c_str(), FALSE));

    HWND form = RunFirst(copy);
    ASSERT_NE(form, nullptr);
    const std::vector<RegistryRow> rows = RegistrationRows(copy);
    ExpectRows(HKEY_CLASSES_ROOT, L"", rows);
    ExpectRows(HKEY_LOCAL_MACHINE, kMachineClasses, rows);
    CloseAndWait(form, *first_);

    // The same copy as a standard user, with the machine's classes naming another: the user's classes name it.
    const std::vector<RegistryRow> older = RegistrationRows(L"C:\\Kelvane\\Kelvane.exe");
    WriteRows(HKEY_LOCAL_MACHINE, kMachineClasses, older);
    {
        const ReadOnlyRows locked(HKEY_LOCAL_MACHINE, kMachineClasses, older);
        ASSERT_TRUE(locked.Locked());
        form = RunFirst(copy);
        ASSERT_NE(form, nullptr);
        ExpectRows(HKEY_CURRENT_USER, kUserClasses, rows);
        CloseAndWait(form, *first_);
    }
    DeleteFileW(copy.c_str());
}

}  // namespace
