#pragma once
// Figures as the bench reports them: a program's times beside its floor's, taken in turns in the same run, and the
// ratio of their medians with the spread of the per-pair ratios. No lone absolute time is a figure.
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
    std::string title;            // what the table shows
    std::string unit = "ms";      // of the two medians
    std::vector<double> program;  // the measured times, one per run
    std::vector<double> floor;    // the floor's, one per run, taken in turn with the program's
    double goal = 0;              // the ratio the figure should not exceed

    double ProgramMedian() const { return Median(program); }
    double FloorMedian() const { return Median(floor); }
    bool Produced() const { return !program.empty() && !floor.empty() && FloorMedian() > 0; }
    double Ratio() const { return Produced() ? ProgramMedian() / FloorMedian() : 0; }
    // Spread: the ratio of each run to its paired floor run.
    std::vector<double> PairRatios() const {
        std::vector<double> ratios;
        for (size_t i = 0; i < std::min(program.size(), floor.size()); ++i)
            if (floor[i] > 0) ratios.push_back(program[i] / floor[i]);
        return ratios;
    }
    double MinRatio() const {
        auto r = PairRatios();
        return r.empty() ? 0 : *std::min_element(r.begin(), r.end());
    }
    double MaxRatio() const {
        auto r = PairRatios();
        return r.empty() ? 0 : *std::max_element(r.begin(), r.end());
    }
    bool Met() const { return Produced() && Ratio() <= goal; }
};

}  // namespace bench
