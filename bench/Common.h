#pragma once
// What the bench's figure families share: the counts of a run, the figures and notes being gathered, the test
// documents, and launching and driving Kelvane instances.
#include <windows.h>

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/Probe.h"
#include "bench/Stats.h"

namespace bench {

struct Counts {
    int handOffs = 15;       // runs of the hand-off and activation figures
    int firstLaunches = 15;  // each ends with closing the window, two seconds under Wine; 5 were too few to
                             // tell the figure from the machine's noise (ratios of single runs spread 0.98-1.74)
    // Size and runs. Wine's text box takes seconds per megabyte, so the big files get few runs.
    std::vector<std::pair<int, int>> displays = {{1 << 20, 3}, {4 << 20, 2}, {16 << 20, 1}};
    int encodedSize = 4 << 20;  // the display size also shown as UTF-8 and UTF-16LE, in the same runs
    int registryLoops = 2000;   // operations per sample
    int registrySamples = 7;
    int enumerationValues = 10000;
    int aging = 1000;        // hand-offs an instance takes between the fresh and the aged side of the growth figure
    int growthRuns = 7;      // fresh instances aged, each a run of the growth figure
    int growthHandOffs = 3;  // hand-offs on each side of a run, their median the run's value
    bool probes = true;      // the stall probes, which cost two seconds each
    // The drag of figure 7: the size of the text in the box and its runs, and the frame resizes of one drag.
    std::pair<int, int> drag = {4 << 20, 2};
    int dragResizes = 150;
    // The UTF-8 check in process: the size of each text and the runs.
    int utf8CheckSize = 4 << 20;
    int utf8CheckRuns = 21;
    // Line breaks: lines ended by lone CRs, by lone LFs and by CR LF, the same bytes but for the breaks; and a
    // document of nothing but lone CRs beside one of CR LF pairs.
    int lineBreakSize = 256 << 10;
    int onlyBreaksSize = 64 << 10;
    int lineBreakRuns = 3;
    // Long lines: one line of ASCII (beside the same bytes with a line end every 100 characters), the longest such
    // line, emoji, CJK and combining marks with no line end, and lone CRs alone; how long the bench waits for one
    // display at most (a shape the box cannot take may never finish).
    int longLineSize = 1 << 20;
    int longestLineSize = 16 << 20;
    std::vector<int> emojiSizes = {64 << 10, 1 << 20};
    int scriptLineSize = 256 << 10;
    int loneCrSize = 64 << 10;
    int longLineRuns = 1;
    DWORD longLineCapMs = 1800000;
    // The first text of the larger file against that of the smaller, as ANSI and as UTF-8.
    std::pair<int, int> firstText = {1 << 20, 64 << 20};
    int firstTextRuns = 3;
};

Counts SmokeCounts();

extern std::deque<Figure> figures;  // a deque: a figure's reference stays valid while more are added
extern std::vector<std::pair<std::string, double>> notes;  // splits and side figures, for the reader of the JSON

void Note(const std::string& name, double value);
Figure& AddFigure(std::string id, std::string title, double goal, std::string unit = "ms");
void Progress(const char* what);

// --- documents ---------------------------------------------------------------------------------------------------

extern std::wstring scratch;  // the run's own folder for documents

std::wstring WriteDocument(const std::wstring& name, const std::string& bytes);
// Text of exactly this many bytes: lines of 0 to 160 characters, CR LF ended, printable ASCII with bytes 0x80 to
// 0xFF among them (one in eight). No NUL, which the program would show as a space.
std::string DocumentText(size_t size);

// --- Kelvane instances -------------------------------------------------------------------------------------------

std::wstring KelvaneExe();
std::wstring NoopExe();
std::wstring FloorExe();
std::wstring StepsExe();
std::wstring Quoted(const std::wstring& path);

HWND MarkedKelvane();
HWND TxtDemo(HWND form);

// A running first instance, closed when it goes out of scope.
struct FirstInstance {
    std::unique_ptr<Launched> process;
    HWND form = nullptr;
    double shownAt = -1;  // when its window was first seen visible and marked

