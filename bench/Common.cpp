// The bench's shared helpers: counts, the figures being gathered, documents and Kelvane instances.
#include "bench/Common.h"

#include <cstdio>
#include <stdexcept>

#include "bench/FloorNames.h"
#include "common/UniqueHandle.h"
#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"

namespace bench {

// Holds what a run shares: the gathered figures and notes, the scratch folder, and the helpers
// that write documents and launch, find and close program windows. A measurement writes a document
// into scratch, launches a process naming it, polls the window until the text has the expected
// length, and stores the time beside that of a do-nothing launch. Times are in milliseconds, and
// -1 stands for a run that failed to measure. The caller must set scratch and create that folder
// before any document is written.
Counts SmokeCounts() {
    // Starts from the full run's defaults; a field not set below, such as longLineRuns, keeps its
    // own.
    Counts c;
    c.handOffs = 2;
    c.firstLaunches = 1;
    // Pairs of size in bytes and runs: 4, 16 and 64 KB, once each.
    c.displays = {{4 << 10, 1}, {16 << 10, 1}, {64 << 10, 1}};
    c.encodedSize = 16 << 10;
    c.registryLoops = 20;
    c.registrySamples = 2;
    c.enumerationValues = 500;
    c.aging = 20;
    c.growthRuns = 1;
    c.growthHandOffs = 1;
    c.probes = false;
    c.drag = {64 << 10, 1};
    c.dragResizes = 5;
    c.utf8CheckSize = 64 << 10;
    c.utf8CheckRuns = 3;
    c.lineBreakSize = 16 << 10;
    c.onlyBreaksSize = 4 << 10;
    c.lineBreakRuns = 1;
    c.longLineSize = 16 << 10;
    c.longestLineSize = 64 << 10;
    c.emojiSizes = {4 << 10};
    c.scriptLineSize = 4 << 10;
    c.loneCrSize = 4 << 10;
    // Two minutes, against thirty in the full run.
    c.longLineCapMs = 120000;
    c.firstText = {16 << 10, 1 << 20};
    c.firstTextRuns = 1;
    return c;
}

std::deque<Figure> figures;
std::vector<std::pair<std::string, double>> notes;

void Note(const std::string& name, double value) {
    notes.emplace_back(name, value);
    // Flushed at once, so the line appears during a long run even when the output goes to a pipe.
    std::printf("  %-58s %10.2f\n", name.c_str(), value);
    std::fflush(stdout);
}

Figure& AddFigure(std::string id, std::string title, double goal, std::string unit) {
    // Both run lists start empty; the caller fills them through the returned reference.
    figures.push_back(Figure{std::move(id), std::move(title), std::move(unit), {}, {}, goal});
    return figures.back();
}

void Progress(const char* what) {
    std::printf("%s\n", what);
    std::fflush(stdout);
}

std::wstring scratch;

std::wstring WriteDocument(const std::wstring& name, const std::string& bytes) {
    const std::wstring path = scratch + L"\\" + name;
    // Opened without sharing, and replacing any file of the same name. The handle is released on
    // return, before a launched process needs the file.
    const UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    // A document that is not written whole would measure something else: fail loudly.
    if (!file || !WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size())
        throw std::runtime_error("cannot write a bench document");
    return path;
}

std::string DocumentText(size_t size) {
    std::string bytes;
    bytes.reserve(size);
    // A fixed seed, so the same size gives the same bytes in each run.
    unsigned state = 12345;
    const auto next = [&] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7FFF; };
    while (bytes.size() < size) {
        const unsigned length = next() % 161;
        for (unsigned i = 0; i < length && bytes.size() < size; ++i) {
            const unsigned r = next();
            // r = 16 gives the byte 0x82, and r = 17 gives 0x22, a quote. The printable branch
            // covers 0x20 to 0x7E, so line ends come only from the code below.
            bytes.push_back(r % 8 == 0 ? static_cast<char>(0x80 + (r / 8) % 128)
                                       : static_cast<char>(' ' + (r / 8) % 95));
        }
        // A CR LF goes in only if both bytes fit. With a single byte left, as at 100 of 101, a
        // full stop fills it and the size comes out exact.
        if (bytes.size() + 2 <= size)
            bytes += "\r\n";
        else if (bytes.size() < size)
            bytes.push_back('.');
    }
    return bytes;
}

