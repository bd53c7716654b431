// Bad documents handed over to a running first instance: each gives the message box or the whole file, and
// txtDemo never shows a file half read, also while another thread deletes, recreates or appends to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <utility>

#include "common/SystemMessage.h"
#include "common/Text.h"
#include "common/UniqueHandle.h"
#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/Session.h"
#include "tests/reliability/Reliability.h"

using namespace e2e;
using namespace reliability;

namespace {

constexpr wchar_t kMarker[] = L"marker: nothing shown yet";
constexpr wchar_t kBoxPrefix[] = L"Kelvane|An error occurred: ";

// Puts a marker into txtDemo, as a user typing would, so that an unchanged text box is told from a shown file.
void Mark(HWND form) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(GetDlgItem(form, controls::kTxtDemo), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kMarker),
                        SMTO_NORMAL, 60000, &result);
}

// What the edit control shows of a file: its bytes as ANSI text, each NUL as a space (as Notepad shows it).
std::wstring AsShown(std::string bytes) {
    std::replace(bytes.begin(), bytes.end(), '\0', ' ');
    return text::FromAnsi(bytes);
}

// The text without its CR LFs, and how many it had: a line longer than 512 characters is shown in pieces with a
// CR LF between them (docs/behaviour.md), so a shown text is the file's when it is the same without them and
// has no fewer.
std::pair<std::wstring, size_t> WithoutCrLfs(const std::wstring& text) {
    std::wstring rest;
    size_t crLfs = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == L'\r' && at + 1 < text.size() && text[at + 1] == L'\n') {
            ++crLfs;
            ++at;
            continue;
        }
        rest += text[at];
    }
    return {rest, crLfs};
}

bool SameText(const std::wstring& shown, const std::wstring& file) {
    const auto [shownRest, shownCrLfs] = WithoutCrLfs(shown);
    const auto [fileRest, fileCrLfs] = WithoutCrLfs(file);
    return shownRest == fileRest && shownCrLfs >= fileCrLfs;
}

bool StartsTheText(const std::wstring& midway, const std::wstring& file) {
    const std::wstring start = WithoutCrLfs(midway).first;
    return WithoutCrLfs(file).first.compare(0, start.size(), start) == 0;
}

struct Prepared {
    std::wstring path;
    std::optional<std::string> contents;  // nullopt: the box
    std::vector<UniqueKernelHandle> held;
};

