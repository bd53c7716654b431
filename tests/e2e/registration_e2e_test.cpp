// The .QRX registration that every first instance writes, checked through the registry, through reg.exe and
// through the shell that follows it.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "common/Text.h"
#include "common/UniqueHandle.h"
#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/support/TestSupport.h"

using namespace e2e;

namespace {

constexpr wchar_t kClass[] = L"KelvaneDemo.KelvaneFile";

struct StoredValue {
    DWORD type;
    std::wstring data;
    friend bool operator==(const StoredValue&, const StoredValue&) = default;
};

std::optional<StoredValue> ReadDefault(HKEY root, const std::wstring& path) {
    UniqueRegKey key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key.get(), nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    std::wstring data(size / sizeof(wchar_t), L'\0');
    RegQueryValueExW(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    while (!data.empty() && data.back() == L'\0') data.pop_back();
    return StoredValue{type, data};
}

std::vector<std::wstring> Subkeys(HKEY root, const std::wstring& path) {
    std::vector<std::wstring> names;
    UniqueRegKey key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_ENUMERATE_SUB_KEYS, key.put()) != ERROR_SUCCESS) return names;
    wchar_t name[256];
    for (DWORD i = 0; RegEnumKeyW(key.get(), i, name, 256) == ERROR_SUCCESS; ++i) names.emplace_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

void RemoveRegistration() {
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE}) {
        const std::wstring prefix = root == HKEY_LOCAL_MACHINE ? L"SOFTWARE\\Classes\\" : L"";
        RegDeleteTreeW(root, (prefix + kClass).c_str());
        RegDeleteTreeW(root, (prefix + L".QRX").c_str());
    }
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

class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        EndAllInstances();
        RemoveRegistration();
    }
    void TearDown() override {
        EndAllInstances();
        RemoveRegistration();
    }

    // Launches a first instance of this executable and waits for its window; answers it.
    HWND RunFirst(const std::wstring& exe = KelvanePath(), const std::wstring& arguments = L"") {
        first_ = std::make_unique<Instance>(Instance::Launch(arguments, L"", exe));
        return WaitForMarkedWindow();
    }

    std::unique_ptr<Instance> first_;
    testing_support::ScratchFolder folder_{L"registration"};
};

TEST_F(RegistrationTest, FirstLaunchWritesEveryRowUnderBothClassRoots) {
    ASSERT_NE(RunFirst(), nullptr);
    const std::wstring quoted = L"\"" + KelvanePath() + L"\"";
    const struct {
        std::wstring key;
        std::wstring data;
    } rows[] = {
        {L".QRX", kClass},
        {kClass, L"Tavemor Kelvane Demo"},
        {std::wstring(kClass) + L"\\shell\\open", L"&Open"},
        {std::wstring(kClass) + L"\\shell\\open\\command", quoted + L" \"%1\""},
        {std::wstring(kClass) + L"\\DefaultIcon", quoted + L",1"},
        {std::wstring(kClass) + L"\\shell\\Notepad", L"Open with &Notepad"},
        {std::wstring(kClass) + L"\\shell\\Notepad\\command", L"NOTEPAD.EXE \"%1\""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, row.key), (StoredValue{REG_SZ, row.data})) << text::ToUtf8(row.key);
        EXPECT_EQ(ReadDefault(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\" + row.key), (StoredValue{REG_SZ, row.data}))
            << text::ToUtf8(row.key);
    }
    // No print, new or install verb.
    EXPECT_EQ(Subkeys(HKEY_CLASSES_ROOT, std::wstring(kClass) + L"\\shell"),
              (std::vector<std::wstring>{L"Notepad", L"open"}));

    // reg.exe sees the same.
    const std::string listed = RegQuery(L"HKCR\\.QRX");
    EXPECT_NE(listed.find("REG_SZ"), std::string::npos) << listed;
    EXPECT_NE(listed.find("KelvaneDemo.KelvaneFile"), std::string::npos) << listed;
    const std::string command = RegQuery(L"HKCR\\KelvaneDemo.KelvaneFile\\shell\\open\\command");
    EXPECT_NE(command.find(text::ToAnsi(quoted + L" \"%1\"")), std::string::npos) << command;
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
    EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, openCommand), (StoredValue{REG_SZ, L"changed"}));
    EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, L".QRX"), std::nullopt);
}

TEST_F(RegistrationTest, CopyElsewhereRegistersItsOwnQuotedPathWithLowerCaseExe) {
    const std::wstring spaced = folder_.Path() + L"\\with spaces";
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
            EXPECT_EQ(ReadDefault(root, prefix + kClass + L"\\shell\\open\\command"),
                      (StoredValue{REG_SZ, quoted + L" \"%1\""}));
            EXPECT_EQ(ReadDefault(root, prefix + kClass + L"\\DefaultIcon"), (StoredValue{REG_SZ, quoted + L",1"}));
        }
        CloseAndWait(form, *first_);
        DeleteFileW(c.copy.c_str());
    }
}

bool ShellOpen(const std::wstring& document, UniqueKernelHandle* process) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = document.c_str();
    info.nShow = SW_SHOWNORMAL;
    const bool started = ShellExecuteExW(&info) != FALSE;
    process->reset(info.hProcess);
    return started;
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
    // A volatile class key refuses the non-volatile verb keys beneath it.
    {
        UniqueRegKey key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, kClass, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                  key.put(), nullptr),
                  ERROR_SUCCESS);
    }

    Instance refused = Instance::Launch(L"");
    HWND box = WaitForMessageBox(refused.Pid());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(WindowText(box), L"Kelvane");
    const std::wstring report = MessageBoxText(box);
    EXPECT_NE(report.find(L"26001"), std::wstring::npos) << text::ToUtf8(report);
    EXPECT_NE(report.find(L"Failed to set registry value Key: '-2147483648',Section: "
                          L"'KelvaneDemo.KelvaneFile\\shell\\open',Key: '' to value: '&Open'"),
              std::wstring::npos)
        << text::ToUtf8(report);
    EXPECT_EQ(FindMarkedWindow(), nullptr) << "the window must never be marked";
    // What was written before the refusal stays.
    EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, L".QRX"), (StoredValue{REG_SZ, kClass}));
    EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, kClass), (StoredValue{REG_SZ, L"Tavemor Kelvane Demo"}));

    AnswerMessageBox(box);
    EXPECT_EQ(refused.WaitForExit(), 1u);  // the top-level report's documented exit code
    EXPECT_FALSE(InstanceMutexExists());

    // Once the refusal is lifted the next launch runs normally.
    RemoveRegistration();
    HWND form = RunFirst();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(form) != FALSE; }));
    EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, std::wstring(kClass) + L"\\shell\\open"), (StoredValue{REG_SZ, L"&Open"}));
}

}  // namespace
