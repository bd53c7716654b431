#pragma once
// Figures as the bench reports them: a program's times beside its floor's, taken in turns in the same run, and the
// ratio of their medians with the spread of each run's ratio to the floor's median. No lone absolute time is a figure.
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
    // Spread: each run against the same reference the ratio divides by, the floor's median, so that the ratio
    // of the medians always lies inside it. (Pairing each run with the floor's run of the same index gave ranges
    // that missed the ratio whenever the floor's runs spread: a peer measured once for every size, say.)
    std::vector<double> RunRatios() const {
        std::vector<double> ratios;
        const double reference = FloorMedian();
        if (reference > 0)
            for (const double run : program) ratios.push_back(run / reference);
        return ratios;
    }
    double MinRatio() const {
        auto r = RunRatios();
        return r.empty() ? 0 : *std::min_element(r.begin(), r.end());
    }
    double MaxRatio() const {
        auto r = RunRatios();
        return r.empty() ? 0 : *std::max_element(r.begin(), r.end());
    }
    // The bench's own check of the above: a produced figure whose ratio falls outside its range is a fault of the
    // bench, not of the program. The 32-bit build divides on the x87 unit, where one quotient may keep its 80-bit
    // precision and the other be rounded to a double, so the same division can differ in its last bits.
    bool RatioInRange() const {
        const double slack = 1e-9 * MaxRatio();
        return !Produced() || (MinRatio() - slack <= Ratio() && Ratio() <= MaxRatio() + slack);
    }
    bool Met() const { return Produced() && Ratio() <= goal; }
};

}  // namespace bench
