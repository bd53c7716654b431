// The top-level error report gives the reason: after the error's number, source and description, the system's own
// message for the failed call's code. Driven through real registry refusals of the file-type registration.
#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <functional>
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

// The description of the write that the registration fails on: the open verb's default value.
constexpr wchar_t kOpenVerbFailure[] =
    L"Failed to set registry value Key: '-2147483648',Section: 'KelvaneDemo.KelvaneFile\\shell\\open',Key: '' to "
    L"value: '&Open'";

bool SetKeySecurity(const wchar_t* path, const wchar_t* sddl) {
    UniqueLocalMemory<PSECURITY_DESCRIPTOR> descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, descriptor.put(), nullptr))
        return false;
    UniqueRegKey key;
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, WRITE_DAC, key.put()) == ERROR_SUCCESS &&
           RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, descriptor.get()) == ERROR_SUCCESS;
}

void RemoveRegistration() {
    // A key left read-only by a refusal case is opened up again first, so that it can go.
    SetKeySecurity(kOpenVerb, L"D:P(A;;KA;;;WD)");
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE}) {
        const std::wstring prefix = root == HKEY_LOCAL_MACHINE ? L"SOFTWARE\\Classes\\" : L"";
        RegDeleteTreeW(root, (prefix + kClass).c_str());
        RegDeleteTreeW(root, (prefix + L".QRX").c_str());
    }
}

struct Refusal {
    const char* name;
    std::function<bool()> arrange;  // makes the registry refuse the open verb's write
    const wchar_t* windowsReason;   // the system's own message for the refusal's code, as Windows words it
    const wchar_t* wineReason;      // and as Wine does
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class TopLevelReport : public ::testing::TestWithParam<Refusal> {
protected:
    void SetUp() override {
        EndAllInstances();
        RemoveRegistration();
    }
    void TearDown() override {
        EndAllInstances();
        RemoveRegistration();
    }
};

TEST_P(TopLevelReport, GivesTheSystemsReasonAfterTheDescription) {
    ASSERT_TRUE(GetParam().arrange()) << "could not arrange the refusal";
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
                [] {
                    UniqueRegKey key;
                    return RegCreateKeyExW(HKEY_CLASSES_ROOT, kOpenVerb, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_ALL_ACCESS, nullptr, key.put(), nullptr) == ERROR_SUCCESS &&
                           SetKeySecurity(kOpenVerb, L"D:P(A;;KR;;;WD)(A;;WD;;;WD)");
                },
                L"Access is denied.", L"Access denied."},
        // A volatile class key refuses the non-volatile verb keys beneath it: ERROR_CHILD_MUST_BE_VOLATILE (1021).
        Refusal{"VolatileClassKey",
                [] {
                    UniqueRegKey key;
                    return RegCreateKeyExW(HKEY_CLASSES_ROOT, kClass, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                                           nullptr, key.put(), nullptr) == ERROR_SUCCESS;
                },
                L"Cannot create a stable subkey under a volatile parent key.", L"Subkey must be volatile."}),
    [](const ::testing::TestParamInfo<Refusal>& refusal) { return std::string(refusal.param.name); });

}  // namespace
