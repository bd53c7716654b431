// Documents and the program itself at paths past MAX_PATH (260 characters): a first instance's command line, a
// hand-off, a drop and the restart registration show and name the document as typed, and a copy of the program
// in a folder that deep registers its exact path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Text.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/ProbeClient.h"
#include "tests/e2e/Session.h"

using namespace e2e;

namespace {

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

// The form that every file call takes at any length, whatever the calling program's manifest says.
std::wstring Extended(const std::wstring& path) { return L"\\\\?\\" + path; }

// A chain of folders under a scratch folder, deep enough for a file name of exactly the asked length; removed
// with everything written in it.
class DeepFolder {
public:
    // A file in it named by `length` characters in all.
    explicit DeepFolder(size_t length) {
        std::wstring folder = scratch_.Path();
        const std::wstring step = L"\\" + std::wstring(100, L'd');
        // Room left for "\" and a file name of at least 12 characters.
        while (folder.size() + step.size() + 13 <= length) {
            folder += step;
            if (!CreateDirectoryW(Extended(folder).c_str(), nullptr)) throw std::runtime_error("no deep folder");
            folders_.push_back(folder);
        }
        path_ = folder;
        const size_t nameLength = length - folder.size() - 1;
        name_ = std::wstring(nameLength - 4, L'n') + L".qrx";
    }
    ~DeepFolder() {
        for (auto file = files_.rbegin(); file != files_.rend(); ++file) DeleteFileW(Extended(*file).c_str());
        for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder)
            RemoveDirectoryW(Extended(*folder).c_str());
    }
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    const std::wstring& Path() const { return path_; }

    // The document of the asked length (another of the same length when `variant` differs), holding these bytes.
    std::wstring Document(const std::string& bytes, wchar_t variant = L'n') {
        std::wstring name = name_;
        name[0] = variant;
        const std::wstring full = path_ + L"\\" + name;
        const UniqueFile file(CreateFileW(Extended(full).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        if (!file || !WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written != bytes.size())
            throw std::runtime_error("cannot write a deep document");
        files_.push_back(full);
        return full;
    }

    // A copy of the program in this folder, named so.
    std::wstring CopyOfProgram(const std::wstring& name) {
        const std::wstring copy = path_ + L"\\" + name;
        if (!CopyFileW(Extended(KelvanePath()).c_str(), Extended(copy).c_str(), FALSE))
            throw std::runtime_error("cannot copy the program");
        files_.push_back(copy);
        return copy;
    }

private:
    testing_support::ScratchFolder scratch_{L"deep"};
    std::vector<std::wstring> folders_;
    std::vector<std::wstring> files_;
    std::wstring path_;
    std::wstring name_;
};

class LongPathTest : public ::testing::TestWithParam<size_t> {
protected:
    Session session_;
    DeepFolder deep_{GetParam()};
};

TEST_P(LongPathTest, FirstInstanceAndHandOffShowTheDocumentUnderItsName) {
    const std::wstring first = deep_.Document("on the first command line", L'a');
    ASSERT_EQ(first.size(), GetParam());
    HWND form = session_.StartFirst(Quoted(first));
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return ControlText(form, controls::kLblCurrent) == first; }))
        << text::ToUtf8(ControlText(form, controls::kLblCurrent));
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"on the first command line");
    EXPECT_TRUE(MessageBoxes(session_.First().Pid()).empty()) << "a message box came";

    const std::wstring handed = deep_.Document("handed over", L'b');
    EXPECT_EQ(Session::HandOff(handed), 0u);
    EXPECT_EQ(ControlText(form, controls::kLblCurrent), handed);
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"handed over");
    CloseAndWait(form, session_.First());
}

// Through the probe, which builds the drop block as the system does; its restart recorder shows the registration.
TEST_P(LongPathTest, DroppedDocumentIsShownAndRegisteredForARestart) {
    const std::wstring dropped = deep_.Document("dropped");
    ProbeClient probe;
    ASSERT_TRUE(probe.Ready());
    const LRESULT drop = probe.Drop({dropped});
    ASSERT_NE(drop, 0);
    ASSERT_NE(drop, -1);
    EXPECT_TRUE(WaitUntil([&] { return ControlText(probe.Form(), controls::kTxtDemo) == L"dropped"; }));
    EXPECT_EQ(ControlText(probe.Form(), controls::kLblCurrent), dropped);
    // Both lengths fit the restart command's 1,024 characters, the quotes and the terminating NUL counted.
    EXPECT_EQ(probe.RestartCommand(), Quoted(dropped));
    EXPECT_TRUE(MessageBoxes(probe.Process().Pid()).empty()) << "a message box came";
}

INSTANTIATE_TEST_SUITE_P(Characters, LongPathTest, ::testing::Values(size_t{300}, size_t{1000}),
                         [](const auto& param) { return std::to_string(param.param); });

// A copy of the program in a folder deeper than MAX_PATH names its own exact path in the registration, as typed
// (never in the "\\?\" form), and shows a document given to it.
class DeepCopyTest : public RegistrationFixture, public ::testing::WithParamInterface<size_t> {};

TEST_P(DeepCopyTest, RegistersItsExactPath) {
    DeepFolder deep(GetParam());
    ASSERT_GT(deep.Path().size(), static_cast<size_t>(MAX_PATH));
    const std::wstring copy = deep.CopyOfProgram(L"Kelvane.exe");
    const std::wstring document = deep.Document("opened by the deep copy");
    std::wstring commandLine = Quoted(copy) + L" " + Quoted(document);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(copy.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
        const DWORD error = GetLastError();
        // Measured under Wine 8.0: 2 or 3 for the plain, the extended and the 8.3 form of the program's path alike,
        // and in some runs 123 (the scratch folder's name, and so the path's length, changes from run to run).
        const bool refusedByWine = testing_support::RunningOnWine() && error == ERROR_INVALID_NAME;
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_FILENAME_EXCED_RANGE ||
            refusedByWine)
            GTEST_SKIP() << "this system starts no program from a folder past MAX_PATH (CreateProcessW: " << error
                         << ")";
        FAIL() << "the deep copy could not be started: " << error;
    }
    const UniqueKernelHandle process(info.hProcess), thread(info.hThread);
    HWND form = WaitForMarkedWindow();
    ASSERT_NE(form, nullptr) << "the deep copy showed no window";
    EXPECT_TRUE(WaitUntil([&] { return ControlText(form, controls::kTxtDemo) == L"opened by the deep copy"; }));
    EXPECT_EQ(ControlText(form, controls::kLblCurrent), document);
    for (const RegistryRow& row : RegistrationRows(copy))
        EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, row.key), (StoredValue{REG_SZ, row.data})) << text::ToUtf8(row.key);
    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(process.get(), 15000), WAIT_OBJECT_0);
}

// Documents of 400 and 1,000 characters: their folders, where the copy stands, are past MAX_PATH.
INSTANTIATE_TEST_SUITE_P(Characters, DeepCopyTest, ::testing::Values(size_t{400}, size_t{1000}),
                         [](const auto& param) { return std::to_string(param.param); });

}  // namespace
