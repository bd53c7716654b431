// The document's way in: the name a command gives, and the full path resolved once, when the document is named,
// so that the file read and the shell told are the one the command meant even if the current folder changes.
#include <windows.h>

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/Text.h"
#include "common/UniqueHandle.h"
#include "document/Document.h"
#include "document/RecentDocuments.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(DocumentTest, ACommandNamesItsDocumentAsTheWindowOpensIt) {
    const struct {
        std::wstring command;
        std::optional<std::wstring> name;
    } cases[] = {
        {L"", std::nullopt},
        {L"   ", std::nullopt},
        // A later launch without a command line hands over the one byte 0x00 only to have the window shown.
        {std::wstring(1, L'\0'), std::nullopt},
        // Two quotes are no empty command: the name is empty, and opening it fails with the message box.
        {L"\"\"", L""},
        {L"  \"C:\\a b\\c.qrx\"  ", L"C:\\a b\\c.qrx"},
        {L"\tdoc.qrx", L"\tdoc.qrx"},
    };
    for (const auto& c : cases) EXPECT_EQ(document::Named(c.command), c.name) << text::ToUtf8(c.command);
}

// Restores the process's current folder when it goes.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::wstring& folder) {
        const DWORD size = GetCurrentDirectoryW(0, nullptr);
        saved_.resize(size);
        saved_.resize(GetCurrentDirectoryW(size, saved_.data()));
        EXPECT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    }
    ~CurrentFolder() { SetCurrentDirectoryW(saved_.c_str()); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::wstring saved_;
};

// A file of several megabytes, checked for its encoding beside its read: decided as its whole bytes say. UTF-8
// whose characters straddle every piece's end; the same with one bad byte at the very end (then ANSI); UTF-16LE
// without a BOM, whose NULs are all past the first pieces.
TEST(DocumentTest, ALargeFileIsDecidedAsItsWholeBytesSay) {
    const testing_support::ScratchFolder folder{L"large-read"};
    std::string utf8;
    std::wstring text;
    while (utf8.size() < (6u << 20)) {
        utf8 +=
            "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"
            "a\r\n";
        text += L"\u00E9\u20AC\U0001D11Ea\r\n";
    }
    EXPECT_TRUE(document::Document(folder.WriteFile(L"utf8.txt", utf8)).Read().TakeWhole() == text);
    const std::string broken = utf8 + "\xFF";
    EXPECT_TRUE(document::Document(folder.WriteFile(L"ansi.txt", broken)).Read().TakeWhole() == text::FromAnsi(broken));
    std::string utf16(6u << 20, '\x2F');
    for (size_t i = 1; i < utf16.size(); i += 2) utf16[i] = i > (3u << 20) && i % 32 == 1 ? '\0' : '\x04';
    const text::FileText decided = document::Document(folder.WriteFile(L"utf16.txt", utf16)).Read();
    EXPECT_EQ(decided.Kind(), text::FileText::Encoding::Utf16Le);
}

TEST(DocumentTest, ARelativeNameIsResolvedOnceAgainstTheFolderItWasNamedIn) {
    const testing_support::ScratchFolder named{L"named-in"};
    const testing_support::ScratchFolder elsewhere{L"elsewhere"};
    const std::wstring meant = named.WriteFile(L"relative name.qrx", "meant");
    elsewhere.WriteFile(L"relative name.qrx", "not meant");

    std::optional<document::Document> file;
    {
        const CurrentFolder at(named.Path());
        file.emplace(L"relative name.qrx");
    }
    EXPECT_EQ(file->Name(), L"relative name.qrx");
    EXPECT_EQ(file->FullPath(), meant);
    const CurrentFolder moved(elsewhere.Path());
    EXPECT_EQ(file->Read().TakeWhole(), L"meant");
}

// The recent documents through the adder seam, in place of SHAddToRecentDocs: the shell is told each document's
// full path, on a thread of its own; while that call is stuck at most 16 documents wait, the oldest dropped first.
struct StandIn {
    std::mutex mutex;
    std::vector<std::wstring> paths;
    bool stuck = false;  // the next call waits for release
    UniqueKernelHandle entered{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    UniqueKernelHandle release{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
} standIn;

void Record(const wchar_t* fullPath) {
    bool stuck = false;
    {
        const std::lock_guard<std::mutex> lock(standIn.mutex);
        standIn.paths.emplace_back(fullPath);
        stuck = std::exchange(standIn.stuck, false);
    }
    if (!stuck) return;
    SetEvent(standIn.entered.get());
    // Bounded, so that a failing test cannot leave the thread stuck for the rest of the program.
    WaitForSingleObject(standIn.release.get(), 60000);
}

class RecentDocumentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(standIn.entered && standIn.release);
        ASSERT_TRUE(document::WaitForRecentDocuments(30000)) << "an earlier document is still being added";
        standIn.paths.clear();
        standIn.stuck = false;
        ResetEvent(standIn.entered.get());
        ResetEvent(standIn.release.get());
        document::SetRecentDocumentAdder(&Record);
    }
    void TearDown() override {
        SetEvent(standIn.release.get());
        EXPECT_TRUE(document::WaitForRecentDocuments(30000));
        document::SetRecentDocumentAdder(nullptr);
    }
};

TEST_F(RecentDocumentsTest, TheShellIsToldTheFullPathOfADocumentNamedRelatively) {
    const testing_support::ScratchFolder named{L"recent"};
    const std::wstring meant = named.WriteFile(L"relative name.qrx", "meant");
    {
        const CurrentFolder at(named.Path());
        document::Document(L"relative name.qrx").Shown();
    }
    ASSERT_TRUE(document::WaitForRecentDocuments(30000));
    EXPECT_EQ(standIn.paths, std::vector<std::wstring>{meant});
}

TEST_F(RecentDocumentsTest, WhileTheShellIsStuckAtMostSixteenWaitAndTheOldestGoFirst) {
    standIn.stuck = true;
    document::AddRecentDocument(L"C:\\stuck.qrx");
    ASSERT_EQ(WaitForSingleObject(standIn.entered.get(), 30000), WAIT_OBJECT_0) << "the shell was never told";
    for (int i = 1; i <= 40; ++i) document::AddRecentDocument(L"C:\\waiting " + std::to_wstring(i) + L".qrx");
    EXPECT_FALSE(document::WaitForRecentDocuments(0)) << "idle while documents wait";
    SetEvent(standIn.release.get());
    ASSERT_TRUE(document::WaitForRecentDocuments(30000));
    std::vector<std::wstring> expected{L"C:\\stuck.qrx"};
    for (int i = 25; i <= 40; ++i) expected.push_back(L"C:\\waiting " + std::to_wstring(i) + L".qrx");
    EXPECT_EQ(standIn.paths, expected);
}

}  // namespace
