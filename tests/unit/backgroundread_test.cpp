// A document read off the window's thread: the message it posts and the text it gives, and a read that is no
// longer wanted, which stops within a piece and gives its memory back while its object still stands.
#include <windows.h>

#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "common/UniqueHandle.h"
#include "document/BackgroundRead.h"
#include "document/Document.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr UINT kRead = WM_APP + 7;

double WorkingSetMb() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
    return static_cast<double>(counters.WorkingSetSize) / (1 << 20);
}

// Polls every millisecond for up to timeoutMs.
template <typename Condition>
bool Within(DWORD timeoutMs, Condition condition) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!condition()) {
        if (GetTickCount64() > end) return false;
        Sleep(1);
    }
    return true;
}

// Nobody else has the file open: the read's handle is closed.
bool Closed(const std::wstring& path) {
    return static_cast<bool>(
        UniqueFile(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)));
}

class BackgroundReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A message-only window of the test's thread, for the read's message.
        window_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        if (window_) DestroyWindow(window_);
    }

    // The read's message within timeoutMs: its wParam, or nothing.
    std::optional<WPARAM> Message(DWORD timeoutMs) const {
        std::optional<WPARAM> token;
        Within(timeoutMs, [&] {
            MSG message;
            if (PeekMessageW(&message, window_, kRead, kRead, PM_REMOVE)) token = message.wParam;
            return token.has_value();
        });
        return token;
    }

    // A sparse file of NULs, hundreds of megabytes that take no disk space and a good part of a second to read.
    std::wstring Sparse(const std::wstring& name, long long bytes) const {
        const std::wstring path = folder_.WriteFile(name, "");
        EXPECT_TRUE(testing_support::MakeSparse(path, bytes));
        return path;
    }

    testing_support::ScratchFolder folder_{L"background-read"};
    HWND window_ = nullptr;
};

TEST_F(BackgroundReadTest, PostsItsTokenOnceReadAndGivesTheTextOnce) {
    const document::Document document(folder_.WriteFile(L"small.qrx", "the text"));
    document::BackgroundRead read(document, document.Open(), window_, kRead, 42);
    EXPECT_EQ(Message(30000), std::optional<WPARAM>(42));
    EXPECT_TRUE(read.Take().TakeWhole() == L"the text");
    EXPECT_THROW(read.Take(), files::FileError);
    EXPECT_TRUE(Closed(document.FullPath()));
}

// Stopped part way, the read reads on no more than a few pieces, and its pages are given back while the object
// still stands (before, they went only when the read had run to its end). It posts nothing and closes the file.
TEST_F(BackgroundReadTest, AStoppedReadEndsWithinAPieceAndGivesItsPagesBackAtOnce) {
    const long long size = 768LL << 20;
    const document::Document document(Sparse(L"large.qrx", size));
    const double before = WorkingSetMb();
    document::BackgroundRead read(document, document.Open(), window_, kRead, 1);
    ASSERT_TRUE(Within(60000, [&] { return WorkingSetMb() > before + 64; })) << "the read took no memory";
    read.Stop();
    const double atStop = WorkingSetMb();
    double most = atStop;
    // Generous: a stopped read lets go within milliseconds; one that reads on holds 768 MB for seconds.
    const bool fell = Within(20000, [&] {
        const double now = WorkingSetMb();
        most = std::max(most, now);
        return now < before + 32;
    });
    EXPECT_TRUE(fell) << "the read's pages stayed: " << WorkingSetMb() - before << " MB above the start";
    EXPECT_LT(most - atStop, 128.0) << "the read went on after the stop";
    EXPECT_TRUE(Within(10000, [&] { return Closed(document.FullPath()); }));
    EXPECT_EQ(Message(300), std::nullopt) << "a stopped read posted";
    EXPECT_THROW(read.Take(), files::FileError);
}

// A read done whose text the window never took (a later command stopped it after its message) drops the text on
// its own thread as soon as it is stopped, not when its object goes.
TEST_F(BackgroundReadTest, AReadDoneButStoppedBeforeItsTextIsTakenGivesItsPagesBack) {
    const document::Document document(Sparse(L"done.qrx", 256LL << 20));
    const double before = WorkingSetMb();
    document::BackgroundRead read(document, document.Open(), window_, kRead, 3);
    ASSERT_EQ(Message(60000), std::optional<WPARAM>(3));
    ASSERT_GT(WorkingSetMb(), before + 128) << "the read's bytes are not held";
    read.Stop();
    EXPECT_TRUE(Within(20000, [&] { return WorkingSetMb() < before + 32; }))
        << "the text stayed: " << WorkingSetMb() - before << " MB above the start";
    EXPECT_THROW(read.Take(), files::FileError);
}

// A read that supersedes another stops it; the superseded one posts nothing and gives its pages back, and the new
// one's text comes.
TEST_F(BackgroundReadTest, AReadThatSupersedesAnotherStopsItAndComes) {
    const document::Document large(Sparse(L"large.qrx", 768LL << 20));
    const document::Document second(folder_.WriteFile(L"second.qrx", "the second"));
    const double before = WorkingSetMb();
    std::optional<document::BackgroundRead> first;
    first.emplace(large, large.Open(), window_, kRead, 1);
    ASSERT_TRUE(Within(60000, [&] { return WorkingSetMb() > before + 64; })) << "the read took no memory";
    document::BackgroundRead read(second, second.Open(), window_, kRead, 2, std::nullopt, std::move(first));
    EXPECT_EQ(Message(30000), std::optional<WPARAM>(2));
    EXPECT_TRUE(read.Take().TakeWhole() == L"the second");
    EXPECT_EQ(Message(300), std::nullopt) << "the superseded read posted";
    EXPECT_TRUE(Within(10000, [&] { return Closed(large.FullPath()); }));
    EXPECT_TRUE(Within(20000, [&] { return WorkingSetMb() < before + 32; }))
        << "the superseded read's pages stayed: " << WorkingSetMb() - before << " MB above the start";
}

}  // namespace
