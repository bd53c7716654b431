// Figure 4: the display of large files beside the bare window's one SetWindowTextW and Wine's Notepad: the first
// text, the longest wait for an answer, the whole text, the later launch, and the peak working set; at one size,
// the same text as UTF-8 and as UTF-16LE beside it as ANSI, and the decoding of ill-formed UTF-8 beside the
// well-formed. At 16 and 64 MB (with the large files), the longest wait beside the system's not-responding limit.
#include "bench/Common.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/Text.h"
#include "common/UniqueHandle.h"
#include "document/FileLayer.h"
#include "document/FileText.h"

namespace bench {
namespace {

double ReadResultUs(const std::wstring& path) {
    const UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
    if (!file) return -1;
    char buffer[64] = {};
    DWORD read = 0;
    ReadFile(file.get(), buffer, sizeof buffer - 1, &read, nullptr);
    return read ? std::atof(buffer) : -1;
}

// The floor window given the file's converted text in one SetWindowTextW: its time, and its peak working set.
struct FloorFill {
    double ms = -1;
    double peakBytes = -1;
};

FloorFill FillFloorWindow(const std::wstring& path) {
    const std::wstring result = scratch + L"\\fill-result.txt";
    DeleteFileW(result.c_str());
    Launched floorWindow(FloorExe(), L"--fill " + Quoted(path) + L" " + Quoted(result));
    double us = -1;
    // Wine's box takes minutes for 64 MB.
    PollUntil([&] { return (us = ReadResultUs(result)) >= 0; }, 1800000);
    return {us < 0 ? -1 : us / 1000, static_cast<double>(PeakWorkingSet(floorWindow.Pid()))};
}

// What another process sees of one display: a later launch naming the file, and the bench asking txtDemo its length
// all along, as any other program may.
struct Watched {
    double firstText = -1;  // launch to the first text of the file, ms
    double whole = -1;      // launch to the whole text
    double longest = -1;    // the longest wait for an answer to WM_GETTEXTLENGTH, from the launch to the whole text
    double longestBeforeFirst = -1;  // the same, from the launch to the first text
    double laterWall = -1;           // the later launch's own time
    DWORD laterExit = STILL_ACTIVE;
};

// firstOnly: until the first text, not the whole.
Watched WatchDisplay(HWND form, const std::wstring& path, long long size, long long before, bool firstOnly = false) {
    Watched w;
    HWND box = TxtDemo(form);
    Launched later(KelvaneExe(), Quoted(path));
    double longest = 0;
    // Wine's text box takes minutes for 16 MB on a busy machine, and many more for 64 MB.
    while (Now() - later.Started() < 1800000) {
        const double asked = Now();
        const long long length = TextLength(box, 600000);
        const double answered = Now();
        longest = std::max(longest, answered - asked);
        if (length < 0) break;
        if (w.firstText < 0 && length != before && length > 0) {
            w.firstText = answered - later.Started();
            w.longestBeforeFirst = longest;
            if (firstOnly) break;
        }
        if (length == size) {
            w.whole = answered - later.Started();
            w.longest = longest;
            break;
        }
        Sleep(2);
    }
    const double end = later.WaitExit();
    w.laterWall = end < 0 ? -1 : end - later.Started();
    w.laterExit = later.ExitCode();
    return w;
}

struct EditSearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindEdit(HWND window, LPARAM lParam) {
    auto* search = reinterpret_cast<EditSearch*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != search->pid) return TRUE;
    search->found = FindWindowExW(window, nullptr, L"Edit", nullptr);
    return search->found == nullptr;
}

// The peer: Wine's Notepad from its launch to its edit box holding the whole file; -1 when it does not get there.
double NotepadWhole(const std::wstring& path, long long size) {
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    Launched notepad(std::wstring(windows) + L"\\notepad.exe", Quoted(path));
    if (!notepad.Ok()) return -1;
    HWND edit = nullptr;
    const double whole = PollUntil(
        [&] {
            if (!edit) {
                EditSearch search{notepad.Pid(), nullptr};
                EnumWindows(FindEdit, reinterpret_cast<LPARAM>(&search));
                edit = search.found;
            }
            return edit && TextLength(edit, 600000) == size;
        },
        600000);
    return whole < 0 ? -1 : whole - notepad.Started();
    // Ended, not closed: with no window manager, Wine waits two seconds for a framed window that goes away.
}

// The same text as the ANSI document, written the two other ways a document comes: UTF-8 without a BOM (the
// program checks it is valid UTF-8) and UTF-16LE with its BOM. The box then gets the same characters from all three.
struct Encoded {
    std::string utf8;
    std::string utf16;
};

Encoded Encode(const std::string& ansi) {
    std::wstring wide(ansi.size(), L'\0');
    if (!ansi.empty())
        wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                                                            wide.data(), static_cast<int>(wide.size()))));
    Encoded e;
    e.utf16 = "\xFF\xFE" + std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    e.utf8.resize(static_cast<size_t>(std::max(size, 0)));
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), e.utf8.data(), size, nullptr,
                            nullptr);
    return e;
}

