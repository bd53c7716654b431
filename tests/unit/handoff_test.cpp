// What a later launch hands over: the payload bytes and the rewriting of names the first instance could not
// resolve or open.
#include <gtest/gtest.h>

#include <vector>

#include "common/Text.h"
#include "launch/mMain.h"
#include "tests/support/TestSupport.h"

namespace {

// What every other copy of the program, older builds included, relies on: spelled out, not taken from the code.
TEST(HandOffContractTest, NamesTagAndExitCodesAreTheSharedOnes) {
    EXPECT_EQ(mMain::kMutexName, L"TavemorKELVANEDEMO_APPLICATION_MUTEX");
    EXPECT_EQ(mMain::kPropertyName, L"TavemorKELVANEDEMO_APPLICATION");
    EXPECT_EQ(mMain::kUnicodePropertyName, L"TavemorKELVANEDEMO_APPLICATION_UNICODE");
    // HandOffFor puts this value in dwData for a non-empty command sent to a UTF-16 receiver; the
    // ANSI and empty cases below expect 0 there instead.
    EXPECT_EQ(mMain::kUtf16HandOffTag, 0x4B4C5655u);
    EXPECT_EQ(static_cast<int>(mMain::kExitSendFailed), 3);
    EXPECT_EQ(static_cast<int>(mMain::kExitNoRestore), 4);
}

// Low byte first, as a receiver reads them.
std::string Le(std::initializer_list<unsigned> units) {
    std::string bytes;
    for (unsigned unit : units) {
        // Each unit must fit in 16 bits, since just two bytes are kept: 0x03A9 becomes A9 03, and
        // 0xD834 becomes 34 D8.
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

struct MessageCase {
    const char* name;
    std::wstring command;
    bool unicodeReceiver;
    unsigned long dwData;
    std::string bytes;
};

TEST(HandOffForTest, TagAndBytesFollowTheReceiver) {
    // An empty command is one zero byte with dwData 0 for either receiver, so the tag alone
    // doesn't tell what the receiver can take. The explicit length 4 counts the surrogate pair as
    // two units, then the NUL and the 'a'; without it the string would end at the NUL.
    const MessageCase cases[] = {
        {"empty, ANSI receiver", L"", false, 0, std::string(1, '\0')},
        {"empty, UTF-16 receiver: still the one zero byte", L"", true, 0, std::string(1, '\0')},
        {"ANSI receiver", L"\"C:\\\u03A9.qrx\"", false, 0, "\"C:\\?.qrx\""},
        {"UTF-16 receiver, quotes kept, no terminator", L"\"C:\\\u03A9.qrx\"", true, 0x4B4C5655,
         Le({'"', 'C', ':', '\\', 0x03A9, '.', 'q', 'r', 'x', '"'})},
        {"surrogate pair and NUL go as they are", std::wstring(L"\U0001D11E\0a", 4), true, 0x4B4C5655,
         Le({0xD834, 0xDD1E, 0, 'a'})},
        {"spaces only", L"   ", true, 0x4B4C5655, Le({' ', ' ', ' '})},
    };
    for (const MessageCase& c : cases) {
        const mMain::HandOffMessage message = mMain::HandOffFor(c.command, c.unicodeReceiver);
        EXPECT_EQ(message.dwData, c.dwData) << c.name;
        EXPECT_EQ(message.bytes, c.bytes) << c.name;
    }
}

TEST(CopyDataPayloadTest, IsTheAnsiBytesWithoutTerminatorOrOneZeroByteWhenEmpty) {
    EXPECT_EQ(mMain::CopyDataPayload(L""), std::string(1, '\0'));
    EXPECT_EQ(mMain::CopyDataPayload(L"\"C:\\Temp\\a.qrx\""), "\"C:\\Temp\\a.qrx\"");
    EXPECT_EQ(mMain::CopyDataPayload(L"caf\u00E9 \u03A9"), "caf\xE9 ?");
    // Both lengths are given because construction from a bare literal would stop at the NUL and
    // compare just "a".
    EXPECT_EQ(mMain::CopyDataPayload(std::wstring(L"a\0b", 3)), std::string("a\0b", 3));
}

// Relative names resolve against the process-wide current folder, so each test runs inside
// folder_. TearDown moves back before folder_ is destroyed, as Windows won't remove a directory
// that is a process's current one.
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
    // Spaces outside the quotes are dropped, while the quotes themselves are put back around the
    // resolved path.
    EXPECT_EQ(mMain::HandOffCommand(L" \"doc.qrx\" "), L"\"" + full + L"\"");
    EXPECT_EQ(mMain::HandOffCommand(L".\\doc.qrx"), full);
}

TEST_F(HandOffCommandTest, EverythingElseGoesUnchanged) {
    const std::wstring full = folder_.Path() + L"\\doc.qrx";
    // A name is rewritten only if it leads to an existing file: "." is a folder, and "doc.qrx
    // doc.qrx" counts as one name with a space, not as two documents. Blank commands aren't
    // trimmed either.
    for (const std::wstring& command :
         {L"\"" + full + L"\"", full, std::wstring(L"missing.qrx"), std::wstring(L"*.qrx"), std::wstring(L""),
          std::wstring(L"   "), std::wstring(L"."), std::wstring(L"doc.qrx doc.qrx"), std::wstring(L"\"\"")}) {
        EXPECT_EQ(mMain::HandOffCommand(command), command) << text::ToUtf8(command);
    }
}

TEST_F(HandOffCommandTest, PathTheCodePageCannotCarryBecomesItsAsciiShortPath) {
    const std::wstring longName = folder_.WriteFile(L"\u03A9mega \u6587\u66F8.qrx", "x");
    const std::wstring handed = mMain::HandOffCommand(L"\"" + longName + L"\"");
    // Stops the test here if the result is too short, because front, back and the size minus 2
    // below need both quotes present.
    ASSERT_GE(handed.size(), 2u);
    EXPECT_EQ(handed.front(), L'"');
    EXPECT_EQ(handed.back(), L'"');
    const std::wstring shortPath = handed.substr(1, handed.size() - 2);
    for (wchar_t c : shortPath) EXPECT_LT(c, 0x80) << "not ASCII";
    // The short path names the same file.
    EXPECT_NE(GetFileAttributesW(shortPath.c_str()), INVALID_FILE_ATTRIBUTES);
    wchar_t expanded[MAX_PATH];
    // Zero means the call failed and expanded holds nothing to compare, hence the assertion.
    ASSERT_NE(GetLongPathNameW(shortPath.c_str(), expanded, MAX_PATH), 0u);
    EXPECT_EQ(std::wstring(expanded), longName);
}

}  // namespace

namespace {

// To a UTF-16 receiver the long name goes whole; the relative-name rewrite still applies.
TEST_F(HandOffCommandTest, UnicodeReceiverGetsTheLongPathAndRelativeNamesResolved) {
    const std::wstring name = L"\u65E5\u672C\u8A9E notes \u0416\U0001F600.qrx";
    const std::wstring longName = folder_.WriteFile(name, "x");
    // Passing false turns off the short-path replacement that the code page otherwise calls for,
    // so characters outside it stay.
    EXPECT_EQ(mMain::HandOffCommand(L"\"" + longName + L"\"", false), L"\"" + longName + L"\"");
    EXPECT_EQ(mMain::HandOffCommand(L"\"" + name + L"\"", false), L"\"" + longName + L"\"");
    const mMain::HandOffMessage message = mMain::HandOffFor(name, true);
    EXPECT_EQ(message.dwData, 0x4B4C5655u);
    std::string expected;
    // Goes by UTF-16 unit, not by character: \U0001F600 is D83D DE00 and adds the bytes 3D D8 00
    // DE.
    for (wchar_t unit : longName) expected += Le({static_cast<unsigned>(unit)});
    EXPECT_EQ(message.bytes, expected);
}

}  // namespace

// A later launch that starts while the first instance is loading looks for its window at once and then every
// 50 ms for up to 5 s (the documented behaviour), on a clock of the test's own: each pause is asked of it.
TEST(LookForWindowTest, LooksAgainEvery50MsForUpTo5Seconds) {
    struct Case {
        int foundAtLook;  // 0: never
        std::vector<DWORD> pauses;
        bool found;
    };
    std::vector<DWORD> everyPause(100, 50);  // 5 s of 50 ms pauses: looks at 0, 50, ..., 5,000 ms
    const Case cases[] = {
        {1, {}, true},           {2, {50}, true},
        {4, {50, 50, 50}, true}, {101, everyPause, true},  // the last look, at 5 s, still counts
        {0, everyPause, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.foundAtLook);
        ULONGLONG clock = 1000000;
        int looks = 0;
        std::vector<DWORD> pauses;
        const bool found = mMain::LookUntilFound([&] { return ++looks == c.foundAtLook; },
                                                 [&](DWORD ms) {
                                                     pauses.push_back(ms);
                                                     clock += ms;
                                                 },
                                                 [&] { return clock; });
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(pauses, c.pauses);
        EXPECT_EQ(looks, static_cast<int>(c.pauses.size()) + 1);
    }
}
