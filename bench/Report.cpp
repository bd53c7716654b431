// The report: the table on the console and the figures as JSON beside the build's bin folder (bench.json).
#include "bench/Common.h"

#include <cstdio>
#include <string>
#include <vector>

#include "common/Text.h"
#include "common/UniqueHandle.h"

namespace bench {
namespace {

// Quotes and backslashes are the only characters escaped, so the text passed in must hold no line
// breaks or other control characters. A title such as a"b is written as "a\"b".
std::string JsonText(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The separator goes in front of each number but the first, which leaves no trailing comma, and an
// empty list gives []. A run recorded as -1 appears as -1.0000.
std::string JsonList(const std::vector<double>& values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%s%.4f", i ? ", " : "", values[i]);
        out += number;
    }
    return out + "]";
}

std::string Num(double value) {
    char number[32];
    std::snprintf(number, sizeof number, "%.4f", value);
    return number;
}

// Cuts the last folder off the program's own, so a bench in out\bin writes out\bench.json. Smoke
// runs get a name of their own and never overwrite the full run's figures; parts counts only for
// them.
std::wstring JsonPath(bool smoke, const std::wstring& parts) {
    std::wstring folder = ExeDirectory();
    const std::wstring name = smoke ? L"bench-smoke" + parts : L"bench";
    return folder.substr(0, folder.find_last_of(L"\\/")) + L"\\" + name + L".json";
}

}  // namespace

namespace {

// The range of the run-by-run ratios; a figure of one run has none.
std::string Range(const Figure& f) {
    if (!f.Produced()) return "-";
    if (f.Runs() == 1) return "1 run";
    char range[32];
    std::snprintf(range, sizeof range, "%.3f-%.3f", f.MinRatio(), f.MaxRatio());
    return range;
}

}  // namespace

void PrintTable() {
    std::printf("\n%-68s %11s %11s %7s %15s %6s %4s\n", "Figure", "Kelvane", "Floor", "Ratio", "runs' range", "Goal",
                "Met");
    for (const Figure& f : figures) {
        std::printf("%-68s %8.2f %-2s %8.2f %-2s %7.3f %15s %6s %4s\n", f.title.c_str(), f.ProgramMedian(),
                    f.unit.c_str(), f.FloorMedian(), f.unit.c_str(), f.Ratio(), Range(f).c_str(),
                    f.goal > 0 ? Num(f.goal).substr(0, 4).c_str() : "-",
                    !f.Produced() ? "n/a"
                    : f.goal <= 0 ? "-"
                    : f.Met()     ? "yes"
                                  : "NO");
    }
    std::fflush(stdout);
}

void WriteJson(bool smoke, const std::wstring& parts, double seconds) {
    std::string json = "{\n  \"smoke\": " + std::string(smoke ? "true" : "false") +
                       ",\n  \"seconds\": " + Num(seconds) + ",\n  \"figures\": [\n";
    for (size_t i = 0; i < figures.size(); ++i) {
        const Figure& f = figures[i];
        json += "    {\"id\": " + JsonText(f.id) + ", \"title\": " + JsonText(f.title) +
                ", \"unit\": " + JsonText(f.unit) + ", \"program_median\": " + Num(f.ProgramMedian()) +
                ", \"floor_median\": " + Num(f.FloorMedian()) + ", \"ratio\": " + Num(f.Ratio()) +
                ", \"ratio_min\": " + Num(f.MinRatio()) + ", \"ratio_max\": " + Num(f.MaxRatio()) +
                ", \"runs\": " + std::to_string(f.Runs()) + ", \"run_ratios\": " + JsonList(f.RunRatios()) +
                ", \"goal\": " + (f.goal > 0 ? Num(f.goal) : "null") +
                ", \"met\": " + (f.goal > 0 && f.Produced() ? (f.Met() ? "true" : "false") : "null") +
                ", \"program\": " + JsonList(f.program) + ", \"floor\": " + JsonList(f.floor) + "}" +
                (i + 1 < figures.size() ? ",\n" : "\n");
    }
    json += "  ],\n  \"notes\": {\n";
    for (size_t i = 0; i < notes.size(); ++i)
        json += "    " + JsonText(notes[i].first) + ": " + Num(notes[i].second) + (i + 1 < notes.size() ? ",\n" : "\n");
    json += "  }\n}\n";
    const std::wstring path = JsonPath(smoke, parts);
    const UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    const bool whole = file && WriteFile(file.get(), json.data(), static_cast<DWORD>(json.size()), &written, nullptr) &&
                       written == json.size();
    std::printf(whole ? "\nFigures written to %s\n" : "\nFigures NOT written to %s\n", text::ToUtf8(path).c_str());
}

}  // namespace bench
