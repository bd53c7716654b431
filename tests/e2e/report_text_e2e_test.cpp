// The top-level report's text: the number and source, the description, and then the system's own message for the
// failed call's code, unless the description already ends with that message (as the program's window and hook
// failures word theirs). Raised through the real report by ReportChild.exe, which ends as the report ends it.
#include <gtest/gtest.h>

#include <string>

#include "common/Text.h"
#include "tests/e2e/Driver.h"
#include "tests/support/TestSupport.h"

using namespace e2e;

namespace {

// The system's messages, as each platform words them (measured: the registry refusals of the report test).
struct Reason {
    const wchar_t* windows;
    const wchar_t* wine;
    std::wstring Text() const { return testing_support::RunningOnWine() ? wine : windows; }
};
const Reason kAccessDenied{L"Access is denied.", L"Access denied."};                         // 5
const Reason kMustBeVolatile{L"Cannot create a stable subkey under a volatile parent key.",  // 1021
                             L"Subkey must be volatile."};

struct ReportCase {
    const char* name;
    DWORD code;
    std::wstring before;   // the description up to the message it quotes
    const Reason* quoted;  // the message it quotes; none when null
    std::wstring after;    // and what follows it
    bool reasonAppended;   // whether the report must add the code's message after the description
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class ReportTextTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportTextTest, TheSystemsMessageFollowsTheDescriptionOnlyWhenItDoesNotEndWithIt) {
    const ReportCase& c = GetParam();
    const std::wstring description = c.before + (c.quoted ? c.quoted->Text() : L"") + c.after;
    const std::wstring exe = testing_support::BinaryDirectory() + L"\\ReportChild.exe";
    Instance child = Instance::Launch(L"26001 " + std::to_wstring(c.code) + L" \"" + description + L"\"", L"", exe);
    HWND box = WaitForMessageBox(child.Pid());
    ASSERT_NE(box, nullptr) << "no top-level error report";
    EXPECT_EQ(WindowText(box), L"Kelvane");
    std::wstring expected = L"Error 26001 in Kelvane.ReportChild\r\n\r\n" + description;
    if (c.reasonAppended) expected += L"\r\n\r\n" + kAccessDenied.Text();
    EXPECT_EQ(MessageBoxText(box), expected);
    AnswerMessageBox(box);
    EXPECT_EQ(child.WaitForExit(), 1u);  // the top-level report's exit code
}

INSTANTIATE_TEST_SUITE_P(
    Report, ReportTextTest,
    ::testing::Values(
        // As the window's failures word it: what failed, then the system's message.
        ReportCase{"EndsWithTheMessage", 5, L"Could not create the main window: ", &kAccessDenied, L"", false},
        // As the hook's failures word it: the message alone.
        ReportCase{"IsTheMessage", 5, L"", &kAccessDenied, L"", false},
        ReportCase{"WithoutTheMessage", 5, L"Failed to set registry value", nullptr, L"", true},
        ReportCase{"MessageInsideNotAtTheEnd", 5, L"", &kAccessDenied, L" while writing the open verb", true},
        ReportCase{"EndsWithAnotherCodesMessage", 5, L"Failed: ", &kMustBeVolatile, L"", true}),
    [](const auto& param) { return std::string(param.param.name); });

// No system call failed (code 0): nothing follows the description.
TEST(ReportTextNoCode, OnlyTheDescription) {
    const std::wstring exe = testing_support::BinaryDirectory() + L"\\ReportChild.exe";
    Instance child = Instance::Launch(L"7 0 \"Out of patience\"", L"", exe);
    HWND box = WaitForMessageBox(child.Pid());
    ASSERT_NE(box, nullptr) << "no top-level error report";
    EXPECT_EQ(MessageBoxText(box), L"Error 7 in Kelvane.ReportChild\r\n\r\nOut of patience");
    AnswerMessageBox(box);
    EXPECT_EQ(child.WaitForExit(), 1u);
}

}  // namespace
