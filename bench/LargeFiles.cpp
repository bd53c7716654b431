// Figure 8: room for large files. The largest file that a first instance opens, that is reads, converts and starts
// to show (its first slice in txtDemo) rather than answering "Not enough memory", found by stepping the file's
// size: Kelvane.exe as built (large-address-aware) beside a copy of it with that flag cleared, as it was linked
// before. Under a 64-bit Windows (and Wine's 64-bit prefix, WoW64) the flag gives a 32-bit program 4 GB of address
// space instead of 2 GB. Not part of the full run: it writes files of a gigabyte and more.
#include "bench/Common.h"

#include <psapi.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/Text.h"
#include "common/UniqueHandle.h"

namespace bench {
namespace {

constexpr long long kMB = 1 << 20;
constexpr uint16_t kLargeAddressAware = 0x0020;  // IMAGE_FILE_LARGE_ADDRESS_AWARE
constexpr long long kNoFileLength = 9;           // "No file" and a line break, what txtDemo holds at start

// A copy of Kelvane.exe in a folder of its own, under its own name, with the large-address-aware flag cleared.
std::wstring TwoGigabyteCopy(const std::wstring& folder) {
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring copy = folder + L"\\Kelvane.exe";
    if (!CopyFileW(KelvaneExe().c_str(), copy.c_str(), FALSE)) return {};
    const UniqueFile file(
        CreateFileW(copy.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return {};
    DWORD done = 0;
    LONG peOffset = 0;
    uint16_t characteristics = 0;
    // e_lfanew at 0x3C; the COFF header's Characteristics 22 bytes after the "PE\0\0" signature.
    if (SetFilePointer(file.get(), 0x3C, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !ReadFile(file.get(), &peOffset, sizeof peOffset, &done, nullptr) || done != sizeof peOffset)
        return {};
    const LONG at = peOffset + 22;
    if (SetFilePointer(file.get(), at, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !ReadFile(file.get(), &characteristics, sizeof characteristics, &done, nullptr) ||
        done != sizeof characteristics)
        return {};
    characteristics = static_cast<uint16_t>(characteristics & ~kLargeAddressAware);
    if (SetFilePointer(file.get(), at, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !WriteFile(file.get(), &characteristics, sizeof characteristics, &done, nullptr) ||
        done != sizeof characteristics)
        return {};
    return copy;
}

// The document, grown or cut to a size; the bench's text repeated, so that only the size changes between steps.
class GrowingDocument {
public:
    GrowingDocument(std::wstring path, size_t chunk) : path_(std::move(path)), chunk_(DocumentText(chunk)) {
        file_.reset(CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr));
    }
    ~GrowingDocument() {
        file_.reset();
        DeleteFileW(path_.c_str());
    }
    GrowingDocument(const GrowingDocument&) = delete;
    GrowingDocument& operator=(const GrowingDocument&) = delete;

    const std::wstring& Path() const { return path_; }
    // Sizes are whole chunks. False when the disk would not take it.
    bool Resize(long long size) {
        if (!file_) return false;
        LARGE_INTEGER to{};
        to.QuadPart = std::min(size, size_);
        if (!SetFilePointerEx(file_.get(), to, nullptr, FILE_BEGIN) || !SetEndOfFile(file_.get())) return false;
        size_ = to.QuadPart;
        while (size_ < size) {
            DWORD written = 0;
            if (!WriteFile(file_.get(), chunk_.data(), static_cast<DWORD>(chunk_.size()), &written, nullptr) ||
                written != chunk_.size())
                return false;
            size_ += written;
        }
        return FlushFileBuffers(file_.get()) != FALSE;
    }

private:
    std::wstring path_;
    std::string chunk_;
    UniqueFile file_;
    long long size_ = 0;
};

struct BoxSearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindBox(HWND window, LPARAM lParam) {
    auto* search = reinterpret_cast<BoxSearch*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (pid != search->pid || std::wstring(className) != L"#32770" || !IsWindowVisible(window)) return TRUE;
    search->found = window;
    return FALSE;
}

std::wstring BoxText(HWND box) {
    wchar_t buffer[512] = {};
    SendMessageTimeoutW(GetDlgItem(box, 0xFFFF), WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG,
                        5000, nullptr);
    return buffer;
}

enum class Outcome { Opened, OutOfMemory, Other };

struct Attempt {
    Outcome outcome = Outcome::Other;
    double ms = -1;        // launch to the first slice or the box
    double peakMB = 0;     // the instance's peak working set
    std::wstring boxText;  // what the box said, if one came
};

// A first instance started with the document: it opens it (the first slice in txtDemo) or shows a box. Ended as
// soon as that is seen; a display of hundreds of megabytes would take Wine's text box many minutes.
Attempt TryOpen(const std::wstring& exe, const std::wstring& path) {
    Attempt attempt;
    Launched first(exe, Quoted(path));
    if (!first.Ok()) return attempt;
    HWND form = nullptr, box = nullptr;
    const double at = PollUntil(
        [&] {
            BoxSearch search{first.Pid(), nullptr};
            EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
            if ((box = search.found) != nullptr) return true;
            if (!form) {
                HWND marked = MarkedKelvane();
                DWORD pid = 0;
                if (marked) GetWindowThreadProcessId(marked, &pid);
                if (pid == first.Pid()) form = marked;
            }
            return form && TextLength(TxtDemo(form), 100) > kNoFileLength;
        },
        600000);
    attempt.ms = at < 0 ? -1 : at - first.Started();
    if (box) {
        attempt.boxText = BoxText(box);
        attempt.outcome =
            attempt.boxText.find(L"Not enough memory") != std::wstring::npos ? Outcome::OutOfMemory : Outcome::Other;
    } else if (at >= 0) {
        attempt.outcome = Outcome::Opened;
    }
    attempt.peakMB = static_cast<double>(PeakWorkingSet(first.Pid())) / kMB;
    TerminateProcess(first.Handle(), 0);
    first.WaitExit(30000);
    return attempt;
}

struct Limit {
    long long largestOpened = 0;  // bytes
    long long firstRefused = 0;   // bytes; 0 when every step up to the cap opened
    double openedMs = -1, openedPeakMB = 0;
    std::wstring other;  // a step that ended neither way
};

// Steps up coarsely until a size is refused, then finely from the largest opened size.
Limit FindLimit(const std::wstring& exe, GrowingDocument& document, long long coarse, long long fine, long long cap,
                const std::string& label) {
    Limit limit;
    const auto step = [&](long long size) {
        if (!document.Resize(size)) {
            limit.other = L"the disk did not take the document";
            return false;
        }
        const Attempt a = TryOpen(exe, document.Path());
        std::printf("  %s: %lld MB: %s, %.0f ms, peak working set %.0f MB\n", label.c_str(), size / kMB,
                    a.outcome == Outcome::Opened        ? "opened"
                    : a.outcome == Outcome::OutOfMemory ? "Not enough memory"
                                                        : "neither",
                    a.ms, a.peakMB);
        std::fflush(stdout);
        if (a.outcome == Outcome::Opened) {
            limit.largestOpened = size;
            limit.openedMs = a.ms;
            limit.openedPeakMB = a.peakMB;
            return true;
        }
        if (a.outcome == Outcome::Other) limit.other = a.boxText.empty() ? L"no first slice, no box" : a.boxText;
        limit.firstRefused = size;
        return false;
    };
    long long size = coarse;
    while (size <= cap && step(size)) size += coarse;
    if (limit.firstRefused == 0 || !limit.other.empty()) return limit;
    for (size = limit.largestOpened + fine; size < limit.firstRefused && step(size);) size += fine;
    return limit;
}

// A sparse file: its name ("file 3 "), then NULs to its size, which show as spaces; hundreds of megabytes that take
// no disk space to write.
std::wstring SparseDocument(int number, long long size) {
    const std::wstring path =
        scratch + L"\\superseded-" + std::to_wstring(size / kMB) + L"-" + std::to_wstring(number) + L".qrx";
    const UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file) return {};
    const std::string name = "file " + std::to_string(number) + " ";
    DWORD returned = 0;
    if (!WriteFile(file.get(), name.data(), static_cast<DWORD>(name.size()), &returned, nullptr)) return {};
    DeviceIoControl(file.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = size;
    if (!SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get())) return {};
    return path;
}

double WorkingSetMB(HANDLE process) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(process, &counters, sizeof counters) ? counters.WorkingSetSize / double(kMB) : -1;
}

// What the first characters of txtDemo show once the numbered sparse file is in it: 15 of them.
std::wstring SparseStart(int number) { return L"file " + std::to_wstring(number) + std::wstring(9, L' '); }

// The first characters in txtDemo, whatever its length.
std::wstring BoxStart(HWND form) {
    wchar_t start[16] = {};
    SendMessageTimeoutW(TxtDemo(form), WM_GETTEXT, 16, reinterpret_cast<LPARAM>(start), SMTO_NORMAL, 30000, nullptr);
    return start;
}

struct HandOffsEnd {
    bool shown = false;    // the last file's first text came, and no box
    std::wstring boxText;  // the box that came instead, if any
    double peakMB = 0;     // the instance's peak working set, once the last file is shown and the rest settled
};

// A first instance without a document is handed the files in turn, gap milliseconds apart, as later launches
// hand them over (the ANSI form); then watched until txtDemo begins with the last file's first text, expected
// (an earlier file shown meanwhile does not count), or a box comes; after a small last file, also until the
// working set has come down again (the reads it superseded are done), so that the peak counts them all.
HandOffsEnd HandOver(const std::vector<std::wstring>& files, DWORD gap, const std::wstring& expected, bool small) {
    HandOffsEnd end;
    FirstInstance first;
    if (!first.form) return end;
    const UniqueKernelHandle process(
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, first.process->Pid()));
    const double base = WorkingSetMB(process.get());
    for (size_t i = 0; i < files.size(); ++i) {
        if (i > 0) Sleep(gap);
        SendCopyData(first.form, text::ToAnsi(Quoted(files[i])));
    }
    HWND box = nullptr;
    PollUntil(
        [&] {
            BoxSearch search{first.process->Pid(), nullptr};
            EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
            if ((box = search.found) != nullptr) return true;
            return BoxStart(first.form) == expected;
        },
        600000);
    if (box) {
        end.boxText = BoxText(box);
    } else {
        end.shown = true;
        // A small last file: whatever the earlier reads took comes back once they have ended, so the peak
        // counts every read still going. Bounded: a read left running to its end takes seconds.
        if (small) {
            const double from = Now();
            bool rose = false;
            PollUntil(
                [&] {
                    const double now = WorkingSetMB(process.get());
                    rose = rose || now > base + 64;
                    return rose ? now < base + 64 : Now() - from > 5000;
                },
                30000);
        }
    }
    end.peakMB = static_cast<double>(PeakWorkingSet(first.process->Pid())) / kMB;
    TerminateProcess(first.process->Handle(), 0);
    first.process->WaitExit(30000);
    first.form = nullptr;
    return end;
}

}  // namespace

void SupersededReadFigures(bool smoke) {
    Progress("Superseded reads...");
    // Above the 32 MB that the window reads itself, so that every file is read off its thread.
    const long long size400 = smoke ? 40 * kMB : 400 * kMB, size800 = smoke ? 48 * kMB : 800 * kMB,
                    size900 = smoke ? 56 * kMB : 900 * kMB;
    const std::wstring small = WriteDocument(L"superseded-small.qrx", "eleven byte");
    std::vector<std::wstring> fours, eights, nines;
    for (int i = 0; i < 6; ++i) {
        fours.push_back(SparseDocument(i, size400));
        eights.push_back(SparseDocument(i, size800));
        nines.push_back(SparseDocument(i, size900));
    }
    const std::string label400 = std::to_string(size400 / kMB) + " MB";

    // Five reads superseded by the next hand-off, each well under way, then a small file; its floor: one such file
    // shown alone.
    Figure& peak =
        AddFigure("superseded_reads_peak",
                  "9. Peak working set: five " + label400 +
                      " files handed over 0.1 s apart, then an 11-byte one, against one " + label400 + " file shown",
                  1.2, "MB");
    const HandOffsEnd alone = HandOver({fours[5]}, 0, SparseStart(5), false);
    const HandOffsEnd five =
        HandOver({fours[0], fours[1], fours[2], fours[3], fours[4], small}, 100, L"eleven byte", true);
    // One run of each, in turns; a side whose last file was not shown failed to measure.
    peak.Run(five.shown ? five.peakMB : -1, alone.shown ? alone.peakMB : -1);
    Note("superseded reads: peak working set of one " + label400 + " file shown, MB", alone.peakMB);
    Note("superseded reads: peak working set of five " + label400 + " files superseded, then 11 bytes, MB",
         five.peakMB);

    // The last file's room: a wanted file after three superseded ones as large, and the last of six handed over
    // 0.2 s apart. 1 when it is shown, 0 when a box came ("Not enough memory") instead.
    const HandOffsEnd threeNines = HandOver({nines[0], nines[1], nines[2], nines[3]}, 0, SparseStart(3), false);
    const HandOffsEnd sixEights = HandOver(eights, 200, SparseStart(5), false);
    for (const auto& [name, end] :
         {std::pair<std::string, const HandOffsEnd&>{
              "three " + std::to_string(size900 / kMB) + " MB reads superseded, then one more", threeNines},
          {"six " + std::to_string(size800 / kMB) + " MB files handed over 0.2 s apart", sixEights}}) {
        Note("superseded reads: " + name + ": the last shown (1) or a box (0)", end.shown ? 1 : 0);
        Note("superseded reads: " + name + ": peak working set, MB", end.peakMB);
        if (!end.boxText.empty()) std::printf("  %s: the box said: %ls\n", name.c_str(), end.boxText.c_str());
    }
    for (const auto* files : {&fours, &eights, &nines})
        for (const std::wstring& file : *files) DeleteFileW(file.c_str());
    DeleteFileW(small.c_str());
}

void LargeFileFigure(bool smoke) {
    Progress("Room for large files...");
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    Note("large files: running under WoW64 (a 64-bit system or Wine's 64-bit prefix)", wow64 ? 1 : 0);
    if (!wow64) std::printf("  not under WoW64: a 32-bit system gives 2 GB (3 GB at most) whatever the flag\n");

    const std::wstring folder = scratch + L"\\two-gigabyte";
    const std::wstring before = TwoGigabyteCopy(folder);
    // Smoke: small steps that every build opens, to check that the figure is produced.
    const long long coarse = smoke ? kMB : 128 * kMB, fine = smoke ? kMB : 16 * kMB, cap = smoke ? 2 * kMB : 3072 * kMB;
    Figure& room = AddFigure("large_file",
                             "8. Largest file opened (read, converted, first slice), large-address-aware, against "
                             "the same build without the flag",
                             0, "MB");
    if (!before.empty()) {
        GrowingDocument document(scratch + L"\\large.qrx", static_cast<size_t>(smoke ? kMB : 16 * kMB));
        const Limit old = FindLimit(before, document, coarse, fine, cap, "without the flag");
        const Limit now = FindLimit(KelvaneExe(), document, coarse, fine, cap, "large-address-aware");
        room.program.push_back(static_cast<double>(now.largestOpened) / kMB);
        room.floor.push_back(static_cast<double>(old.largestOpened) / kMB);
        for (const auto& [name, limit] : {std::pair<std::string, const Limit&>{"without the flag", old},
                                          std::pair<std::string, const Limit&>{"large-address-aware", now}}) {
            Note("large files, " + name + ": first size refused (Not enough memory), MB (0: none up to the cap)",
                 static_cast<double>(limit.firstRefused) / kMB);
            Note("large files, " + name + ": launch to the first slice of the largest opened, ms", limit.openedMs);
            Note("large files, " + name + ": peak working set opening the largest, MB", limit.openedPeakMB);
            if (!limit.other.empty())
                std::printf("  %s: a step ended neither opened nor refused for memory: %ls\n", name.c_str(),
                            limit.other.c_str());
        }
    }
    DeleteFileW(before.c_str());
    RemoveDirectoryW(folder.c_str());
}

}  // namespace bench