    explicit FirstInstance(const std::wstring& arguments = L"") {
        process = std::make_unique<Launched>(KelvaneExe(), arguments);
        shownAt = PollUntil([&] {
            form = MarkedKelvane();
            return form && IsWindowVisible(form);
        });
    }
    double Close() {
        if (!form) return -1;
        const double ms = CloseAndTime(form, *process);
        form = nullptr;
        return ms;
    }
    // Otherwise it is ended, which is quicker: a window closed the user's way costs two seconds under Wine with
    // no window manager (see the close figure).
};

// Ends whatever Kelvane or floor window an earlier step left behind.
void EndLeftovers();

// A later launch naming a file; answers the time until txtDemo holds the file's expectedLength characters, and
// sets *exited to the later instance's own wall time.
double HandOff(HWND form, const std::wstring& path, long long expectedLength, double* exited);

double NoopLaunch(const std::wstring& exe = NoopExe(), const std::wstring& arguments = L"");

// A small window of the bench's own, as the user's other program in front. A popup, not a framed window: with no
// window manager, Wine waits two seconds for every framed window that is hidden or destroyed.
HWND Foreground();
void TakeForeground();

// Sends a copy-data message as a later launch does; answers whether it was taken.
bool SendCopyData(HWND target, const std::string& payload);

void Pump();

// Two small documents of different lengths, handed off in turns, so that each hand-off changes what txtDemo
// holds and its end can be seen.
struct SmallDocuments {
    std::wstring a = WriteDocument(L"small-a.qrx", DocumentText(100));
    std::wstring b = WriteDocument(L"small-b.qrx", DocumentText(101));
    int next = 0;
    // The next document's path and length.
    std::pair<const std::wstring&, long long> Next() {
        const bool second = next++ % 2 != 0;
        return {second ? b : a, second ? 101 : 100};
    }
};

double HandOffNext(HWND form, SmallDocuments& docs, double* exited = nullptr);
void MeasureHandOffs(FirstInstance& first, SmallDocuments& docs, int runs, Figure& shown, Figure* ownWall);

// --- the figure families -----------------------------------------------------------------------------------------

void HandOffFigures(const Counts& counts);            // figures 1 and 2, then 6 (LaunchFigures.cpp)
void FirstLaunchFigure(const Counts& counts);         // figure 3 (LaunchFigures.cpp)
void StandardUserLaunchFigure(const Counts& counts);  // figure 3 for a standard user (LaunchFigures.cpp)
void DisplayFigures(const Counts& counts);            // figure 4 (DisplayFigures.cpp)
void RegistryFigures(const Counts& counts);           // figure 5 (AccessorFigures.cpp)
void ResizeFigures(const Counts& counts);             // figure 7 (ResizeFigures.cpp)
void Utf8CheckFigures(const Counts& counts);          // figure 4's UTF-8 check, in process (CheckFigures.cpp)
void LineBreakFigures(const Counts& counts);
void LongLineFigures(const Counts& counts);   // figure 4 by the shape of its lines (DisplayFigures.cpp)
void FirstTextFigures(const Counts& counts);  // figure 4's first text by the file's size (DisplayFigures.cpp) // figure
                                              // 4 by the kind of line break (DisplayFigures.cpp)
// Figure 6 (Growth.cpp): the hand-off to an instance that has taken many hand-offs, against the same instance
// fresh, in turns: each run a fresh instance, aged.
void GrowthFigure(const Counts& counts);
// Figure 8 (LargeFiles.cpp): the largest file opened with and without the large-address-aware flag; heavy, so
// only on its own (--large-files), and with tiny sizes in the smoke run.
void LargeFileFigure(bool smoke);
// Figure 9 (LargeFiles.cpp): large reads superseded by later hand-offs, their peak working set beside one such
// file shown, and whether the last of many large files still gets its memory; with the large files, and tiny in
// the smoke run.
void SupersededReadFigures(bool smoke);
// Figure 4 at 16 and 64 MB (DisplayFigures.cpp): the longest wait for an answer during the display; with the
// large files, and tiny in the smoke run.
void LargeDisplayFigure(bool smoke);

void PrintTable();
// To bench.json; a smoke run to bench-smoke.json, or to bench-smoke-A-B.json for its parts --A --B (PARTS is
// "-A-B"), so that it never overwrites the figures of a real run nor those of the parts beside it.
void WriteJson(bool smoke, const std::wstring& parts, double seconds);

}  // namespace bench
