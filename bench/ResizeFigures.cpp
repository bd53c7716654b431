// Figure 7: dragging the window's frame with a large text in the box. The bench stands in for the system's size
// loop, as a user's drag runs it: WM_ENTERSIZEMOVE, the frame sized again and again a little larger, as the
// mouse goes, then WM_EXITSIZEMOVE. Each SetWindowPos returns once the window's own thread has taken the new
// size, so a drag whose every resize lays the box out again shows in its time.
#include "bench/Common.h"

#include <string>

namespace bench {
namespace {

constexpr DWORD kAnswerMs = 600000;

bool Send(HWND form, UINT message) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(form, message, 0, 0, SMTO_NORMAL, kAnswerMs, &result) != 0;
}

struct Drag {
    double perResize = -1;  // ms per frame resize during the drag
    double end = -1;        // ms of WM_EXITSIZEMOVE: the box's layout, once
    int done = 0;
};

// Up to resizes frame sizes, 2 pixels larger each, for at most budgetMs; inside the system's size loop or, as
// a program would size the window, outside it. The frame keeps its last size: going back would cost a layout.
Drag DragFrame(HWND form, int resizes, bool sizeLoop, double budgetMs) {
    RECT frame{};
    GetWindowRect(form, &frame);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    Drag d;
    if (sizeLoop && !Send(form, WM_ENTERSIZEMOVE)) return d;
    const double start = Now();
    while (d.done < resizes && Now() - start < budgetMs) {
        ++d.done;
        SetWindowPos(form, nullptr, 0, 0, width + 2 * d.done, height + d.done,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const double dragged = Now();
    d.perResize = (dragged - start) / d.done;
    if (sizeLoop) {
        if (!Send(form, WM_EXITSIZEMOVE)) return d;
        d.end = Now() - dragged;
    }
    return d;
}

// Hands the file over and waits until the whole text is in and the box editable again.
bool ShowWhole(HWND form, const std::wstring& path, long long length) {
    Launched later(KelvaneExe(), Quoted(path));
    later.WaitExit();
    HWND box = TxtDemo(form);
    return PollUntil(
               [&] { return TextLength(box, kAnswerMs) == length && !(GetWindowLongW(box, GWL_STYLE) & ES_READONLY); },
               kAnswerMs) >= 0;
}

}  // namespace

void ResizeFigures(const Counts& counts) {
    Progress("Resize...");
    const auto [size, runs] = counts.drag;
    const std::string label =
        size >= (1 << 20) ? std::to_string(size >> 20) + " MB" : std::to_string(size >> 10) + " KB";
    const std::wstring big = WriteDocument(L"drag-" + std::to_wstring(size) + L".qrx", DocumentText(size));
    const std::wstring small = WriteDocument(L"drag-small.qrx", DocumentText(100));
    Figure& follow = AddFigure("drag_resize",
                               "7. Drag with " + label +
                                   " in the box: ms per frame resize, against the same drag with "
                                   "a 100-byte file",
                               1.2);
    Figure& end = AddFigure(
        "drag_end", "7. " + label + ": the box laid out at the drag's end, against one resize outside a drag", 1.1);
    std::vector<double> before;
    for (int r = 0; r < runs; ++r) {
        FirstInstance instance;
        if (!instance.form || !ShowWhole(instance.form, small, 100)) continue;
        RECT frame{};
        GetWindowRect(instance.form, &frame);
        const double smallDrag = DragFrame(instance.form, counts.dragResizes, true, 20000).perResize;
        // Back to where it was while the box holds little.
        SetWindowPos(instance.form, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // A run whose big text did not show measured nothing: the floor's run goes with it.
        if (!ShowWhole(instance.form, big, size)) continue;
        const Drag dragged = DragFrame(instance.form, counts.dragResizes, true, 20000);
        follow.Run(dragged.perResize, smallDrag);
        // Each resize laid out at once, as every resize of a drag was before the drag was coalesced.
        const Drag outside = DragFrame(instance.form, counts.dragResizes, false, 15000);
        end.Run(dragged.end, outside.perResize);
        before.push_back(outside.perResize);
    }
    if (!follow.program.empty())
        Note("drag with " + label + ": frame resizes per second inside the size loop", 1000 / Median(follow.program));
    if (!before.empty())
        Note("drag with " + label + ": frame resizes per second with each laid out (as before the coalescing)",
             1000 / Median(before));
}

}  // namespace bench
