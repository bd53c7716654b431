// What a later launch hands over: the payload bytes and the rewriting of names the first instance could not
// resolve or open.
#include <gtest/gtest.h>

#include "common/Text.h"
#include "launch/mMain.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(CopyDataPayloadTest, IsTheAnsiBytesWithoutTerminatorOrOneZeroByteWhenEmpty) {
    EXPECT_EQ(mMain::CopyDataPayload(L""), std::string(1, '\0'));
    EXPECT_EQ(mMain::CopyDataPayload(L"\"C:\\Temp\\a.qrx\""), "\"C:\\Temp\\a.qrx\"");
    EXPECT_EQ(mMain::CopyDataPayload(L"caf\u00E9 \u03A9"), "caf\xE9 ?");
    EXPECT_EQ(mMain::CopyDataPayload(std::wstring(L"a\0b", 3)), std::string("a\0b", 3));
}

class HandOffCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        GetCurrentDirectoryW(MAX_PATH, saved_);
        SetCurrentDirectoryW(folder_.Path().c_str());
        folder_.WriteFile(L"doc.qrx", "x");
    }
    void TearDown() override { SetCurrentDirectoryW(saved_); }

    testing_support::ScratchFolder folder_{L"handoff"};
    wchar_t saved_[MAX_PATH] = {};
};

TEST_F(HandOffCommandTest, RelativeNameOfAnExistingFileBecomesItsFullPathKeepingTheQuotes) {
    const std::wstring full = folder_.Path() + L"\\doc.qrx";
    EXPECT_EQ(mMain::HandOffCommand(L"doc.qrx"), full);
    EXPECT_EQ(mMain::HandOffCommand(L" \"doc.qrx\" "), L"\"" + full + L"\"");
    EXPECT_EQ(mMain::HandOffCommand(L".\\doc.qrx"), full);
}

TEST_F(HandOffCommandTest, EverythingElseGoesUnchanged) {
    const std::wstring full = folder_.Path() + L"\\doc.qrx";
    for (const std::wstring& command :
         {L"\"" + full + L"\"", full, std::wstring(L"missing.qrx"), std::wstring(L"*.qrx"), std::wstring(L""),
          std::wstring(L"   "), std::wstring(L"."), std::wstring(L"doc.qrx doc.qrx"), std::wstring(L"\"\"")}) {
        EXPECT_EQ(mMain::HandOffCommand(command), command) << text::ToUtf8(command);
    }
}

TEST_F(HandOffCommandTest, PathTheCodePageCannotCarryBecomesItsAsciiShortPath) {
    const std::wstring longName = folder_.WriteFile(L"\u03A9mega \u6587\u66F8.qrx", "x");
    const std::wstring handed = mMain::HandOffCommand(L"\"" + longName + L"\"");
    ASSERT_GE(handed.size(), 2u);
    EXPECT_EQ(handed.front(), L'"');
    EXPECT_EQ(handed.back(), L'"');
    const std::wstring shortPath = handed.substr(1, handed.size() - 2);
    for (wchar_t c : shortPath) EXPECT_LT(c, 0x80) << "not ASCII";
    // The short path names the same file.
    EXPECT_NE(GetFileAttributesW(shortPath.c_str()), INVALID_FILE_ATTRIBUTES);
    wchar_t expanded[MAX_PATH];
    ASSERT_NE(GetLongPathNameW(shortPath.c_str(), expanded, MAX_PATH), 0u);
    EXPECT_EQ(std::wstring(expanded), longName);
}

}  // namespace
