// Large files handed over one after another, each read off the window's thread and superseded by the next: a
// superseded read stops and gives its memory back, so that the reads never add up and the last file always has
// the room a file of its size has alone. Sparse files of NULs: hundreds of megabytes that take no disk space.
#include <gtest/gtest.h>

#include <windows.h>

#include <psapi.h>

#include <string>
#include <vector>

#include "common/Text.h"
#include "common/UniqueHandle.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/Session.h"
#include "tests/reliability/Reliability.h"

using namespace e2e;
using namespace reliability;

namespace {

constexpr long long kMB = 1 << 20;

double PeakWorkingSetMb(DWORD pid) {
    const UniqueKernelHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!process || !GetProcessMemoryInfo(process.get(), &counters, sizeof counters)) return -1;
    return static_cast<double>(counters.PeakWorkingSetSize) / kMB;
}

// The first characters in txtDemo, whatever its length.
std::wstring BoxStart(HWND form) {
    wchar_t start[16] = {};
    SendMessageTimeoutW(GetDlgItem(form, controls::kTxtDemo), WM_GETTEXT, 16, reinterpret_cast<LPARAM>(start),
                        SMTO_NORMAL, 30000, nullptr);
    return start;
}

// Each file begins with its own name ("file 3 "), then NULs to its size, which show as spaces.
std::vector<std::wstring> SparseFiles(const Session& session, int count, long long bytes) {
    std::vector<std::wstring> files;
    for (int i = 0; i < count; ++i) {
        files.push_back(session.Write(L"large-" + std::to_wstring(i) + L".qrx", "file " + std::to_string(i) + " "));
        EXPECT_TRUE(testing_support::MakeSparse(files.back(), bytes));
    }
    return files;
}

// As a later launch hands a file over: its path in quotes, in the ANSI code page.
bool HandOver(HWND form, const std::wstring& path) { return SendCopyData(form, QuotedAnsi(path)); }

// Five 400 MB files, each superseded by the next at once, then an 11-byte one: the small file is shown, the process
// never held much more than one large file (before, every superseded read ran to its end and held its bytes
// meanwhile: 1,830 MB at the peak), and the last large read, superseded by the small file, lets go of its memory too.
TEST(SupersededReads, FiveLargeReadsSupersededAtOnceNeverAddUp) {
    Session session;
    HWND form = session.StartFirst();
    ASSERT_NE(form, nullptr);
    const DWORD pid = session.First().Pid();
    const std::vector<std::wstring> large = SparseFiles(session, 5, 400 * kMB);
    const std::wstring small = session.Write(L"small.qrx", "eleven byte");
    const double before = WorkingSetMb(pid);
    const BoxAnswerer boxes(pid);
    for (const std::wstring& file : large) ASSERT_TRUE(HandOver(form, file));
    ASSERT_TRUE(HandOver(form, small));
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"eleven byte");
    EXPECT_EQ(ControlText(form, controls::kLblCurrent), small);
    // A read that went on would be growing meanwhile (about 400 MB a second), or holding what it read.
    Sleep(2000);
    EXPECT_TRUE(WaitUntil([&] { return WorkingSetMb(pid) < before + 64; }, 30000))
        << "the working set stayed at " << WorkingSetMb(pid) << " MB, from " << before;
    const double peak = PeakWorkingSetMb(pid);
    Figure("superseded reads: five 400 MB files, then 11 bytes: peak working set %.0f MB, from %.0f", peak, before);
    // One 400 MB file's bytes, and half as much again: only reads that add up break it.
    EXPECT_LT(peak, before + 600) << "the superseded reads held their bytes at once";
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"eleven byte") << "a superseded read was shown";
    EXPECT_EQ(boxes.Answered(), 0u);
}

// The last of several large files gets the room such a file has alone: three 900 MB reads superseded at once,
// and six 800 MB files handed over 0.2 s apart (before, both ended in "An error occurred: Not enough memory.").
TEST(SupersededReads, TheLastOfManyLargeFilesIsShownWithoutRunningOutOfMemory) {
    const struct {
        const char* what;
        int count;
        long long bytes;
        DWORD gapMs;
    } cases[] = {{"four 900 MB files at once", 4, 900 * kMB, 0}, {"six 800 MB files 0.2 s apart", 6, 800 * kMB, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Session session;
        HWND form = session.StartFirst();
        ASSERT_NE(form, nullptr);
        const DWORD pid = session.First().Pid();
        const std::vector<std::wstring> files = SparseFiles(session, c.count, c.bytes);
        const BoxAnswerer boxes(pid);
        for (const std::wstring& file : files) {
            ASSERT_TRUE(HandOver(form, file));
            Sleep(c.gapMs);
        }
        // Its name, its space and the first NULs, as spaces: 15 characters.
        const std::wstring last = L"file " + std::to_wstring(c.count - 1) + std::wstring(9, L' ');
        // Generous: reading 900 MB takes about a second.
        EXPECT_TRUE(WaitUntil([&] { return BoxStart(form) == last || boxes.Answered() > 0; }, 120000))
            << "no text and no box";
        for (const std::wstring& text : boxes.Texts()) ADD_FAILURE() << text::ToUtf8(text);
        EXPECT_EQ(BoxStart(form), last) << "the last file was not shown";
        EXPECT_EQ(ControlText(form, controls::kLblCurrent), files.back());
        Figure("superseded reads: %s: peak working set %.0f MB", c.what, PeakWorkingSetMb(pid));
    }
}

}  // namespace