struct BadFileCase {
    const char* name;
    std::function<Prepared(const Session&)> prepare;
    std::wstring box;  // its description, when the box is expected
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

std::string Lines(size_t bytes) {
    std::string result;
    result.reserve(bytes + 80);
    for (int line = 0; result.size() < bytes; ++line)
        result += "line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog\r\n";
    result.resize(bytes);
    return result;
}

Prepared Shows(const std::wstring& path, std::string contents) { return {path, std::move(contents), {}}; }
Prepared Box(const std::wstring& path) { return {path, std::nullopt, {}}; }

class BadFileTest : public ::testing::TestWithParam<BadFileCase> {
protected:
    Session session_;
};

TEST_P(BadFileTest, GivesTheBoxOrTheWholeFile) {
    const BadFileCase& c = GetParam();
    HWND form = session_.StartFirst();
    ASSERT_NE(form, nullptr);
    BoxAnswerer answerer(session_.First().Pid());
    Prepared p = c.prepare(session_);
    Mark(form);

    Instance later = Instance::Launch(L"\"" + p.path + L"\"");
    // A big file goes on showing, slice by slice, after the sender has its answer.
    const DWORD code = later.WaitForExit(15000);
    // Answered once taken: the open and its box, if any, come after.
    EXPECT_TRUE(WaitUntilSettled(form));
    // Midway the box is read-only and holds the file's beginning; a partial file would be editable.
    const bool sliced = DisplayInProgress(form);
    const std::wstring midway = sliced ? LongControlText(form, controls::kTxtDemo, 120000) : L"";
    const bool completed = WaitForDisplay(form, 600000);
    const std::wstring shown = LongControlText(form, controls::kTxtDemo, 120000);
    EXPECT_TRUE(completed) << "the display was still in progress after 10 minutes";
    if (p.contents) {
        EXPECT_EQ(code, static_cast<DWORD>(mMain::kExitDone));
        EXPECT_TRUE(answerer.Texts().empty()) << text::ToUtf8(answerer.Texts().front());
        EXPECT_TRUE(SameText(shown, AsShown(*p.contents))) << "txtDemo is not the whole file";
        if (p.contents->size() > (1u << 20)) {
            EXPECT_TRUE(sliced) << "a large file should still be going in";
        }
        EXPECT_TRUE(StartsTheText(midway, AsShown(*p.contents))) << "midway is not the beginning";
        Figure("bad file %s: shown whole (%zu bytes, %zu characters in txtDemo, sender exit %lu%s)", c.name,
               p.contents->size(), shown.size(), static_cast<unsigned long>(code),
               sliced ? (", midway " + std::to_string(midway.size()) + " characters, read-only").c_str() : "");
    } else {
        EXPECT_EQ(code, static_cast<DWORD>(mMain::kExitDone));
        EXPECT_EQ(answerer.Texts(), std::vector<std::wstring>{L"Kelvane|An error occurred: " + c.box});
        EXPECT_EQ(shown, kMarker) << "txtDemo changed after a failure";
        Figure("bad file %s: the box (%s)", c.name, text::ToUtf8(c.box).c_str());
    }
    EXPECT_EQ(ControlText(form, controls::kLblCurrent), p.path);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadFileTest,
    ::testing::Values(
        BadFileCase{"Missing", [](const Session& s) { return Box(s.Folder() + L"\\missing.qrx"); },
                    SystemMessage(ERROR_FILE_NOT_FOUND)},
        BadFileCase{"Folder", [](const Session& s) { return Box(s.Folder()); }, SystemMessage(ERROR_ACCESS_DENIED)},
        BadFileCase{"LockedWithoutSharing",
                    [](const Session& s) {
                        Prepared p = Box(s.Write(L"locked.qrx", "locked by the suite"));
                        p.held.emplace_back(CreateFileW(p.path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                                        FILE_ATTRIBUTE_NORMAL, nullptr));
                        EXPECT_NE(p.held.back().get(), INVALID_HANDLE_VALUE);
                        return p;
                    },
                    SystemMessage(ERROR_SHARING_VIOLATION)},
        BadFileCase{"ZeroBytes", [](const Session& s) { return Shows(s.Write(L"empty.qrx", ""), ""); }, L""},
        BadFileCase{"AllNul",
                    [](const Session& s) {
                        const std::string nuls(4096, '\0');
                        return Shows(s.Write(L"nuls.qrx", nuls), nuls);
                    },
                    L""},
        BadFileCase{"SixteenMegabytes",
                    [](const Session& s) {
                        const std::string big = Lines(16u << 20);
                        return Shows(s.Write(L"big.qrx", big), big);
                    },
                    L""}),
    [](const auto& param) { return std::string(param.param.name); });

// One whole version of a file that another thread keeps deleting and putting back (by a rename, so that the file
// is never seen half written): every hand-off shows the whole file or gives the box, never a part.
TEST(BadFileRace, FileDeletedAndRecreatedWhileHandedOverIsShownWholeOrRefused) {
    Session session;
    HWND form = session.StartFirst();
    ASSERT_NE(form, nullptr);
    BoxAnswerer answerer(session.First().Pid());

    const std::string contents = Lines(8000);
    const std::wstring path = session.Folder() + L"\\flicker.qrx";
    const std::wstring spare = session.Folder() + L"\\flicker.tmp";
    std::atomic<bool> stop{false};
    std::atomic<int> deletions{0};
    std::thread flicker([&] {
        std::mt19937 rng(7);
        while (!stop) {
            session.Write(L"flicker.tmp", contents);
            while (!stop && !MoveFileExW(spare.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) Sleep(0);
            Sleep(rng() % 3);
            // The first instance's open shares no deletion: the delete waits until the file is closed.
            while (!stop && !DeleteFileW(path.c_str())) Sleep(0);
            ++deletions;
            Sleep(rng() % 3);
        }
    });

    const int count = Count(60, 500);
    int whole = 0, refused = 0, partial = 0, unfinished = 0;
    const std::wstring expected = AsShown(contents);
    for (int i = 0; i < count; ++i) {
        Mark(form);
        const size_t before = answerer.Answered();
        ASSERT_TRUE(SendCopyData(form, QuotedAnsi(path), 30000));
        ASSERT_TRUE(WaitUntilSettled(form));
        // A display still going in is no partial file: what counts is what the box holds once it has ended.
        if (!WaitForDisplay(form)) ++unfinished;
        const std::wstring shown = LongControlText(form, controls::kTxtDemo);
        const auto boxes = answerer.TextsSince(before);
        if (shown == expected && boxes.empty())
            ++whole;
        else if (shown == kMarker && boxes.size() == 1 && boxes[0].rfind(kBoxPrefix, 0) == 0)
            ++refused;
        else
            ++partial;
    }
    stop = true;
    flicker.join();
    Figure(
        "deleted between lookup and open: %d hand-offs while the file was deleted and put back %d times: %d shown "
        "whole, %d refused with the box, %d partial or wrong, %d displays never ended",
        count, deletions.load(), whole, refused, partial, unfinished);
    EXPECT_EQ(partial, 0);
    EXPECT_EQ(unfinished, 0);
    EXPECT_EQ(whole + refused, count);
}

// A file that a writer keeps appending whole blocks to while it is handed over: what txtDemo shows is always a
// whole number of blocks, the beginning of what was written.
TEST(BadFileRace, GrowingFileIsShownAsWholeBlocksOfWhatWasWritten) {
    Session session;
    HWND form = session.StartFirst();
    ASSERT_NE(form, nullptr);
    BoxAnswerer answerer(session.First().Pid());

    constexpr size_t kBlock = 64;
    constexpr int kBlocks = 3000;
    const auto block = [](int i) {
        std::string b = "block " + std::to_string(i) + " ";
        b.resize(kBlock - 2, '.');
        return b + "\r\n";
    };
    std::string written;
    for (int i = 0; i < kBlocks; ++i) written += block(i);
    const std::wstring all = text::FromAnsi(written);

    const std::wstring path = session.Write(L"growing.qrx", block(0));
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{1};
    std::thread writer([&] {
        const UniqueFile file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        for (int i = 1; i < kBlocks && !stop; ++i) {
            DWORD done = 0;
            const std::string b = block(i);
            WriteFile(file.get(), b.data(), static_cast<DWORD>(b.size()), &done, nullptr);
            ++blocks;
            Sleep(1);
        }
    });

    const int count = Count(40, 300);
    int whole = 0, boxes = 0, wrong = 0, unfinished = 0, sliced = 0;
    size_t fewest = SIZE_MAX, most = 0;
    for (int i = 0; i < count; ++i) {
        const size_t before = answerer.Answered();
        ASSERT_TRUE(SendCopyData(form, QuotedAnsi(path), 30000));
        ASSERT_TRUE(WaitUntilSettled(form));
        if (DisplayInProgress(form)) ++sliced;
        if (!WaitForDisplay(form)) ++unfinished;
        const std::wstring shown = LongControlText(form, controls::kTxtDemo);
        if (answerer.Answered() != before) {
            ++boxes;
            continue;
        }
        if (!shown.empty() && shown.size() % kBlock == 0 && all.compare(0, shown.size(), shown) == 0) {
            ++whole;
            fewest = std::min(fewest, shown.size() / kBlock);
            most = std::max(most, shown.size() / kBlock);
        } else {
            ++wrong;
            ADD_FAILURE() << "txtDemo shows " << shown.size() << " characters, not whole blocks of the file";
        }
    }
    stop = true;
    writer.join();
    Figure(
        "growing file: %d hand-offs while %d blocks of %zu bytes were appended: %d shown as whole blocks (%zu to "
        "%zu blocks), %d boxes, %d partial; %d still going in slices when the sender returned, %d never ended",
        count, blocks.load(), kBlock, whole, fewest == SIZE_MAX ? 0 : fewest, most, boxes, wrong, sliced, unfinished);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(unfinished, 0);
    EXPECT_EQ(boxes, 0) << "a file that only grows reads whole";
}

}  // namespace