// The program's own decoding of each form in this process, ms: what the choice of encoding adds to a display.
// ansiAlone: the bare ANSI conversion that was all before, for the cost of the UTF-8 check.
double DecodeMs(const std::string& bytes, size_t expectedLength, bool ansiAlone = false) {
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
        files::Bytes taken = files::Bytes::Of(bytes);  // the program hands its bytes over, as here, uncopied
        const double start = Now();
        const size_t length =
            ansiAlone ? text::FromAnsi(taken.View()).size() : text::FileText(std::move(taken)).TakeWhole().size();
        times.push_back(length == expectedLength ? Now() - start : -1);
    }
    return Median(times);
}

// What comes before the first text of each form in this process, ms: deciding the encoding, taking the whole
// text's room and decoding the first slice's worth (as for a box of about 4,000 visible characters).
double FirstSliceDecodeMs(const std::string& bytes) {
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
        files::Bytes taken = files::Bytes::Of(bytes);
        const double start = Now();
        text::FileText file(std::move(taken));
        const size_t length = file.Decode(8192).size();
        times.push_back(length >= 8192 ? Now() - start : -1);
    }
    return Median(times);
}

// One display in a fresh first instance: warm-up hand-offs as in figure 1, then the small file's hand-off that the
// big one's launch is held against, then the big one.
struct FreshDisplay {
    Watched watched;
    double smallWall = -1;
    double peakMb = -1;
};

FreshDisplay DisplayInFreshInstance(const std::wstring& path, long long length, SmallDocuments& docs,
                                    bool firstOnly = false) {
    FreshDisplay d;
    FirstInstance instance;
    for (int i = 0; i < 2; ++i) HandOffNext(instance.form, docs);
    HandOffNext(instance.form, docs, &d.smallWall);
    d.watched = WatchDisplay(instance.form, path, length, TextLength(TxtDemo(instance.form)), firstOnly);
    d.peakMb = static_cast<double>(PeakWorkingSet(instance.process->Pid())) / (1 << 20);
    return d;
}

}  // namespace

void LargeDisplayFigure(bool smoke) {
    Progress("Display of large files...");
    // The system's own limit: a window that has taken no message for 5 s counts as not responding.
    constexpr double kNotResponding = 5000;
    const int sizes[] = {smoke ? 256 << 10 : 16 << 20, smoke ? 1 << 20 : 64 << 20};
    SmallDocuments docs;
    for (const int size : sizes) {
        const std::string label =
            size >= (1 << 20) ? std::to_string(size >> 20) + " MB" : std::to_string(size >> 10) + " KB";
        const std::wstring path =
            WriteDocument(L"large-display-" + std::to_wstring(size) + L".qrx", DocumentText(size));
        Figure& stall = AddFigure("display_large_stall_" + std::to_string(size >> 10) + "k",
                                  "4. " + label +
                                      ": longest wait for WM_GETTEXTLENGTH, against the 5000 ms "
                                      "not-responding limit",
                                  1);
        Figure& memory = AddFigure("peak_memory_floor_" + std::to_string(size >> 10) + "k",
                                   "4. Peak working set showing " + label + ", against the floor window's", 0.9, "MB");
        const FreshDisplay shown = DisplayInFreshInstance(path, size, docs);
        stall.program.push_back(shown.watched.longest);
        stall.floor.push_back(kNotResponding);
        const FloorFill fill = FillFloorWindow(path);
        memory.program.push_back(shown.peakMb);
        memory.floor.push_back(fill.peakBytes / (1 << 20));
        Note("display " + label + ": later launch to the first text, ms", shown.watched.firstText);
        Note("display " + label + ": later launch to the whole text, ms", shown.watched.whole);
        Note("display " + label + ": peak working set, MB", shown.peakMb);
        DeleteFileW(path.c_str());
    }
}

