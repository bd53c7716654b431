// Figures 1 to 3: the hand-off, the activation and the first launch, beside launching a program that does nothing
// and the bare window.
#include "bench/Common.h"

#include <sddl.h>

#include <string>
#include <vector>

#include "bench/FloorNames.h"
#include "common/Text.h"
#include "common/UniqueHandle.h"

namespace bench {

namespace {

// The first hand-offs of a process load what later ones find loaded.
void WarmUp(FirstInstance& first, SmallDocuments& docs) {
    for (int i = 0; i < 2; ++i)
        Note("stall probe: hand-off " + std::to_string(i + 1) + " after the first instance started, ms",
             HandOffNext(first.form, docs));
}

// The same hand-off while the bench's own window holds the foreground, so that the first instance has to take it
// back: shows whether taking the foreground costs anything.
void HandOffsFromBehind(const Counts& counts, FirstInstance& first, SmallDocuments& docs) {
    std::vector<double> taken, floors;
    for (int i = 0; i < counts.handOffs; ++i) {
        TakeForeground();
        floors.push_back(NoopLaunch());
        TakeForeground();
        taken.push_back(HandOffNext(first.form, docs));
        Pump();
    }
    Note("split: hand-off with another window in front, ms (median)", Median(taken));
    Note("split: the floor beside it, ms (median)", Median(floors));
}

// Where a later launch's time goes: each prefix of its steps, in a program of the bench's own with the same
// manifest, beside the no-op and the real later launches.
void LaterLaunchSteps(const Counts& counts, FirstInstance& first, SmallDocuments& docs) {
    const std::vector<std::pair<std::string, std::wstring>> steps = {
        {"manifest only", L""},
        {"+ user32, window search", L"user32"},
        {"+ comctl32 initialised", L"user32 comctl32"},
        {"+ shell32", L"user32 comctl32 shell32"},
        {"+ advapi32", L"user32 comctl32 shell32 advapi32"},
    };
    std::vector<std::vector<double>> times(steps.size() + 3);
    for (int i = 0; i < counts.handOffs; ++i) {
        times[0].push_back(NoopLaunch());
        for (size_t k = 0; k < steps.size(); ++k) times[k + 1].push_back(NoopLaunch(StepsExe(), steps[k].second));
        double laterWall = -1;
        HandOffNext(first.form, docs, &laterWall);
        times[steps.size() + 1].push_back(laterWall);
        times[steps.size() + 2].push_back(NoopLaunch(KelvaneExe(), L""));
    }
    // The least a later launch must do is load user32 and find the window: the platform's floor for it.
    Figure& viaUser32 = AddFigure("handoff_vs_user32",
                                  "   Hand-off wall time against a program that loads user32 and finds the window", 0);
    viaUser32.program = times[steps.size() + 1];
    viaUser32.floor = times[2];
    Figure& activationViaUser32 = AddFigure("activation_vs_user32", "   Activation against that program", 0);
    activationViaUser32.program = times[steps.size() + 2];
    activationViaUser32.floor = times[2];
    Note("split: no-op launch, ms (median)", Median(times[0]));
    for (size_t k = 0; k < steps.size(); ++k)
        Note("split: steps program, " + steps[k].first + ", ms (median)", Median(times[k + 1]));
    Note("split: Kelvane later launch handing off, ms (median)", Median(times[steps.size() + 1]));
    Note("split: Kelvane later launch activating, ms (median)", Median(times[steps.size() + 2]));
}

// The first instance's own share of a hand-off: the copy-data message sent straight from the bench, with a
// command of one space (show and activate only) and with a file's path (show, activate, read and display). The
// message is answered once taken, before the work: the work ends when the window answers its next message.
void FirstInstanceShare(const Counts& counts, FirstInstance& first, SmallDocuments& docs) {
    const auto handled = [&](const std::string& payload) {
        const double start = Now();
        SendCopyData(first.form, payload);
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(first.form, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &answer);
        return Now() - start;
    };
    std::vector<double> activateOnly, withFile;
    for (int i = 0; i < counts.handOffs; ++i) {
        activateOnly.push_back(handled(" "));
        withFile.push_back(handled(text::ToAnsi(docs.Next().first)));
    }
    Note("split: first instance handling a blank command, ms (median)", Median(activateOnly));
    Note("split: first instance handling a file's path, ms (median)", Median(withFile));
}

// Where a two-second stall could hide: a framed window of the bench's own in front, hidden and destroyed, and a
// hand-off to a minimized window (which restores it).
void StallProbes(FirstInstance& first, SmallDocuments& docs) {
    HWND framed = CreateWindowExW(0, L"STATIC", L"bench framed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(framed);
    Pump();
    Note("stall probe: hand-off with a framed bench window in front, ms", HandOffNext(first.form, docs));
    Pump();
    SetForegroundWindow(framed);
    double start = Now();
    ShowWindow(framed, SW_HIDE);
    Note("stall probe: hiding a framed bench window, ms", Now() - start);
    start = Now();
    DestroyWindow(framed);
    Note("stall probe: destroying a (hidden) framed bench window, ms", Now() - start);
    framed = CreateWindowExW(0, L"STATIC", L"bench framed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    Pump();
    start = Now();
    DestroyWindow(framed);
    Note("stall probe: destroying a visible framed bench window, ms", Now() - start);
    for (int i = 0; i < 2; ++i) {
        start = Now();
        SendMessageTimeoutW(first.form, WM_SYSCOMMAND, SC_MINIMIZE, 0, SMTO_NORMAL, 10000, nullptr);
        Note("stall probe: minimizing the first instance, ms", Now() - start);
        Note("stall probe: hand-off to the minimized first instance, ms", HandOffNext(first.form, docs));
    }
    TakeForeground();
    Note("stall probe: hand-off with the bench's popup in front, ms", HandOffNext(first.form, docs));
    Pump();
}

// Figure 2: a later launch without a command line, with the bench's window in front each time.
void ActivationFigure(const Counts& counts, FirstInstance& first) {
    Figure& activation =
        AddFigure("activation", "2. Activation: later launch without a command line, against a no-op launch", 1.15);
    int broughtForward = 0;
    for (int i = 0; i < counts.handOffs; ++i) {
        TakeForeground();
        activation.floor.push_back(NoopLaunch());
        TakeForeground();
        Launched later(KelvaneExe(), L"");
        const double end = later.WaitExit();
        activation.program.push_back(end < 0 ? -1 : end - later.Started());
        if (PollUntil([&] { return GetForegroundWindow() == first.form; }, 1000) >= 0) ++broughtForward;
        Pump();
    }
    Note("activation: runs that brought the window forward", broughtForward);
}

// A later launch that starts while the first instance is still starting finds no marked window yet and looks
// again until the window is marked: from the mark to the file shown, against a whole later launch to the same
// instance once it is up, in turns.
void StartingHandOffFigure(const Counts& counts) {
    Progress("Hand-off to a starting first instance...");
    Figure& starting = AddFigure("handoff_starting",
                                 "1. Hand-off to a starting first instance, from its mark, against one that is up", 1);
    // The later launch starts this long after the first: it then takes the mutex after the first instance, and
    // reaches its first look (about 85 ms after its start) before the first instance's window is marked (about
    // 140 ms after its start).
    constexpr DWORD kStaggerMs = 20;
    SmallDocuments docs;
    int leftOut = 0;
    for (int r = 0; r < counts.handOffs && leftOut <= counts.handOffs;) {
        Launched first(KelvaneExe(), L"");
        Sleep(kStaggerMs);
        const bool unmarked = MarkedKelvane() == nullptr;
        const auto [path, length] = docs.Next();
        Launched later(KelvaneExe(), Quoted(path));
        HWND form = nullptr;
        const double marked = PollUntil([&] { return (form = MarkedKelvane()) != nullptr; });
        const double shown = marked < 0 ? -1 : PollUntil([&] { return TextLength(TxtDemo(form)) == length; });
        later.WaitExit();
        DWORD owner = 0;
        if (form) GetWindowThreadProcessId(form, &owner);
        // Marked before the later launch started, or the later launch took the mutex first: nothing to measure.
        if (!unmarked || owner != first.Pid()) {
            ++leftOut;
            continue;
        }
        starting.Run(shown < 0 ? -1 : shown - marked, HandOffNext(form, docs));
        ++r;
    }
    Note("starting first instance: launches left out (marked too early, or the later launch came first)", leftOut);
}

}  // namespace

void HandOffFigures(const Counts& counts) {
    Progress("Hand-off, activation and growth...");
    {
        SmallDocuments docs;
        FirstInstance first;
        Note("first instance: launch to window visible and marked, ms", first.shownAt - first.process->Started());
        WarmUp(first, docs);

        Figure& handOff =
            AddFigure("handoff", "1. Hand-off: later launch to txtDemo showing the file, against a no-op launch", 1.2);
        Figure& wall =
            AddFigure("handoff_wall", "1. Hand-off: the later instance's own wall time, against a no-op launch", 1.2);
        MeasureHandOffs(first, docs, counts.handOffs, handOff, &wall);

        HandOffsFromBehind(counts, first, docs);
        LaterLaunchSteps(counts, first, docs);
        FirstInstanceShare(counts, first, docs);
        if (counts.probes) StallProbes(first, docs);
        ActivationFigure(counts, first);
    }
    StartingHandOffFigure(counts);
    GrowthFigure(counts);
}

void FirstLaunchFigure(const Counts& counts) {
    Progress("First launch...");
    Figure& launch =
        AddFigure("first_launch", "3. First launch to the window visible and marked, against the bare window's", 1.3);
    Figure& close =
        AddFigure("close", "   Closing: WM_CLOSE to the process's exit, against the bare window's (no goal)", 0);
    const int warmUps = counts.probes ? 1 : 0;
    for (int i = 0; i < counts.firstLaunches + warmUps; ++i) {
        Launched floorWindow(FloorExe(), L"");
        HWND window = nullptr;
        const double floorShown = PollUntil([&] {
            window = FindMarked(kFloorMark);
            return window && IsWindowVisible(window);
        });
        const double floorClose = window ? CloseAndTime(window, floorWindow) : -1;

        FirstInstance first;
        const double shown = first.shownAt < 0 ? -1 : first.shownAt - first.process->Started();
        const double closed = first.Close();
        if (i < warmUps) continue;  // the first launch of a program after a build reads it from disk
        launch.floor.push_back(floorShown < 0 ? -1 : floorShown - floorWindow.Started());
        launch.program.push_back(shown);
        close.floor.push_back(floorClose);
        close.program.push_back(closed);
    }
}

namespace {

// The registration's keys and values as an older copy's registration left them in the machine's classes.
const wchar_t kBenchClass[] = L"KelvaneDemo.KelvaneFile";
const std::wstring kMachineClasses = L"SOFTWARE\\Classes\\";
const std::wstring kUserClasses = L"Software\\Classes\\";

std::vector<std::pair<std::wstring, std::wstring>> OlderRegistration() {
    const std::wstring quoted = L"\"C:\\Program Files\\Kelvane 0.9\\Kelvane.exe\"";
    const std::wstring cls = kBenchClass;
    return {{L".QRX", cls},
            {cls, L"Tavemor Kelvane Demo"},
            {cls + L"\\shell\\open", L"&Open"},
            {cls + L"\\shell\\open\\command", quoted + L" \"%1\""},
            {cls + L"\\DefaultIcon", quoted + L",1"},
            {cls + L"\\shell\\Notepad", L"Open with &Notepad"},
            {cls + L"\\shell\\Notepad\\command", L"NOTEPAD.EXE \"%1\""}};
}

// Sets every key's DACL: everyone may only read (as a standard user finds an administrator's keys) or do anything.
void SetMachineRegistration(bool readOnly) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(readOnly ? L"D:P(A;;KR;;;WD)" : L"D:(A;;KA;;;WD)",
                                                              SDDL_REVISION_1, &descriptor, nullptr))
        return;
    const UniqueLocalMemory<PSECURITY_DESCRIPTOR> owned(descriptor);
    for (const auto& [key, data] : OlderRegistration()) {
        UniqueRegKey handle;
        const std::wstring path = kMachineClasses + key;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, WRITE_DAC, nullptr, handle.put(),
                            nullptr) == ERROR_SUCCESS)
            RegSetKeySecurity(handle.get(), DACL_SECURITY_INFORMATION, descriptor);
    }
}

