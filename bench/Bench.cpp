// Kelvane's benchmarks: each figure beside its floor, the platform's own cost of the same visible result, taken
// in turns in one run. Prints a table and writes the figures as JSON beside the build's bin folder (bench.json).
// Never fails on a figure: only a figure that could not be produced at all gives a non-zero exit code.
//
//   kelvane_bench.exe            the full run (make bench)
//   kelvane_bench.exe --smoke    tiny counts, to check that every figure is produced
//   kelvane_bench.exe --handoff  the hand-off, activation and growth figures alone, with the full counts
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/FloorNames.h"
#include "bench/Probe.h"
#include "bench/Stats.h"
#include "common/Text.h"
#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "registry/cRegistry.h"

namespace bench {
namespace {

struct Counts {
    int handOffs = 15;       // runs of the hand-off and activation figures
    int firstLaunches = 5;   // each ends with closing the window, two seconds under Wine
    // Size and runs. Wine's text box takes seconds per megabyte, so the big files get few runs.
    std::vector<std::pair<int, int>> displays = {{1 << 20, 3}, {4 << 20, 2}, {16 << 20, 1}};
    int registryLoops = 2000;  // operations per sample
    int registrySamples = 7;
    int enumerationValues = 10000;
    int aging = 1000;  // hand-offs taken before the growth figure
    bool probes = true;  // the stall probes, which cost two seconds each
};

Counts SmokeCounts() {
    Counts c;
    c.handOffs = 2;
    c.firstLaunches = 1;
    c.displays = {{4 << 10, 1}, {16 << 10, 1}, {64 << 10, 1}};
    c.registryLoops = 20;
    c.registrySamples = 2;
    c.enumerationValues = 500;
    c.aging = 20;
    c.probes = false;
    return c;
}

std::deque<Figure> figures;  // a deque: a figure's reference stays valid while more are added
std::vector<std::pair<std::string, double>> notes;  // splits and side figures, for the reader of the JSON

void Note(const std::string& name, double value) {
    notes.emplace_back(name, value);
    std::printf("  %-58s %10.2f\n", name.c_str(), value);
    std::fflush(stdout);
}

Figure& AddFigure(std::string id, std::string title, double goal, std::string unit = "ms") {
    figures.push_back(Figure{std::move(id), std::move(title), std::move(unit), {}, {}, goal});
    return figures.back();
}

void Progress(const char* what) {
    std::printf("%s\n", what);
    std::fflush(stdout);
}

// --- documents ---------------------------------------------------------------------------------------------------

std::wstring scratch;

std::wstring WriteDocument(const std::wstring& name, const std::string& bytes) {
    const std::wstring path = scratch + L"\\" + name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return path;
}

// Text of exactly this many bytes: lines of 0 to 160 characters, CR LF ended, printable ASCII with bytes 0x80 to
// 0xFF among them (one in eight). No NUL: the program shows a file's text up to its first NUL.
std::string DocumentText(size_t size) {
    std::string bytes;
    bytes.reserve(size);
    unsigned state = 12345;
    const auto next = [&] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7FFF; };
    while (bytes.size() < size) {
        const unsigned length = next() % 161;
        for (unsigned i = 0; i < length && bytes.size() < size; ++i) {
            const unsigned r = next();
            bytes.push_back(r % 8 == 0 ? static_cast<char>(0x80 + (r / 8) % 128) : static_cast<char>(' ' + (r / 8) % 95));
        }
        if (bytes.size() + 2 <= size) bytes += "\r\n";
        else if (bytes.size() < size) bytes.push_back('.');
    }
    return bytes;
}

// --- Kelvane instances -------------------------------------------------------------------------------------------

std::wstring KelvaneExe() { return ExeDirectory() + L"\\Kelvane.exe"; }
std::wstring NoopExe() { return ExeDirectory() + L"\\bench_noop.exe"; }
std::wstring FloorExe() { return ExeDirectory() + L"\\bench_window.exe"; }
std::wstring StepsExe() { return ExeDirectory() + L"\\bench_steps.exe"; }
std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

HWND MarkedKelvane() { return FindMarked(mMain::kPropertyName.c_str()); }
HWND TxtDemo(HWND form) { return GetDlgItem(form, controls::kTxtDemo); }

// A running first instance, closed when it goes out of scope.
struct FirstInstance {
    std::unique_ptr<Launched> process;
    HWND form = nullptr;
    double shownAt = -1;  // when its window was first seen visible and marked

