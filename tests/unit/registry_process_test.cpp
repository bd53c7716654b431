// Process-level facts of the accessor: the error source follows the executable's current name, and no key
// handle outlives a call on any path.
#include "common/UniqueHandle.h"
#include "tests/support/TestSupport.h"
#include "tests/unit/registry_support.h"

#include <fstream>
#include <sstream>

namespace regtest {
namespace {

constexpr wchar_t kSourceOutVariable[] = L"KELVANE_REG_SOURCE_OUT";

std::optional<std::wstring> Environment(const wchar_t* name) {
    wchar_t buffer[1024];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 1024);
    if (length == 0 || length >= 1024) return std::nullopt;
    return std::wstring(buffer, length);
}

// Run by the renamed copy only: writes the sources of errors raised on several paths, one to a line.
TEST(RegistryRenamedHelper, WritesErrorSources) {
    const std::optional<std::wstring> out = Environment(kSourceOutVariable);
    if (!out) GTEST_SKIP() << "run by RegistryErrorSource.FollowsRenamedExecutable";
    std::vector<std::wstring> sources;
    cRegistry reg;
    sources.push_back(Raised([&] { reg.CreateKey(); }).Source());
    reg.ValueType(0);
    sources.push_back(Raised([&] { reg.Value(Variant(L"x")); }).Source());
    sources.push_back(Raised([&] { reg.CreateAdditionalEXEAssociations(L"c", {}); }).Source());
    reg.ValueType(1);
    sources.push_back(Raised([&] { reg.Value(Variant::MissingArgument()); }).Source());
    std::ofstream file(text::ToAnsi(*out), std::ios::binary);
    for (const std::wstring& source : sources) file << text::ToUtf8(source) << "\n";
}

TEST(RegistryErrorSource, FollowsRenamedExecutable) {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring folder = std::wstring(temp) + L"kelvane_reg_" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    const std::wstring copy = folder + L"\\Renamed Tool.exe";
    const std::wstring out = folder + L"\\sources.txt";
    DeleteFileW(out.c_str());
    ASSERT_TRUE(CopyFileW(process::ExecutablePath().c_str(), copy.c_str(), FALSE));

    std::wstring commandLine = L"\"" + copy + L"\" --gtest_filter=RegistryRenamedHelper.WritesErrorSources";
    ASSERT_TRUE(SetEnvironmentVariableW(kSourceOutVariable, out.c_str()));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessW(copy.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        folder.c_str(), &startup, &child);
    SetEnvironmentVariableW(kSourceOutVariable, nullptr);
    ASSERT_TRUE(started);
    const UniqueKernelHandle process(child.hProcess), thread(child.hThread);
    // A safety net against a hung child, not a measure of time.
    EXPECT_EQ(WaitForSingleObject(process.get(), 120000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.get(), &exitCode);
    EXPECT_EQ(exitCode, 0u);

    std::ifstream file(text::ToAnsi(out), std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    file.close();
    EXPECT_EQ(contents.str(), "Renamed Tool.cRegistry\nRenamed Tool.cRegistry\nRenamed Tool.cRegistry\nRenamed Tool\n");
    DeleteFileW(out.c_str());
    DeleteFileW(copy.c_str());
    RemoveDirectoryW(folder.c_str());
}

class RegistryHandles : public ScratchKey {
protected:
    void TearDown() override {
        for (const wchar_t* key : {L"KelvaneTest.Leak", L".kvtleak", L"KelvaneTest.LeakRefused", L".kvtleakr"}) {
            RegDeleteTreeW(HKEY_CLASSES_ROOT, key);
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, (L"SOFTWARE\\Classes\\" + std::wstring(key)).c_str());
        }
        ScratchKey::TearDown();
    }
};

TEST_F(RegistryHandles, NoCallLeavesAKeyOpen) {
    if (!testing_support::RunningOnWine()) GTEST_SKIP() << "counts on Wine handing out the lowest free handle value";
    RawCreateVolatile(HKEY_CURRENT_USER, Path(L"vol"));
    RawSet(HKEY_CURRENT_USER, Path(L"data"), L"sz", REG_SZ, Bytes(std::string("abc\0", 4)));
    RawSet(HKEY_CURRENT_USER, Path(L"data"), L"ex", REG_EXPAND_SZ, Bytes(std::string("%WINDIR%\0", 9)));
    RawSet(HKEY_CURRENT_USER, Path(L"data"), L"dw", REG_DWORD, {1, 2, 3, 4});
    RawSet(HKEY_CURRENT_USER, Path(L"data"), L"be", REG_DWORD_BIG_ENDIAN, {1, 2, 3, 4, 5});
    RawSet(HKEY_CURRENT_USER, Path(L"data"), L"bin", REG_BINARY, {1, 2, 3});
    RawSet(HKEY_CURRENT_USER, Path(L"data\\sub"), L"", REG_SZ, {0});
    RawCreateVolatile(HKEY_CLASSES_ROOT, L"KelvaneTest.LeakRefused");

    const auto ignoring = [](const std::function<void()>& call) {
        return [call] {
            try {
                call();
            } catch (const RaisedError&) {
            }
        };
    };
    const auto read = [this](const wchar_t* section, const wchar_t* name) {
        return [this, section, name] { At(section, name).Value(); };
    };
    const auto write = [this](const wchar_t* section, const wchar_t* name, int32_t type, Variant value) {
        return [this, section, name, type, value] {
            cRegistry reg = At(section, name);
            reg.ValueType(type);
            reg.Value(value);
        };
    };
    const std::wstring longName(20000, L'n');
    const struct {
        const char* label;
        std::function<void()> call;
    } operations[] = {
        {"KeyExists true", [this] { At(L"data").KeyExists(); }},
        {"KeyExists false", [this] { At(L"missing").KeyExists(); }},
        {"CreateKey", [this] { At(L"made").CreateKey(); }},
        {"CreateKey refused", ignoring([this] { At(L"vol\\kid").CreateKey(); })},
        {"DeleteKey", [this] { At(L"made").CreateKey(), At(L"made").DeleteKey(); }},
        {"DeleteKey missing", ignoring([this] { At(L"missing").DeleteKey(); })},
        {"DeleteValue", [this, write] { write(L"data", L"tmp", 4, int32_t{1})(), At(L"data", L"tmp").DeleteValue(); }},
        {"DeleteValue missing key", ignoring([this] { At(L"missing", L"v").DeleteValue(); })},
        {"DeleteValue missing value", ignoring([this] { At(L"data", L"none").DeleteValue(); })},
        {"read sz", read(L"data", L"sz")},
        {"read expand sz", read(L"data", L"ex")},
        {"read dword", read(L"data", L"dw")},
        {"read big endian", read(L"data", L"be")},
        {"read binary", read(L"data", L"bin")},
        {"read missing value", read(L"data", L"none")},
        {"read missing key", read(L"missing", L"none")},
        {"write text", write(L"data", L"w", 1, Variant(L"%a%"))},
        {"write bytes", write(L"data", L"w", 3, Variant(std::vector<uint8_t>{1}))},
        {"write dword", write(L"data", L"w", 5, Variant(int16_t{-1}))},
        {"write dword non-integer", ignoring(write(L"data", L"w", 4, Variant(L"x")))},
        {"write refused key", ignoring(write(L"vol\\kid", L"w", 1, Variant(L"x")))},
        {"write binary wrong kind", ignoring(write(L"data", L"w", 3, Variant(L"x")))},
        {"write unsupported type", ignoring(write(L"data", L"w", 7, Variant(L"x")))},
        {"write refused store", ignoring(write(L"data", longName.c_str(), 1, Variant(L"x")))},
        {"write type mismatch", ignoring(write(L"data", L"w", 1, Variant::MissingArgument()))},
        {"EnumerateValues",
         [this] {
             RegistryNameList names;
             int32_t count = 0;
             At(L"data").EnumerateValues(names, count);
         }},
        {"EnumerateSections",
         [this] {
             RegistryNameList names;
             int32_t count = 0;
             At(L"data").EnumerateSections(names, count);
         }},
        {"CreateEXEAssociation",
         [] {
             cRegistry().CreateEXEAssociation(L"C:\\k.exe", L"KelvaneTest.Leak", L"D", L"kvtleak", L"", true, L"", true,
                                              L"", true, L"", 0);
         }},
        {"CreateEXEAssociation refused", ignoring([] {
             cRegistry().CreateEXEAssociation(L"C:\\k.exe", L"KelvaneTest.LeakRefused", L"D", L"kvtleakr");
         })},
        {"CreateAdditionalEXEAssociations",
         [] {
             cRegistry().CreateAdditionalEXEAssociations(L"KelvaneTest.Leak", {L"v", L"V", L"v.exe"});
         }},
        {"CreateAdditionalEXEAssociations refused verb",
         [] {
             cRegistry().CreateAdditionalEXEAssociations(L"KelvaneTest.LeakRefused", {L"v", L"V", L"v.exe"});
         }},
        {"CreateAdditionalEXEAssociations invalid",
         ignoring([] { cRegistry().CreateAdditionalEXEAssociations(L"KelvaneTest.Leak", {L"v"}); })},
        {"CreateAdditionalEXEAssociations missing class", ignoring([] {
             cRegistry().CreateAdditionalEXEAssociations(L"KelvaneTest.Nowhere", {L"v", L"V", L"c"});
         })},
    };
    constexpr int kRepeats = 2000;
    for (const auto& operation : operations) {
        operation.call();  // first use may open cached handles of the system's own
        const uintptr_t before = testing_support::FreshHandleValue();
        for (int i = 0; i < kRepeats; ++i) operation.call();
        EXPECT_EQ(testing_support::FreshHandleValue(), before) << operation.label;
    }
}

}  // namespace
}  // namespace regtest