// The first text of a large file beside the first text of a small one, as ANSI and as UTF-8 (the same text): what
// comes before the first text (the read, the encoding's decision, the first slice) should not grow with the file.
// And the longest wait for an answer before the first text, beside the quarter second the window may take.
void FirstTextFigures(const Counts& counts) {
    Progress("First text...");
    const auto [smallSize, largeSize] = counts.firstText;
    const auto label = [](int bytes) {
        return bytes >= (1 << 20) ? std::to_string(bytes >> 20) + " MB" : std::to_string(bytes >> 10) + " KB";
    };
    const std::string smallLabel = label(smallSize), largeLabel = label(largeSize);
    struct Form {
        std::string name;
        std::wstring small, large;
        Figure *first, *wait;
    };
    const std::string smallAnsi = DocumentText(static_cast<size_t>(smallSize));
    const std::string largeAnsi = DocumentText(static_cast<size_t>(largeSize));
    std::vector<Form> forms = {{"ANSI", WriteDocument(L"first-small.qrx", smallAnsi),
                                WriteDocument(L"first-large.qrx", largeAnsi), nullptr, nullptr},
                               {"UTF-8", WriteDocument(L"first-small-utf8.qrx", Encode(smallAnsi).utf8),
                                WriteDocument(L"first-large-utf8.qrx", Encode(largeAnsi).utf8), nullptr, nullptr}};
    for (Form& f : forms) {
        f.first = &AddFigure(
            "first_text_" + f.name,
            "4. First text of " + largeLabel + " as " + f.name + ", against the first text of " + smallLabel, 1.4);
        f.wait = &AddFigure(
            "first_text_wait_" + f.name,
            "4. " + largeLabel + " as " + f.name + ": longest wait before the first text, against 250 ms", 1);
    }
    // In this process, the steps before the first text of the large file: the read with the encoding's check as
    // each piece comes (as the program reads), the rest of the decision, and the first slice's worth decoded;
    // beside them the read alone and the decision made from the bytes alone, after the read, as it once was.
    for (const Form& f : forms) {
        std::vector<double> bare, undecided, read, decided, first;
        for (int r = 0; r < 3; ++r) {
            double start = Now();
            files::Bytes alone = files::ReadWhole(f.large);
            bare.push_back(Now() - start);
            start = Now();
            const text::FileText after(std::move(alone));
            undecided.push_back(Now() - start);
            start = Now();
            text::EncodingScan scan;
            files::Bytes bytes = files::ReadWhole(f.large, [&scan](std::string_view soFar) { scan.Advance(soFar); });
            read.push_back(Now() - start);
            start = Now();
            text::FileText file(std::move(bytes), std::move(scan));
            decided.push_back(Now() - start);
            start = Now();
            first.push_back(file.Next(8192).size() >= 8192 ? Now() - start : -1);
        }
        const std::string at = "first text " + largeLabel + " as " + f.name + ", in process: ";
        Note(at + "the read alone, ms", Median(bare));
        Note(at + "the encoding decided after the read alone, ms", Median(undecided));
        Note(at + "the read with the encoding's check, ms", Median(read));
        Note(at + "the rest of the decision after it, ms", Median(decided));
        Note(at + "the first slice decoded, ms", Median(first));
    }
    SmallDocuments docs;
    for (int r = 0; r < counts.firstTextRuns; ++r)
        for (Form& f : forms) {
            const FreshDisplay small = DisplayInFreshInstance(f.small, smallSize, docs, true);
            const FreshDisplay large = DisplayInFreshInstance(f.large, largeSize, docs, true);
            f.first->program.push_back(large.watched.firstText);
            f.first->floor.push_back(small.watched.firstText);
            f.wait->program.push_back(large.watched.longestBeforeFirst);
            f.wait->floor.push_back(250);
        }
    for (const Form& f : forms) {
        DeleteFileW(f.small.c_str());
        DeleteFileW(f.large.c_str());
    }
}

