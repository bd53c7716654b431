#pragma once
// Figures as the bench reports them: a program's times beside its floor's, taken in turns in the same run, one
// floor run beside each program run. The ratio is the median of the run-by-run ratios, and its range their lowest
// and highest, so that the spread of both sides shows. No lone absolute time is a figure.
#include <algorithm>
#include <string>
#include <vector>

namespace bench {

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Figure {
    std::string id;               // short, stable name for the JSON
    std::string title;            // what the table shows, its floor named ("against ...")
    std::string unit = "ms";      // of the two medians
    std::vector<double> program;  // the measured values, one per run (negative: the run failed to measure)
    std::vector<double> floor;    // the floor's, one per run, taken in turn with the program's run of the same index
    double goal = 0;              // the ratio the figure should not exceed

    // One run: the program's value and its floor's, taken in turns, one right after the other. A floor that is a
    // stated limit rather than a measure (5,000 ms, the file's size) is given with every run all the same.
    void Run(double programRun, double floorRun) {
        program.push_back(programRun);
        floor.push_back(floorRun);
    }

    size_t Runs() const { return program.size(); }
    double ProgramMedian() const { return Median(program); }
    double FloorMedian() const { return Median(floor); }

    // What is wrong with the figure as recorded, for the bench's own check; empty when nothing is. A figure with
    // no runs, one whose floor has another count of runs than the program (a floor not taken in turns with it, as
    // one taken once for several figures or copied from an earlier step), and a run that failed to measure.
    std::string Fault() const {
        if (program.empty()) return "no runs";
        if (floor.size() != program.size())
            return "floor not taken in turns: " + std::to_string(program.size()) + " program runs beside " +
                   std::to_string(floor.size()) + " floor runs";
        for (size_t i = 0; i < program.size(); ++i)
            if (program[i] < 0 || floor[i] <= 0) return "run " + std::to_string(i + 1) + " failed to measure";
        return {};
    }
    bool Produced() const { return Fault().empty(); }

    // Each run's program value over the floor value taken in turn with it.
    std::vector<double> RunRatios() const {
        std::vector<double> ratios;
        if (Produced())
            for (size_t i = 0; i < program.size(); ++i) ratios.push_back(program[i] / floor[i]);
        return ratios;
    }
    double Ratio() const { return Median(RunRatios()); }
    double MinRatio() const {
        const auto r = RunRatios();
        return r.empty() ? 0 : *std::min_element(r.begin(), r.end());
    }
    double MaxRatio() const {
        const auto r = RunRatios();
        return r.empty() ? 0 : *std::max_element(r.begin(), r.end());
    }
    bool Met() const { return Produced() && Ratio() <= goal; }
};

}  // namespace bench
