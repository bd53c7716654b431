// Figure 6: growth. The hand-off to a first instance that has taken many hand-offs, against the same hand-off to
// the same instance while it was fresh, in turns: each run starts an instance, takes its fresh hand-offs, ages it,
// and takes the same hand-offs again. Only one first instance can run at a time, so the fresh side and the aged
// side of a run are a few seconds apart, never minutes: a drift of the machine's load meets both.
#include "bench/Common.h"

#include <string>
#include <vector>

#include "launch/mMain.h"

namespace bench {
namespace {

// A hand-off's message as a later launch sends it, straight from the bench: the first instance takes what it
// takes from a later launch, without a process launched for each of the many.
bool SendHandOff(HWND form, const std::wstring& path, long long length) {
    mMain::HandOffMessage message = mMain::HandOffFor(Quoted(path), mMain::IsUnicodeWindow(form));
    COPYDATASTRUCT data{};
    data.dwData = message.dwData;
    data.cbData = static_cast<DWORD>(message.bytes.size());
    data.lpData = message.bytes.data();
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(form, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 5000, &result) &&
           PollUntil([&] { return TextLength(TxtDemo(form)) == length; }, 10000) >= 0;
}

// The median of this many hand-offs by later launches, ms; negative when one failed.
double HandOffs(HWND form, SmallDocuments& docs, int count) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const double t = HandOffNext(form, docs);
        if (t < 0) return -1;
        times.push_back(t);
    }
    return Median(times);
}

}  // namespace

void GrowthFigure(const Counts& counts) {
    Progress("Growth...");
    Figure& growth = AddFigure("growth",
                               "6. Growth: hand-off after " + std::to_string(counts.aging) +
                                   " hand-offs, against the same instance fresh, in turns",
                               1.05);
    SmallDocuments docs;
    std::vector<double> agingTimes, peaksBefore, peaksAfter;
    for (int r = 0; r < counts.growthRuns; ++r) {
        FirstInstance first;
        if (!first.form) {
            growth.Run(-1, -1);
            continue;
        }
        for (int i = 0; i < 2; ++i) HandOffNext(first.form, docs);  // the first ones load what later ones find
        const double fresh = HandOffs(first.form, docs, counts.growthHandOffs);
        peaksBefore.push_back(static_cast<double>(PeakWorkingSet(first.process->Pid())) / (1 << 20));
        const double agingStart = Now();
        bool aged = true;
        for (int i = 0; i < counts.aging && aged; ++i) {
            const auto [path, length] = docs.Next();
            aged = SendHandOff(first.form, path, length);
        }
        agingTimes.push_back((Now() - agingStart) / counts.aging);
        peaksAfter.push_back(static_cast<double>(PeakWorkingSet(first.process->Pid())) / (1 << 20));
        growth.Run(aged ? HandOffs(first.form, docs, counts.growthHandOffs) : -1, fresh);
    }
    Note("growth: mean time of one aging hand-off (the message alone, sent by the bench), ms", Median(agingTimes));
    Note("growth: peak working set before aging, MB (median)", Median(peaksBefore));
    Note("growth: peak working set after aging, MB (median)", Median(peaksAfter));
}

}  // namespace bench