// Lines ended by lone CRs and by lone LFs beside the same lines ended by CR LF (each CR LF made a space and the
// lone break: the same bytes, the same lines), and a document of lone CRs alone beside one of CR LF pairs alone.
// The display should cost the same per byte whatever the breaks (it gives the box each lone break as one the box
// honours); beside it, the box's own SetWindowTextW of the text as it is (under Wine a lone CR is a character in
// the line, not a break).
void LineBreakFigures(const Counts& counts) {
    Progress("Line breaks...");
    const size_t size = static_cast<size_t>(counts.lineBreakSize);
    const std::string crLf = DocumentText(size);
    std::string cr = crLf, lf = crLf;
    for (size_t i = 0; i + 1 < size; ++i)
        if (crLf[i] == '\r' && crLf[i + 1] == '\n') {
            cr[i] = lf[i] = ' ';
            lf[i + 1] = '\n';
            cr[i + 1] = '\r';
        }
    const size_t only = static_cast<size_t>(counts.onlyBreaksSize);
    std::string pairs;
    for (size_t i = 0; i < only / 2; ++i) pairs += "\r\n";
    const auto label = [](size_t bytes) {
        return bytes >= (1 << 20) ? std::to_string(bytes >> 20) + " MB" : std::to_string(bytes >> 10) + " KB";
    };
    struct Pair {
        std::string id, title;
        std::wstring path, floorPath;
        size_t length;
        Figure* whole;
        Figure* stall;
        Figure* box;
    };
    std::vector<Pair> pairsToShow = {
        {"lone_cr", label(size) + ", lines ended by lone CRs", WriteDocument(L"breaks-cr.txt", cr),
         WriteDocument(L"breaks-crlf.txt", crLf), size, nullptr, nullptr, nullptr},
        {"lone_lf", label(size) + ", lines ended by lone LFs", WriteDocument(L"breaks-lf.txt", lf),
         WriteDocument(L"breaks-crlf.txt", crLf), size, nullptr, nullptr, nullptr},
        {"only_cr", label(only) + " of lone CRs alone", WriteDocument(L"breaks-only-cr.txt", std::string(only, '\r')),
         WriteDocument(L"breaks-only-crlf.txt", pairs), only, nullptr, nullptr, nullptr},
    };
    for (Pair& p : pairsToShow) {
        p.whole =
            &AddFigure("breaks_whole_" + p.id, "4. " + p.title + ": whole text, against the same with CR LF", 1.05);
        p.stall =
            &AddFigure("breaks_stall_" + p.id,
                       "4. " + p.title + ": longest wait for WM_GETTEXTLENGTH, against the same with CR LF", 1.25);
        // The box's own part: the floor window's one SetWindowTextW of each.
        p.box =
            &AddFigure("breaks_box_" + p.id, "4. " + p.title + ": the box's one SetWindowTextW, against CR LF's", 0);
    }
    SmallDocuments docs;
    for (int r = 0; r < counts.lineBreakRuns; ++r)
        for (Pair& p : pairsToShow) {
            // In turns, and in the other order every other run: neither gains from going first.
            FreshDisplay shown, floor;
            if (r % 2 == 0) shown = DisplayInFreshInstance(p.path, static_cast<long long>(p.length), docs);
            floor = DisplayInFreshInstance(p.floorPath, static_cast<long long>(p.length), docs);
            if (r % 2 == 1) shown = DisplayInFreshInstance(p.path, static_cast<long long>(p.length), docs);
            p.whole->program.push_back(shown.watched.whole);
            p.whole->floor.push_back(floor.watched.whole);
            p.stall->program.push_back(shown.watched.longest);
            p.stall->floor.push_back(floor.watched.longest);
            p.box->program.push_back(FillFloorWindow(p.path).ms);
            p.box->floor.push_back(FillFloorWindow(p.floorPath).ms);
        }
}

