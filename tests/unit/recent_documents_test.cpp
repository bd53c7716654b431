// The recent documents through the adder seam, in place of SHAddToRecentDocs: the shell is told each document's
// full path, on a thread of its own; while that call is stuck at most 16 documents wait, the oldest dropped first.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/UniqueHandle.h"
#include "platform/Toolkit.h"

namespace {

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

std::wstring InCurrentFolder(const std::wstring& name) {
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    std::wstring path = folder;
    if (path.back() != L'\\') path += L'\\';
    return path + name;
}

class RecentDocumentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(standIn.entered && standIn.release);
        ASSERT_TRUE(toolkit::WaitForRecentDocuments(30000)) << "an earlier document is still being added";
        standIn.paths.clear();
        standIn.stuck = false;
        ResetEvent(standIn.entered.get());
        ResetEvent(standIn.release.get());
        toolkit::SetRecentDocumentAdder(&Record);
    }
    void TearDown() override {
        SetEvent(standIn.release.get());
        EXPECT_TRUE(toolkit::WaitForRecentDocuments(30000));
        toolkit::SetRecentDocumentAdder(nullptr);
    }
};

TEST_F(RecentDocumentsTest, TheShellIsToldTheFullPathOfARelativeName) {
    toolkit::AddRecentDocument(L"relative name.qrx");
    ASSERT_TRUE(toolkit::WaitForRecentDocuments(30000));
    EXPECT_EQ(standIn.paths, std::vector<std::wstring>{InCurrentFolder(L"relative name.qrx")});
}

TEST_F(RecentDocumentsTest, WhileTheShellIsStuckAtMostSixteenWaitAndTheOldestGoFirst) {
    standIn.stuck = true;
    toolkit::AddRecentDocument(L"C:\\stuck.qrx");
    ASSERT_EQ(WaitForSingleObject(standIn.entered.get(), 30000), WAIT_OBJECT_0) << "the shell was never told";
    for (int i = 1; i <= 40; ++i) toolkit::AddRecentDocument(L"C:\\waiting " + std::to_wstring(i) + L".qrx");
    EXPECT_FALSE(toolkit::WaitForRecentDocuments(0)) << "idle while documents wait";
    SetEvent(standIn.release.get());
    ASSERT_TRUE(toolkit::WaitForRecentDocuments(30000));
    std::vector<std::wstring> expected{L"C:\\stuck.qrx"};
    for (int i = 25; i <= 40; ++i) expected.push_back(L"C:\\waiting " + std::to_wstring(i) + L".qrx");
    EXPECT_EQ(standIn.paths, expected);
}

}  // namespace