std::wstring KelvaneExe() { return ExeDirectory() + L"\\Kelvane.exe"; }
std::wstring NoopExe() { return ExeDirectory() + L"\\bench_noop.exe"; }
std::wstring FloorExe() { return ExeDirectory() + L"\\bench_window.exe"; }
std::wstring StepsExe() { return ExeDirectory() + L"\\bench_steps.exe"; }
// The quotes keep a path with spaces together as one argument.
std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

HWND MarkedKelvane() { return FindMarked(mMain::kPropertyName.c_str()); }
HWND TxtDemo(HWND form) { return GetDlgItem(form, controls::kTxtDemo); }

// Closes one window per pass and searches again, until neither kind is found or 50 passes are
// done.
void EndLeftovers() {
    for (int i = 0; i < 50; ++i) {
        HWND window = MarkedKelvane();
        if (!window) window = FindMarked(kFloorMark);
        if (!window) return;
        // Posted, not sent, so a window that does not respond cannot block the bench here.
        PostMessageW(window, WM_CLOSE, 0, 0);
        PollUntil([&] { return !IsWindow(window); }, 10000);
    }
}

double HandOff(HWND form, const std::wstring& path, long long expectedLength, double* exited) {
    Launched later(KelvaneExe(), Quoted(path));
    // Wine's themed text box takes minutes for 16 MB on a busy machine.
    const double shown = PollUntil([&] { return TextLength(TxtDemo(form)) == expectedLength; }, 600000);
    // The exit is awaited even when the text did not appear. Both results count from the same
    // start, the launch of the later process.
    const double end = later.WaitExit();
    if (exited) *exited = end < 0 ? -1 : end - later.Started();
    return shown < 0 ? -1 : shown - later.Started();
}

double NoopLaunch(const std::wstring& exe, const std::wstring& arguments) {
    Launched noop(exe, arguments);
    const double end = noop.WaitExit();
    return end < 0 ? -1 : end - noop.Started();
}

// A small window of the bench's own, as the user's other program in front. A popup, not a framed window: with no
// window manager, Wine waits two seconds for every framed window that is hidden or destroyed.
HWND Foreground() {
    // Created on the first call and reused afterwards. It belongs to the thread that made that
    // call.
    static HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"bench", WS_POPUP | WS_VISIBLE, 0, 0, 40, 20,
                                         nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    return window;
}

void TakeForeground() {
    SetForegroundWindow(Foreground());
    // Windows may refuse the change of foreground, so the wait is limited to two seconds and the
    // run goes on either way.
    PollUntil([] { return GetForegroundWindow() == Foreground(); }, 2000);
}

// Sends a copy-data message as a later launch does; answers whether it was taken.
bool SendCopyData(HWND target, const std::string& payload) {
    COPYDATASTRUCT data{};
    // The byte count is the payload's own size, with no terminator added.
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = const_cast<char*>(payload.data());
    DWORD_PTR result = 0;
    // Non-zero means the target processed the message within 5000 ms; its own answer lands in
    // result, which is not examined.
    return SendMessageTimeoutA(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 5000, &result) !=
           0;
}

void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

double HandOffNext(HWND form, SmallDocuments& docs, double* exited) {
    // The path is a reference into docs, which must outlive the hand-off.
    const auto [path, length] = docs.Next();
    return HandOff(form, path, length, exited);
}

void MeasureHandOffs(FirstInstance& first, SmallDocuments& docs, int runs, Figure& shown, Figure* ownWall) {
    for (int i = 0; i < runs; ++i) {
        // A fresh floor is taken just before each hand-off, so the pair is measured under similar
        // load.
        const double floor = NoopLaunch();
        double wall = -1;
        const double t = HandOffNext(first.form, docs, &wall);
        shown.floor.push_back(floor);
        shown.program.push_back(t);
        if (ownWall) {
            // The same floor value serves both figures, which keeps floor and program equal in
            // count in each.
            ownWall->floor.push_back(floor);
            ownWall->program.push_back(wall);
        }
    }
}

}  // namespace bench