void DisplayFigures(const Counts& counts) {
    Progress("Display...");
    // The peer, with the first size at every run of every size, in turn with the display: the goals of the first
    // text and of the longest stall are a share of it.
    const int notepadSize = counts.displays.front().first;
    const std::string notepadLabel = notepadSize >= (1 << 20) ? std::to_string(notepadSize >> 20) + " MB"
                                                              : std::to_string(notepadSize >> 10) + " KB";
    const std::wstring notepadPath =
        WriteDocument(L"notepad-" + std::to_wstring(notepadSize) + L".qrx", DocumentText(notepadSize));
    std::vector<double> notepad;
    Figure* memory = nullptr;
    SmallDocuments docs;
    for (size_t s = 0; s < counts.displays.size(); ++s) {
        const auto [size, runs] = counts.displays[s];
        const std::string label =
            size >= (1 << 20) ? std::to_string(size >> 20) + " MB" : std::to_string(size >> 10) + " KB";
        const std::string id = std::to_string(s);
        const std::string ansi = DocumentText(size);
        const std::wstring path = WriteDocument(L"display-" + std::to_wstring(size) + L".qrx", ansi);
        Figure& display =
            AddFigure("display_" + id,
                      "4. Display of " + label + ": later launch to the whole text, against one SetWindowTextW", 1.15);
        Figure& first = AddFigure(
            "display_first_" + id,
            "4. " + label + ": later launch to the first text, against Notepad's whole " + notepadLabel, 0.25);
        Figure& stall = AddFigure(
            "display_stall_" + id,
            "4. " + label + ": longest wait for WM_GETTEXTLENGTH, against Notepad's whole " + notepadLabel, 0.25);
        Figure& launch =
            AddFigure("display_launch_" + id,
                      "4. " + label + ": the later launch's own time, against handing off a small file", 1.3);
        const bool last = s + 1 == counts.displays.size();
        if (last)
            memory = &AddFigure("peak_memory", "4. Peak working set showing " + label + ", against the file's size", 5,
                                "MB");
        Figure* memoryBeside =
            last ? &AddFigure("peak_memory_floor",
                              "4. Peak working set showing " + label + ", against the floor window's", 0.9, "MB")
                 : nullptr;

        // At one size, the same text as UTF-8 and as UTF-16LE beside it as ANSI, in turns.
        struct EncodedRun {
            std::wstring path;
            Figure* whole;
            Figure* firstText;
        };
        std::vector<EncodedRun> encoded;
        if (size == counts.encodedSize) {
            const Encoded e = Encode(ansi);
            Note("encodings " + label + ": decoding ANSI (after the UTF-8 check), ms", DecodeMs(ansi, ansi.size()));
            Note("encodings " + label + ": the ANSI conversion alone, as before, ms",
                 DecodeMs(ansi, ansi.size(), true));
            Note("encodings " + label + ": decoding UTF-8 without a BOM, ms", DecodeMs(e.utf8, ansi.size()));
            Note("encodings " + label + ": decoding UTF-16LE, ms", DecodeMs(e.utf16, ansi.size()));
            Note("encodings " + label + ": before the first text as ANSI, ms", FirstSliceDecodeMs(ansi));
            Note("encodings " + label + ": before the first text as UTF-8, ms", FirstSliceDecodeMs(e.utf8));
            Note("encodings " + label + ": before the first text as UTF-16LE, ms", FirstSliceDecodeMs(e.utf16));
            // After a BOM, one ASCII byte in a hundred made 0xFF: each becomes one U+FFFD, so the text keeps its
            // length, and the decoder leaves the system's conversion for its own.
            const std::string wellFormed = "\xEF\xBB\xBF" + e.utf8;
            std::string illFormed = wellFormed;
            for (size_t at = 3 + 99; at < illFormed.size(); at += 100) {
                while (at < illFormed.size() && static_cast<unsigned char>(illFormed[at]) >= 0x80) ++at;
                if (at < illFormed.size()) illFormed[at] = '\xFF';
            }
            Figure& illFormedDecode = AddFigure(
                "decode_ill_formed_" + id,
                "4. " + label + " UTF-8 after a BOM, one ill-formed byte in 100: decoding, against the well-formed",
                1.5);
            for (int i = 0; i < 5; ++i) {
                illFormedDecode.program.push_back(DecodeMs(illFormed, ansi.size()));
                illFormedDecode.floor.push_back(DecodeMs(wellFormed, ansi.size()));
            }
            const std::pair<const char*, const std::string*> forms[] = {{"UTF-8", &e.utf8}, {"UTF-16LE", &e.utf16}};
            for (const auto& [name, bytes] : forms) {
                const std::string tag = std::string(name) == "UTF-8" ? "utf8" : "utf16";
                EncodedRun run;
                run.path = WriteDocument(
                    L"display-" + std::to_wstring(size) + L"-" + std::wstring(tag.begin(), tag.end()) + L".txt",
                    *bytes);
                run.whole =
                    &AddFigure("display_" + tag + "_" + id,
                               "4. " + label + " as " + name + ": whole text, against the same text as ANSI", 1.05);
                run.firstText =
                    &AddFigure("display_" + tag + "_first_" + id,
                               "4. " + label + " as " + name + ": first text, against the same as ANSI", 1.05);
                encoded.push_back(run);
            }
        }

        std::vector<double> floorPeaks;
        int exitedNonZero = 0;
        for (int r = 0; r < runs; ++r) {
            const double peer = NotepadWhole(notepadPath, notepadSize);
            notepad.push_back(peer);
            first.floor.push_back(peer);
            stall.floor.push_back(peer);
            const FloorFill fill = FillFloorWindow(path);
            display.floor.push_back(fill.ms);
            floorPeaks.push_back(fill.peakBytes);
            // The encoded forms before the ANSI one in odd runs, after it in even ones: neither gains from going
            // first on a machine whose load drifts.
            std::vector<FreshDisplay> encodedShown(encoded.size());
            const auto showEncoded = [&] {
                for (size_t i = 0; i < encoded.size(); ++i)
                    encodedShown[i] = DisplayInFreshInstance(encoded[i].path, size, docs);
            };
            if (r % 2 == 1) showEncoded();
            const FreshDisplay shown = DisplayInFreshInstance(path, size, docs);
            if (r % 2 == 0) showEncoded();
            const Watched& w = shown.watched;
            display.program.push_back(w.whole);
            first.program.push_back(w.firstText);
            stall.program.push_back(w.longest);
            launch.program.push_back(w.laterWall);
            launch.floor.push_back(shown.smallWall);
            if (w.laterExit != 0) ++exitedNonZero;
            for (size_t i = 0; i < encoded.size(); ++i) {
                encoded[i].whole->program.push_back(encodedShown[i].watched.whole);
                encoded[i].whole->floor.push_back(w.whole);
                encoded[i].firstText->program.push_back(encodedShown[i].watched.firstText);
                encoded[i].firstText->floor.push_back(w.firstText);
                if (encodedShown[i].watched.laterExit != 0) ++exitedNonZero;
            }
            if (memory) {
                memory->program.push_back(shown.peakMb);
                memory->floor.push_back(static_cast<double>(size) / (1 << 20));
                memoryBeside->program.push_back(shown.peakMb);
                memoryBeside->floor.push_back(floorPeaks.back() / (1 << 20));
            }
        }
        Note("display " + label + ": later launches that ended with an exit code other than 0", exitedNonZero);
        if (last) Note("memory: the floor window's peak with the same text, x file size", Median(floorPeaks) / size);
    }
    Note("peer: Wine's Notepad, launch to the whole text of " + notepadLabel + ", ms (median of all runs)",
         Median(notepad));
    // The floor of the memory figure is the file's size: a peak of five times it holds the bytes, their UTF-16
    // text and the control's own copy.
}

}  // namespace bench

