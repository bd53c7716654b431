// Figure 4: the display of large files, and the peak working set, beside the bare window's one SetWindowTextW.
#include "bench/Common.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace bench {
namespace {

double ReadResultUs(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    char buffer[64] = {};
    DWORD read = 0;
    ReadFile(file, buffer, sizeof buffer - 1, &read, nullptr);
    CloseHandle(file);
    return read ? std::atof(buffer) : -1;
}

}  // namespace

void DisplayFigures(const Counts& counts) {
    Progress("Display...");
    Figure* memory = nullptr;
    for (size_t s = 0; s < counts.displays.size(); ++s) {
        const auto [size, runs] = counts.displays[s];
        const std::string label = size >= (1 << 20) ? std::to_string(size >> 20) + " MB" : std::to_string(size >> 10) + " KB";
        const std::wstring path = WriteDocument(L"display-" + std::to_wstring(size) + L".qrx", DocumentText(size));
        Figure& display = AddFigure("display_" + std::to_string(s), "4. Display of " + label + ": hand-off to txtDemo holding it", 1.05);
        const bool last = s + 1 == counts.displays.size();
        if (last) memory = &AddFigure("peak_memory", "4. Peak working set showing " + label + ", x file size", 5, "MB");
        std::vector<double> floorPeaks;
        for (int r = 0; r < runs; ++r) {
            const std::wstring result = scratch + L"\\fill-result.txt";
            DeleteFileW(result.c_str());
            {
                Launched floorWindow(FloorExe(), L"--fill " + Quoted(path) + L" " + Quoted(result));
                double us = -1;
                PollUntil([&] { return (us = ReadResultUs(result)) >= 0; }, 600000);
                display.floor.push_back(us / 1000);
                floorPeaks.push_back(static_cast<double>(PeakWorkingSet(floorWindow.Pid())));
            }
            FirstInstance first;
            double wall = -1;
            display.program.push_back(HandOff(first.form, path, size, &wall));
            if (memory) {
                memory->program.push_back(static_cast<double>(PeakWorkingSet(first.process->Pid())) / (1 << 20));
                memory->floor.push_back(static_cast<double>(size) / (1 << 20));
            }
        }
        if (last) Note("memory: the floor window's peak with the same text, x file size", Median(floorPeaks) / size);
    }
    // The floor of the memory figure is the file's size: a peak of five times it holds the bytes, their UTF-16
    // text and the control's own copy.
}

}  // namespace bench
