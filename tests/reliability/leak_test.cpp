// Thousands of hand-offs, good and missing files in turn, leave the first instance's kernel handles, GDI objects
// and working set level. Measured inside KelvaneProbe.exe (the real program plus a diagnostics message), because
// under Wine the system's own handle and GDI counters answer 0.
#include <gtest/gtest.h>

#include <windows.h>

#include <psapi.h>

#include "launch/mMain.h"
#include "tests/e2e/Driver.h"
#include "tests/reliability/Reliability.h"
#include "tests/reliability/probe/ProbeProtocol.h"
#include "tests/support/TestSupport.h"

using namespace e2e;
using namespace reliability;

namespace {

constexpr LRESULT kHandleMargin = 2;
constexpr LRESULT kGdiMargin = 2;
constexpr SIZE_T kWorkingSetMarginBytes = 2 * 1024 * 1024;

struct Reading {
    LRESULT handles = -1, gdi = -1, freshEvent = -1;
    SIZE_T workingSet = 0;
};

class Probe {
public:
    Probe(HWND form, DWORD pid)
        : form_(form),
          message_(RegisterWindowMessageW(probe::kMessageName)),
          process_(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_DUP_HANDLE, FALSE, pid)) {}

    LRESULT Ask(probe::Question question) const {
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutW(form_, message_, question, 0, SMTO_NORMAL, 30000, &answer)) return -1;
        return static_cast<LRESULT>(answer);
    }

    Reading Read() const {
        Reading r;
        r.handles = Ask(probe::kKernelHandles);
        r.gdi = Ask(probe::kGdiObjects);
        r.freshEvent = Ask(probe::kFreshEvent);
        PROCESS_MEMORY_COUNTERS counters{};
        counters.cb = sizeof counters;
        if (GetProcessMemoryInfo(process_.get(), &counters, sizeof counters)) r.workingSet = counters.WorkingSetSize;
        return r;
    }

    // Puts one handle of ours into the probe's table, then takes it out again: the count must see it.
    LRESULT CountWithPlantedHandle() const {
        HANDLE planted = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), process_.get(), &planted, 0, FALSE,
                             DUPLICATE_SAME_ACCESS))
            return -1;
        const LRESULT count = Ask(probe::kKernelHandles);
        DuplicateHandle(process_.get(), planted, nullptr, nullptr, 0, FALSE, DUPLICATE_CLOSE_SOURCE);
        return count;
    }

private:
    HWND form_;
    UINT message_;
    UniqueKernelHandle process_;
};

std::string GoodText() {
    std::string bytes;
    for (int line = 0; line < 40; ++line)
        bytes += "line " + std::to_string(line) + " of the good file, a few words long\r\n";
    return bytes;
}

double Megabytes(SIZE_T bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

TEST(Leaks, HandOffsOfGoodAndMissingFilesLeaveHandlesGdiObjectsAndWorkingSetLevel) {
    if (!testing_support::RunningOnWine()) GTEST_SKIP() << "the probe finds GDI objects by their slot, as Wine allows";
    EndAllInstances();
    testing_support::ScratchFolder folder(L"leaks");
    const std::wstring good = folder.WriteFile(L"good.qrx", GoodText());
    const std::wstring missing = folder.Path() + L"\\missing.qrx";

    Instance first = Instance::Launch(L"\"" + good + L"\"", L"", ProbePath());
    HWND form = WaitForMarkedWindow();
    ASSERT_NE(form, nullptr) << "KelvaneProbe.exe showed no marked window";
    ASSERT_EQ(OwnerPid(form), first.Pid());
    const Probe probe(form, first.Pid());
    BoxAnswerer answerer(first.Pid());

    const std::string payloads[2] = {QuotedAnsi(good), QuotedAnsi(missing)};
    int sent = 0, lost = 0;
    const auto handOffs = [&](int count) {
        for (int i = 0; i < count; ++i, ++sent)
            if (!SendCopyData(form, payloads[sent % 2], 30000) || !WaitUntilSettled(form)) ++lost;
    };

    handOffs(100);
    const Reading before = probe.Read();
    ASSERT_GT(before.handles, 0);
    ASSERT_GT(before.gdi, 0);
    // Neither count is blind: a handle planted from outside and a brush held for the moment show in them.
    EXPECT_EQ(probe.CountWithPlantedHandle(), before.handles + 1);
    EXPECT_EQ(probe.Ask(probe::kGdiObjectsWithOneMore), before.gdi + 1);

    const int more = Count(500, 2000);
    handOffs(more);
    const Reading after = probe.Read();

    Figure(
        "leaks: %d hand-offs after the first 100 (good and missing in turn, %d lost): kernel handles %ld -> %ld "
        "(margin %ld), GDI objects %ld -> %ld (margin %ld), fresh event 0x%lx -> 0x%lx, working set %.1f -> %.1f MB "
        "(margin %.0f MB)",
        more, lost, static_cast<long>(before.handles), static_cast<long>(after.handles),
        static_cast<long>(kHandleMargin), static_cast<long>(before.gdi), static_cast<long>(after.gdi),
        static_cast<long>(kGdiMargin), static_cast<unsigned long>(before.freshEvent),
        static_cast<unsigned long>(after.freshEvent), Megabytes(before.workingSet), Megabytes(after.workingSet),
        Megabytes(kWorkingSetMarginBytes));
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(answerer.Answered(), static_cast<size_t>(sent / 2)) << "one box per missing file";
    EXPECT_LE(after.handles, before.handles + kHandleMargin);
    EXPECT_LE(after.gdi, before.gdi + kGdiMargin);
    ASSERT_GT(before.workingSet, 0u);
    EXPECT_LE(after.workingSet, before.workingSet + kWorkingSetMarginBytes);

    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.WaitForExit(), static_cast<DWORD>(mMain::kExitDone));
    EXPECT_FALSE(InstanceMutexExists());
}

}  // namespace