namespace bench {
namespace {

// What another process sees of a display whose text the box may hold with breaks of its own: the first text, the
// whole text (at least the text's characters in the box, and the box editable again: no slice remains), and the
// longest wait for an answer to WM_NULL, the system's own check of a window that may hang.
struct ShapeWatch {
    double firstText = -1;
    double whole = -1;
    double longest = -1;  // until the whole text, or until the bench stopped waiting
    bool finished = false;
};

ShapeWatch WatchShape(const std::wstring& path, long long characters, DWORD capMs, SmallDocuments& docs) {
    ShapeWatch w;
    FirstInstance instance;
    for (int i = 0; i < 3; ++i) HandOffNext(instance.form, docs);
    HWND box = TxtDemo(instance.form);
    const long long before = TextLength(box);
    Launched later(KelvaneExe(), Quoted(path));
    double longest = 0;
    while (Now() - later.Started() < capMs) {
        const double asked = Now();
        DWORD_PTR ignored = 0;
        const bool answered = SendMessageTimeoutW(instance.form, WM_NULL, 0, 0, SMTO_NORMAL, capMs, &ignored) != 0;
        longest = std::max(longest, Now() - asked);
        if (!answered) break;
        const long long length = TextLength(box, capMs);
        if (length < 0) break;
        const bool editable = (GetWindowLongW(box, GWL_STYLE) & ES_READONLY) == 0;
        if (w.firstText < 0 && length != before && length > 0) w.firstText = Now() - later.Started();
        if (length >= characters && editable && w.firstText >= 0) {
            w.whole = Now() - later.Started();
            w.finished = true;
            break;
        }
        Sleep(2);
    }
    w.longest = longest;
    later.WaitExit();
    return w;
}

std::string Utf16Document(const std::wstring& text) {
    return "\xFF\xFE" + std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

// Characters of one kind with no line end, as UTF-16LE with its BOM, to fill bytes bytes: each call of next gives
// the next character's code units.
template <typename Next>
std::wstring Filled(size_t bytes, Next next) {
    std::wstring text;
    const size_t units = (bytes - 2) / 2;
    while (text.size() < units) {
        const std::wstring more = next(text.size());
        if (text.size() + more.size() > units) break;
        text += more;
    }
    return text;
}

// The same code units with a CR LF in place of the two units before every hundredth, moved back off a surrogate
// pair or a combining mark: the same bytes in lines of 100 characters.
std::wstring InLines(std::wstring text) {
    for (size_t at = 98; at + 1 < text.size(); at += 100) {
        size_t cut = at;
        while (cut > at - 50 && (IS_LOW_SURROGATE(text[cut]) || (text[cut] >= 0x300 && text[cut] < 0x370) ||
                                 IS_LOW_SURROGATE(text[cut + 1]) || (text[cut + 1] >= 0x300 && text[cut + 1] < 0x370)))
            --cut;
        text[cut] = L'\r';
        text[cut + 1] = L'\n';
    }
    return text;
}

std::string SizeLabel(size_t bytes) {
    return bytes >= (1 << 20) ? std::to_string(bytes >> 20) + " MB" : std::to_string(bytes >> 10) + " KB";
}

}  // namespace

// Lines of every shape: one long line (as a minified file) beside the same bytes with a line end every 100
// characters, the longest one, emoji and other characters that need another font, CJK and combining marks with no
// line end, and lone CRs alone; each beside the system's limit for a window that answers: a second without an
// answer to WM_NULL. A display the bench stopped waiting for is noted and its whole text not produced.
void LongLineFigures(const Counts& counts) {
    Progress("Long lines...");
    constexpr double kAnswerLimit = 1000;
    SmallDocuments docs;
    struct Shape {
        std::string id, title;
        std::string bytes;
        long long characters;
        std::string floorBytes;  // the same in lines of 100 characters; empty: the answer limit alone
    };
    std::vector<Shape> shapes;
    {
        // The ANSI document's bytes, each CR LF made two spaces.
        std::string line = DocumentText(static_cast<size_t>(counts.longLineSize));
        std::replace(line.begin(), line.end(), '\r', ' ');
        std::replace(line.begin(), line.end(), '\n', ' ');
        std::string lines = line;
        for (size_t at = 98; at + 1 < lines.size(); at += 100) lines[at] = '\r', lines[at + 1] = '\n';
        const auto size = static_cast<long long>(line.size());
        shapes.push_back({"ascii_" + std::to_string(counts.longLineSize >> 10) + "k",
                          SizeLabel(line.size()) + " on one line", line, size, lines});
        std::string longest = DocumentText(static_cast<size_t>(counts.longestLineSize));
        std::replace(longest.begin(), longest.end(), '\r', ' ');
        std::replace(longest.begin(), longest.end(), '\n', ' ');
        shapes.push_back({"ascii_" + std::to_string(counts.longestLineSize >> 10) + "k",
                          SizeLabel(longest.size()) + " on one line", longest, static_cast<long long>(longest.size()),
                          ""});
    }
    for (const int size : counts.emojiSizes) {
        // Faces, U+1F600 to U+1F64F in turn: each a surrogate pair that Tahoma has no glyph for.
        const std::wstring emoji = Filled(static_cast<size_t>(size), [](size_t at) {
            const wchar_t low = static_cast<wchar_t>(0xDE00 + (at / 2) % 0x50);
            return std::wstring{static_cast<wchar_t>(0xD83D), low};
        });
        shapes.push_back({"emoji_" + std::to_string(size >> 10) + "k",
                          SizeLabel(static_cast<size_t>(size)) + " of emoji with no line end", Utf16Document(emoji),
                          static_cast<long long>(emoji.size()), ""});
    }
    {
        const auto size = static_cast<size_t>(counts.scriptLineSize);
        const std::wstring cjk =
            Filled(size, [](size_t at) { return std::wstring(1, static_cast<wchar_t>(0x4E00 + at % 0x5000)); });
        shapes.push_back({"cjk_" + std::to_string(size >> 10) + "k", SizeLabel(size) + " of CJK on one line",
                          Utf16Document(cjk), static_cast<long long>(cjk.size()), Utf16Document(InLines(cjk))});
        const std::wstring marks = Filled(size, [](size_t at) {
            return std::wstring{static_cast<wchar_t>(L'a' + (at / 2) % 26), static_cast<wchar_t>(0x300 + at % 0x30)};
        });
        shapes.push_back({"marks_" + std::to_string(size >> 10) + "k",
                          SizeLabel(size) + " of letters with combining marks on one line", Utf16Document(marks),
                          static_cast<long long>(marks.size()), Utf16Document(InLines(marks))});
    }
    const auto loneCrs = static_cast<size_t>(counts.loneCrSize);
    shapes.push_back({"only_cr_" + std::to_string(loneCrs >> 10) + "k", SizeLabel(loneCrs) + " of lone CRs",
                      std::string(loneCrs, '\r'), static_cast<long long>(loneCrs), ""});

    for (const Shape& s : shapes) {
        const std::wstring path = WriteDocument(L"shape-" + std::wstring(s.id.begin(), s.id.end()) + L".txt", s.bytes);
        const std::wstring floorPath =
            s.floorBytes.empty()
                ? L""
                : WriteDocument(L"shape-" + std::wstring(s.id.begin(), s.id.end()) + L"-lines.txt", s.floorBytes);
        Figure& wait = AddFigure("shape_wait_" + s.id,
                                 "4. " + s.title + ": longest wait for WM_NULL, against the 1000 ms limit", 1);
        Figure* whole =
            floorPath.empty()
                ? nullptr
                : &AddFigure("shape_whole_" + s.id,
                             "4. " + s.title + ": whole text, against the same bytes in lines of 100 characters", 2);
        Figure* first = floorPath.empty()
                            ? nullptr
                            : &AddFigure("shape_first_" + s.id,
                                         "4. " + s.title + ": first text, against the same in lines of 100", 1.4);
        for (int r = 0; r < counts.longLineRuns; ++r) {
            const ShapeWatch shown = WatchShape(path, s.characters, counts.longLineCapMs, docs);
            wait.program.push_back(shown.longest);
            wait.floor.push_back(kAnswerLimit);
            Note("shape " + s.title + ": later launch to the first text, ms", shown.firstText);
            Note("shape " + s.title + ": later launch to the whole text (-1: not within the bench's wait), ms",
                 shown.whole);
            Note("shape " + s.title + ": longest wait for WM_NULL seen, ms", shown.longest);
            if (!shown.finished) wait.program.back() = -1;  // the display never ended: its longest wait is unknown
            if (!whole) continue;
            const ShapeWatch floor = WatchShape(floorPath, s.characters, counts.longLineCapMs, docs);
            whole->program.push_back(shown.whole);
            whole->floor.push_back(floor.whole);
            first->program.push_back(shown.firstText);
            first->floor.push_back(floor.firstText);
        }
        DeleteFileW(path.c_str());
        if (!floorPath.empty()) DeleteFileW(floorPath.c_str());
    }
}

}  // namespace bench