    explicit FirstInstance(const std::wstring& arguments = L"") {
        process = std::make_unique<Launched>(KelvaneExe(), arguments);
        shownAt = PollUntil([&] {
            form = MarkedKelvane();
            return form && IsWindowVisible(form);
        });
    }
    double Close() {
        if (!form) return -1;
        const double ms = CloseAndTime(form, *process);
        form = nullptr;
        return ms;
    }
    // Otherwise it is ended, which is quicker: a window closed the user's way costs two seconds under Wine with
    // no window manager (see the close figure).
};

// Ends whatever Kelvane or floor window an earlier step left behind.
void EndLeftovers() {
    for (int i = 0; i < 50; ++i) {
        HWND window = MarkedKelvane();
        if (!window) window = FindMarked(kFloorMark);
        if (!window) return;
        PostMessageW(window, WM_CLOSE, 0, 0);
        PollUntil([&] { return !IsWindow(window); }, 10000);
    }
}

// A later launch naming a file; answers the time until txtDemo holds the file's expectedLength characters, and
// sets *exited to the later instance's own wall time.
double HandOff(HWND form, const std::wstring& path, long long expectedLength, double* exited) {
    Launched later(KelvaneExe(), Quoted(path));
    // Wine's themed text box takes minutes for 16 MB on a busy machine.
    const double shown = PollUntil([&] { return TextLength(TxtDemo(form)) == expectedLength; }, 600000);
    const double end = later.WaitExit();
    if (exited) *exited = end < 0 ? -1 : end - later.Started();
    return shown < 0 ? -1 : shown - later.Started();
}

double NoopLaunch(const std::wstring& exe = NoopExe(), const std::wstring& arguments = L"") {
    Launched noop(exe, arguments);
    const double end = noop.WaitExit();
    return end < 0 ? -1 : end - noop.Started();
}

// A small window of the bench's own, as the user's other program in front. A popup, not a framed window: with no
// window manager, Wine waits two seconds for every framed window that is hidden or destroyed.
HWND Foreground() {
    static HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"bench", WS_POPUP | WS_VISIBLE, 0, 0, 40, 20,
                                         nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    return window;
}

void TakeForeground() {
    SetForegroundWindow(Foreground());
    PollUntil([] { return GetForegroundWindow() == Foreground(); }, 2000);
}

// Sends a copy-data message as a later launch does; answers whether it was taken.
bool SendCopyData(HWND target, const std::string& payload) {
    COPYDATASTRUCT data{};
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = const_cast<char*>(payload.data());
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 5000,
                               &result) != 0;
}

void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// --- figures 1, 2 and 6: the hand-off, activation, growth ---------------------------------------------------------

// Two small documents of different lengths, handed off in turns, so that each hand-off changes what txtDemo
// holds and its end can be seen.
struct SmallDocuments {
    std::wstring a = WriteDocument(L"small-a.qrx", DocumentText(100));
    std::wstring b = WriteDocument(L"small-b.qrx", DocumentText(101));
    int next = 0;
    // The next document's path and length.
    std::pair<const std::wstring&, long long> Next() {
        const bool second = next++ % 2 != 0;
        return {second ? b : a, second ? 101 : 100};
    }
};

double HandOffNext(HWND form, SmallDocuments& docs, double* exited = nullptr) {
    const auto [path, length] = docs.Next();
    return HandOff(form, path, length, exited);
}

void MeasureHandOffs(FirstInstance& first, SmallDocuments& docs, int runs, Figure& shown, Figure* ownWall) {
    for (int i = 0; i < runs; ++i) {
        const double floor = NoopLaunch();
        double wall = -1;
        const double t = HandOffNext(first.form, docs, &wall);
        shown.floor.push_back(floor);
        shown.program.push_back(t);
        if (ownWall) {
            ownWall->floor.push_back(floor);
            ownWall->program.push_back(wall);
        }
    }
}

