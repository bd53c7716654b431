// Whether a program file lies in a user's profile, where only that user reaches it: the decision from a table of
// paths, and the folders and long forms the system gives, against the test prefix's own file system.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/Text.h"
#include "platform/Profiles.h"
#include "tests/support/TestSupport.h"

namespace {

std::wstring Environment(const wchar_t* name) {
    wchar_t value[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(value, length) : std::wstring();
}

std::wstring ShortPath(const std::wstring& path) {
    wchar_t shortPath[4096];
    const DWORD length = GetShortPathNameW(path.c_str(), shortPath, 4096);
    return length > 0 && length < 4096 ? std::wstring(shortPath, length) : std::wstring();
}

TEST(UsersProfile, IsDecidedByWholeNamesWithoutRegardToCase) {
    // Bob's profile where Windows puts profiles; Дмитрий's on another drive, outside the profiles folder.
    const profiles::ProfileFolders bob{{L"C:\\Users\\Bob", L"C:\\Users\\Bob\\AppData\\Local"},
                                       L"C:\\Users",
                                       {L"C:\\Users\\Public", L"C:\\Users\\Default"}};
    const profiles::ProfileFolders elsewhere{{L"D:\\Profiles\\\u0414\u043C\u0438\u0442\u0440\u0438\u0439"}, L"", {}};
    const struct {
        const profiles::ProfileFolders& folders;
        std::wstring path;
        bool inProfile;
    } cases[] = {
        {bob, L"C:\\Users\\Bob\\Kelvane.exe", true},
        {bob, L"C:\\Users\\Bob\\AppData\\Local\\Programs\\Kelvane\\Kelvane.exe", true},  // the user package's
        {bob, L"c:\\users\\BOB\\downloads\\Kelvane-1.1.0-win32\\Kelvane.exe", true},
        {bob, L"\\\\?\\C:\\Users\\Bob\\Downloads\\Kelvane.exe", true},
        {bob, L"C:/Users/Bob/Desktop/Kelvane.exe", true},
        {bob, L"C:\\Users\\Bob", false},  // the profile itself is no file in it
        // Another user's profile: no more the machine's than one's own.
        {bob, L"C:\\Users\\Alice\\Downloads\\Kelvane.exe", true},
        {bob, L"C:\\Users\\Bob2\\Kelvane.exe", true},
        {bob, L"C:\\Users\\Public\\Downloads\\Kelvane.exe", false},
        {bob, L"C:\\USERS\\PUBLIC\\Kelvane.exe", false},
        {bob, L"C:\\Users\\Default\\AppData\\Local\\Kelvane.exe", false},
        {bob, L"C:\\Users\\Kelvane.exe", false},  // in the profiles folder, but in no profile
        {bob, L"C:\\UsersBob\\Kelvane.exe", false},
        {bob, L"C:\\Program Files\\Kelvane\\Kelvane.exe", false},
        {bob, L"C:\\Kelvane.exe", false},
        {bob, L"D:\\Users\\Bob\\Kelvane.exe", false},
        {bob, L"\\\\server\\Users\\Bob\\Kelvane.exe", false},
        {bob, L"\\\\?\\UNC\\server\\C:\\Users\\Bob\\Kelvane.exe", false},
        {elsewhere, L"D:\\PROFILES\\\u0414\u041C\u0418\u0422\u0420\u0418\u0419\\Kelvane.exe", true},
        {elsewhere, L"D:\\Profiles\\\u0414\u043C\u0438\u0442\u0440\u0438\u04392\\Kelvane.exe", false},
        {elsewhere, L"D:\\Profiles\\Alice\\Kelvane.exe", false},  // no profiles folder known: only one's own
        {elsewhere, L"C:\\Users\\Alice\\Kelvane.exe", false},
        // No folder known at all: nothing lies in a profile.
        {profiles::ProfileFolders{}, L"C:\\Users\\Bob\\Kelvane.exe", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(profiles::InAUsersProfile(c.path, c.folders), c.inProfile) << text::ToUtf8(c.path);
}

// The folders as the system names them: the profile is %USERPROFILE%, the profiles folder the one that holds it,
// Public is %PUBLIC%.
TEST(UsersProfile, FoldersAreTheSystemsOwn) {
    const profiles::ProfileFolders folders = profiles::CurrentProfileFolders();
    const std::wstring profile = Environment(L"USERPROFILE");
    ASSERT_FALSE(profile.empty());
    ASSERT_EQ(folders.own.size(), 2u);
    EXPECT_EQ(folders.own[0], profiles::LongFinalPath(profile));
    EXPECT_EQ(folders.own[1], profiles::LongFinalPath(Environment(L"LOCALAPPDATA")));
    EXPECT_EQ(
        CompareStringOrdinal(folders.profiles.c_str(), -1,
                             profiles::LongFinalPath(profile.substr(0, profile.find_last_of(L'\\'))).c_str(), -1, TRUE),
        CSTR_EQUAL)
        << text::ToUtf8(folders.profiles);
    ASSERT_FALSE(folders.shared.empty());
    EXPECT_EQ(folders.shared[0], profiles::LongFinalPath(Environment(L"PUBLIC")));
}

// A folder in the profile named by its 8.3 short name, with the extended prefix, past MAX_PATH: the long final form
// is the one the folder was made with, and so the copy there is the user's. A file that does not exist keeps its
// full path.
class LongFinalPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = Environment(L"LOCALAPPDATA") + L"\\Programs\\Kelvane profile test " +
                  std::to_wstring(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryW((Environment(L"LOCALAPPDATA") + L"\\Programs").c_str(), nullptr) ||
                    GetLastError() == ERROR_ALREADY_EXISTS);
        ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
        deep_ = L"\\\\?\\" + folder_;
        for (int i = 0; i < 3; ++i) {
            deep_ += L"\\" + std::wstring(100, static_cast<wchar_t>(L'a' + i));
            ASSERT_TRUE(CreateDirectoryW(deep_.c_str(), nullptr));
        }
    }
    void TearDown() override {
        for (std::wstring path = deep_; path.size() > folder_.size() + 4; path.resize(path.find_last_of(L'\\')))
            RemoveDirectoryW(path.c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    std::wstring folder_, deep_;
};

TEST_F(LongFinalPathTest, ShortNamesAndPrefixesGiveTheLongNameAndTheUsersDecision) {
    const std::wstring shortFolder = ShortPath(folder_);
    ASSERT_NE(shortFolder, folder_) << "no short name: " << text::ToUtf8(shortFolder);
    const std::wstring shortDeep = ShortPath(deep_);
    ASSERT_FALSE(shortDeep.empty());
    ASSERT_NE(shortDeep.find(L'~'), std::wstring::npos);
    const std::wstring deep = deep_.substr(4);
    ASSERT_GT(deep.size(), static_cast<size_t>(MAX_PATH));

    EXPECT_EQ(profiles::LongFinalPath(shortFolder), folder_);
    EXPECT_EQ(profiles::LongFinalPath(L"\\\\?\\" + shortFolder), folder_);
    EXPECT_EQ(profiles::LongFinalPath(shortDeep), deep);
    EXPECT_EQ(profiles::LongFinalPath(deep), deep);
    const std::wstring missing = folder_ + L"\\no such folder\\Kelvane.exe";
    EXPECT_EQ(profiles::LongFinalPath(missing), missing);

    const profiles::ProfileFolders folders = profiles::CurrentProfileFolders();
    for (const std::wstring& path : {shortFolder + L"\\Kelvane.exe", shortDeep + L"\\Kelvane.exe"})
        EXPECT_TRUE(profiles::InAUsersProfile(profiles::LongFinalPath(path), folders)) << text::ToUtf8(path);
    EXPECT_FALSE(profiles::InAUsersProfile(
        profiles::LongFinalPath(testing_support::BinaryDirectory() + L"\\unit_tests.exe"), folders));
    EXPECT_FALSE(
        profiles::InAUsersProfile(profiles::LongFinalPath(Environment(L"PUBLIC") + L"\\Kelvane.exe"), folders));
}

}  // namespace
