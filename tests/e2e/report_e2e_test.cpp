// The top-level error report gives the reason: after the error's number, source and description, the system's own
// message for the failed call's code. Driven through real registry refusals of the file-type registration, made
// in the machine's classes and in the user's alike, since a refusal of the machine's alone turns the launch to the
// user's.
#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "common/Text.h"
#include "common/UniqueHandle.h"
#include "tests/e2e/Driver.h"
#include "tests/support/TestSupport.h"

using namespace e2e;

namespace {

constexpr wchar_t kClass[] = L"KelvaneDemo.KelvaneFile";
constexpr wchar_t kOpenVerb[] = L"KelvaneDemo.KelvaneFile\\shell\\open";

// The description of the write that ends the launch: the open verb's default value in the user's classes, where
// the launch turned when the machine's refused.
constexpr wchar_t kOpenVerbFailure[] =
    L"Failed to set registry value Key: '-2147483647',Section: "
    L"'Software\\Classes\\KelvaneDemo.KelvaneFile\\shell\\open',Key: '' to value: '&Open'";

// The two classes roots a launch writes: the machine's (HKCR, one store with HKLM\SOFTWARE\Classes under Wine)
// and the user's.
struct ClassesRoot {
    HKEY root;
    const wchar_t* prefix;
};
const ClassesRoot kClassesRoots[] = {{HKEY_CLASSES_ROOT, L""}, {HKEY_CURRENT_USER, L"Software\\Classes\\"}};

bool SetKeySecurity(const ClassesRoot& at, const wchar_t* path, const wchar_t* sddl) {
    UniqueLocalMemory<PSECURITY_DESCRIPTOR> descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, descriptor.put(), nullptr))
        return false;
    UniqueRegKey key;
    return RegOpenKeyExW(at.root, (std::wstring(at.prefix) + path).c_str(), 0, WRITE_DAC, key.put()) == ERROR_SUCCESS &&
           RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, descriptor.get()) == ERROR_SUCCESS;
}

// A key left read-only by a refusal case is opened up again first, so that it can go.
void Unrefuse() {
    for (const ClassesRoot& at : kClassesRoots) SetKeySecurity(at, kOpenVerb, L"D:P(A;;KA;;;WD)");
    RemoveRegistration();
}

// The arrangement in both classes roots.
bool InBothRoots(bool (*arrange)(const ClassesRoot&)) {
    for (const ClassesRoot& at : kClassesRoots)
        if (!arrange(at)) return false;
    return true;
}

struct Refusal {
    const char* name;
    bool (*arrange)(const ClassesRoot&);  // makes the registry refuse the open verb's write under that root
    const wchar_t* windowsReason;         // the system's own message for the refusal's code, as Windows words it
    const wchar_t* wineReason;            // and as Wine does
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class TopLevelReport : public ::testing::TestWithParam<Refusal> {
protected:
    void SetUp() override {
        EndAllInstances();
        Unrefuse();
    }
    void TearDown() override {
        EndAllInstances();
        Unrefuse();
    }
};

TEST_P(TopLevelReport, GivesTheSystemsReasonAfterTheDescription) {
    ASSERT_TRUE(InBothRoots(GetParam().arrange)) << "could not arrange the refusal";
    Instance refused = Instance::Launch(L"");
    HWND box = WaitForMessageBox(refused.Pid());
    ASSERT_NE(box, nullptr) << "no top-level error report";
    const wchar_t* reason = testing_support::RunningOnWine() ? GetParam().wineReason : GetParam().windowsReason;
    EXPECT_EQ(MessageBoxText(box),
              std::wstring(L"Error 26001 in Kelvane.cRegistry\r\n\r\n") + kOpenVerbFailure + L"\r\n\r\n" + reason);
    AnswerMessageBox(box);
    EXPECT_EQ(refused.WaitForExit(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, TopLevelReport,
    ::testing::Values(
        // A key that a standard user may read but not write, as an administrator's earlier registration left it:
        // ERROR_ACCESS_DENIED (5).
        Refusal{"ReadOnlyVerbKey",
                [](const ClassesRoot& at) {
                    UniqueRegKey key;
                    return RegCreateKeyExW(at.root, (std::wstring(at.prefix) + kOpenVerb).c_str(), 0, nullptr,
                                           REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.put(),
                                           nullptr) == ERROR_SUCCESS &&
                           SetKeySecurity(at, kOpenVerb, L"D:P(A;;KR;;;WD)(A;;WD;;;WD)");
                },
                L"Access is denied.", L"Access denied."},
        // A volatile class key refuses the non-volatile verb keys beneath it: ERROR_CHILD_MUST_BE_VOLATILE (1021).
        Refusal{"VolatileClassKey",
                [](const ClassesRoot& at) {
                    return testing_support::CreateVolatileKey(at.root, std::wstring(at.prefix) + kClass) ==
                           ERROR_SUCCESS;
                },
                L"Cannot create a stable subkey under a volatile parent key.", L"Subkey must be volatile."}),
    [](const ::testing::TestParamInfo<Refusal>& refusal) { return std::string(refusal.param.name); });

}  // namespace