void HandOffFigures(const Counts& counts) {
    Progress("Hand-off, activation and growth...");
    SmallDocuments docs;
    FirstInstance first;
    Note("first instance: launch to window visible and marked, ms", first.shownAt - first.process->Started());
    // Warm-up: the first hand-offs of a process load what later ones find loaded.
    for (int i = 0; i < 2; ++i)
        Note("stall probe: hand-off " + std::to_string(i + 1) + " after the first instance started, ms",
             HandOffNext(first.form, docs));

    Figure& handOff = AddFigure("handoff", "1. Hand-off: later launch to txtDemo showing the file", 1.2);
    Figure& wall = AddFigure("handoff_wall", "1. Hand-off: the later instance's own wall time", 1.2);
    MeasureHandOffs(first, docs, counts.handOffs, handOff, &wall);

    // The same hand-off while the bench's own window holds the foreground, so that the first instance has to
    // take it back: shows whether taking the foreground costs anything.
    {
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
    {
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
        Figure& viaUser32 = AddFigure("handoff_vs_user32", "   Hand-off wall time against a program that loads user32 and finds the window", 0);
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
    // command of one space (show and activate only) and with a file's path (show, activate, read and display).
    {
        std::vector<double> activateOnly, withFile;
        for (int i = 0; i < counts.handOffs; ++i) {
            double start = Now();
            SendCopyData(first.form, " ");
            activateOnly.push_back(Now() - start);
            start = Now();
            SendCopyData(first.form, text::ToAnsi(docs.Next().first));
            withFile.push_back(Now() - start);
        }
        Note("split: first instance handling a blank command, ms (median)", Median(activateOnly));
        Note("split: first instance handling a file's path, ms (median)", Median(withFile));
    }

    // Where a two-second stall could hide: a framed window of the bench's own in front, hidden and destroyed, and
    // a hand-off to a minimized window (which restores it).
    if (counts.probes) {
        HWND framed = CreateWindowExW(0, L"STATIC", L"bench framed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300,
                                      200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        SetForegroundWindow(framed);
        Pump();
        Note("stall probe: hand-off with a framed bench window in front, ms",
             HandOffNext(first.form, docs));
        Pump();
        SetForegroundWindow(framed);
        double start = Now();
        ShowWindow(framed, SW_HIDE);
        Note("stall probe: hiding a framed bench window, ms", Now() - start);
        start = Now();
        DestroyWindow(framed);
        Note("stall probe: destroying a (hidden) framed bench window, ms", Now() - start);
        framed = CreateWindowExW(0, L"STATIC", L"bench framed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        Pump();
        start = Now();
        DestroyWindow(framed);
        Note("stall probe: destroying a visible framed bench window, ms", Now() - start);
        for (int i = 0; i < 2; ++i) {
            start = Now();
            SendMessageTimeoutW(first.form, WM_SYSCOMMAND, SC_MINIMIZE, 0, SMTO_NORMAL, 10000, nullptr);
            Note("stall probe: minimizing the first instance, ms", Now() - start);
            Note("stall probe: hand-off to the minimized first instance, ms",
                 HandOffNext(first.form, docs));
        }
        TakeForeground();
        Note("stall probe: hand-off with the bench's popup in front, ms",
             HandOffNext(first.form, docs));
        Pump();
    }

    Figure& activation = AddFigure("activation", "2. Activation: later launch without a command line", 1.15);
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

    // Growth: the same hand-off once the instance has taken many more.
    Figure& growth = AddFigure("growth", "6. Growth: hand-off after 1,000 hand-offs, against a fresh instance", 1.05);
    std::vector<double> freshFloor = handOff.floor;
    growth.floor = handOff.program;
    const unsigned long long peakBefore = PeakWorkingSet(first.process->Pid());
    const double agingStart = Now();
    for (int i = 0; i < counts.aging; ++i) HandOffNext(first.form, docs);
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

// --- figure 3: first launch ----------------------------------------------------------------------------------------

void FirstLaunchFigure(const Counts& counts) {
    Progress("First launch...");
    Figure& launch = AddFigure("first_launch", "3. First launch to the window visible and marked", 1.3);
    Figure& close = AddFigure("close", "   Closing: WM_CLOSE to the process's exit (no goal)", 0);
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

// --- figure 4: display -------------------------------------------------------------------------------------------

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

// --- figure 5: the registry accessor ------------------------------------------------------------------------------

const wchar_t kBenchKey[] = L"Software\\KelvaneBench";
const char kBenchKeyA[] = "Software\\KelvaneBench";
const wchar_t kEnumKey[] = L"Software\\KelvaneBench\\Many";
const char kEnumKeyA[] = "Software\\KelvaneBench\\Many";

// The raw calls, exactly those the accessor makes, with the ANSI names prepared once.
HKEY RawCreate(const char* path) {
    char emptyClass[] = "";
    SECURITY_ATTRIBUTES security{};
    HKEY key = nullptr;
    DWORD disposition = 0;
    RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, emptyClass, REG_OPTION_NON_VOLATILE, 0x3F, &security, &key,
                    &disposition);
    return key;
}

void RegistryFigures(const Counts& counts) {
    Progress("Registry accessor...");
    const std::wstring textValue = L"C:\\Program Files\\Kelvane\\Kelvane.exe \"%1\"";
    const std::string textValueA = text::ToAnsi(textValue);
    const int32_t number = 0x12345678;

    cRegistry registry;
    registry.ClassKey(HKEY_CURRENT_USER);
    registry.SectionKey(kBenchKey);

    struct Op {
        const char* id;
        const char* title;
        std::function<void()> accessor;
        std::function<void()> raw;
    };
    std::vector<Op> ops = {
        {"reg_write_text", "5. Accessor: Value write, text",
         [&] {
             registry.ValueKey(L"Text");
             registry.ValueType(REG_SZ);
             registry.Value(Variant(textValue));
         },
         [&] {
             HKEY key = RawCreate(kBenchKeyA);
             RegSetValueExA(key, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(textValueA.c_str()),
                            static_cast<DWORD>(textValueA.size() + 1));
             RegCloseKey(key);
         }},
        {"reg_read_text", "5. Accessor: Value read, text",
         [&] {
             registry.ValueKey(L"Text");
             (void)registry.Value();
         },
         [&] {
             HKEY key = nullptr;
             RegOpenKeyExA(HKEY_CURRENT_USER, kBenchKeyA, 0, KEY_QUERY_VALUE, &key);
             DWORD type = 0, size = 0;
             BYTE probe = 0;
             RegQueryValueExA(key, "Text", nullptr, &type, &probe, &size);
             char buffer[256];
             DWORD bufferSize = size;
             RegQueryValueExA(key, "Text", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bufferSize);
             RegCloseKey(key);
         }},
        {"reg_write_dword", "5. Accessor: Value write, DWORD",
         [&] {
             registry.ValueKey(L"Number");
             registry.ValueType(REG_DWORD);
             registry.Value(Variant(number));
         },
         [&] {
             HKEY key = RawCreate(kBenchKeyA);
             RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
             RegCloseKey(key);
         }},
        {"reg_read_dword", "5. Accessor: Value read, DWORD",
         [&] {
             registry.ValueKey(L"Number");
             (void)registry.Value();
         },
         [&] {
             HKEY key = nullptr;
             RegOpenKeyExA(HKEY_CURRENT_USER, kBenchKeyA, 0, KEY_QUERY_VALUE, &key);
             DWORD type = 0, size = 0;
             BYTE probe = 0;
             RegQueryValueExA(key, "Number", nullptr, &type, &probe, &size);
             DWORD data = 0, dataSize = sizeof data;
             RegQueryValueExA(key, "Number", nullptr, &type, reinterpret_cast<BYTE*>(&data), &dataSize);
             RegCloseKey(key);
         }},
        {"reg_key_exists", "5. Accessor: KeyExists",
         [&] { (void)registry.KeyExists(); },
         [&] {
             HKEY key = nullptr;
             if (RegOpenKeyExA(HKEY_CURRENT_USER, kBenchKeyA, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS)
                 RegCloseKey(key);
         }},
        {"reg_create_key", "5. Accessor: CreateKey (existing key)",
         [&] { registry.CreateKey(); },
         [&] { RegCloseKey(RawCreate(kBenchKeyA)); }},
    };

    const auto timeLoop = [&](const std::function<void()>& op, int loops) {
        const double start = Now();
        for (int i = 0; i < loops; ++i) op();
        return (Now() - start) * 1000.0 / loops;  // microseconds per operation
    };
    for (const Op& op : ops) {
        Figure& figure = AddFigure(op.id, op.title, 1.1, "us");
        op.accessor();
        op.raw();
        for (int s = 0; s < counts.registrySamples; ++s) {
            figure.floor.push_back(timeLoop(op.raw, counts.registryLoops));
            figure.program.push_back(timeLoop(op.accessor, counts.registryLoops));
        }
    }

    // A key with many values, made once.
    {
        HKEY key = RawCreate(kEnumKeyA);
        const DWORD zero = 0;
        for (int i = 0; i < counts.enumerationValues; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Value%05d", i);
            RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
        }
        RegCloseKey(key);
    }
    Figure& enumeration = AddFigure("reg_enumerate_values",
                                    "5. Accessor: EnumerateValues of " + std::to_string(counts.enumerationValues) +
                                        " values", 1.1);
    registry.SectionKey(kEnumKey);
    int32_t listed = 0;
    for (int s = 0; s < counts.registrySamples + 1; ++s) {
        double start = Now();
        {
            HKEY key = nullptr;
            RegOpenKeyExA(HKEY_CURRENT_USER, kEnumKeyA, 0, KEY_QUERY_VALUE, &key);
            char emptyClass[] = "";
            DWORD classSize = 0, subKeys = 0, longestSubKey = 0, longestClass = 0, values = 0, longestName = 0;
            DWORD longestData = 0, securitySize = 0;
            FILETIME lastWrite{};
            RegQueryInfoKeyA(key, emptyClass, &classSize, nullptr, &subKeys, &longestSubKey, &longestClass, &values,
                             &longestName, &longestData, &securitySize, &lastWrite);
            std::string buffer(longestName + 1, '\0');
            for (DWORD index = 0;; ++index) {
                DWORD length = longestName + 1;
                if (RegEnumValueA(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
                    ERROR_SUCCESS)
                    break;
            }
            RegCloseKey(key);
        }
        const double raw = Now() - start;
        start = Now();
        RegistryNameList names;
        registry.EnumerateValues(names, listed);
        const double accessor = Now() - start;
        if (s == 0) continue;  // warm-up
        enumeration.floor.push_back(raw);
        enumeration.program.push_back(accessor);
    }
    Note("registry: names EnumerateValues listed", listed);
    // The accessor's own share: turning the ANSI names into UTF-16 texts and storing them, without the registry.
    {
        std::vector<double> own;
        for (int s = 0; s < counts.registrySamples; ++s) {
            const double start = Now();
            std::vector<std::wstring> names;
            for (int i = 0; i < counts.enumerationValues; ++i) {
                char name[32];
                const int length = std::snprintf(name, sizeof name, "Value%05d", i);
                names.push_back(text::FromAnsi(std::string_view(name, static_cast<size_t>(length))));
            }
            own.push_back(Now() - start);
        }
        Note("registry: converting and storing the names alone, ms (median)", Median(own));
    }
    if (listed != counts.enumerationValues) enumeration.program.clear();  // a wrong listing is no figure

    RegDeleteTreeW(HKEY_CURRENT_USER, kBenchKey);
}

// --- report --------------------------------------------------------------------------------------------------------

std::string JsonText(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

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

void PrintTable() {
    std::printf("\n%-68s %11s %11s %7s %15s %6s %4s\n", "Figure", "Kelvane", "Floor", "Ratio", "min - max", "Goal",
                "Met");
    for (const Figure& f : figures) {
        std::printf("%-68s %8.2f %-2s %8.2f %-2s %7.3f %7.3f-%-7.3f %6s %4s\n", f.title.c_str(), f.ProgramMedian(),
                    f.unit.c_str(), f.FloorMedian(), f.unit.c_str(), f.Ratio(), f.MinRatio(), f.MaxRatio(),
                    f.goal > 0 ? Num(f.goal).substr(0, 4).c_str() : "-",
                    !f.Produced() ? "n/a" : f.goal <= 0 ? "-" : f.Met() ? "yes" : "NO");
    }
    std::fflush(stdout);
}

std::wstring JsonPath() {
    std::wstring folder = ExeDirectory();
    return folder.substr(0, folder.find_last_of(L"\\/")) + L"\\bench.json";
}

void WriteJson(bool smoke, double seconds) {
    std::string json = "{\n  \"smoke\": " + std::string(smoke ? "true" : "false") + ",\n  \"seconds\": " +
                       Num(seconds) + ",\n  \"figures\": [\n";
    for (size_t i = 0; i < figures.size(); ++i) {
        const Figure& f = figures[i];
        json += "    {\"id\": " + JsonText(f.id) + ", \"title\": " + JsonText(f.title) + ", \"unit\": " +
                JsonText(f.unit) + ", \"program_median\": " + Num(f.ProgramMedian()) + ", \"floor_median\": " +
                Num(f.FloorMedian()) + ", \"ratio\": " + Num(f.Ratio()) + ", \"ratio_min\": " + Num(f.MinRatio()) +
                ", \"ratio_max\": " + Num(f.MaxRatio()) + ", \"goal\": " + (f.goal > 0 ? Num(f.goal) : "null") +
                ", \"met\": " + (f.goal > 0 && f.Produced() ? (f.Met() ? "true" : "false") : "null") +
                ", \"program\": " + JsonList(f.program) + ", \"floor\": " + JsonList(f.floor) + "}" +
                (i + 1 < figures.size() ? ",\n" : "\n");
    }
    json += "  ],\n  \"notes\": {\n";
    for (size_t i = 0; i < notes.size(); ++i)
        json += "    " + JsonText(notes[i].first) + ": " + Num(notes[i].second) + (i + 1 < notes.size() ? ",\n" : "\n");
    json += "  }\n}\n";
    HANDLE file = CreateFileW(JsonPath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, json.data(), static_cast<DWORD>(json.size()), &written, nullptr);
    CloseHandle(file);
    std::printf("\nFigures written to %s\n", text::ToUtf8(JsonPath()).c_str());
}

}  // namespace
}  // namespace bench

int wmain(int argc, wchar_t** argv) {
    using namespace bench;
    const bool smoke = argc > 1 && std::wstring(argv[1]) == L"--smoke";
    const bool handOffOnly = argc > 1 && std::wstring(argv[1]) == L"--handoff";
    const Counts counts = smoke ? SmokeCounts() : Counts{};
    const double start = Now();

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    scratch = std::wstring(temp) + L"kelvane-bench-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(scratch.c_str(), nullptr);

    EndLeftovers();
    Foreground();
    if (!handOffOnly) RegistryFigures(counts);
    HandOffFigures(counts);
    if (!handOffOnly) FirstLaunchFigure(counts);
    if (!handOffOnly) DisplayFigures(counts);
    EndLeftovers();

    PrintTable();
    const double seconds = (Now() - start) / 1000;
    WriteJson(smoke, seconds);
    std::printf("Bench time: %.0f s\n", seconds);

    // Leave no documents behind.
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((scratch + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do DeleteFileW((scratch + L"\\" + found.cFileName).c_str());
        while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(scratch.c_str());

    bool allProduced = true;
    for (const Figure& f : figures)
        if (!f.Produced() || f.ProgramMedian() < 0 || f.FloorMedian() < 0) {
            std::printf("Figure not produced: %s\n", f.title.c_str());
            allProduced = false;
        }
    return allProduced ? 0 : 1;
}
