// Kelvane's benchmarks: each figure beside its floor, the platform's own cost of the same visible result, taken
// in turns in one run. Prints a table and writes the figures as JSON beside the build's bin folder (bench.json).
// Never fails on a figure's value: only a figure not produced gives a non-zero exit code: one without runs, one
// whose floor was not taken in turns with it (another count of runs), one with a run that failed to measure.
//
//   kelvane_bench.exe            the full run (make bench)
//   kelvane_bench.exe --smoke    tiny counts, to check that every figure is produced
//   kelvane_bench.exe --smoke --handoff --resize  (any options below) those parts alone with the tiny counts, so
//                                that the smoke runs as parts side by side; --large-files is the large-file part
//   kelvane_bench.exe --handoff  the hand-off, activation and growth figures alone, with the full counts
//   kelvane_bench.exe --display  the display figures alone, with the full counts (with the two below)
//   kelvane_bench.exe --utf8-check  the UTF-8 check in process alone
//   kelvane_bench.exe --line-breaks  the display by the kind of line break alone
//   kelvane_bench.exe --long-lines  the display by the shape of its lines alone (one long line, emoji, lone CRs)
//   kelvane_bench.exe --first-text  the first text of 64 MB against that of 1 MB alone
//   kelvane_bench.exe --first-launch  figure 3 alone, for an administrator and for a standard user
//   kelvane_bench.exe --registry  the accessor figures alone
//   kelvane_bench.exe --resize   the drag figures alone, with the full counts
//   kelvane_bench.exe --large-files  figure 4 at 16 and 64 MB, figure 9, then the largest file opened with and
//                                without the large-address-aware flag (files of a gigabyte and more; run it in
//                                Wine's 64-bit prefix: make bench-large)
//   kelvane_bench.exe --large-display  figure 4 at 16 and 64 MB alone
//   kelvane_bench.exe --superseded-reads  figure 9 alone: large reads superseded by later hand-offs (sparse files
//                                of 400 to 900 MB)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "bench/Common.h"
#include "common/UniqueHandle.h"

int wmain(int argc, wchar_t** argv) {
    using namespace bench;
    // The options pick the parts; after --smoke, those that follow it do.
    const bool smoke = argc > 1 && std::wstring(argv[1]) == L"--smoke";
    std::wstring parts;  // "-handoff-resize" for --handoff --resize: the JSON file's name
    for (int i = smoke ? 2 : 1; i < argc; ++i) {
        const std::wstring option = argv[i];
        parts += L"-" + option.substr(std::min(option.find_first_not_of(L'-'), option.size()));
    }
    const auto only = [&](const wchar_t* option) {
        for (int i = smoke ? 2 : 1; i < argc; ++i)
            if (std::wstring(argv[i]) == option) return true;
        return false;
    };
    const bool handOffOnly = only(L"--handoff");
    const bool displayOnly = only(L"--display");
    const bool firstLaunchOnly = only(L"--first-launch");
    const bool registryOnly = only(L"--registry");
    const bool resizeOnly = only(L"--resize");
    const bool largeFilesOnly = only(L"--large-files");
    const bool largeDisplayOnly = only(L"--large-display");
    const bool utf8CheckOnly = only(L"--utf8-check");
    const bool lineBreaksOnly = only(L"--line-breaks");
    const bool firstTextOnly = only(L"--first-text");
    const bool supersededOnly = only(L"--superseded-reads");
    const bool longLinesOnly = only(L"--long-lines");
    const Counts counts = smoke ? SmokeCounts() : Counts{};
    const double start = Now();

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    scratch = std::wstring(temp) + L"kelvane-bench-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(scratch.c_str(), nullptr);

    EndLeftovers();
    Foreground();
    const bool large = largeFilesOnly || largeDisplayOnly;
    if (large && !smoke) {
        LargeDisplayFigure(false);
        if (largeFilesOnly) SupersededReadFigures(false);
        if (largeFilesOnly) LargeFileFigure(false);
    } else {
        const bool all = !large && !displayOnly && !handOffOnly && !firstLaunchOnly && !registryOnly && !resizeOnly &&
                         !utf8CheckOnly && !lineBreaksOnly && !firstTextOnly && !supersededOnly && !longLinesOnly;
        if (all || registryOnly) RegistryFigures(counts);
        if (all || handOffOnly) HandOffFigures(counts);
        if (all || firstLaunchOnly) FirstLaunchFigure(counts);
        if (all || firstLaunchOnly) StandardUserLaunchFigure(counts);
        if (all || displayOnly || utf8CheckOnly) Utf8CheckFigures(counts);
        if (all || displayOnly) DisplayFigures(counts);
        if (all || displayOnly || lineBreaksOnly) LineBreakFigures(counts);
        if (all || displayOnly || firstTextOnly) FirstTextFigures(counts);
        if (all || displayOnly || longLinesOnly) LongLineFigures(counts);
        if (all || resizeOnly) ResizeFigures(counts);
        if (smoke && (all || large)) LargeDisplayFigure(true);
        if (all || supersededOnly || (smoke && largeFilesOnly)) SupersededReadFigures(smoke);
        if (smoke && (all || largeFilesOnly)) LargeFileFigure(true);
    }
    EndLeftovers();

    PrintTable();
    const double seconds = (Now() - start) / 1000;
    WriteJson(smoke, parts, seconds);
    std::printf("Bench time: %.0f s\n", seconds);

    // Leave no documents behind.
    WIN32_FIND_DATAW found;
    if (const UniqueFind find(FindFirstFileW((scratch + L"\\*").c_str(), &found)); find) {
        do DeleteFileW((scratch + L"\\" + found.cFileName).c_str());
        while (FindNextFileW(find.get(), &found));
    }
    RemoveDirectoryW(scratch.c_str());

    // A part that gathered nothing (an option misspelt in the test's list) checks nothing: a failure too.
    bool allProduced = !figures.empty();
    if (figures.empty()) std::printf("No figure gathered\n");
    for (const Figure& f : figures)
        if (const std::string fault = f.Fault(); !fault.empty()) {
            std::printf("Figure not produced (%s): %s\n", fault.c_str(), f.title.c_str());
            allProduced = false;
        }
    return allProduced ? 0 : 1;
}