// The older copy's values back in the machine's classes, and no per-user registration: every launch is a first.
void ResetRegistration() {
    SetMachineRegistration(false);
    for (const auto& [key, data] : OlderRegistration()) {
        const std::wstring path = kMachineClasses + key;
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, path.c_str(), nullptr, REG_SZ, data.c_str(),
                        static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, (kUserClasses + kBenchClass).c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, (kUserClasses + L".QRX").c_str());
}

}  // namespace

// Figure 3 for a standard user: the machine's classes name an older copy and may only be read, so the launch is
// refused there and registers in the user's own classes. Its floor is the same first launch by an administrator,
// who rewrites the machine's rows; the two take turns in one run.
void StandardUserLaunchFigure(const Counts& counts) {
    Progress("First launch as a standard user...");
    Figure& launch = AddFigure("first_launch_standard_user",
                               "3. First launch as a standard user (machine's classes read-only), against an "
                               "administrator's",
                               1.05);
    int perUser = 0;
    const auto once = [&](bool standardUser) {
        ResetRegistration();
        if (standardUser) SetMachineRegistration(true);
        FirstInstance first;
        const double shown = first.shownAt < 0 ? -1 : first.shownAt - first.process->Started();
        if (standardUser && RegGetValueW(HKEY_CURRENT_USER, (kUserClasses + L".QRX").c_str(), nullptr, RRF_RT_REG_SZ,
                                         nullptr, nullptr, nullptr) == ERROR_SUCCESS)
            ++perUser;
        first.Close();
        (standardUser ? launch.program : launch.floor).push_back(shown);
    };
    once(false);  // warm-up: the first launch after a build reads the program from disk
    launch.floor.clear();
    for (int i = 0; i < counts.firstLaunches; ++i) {
        // In turns, each side first in every other pair, so that a drift of the machine's load meets both.
        once(i % 2 == 0);
        once(i % 2 != 0);
    }
    Note("standard user: launches that registered in the user's classes", perUser);
    ResetRegistration();
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kMachineClasses + kBenchClass).c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kMachineClasses + L".QRX").c_str());
}

}  // namespace bench
