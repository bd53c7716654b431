// Figure 6: growth. The hand-off of a first instance that has taken many hand-offs, against the same instance fresh.
#include "bench/Common.h"

#include <string>
#include <vector>

namespace bench {

void GrowthFigure(const Counts& counts, FirstInstance& first, SmallDocuments& docs, const Figure& handOff) {
    Figure& growth = AddFigure("growth", "6. Growth: hand-off after 1,000 hand-offs, against a fresh instance", 1.05);
    // The floor of this figure is the fresh hand-off times themselves, not a no-op launch, so the
    // ratio reads as aged over fresh. The no-op times are kept apart for the notes below.
    std::vector<double> freshFloor = handOff.floor;
    growth.floor = handOff.program;
    // The peak never falls during a process's life, so it has to be read before the aging loop for
    // the two notes to differ by the growth alone.
    const unsigned long long peakBefore = PeakWorkingSet(first.process->Pid());
    const double agingStart = Now();
    for (int i = 0; i < counts.aging; ++i) HandOffNext(first.form, docs);
    // The 2 are WarmUp's; with aging 100 and handOffs 10 the note says 132.
    Note("growth: hand-offs taken before the second measure", counts.aging + 2 + 3.0 * counts.handOffs);
    Note("growth: mean time of one of those hand-offs, ms", (Now() - agingStart) / counts.aging);
    Figure aged;
    MeasureHandOffs(first, docs, counts.handOffs, aged, nullptr);
    growth.program = aged.program;
    Note("growth: floor (no-op launch) median while fresh, ms", Median(freshFloor));
    Note("growth: floor (no-op launch) median when aged, ms", Median(aged.floor));
    Note("growth: peak working set before aging, MB", static_cast<double>(peakBefore) / (1 << 20));
    Note("growth: peak working set after aging, MB",
         static_cast<double>(PeakWorkingSet(first.process->Pid())) / (1 << 20));
}

}  // namespace bench
