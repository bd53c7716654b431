// The system's own message rules where no fault needs working around (forced so here, whatever the system): every
// message the display sends its box goes through SendMessageW, so the thread's WH_CALLWNDPROC and WH_CALLWNDPROCRET
// hooks see each one that reaches the box; and the message loop paints a window only when the queue hands it
// WM_PAINT.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <thread>

#include "mainwindow/TextDisplay.h"
#include "platform/Toolkit.h"

namespace {

// The rules of Windows for the length of a case; the system's own answer again after it.
class WindowsMessageRules : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = toolkit::NestingSpentByFailedHandOffs();
        toolkit::SetNestingSpentByFailedHandOffs(false);
    }
    void TearDown() override { toolkit::SetNestingSpentByFailedHandOffs(saved_); }

private:
    bool saved_ = false;
};

// Messages to the box, by number: as the two hooks saw them sent, and as they reached the box's own procedure
// (a subclass below the display's).
struct BoxMessages {
    HWND box = nullptr;
    std::map<UINT, int> hooked, hookedReturn, reached;
} seen;

LRESULT CALLBACK SeeCall(int code, WPARAM wParam, LPARAM lParam) {
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && call->hwnd == seen.box) ++seen.hooked[call->message];
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK SeeReturn(int code, WPARAM wParam, LPARAM lParam) {
    const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && call->hwnd == seen.box) ++seen.hookedReturn[call->message];
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK SeeReached(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    ++seen.reached[message];
    return toolkit::NextSubclassProc(box, message, wParam, lParam);
}

struct Hook {
    explicit Hook(int kind, HOOKPROC procedure)
        : handle(SetWindowsHookExW(kind, procedure, nullptr, GetCurrentThreadId())) {}
    ~Hook() {
        if (handle) UnhookWindowsHookEx(handle);
    }
    Hook(const Hook&) = delete;
    Hook& operator=(const Hook&) = delete;
    HHOOK handle;
};

std::wstring Lines(size_t chars) {
    std::wstring result;
    for (int line = 0; result.size() < chars; ++line) result += L"line " + std::to_wstring(line) + L": some text\r\n";
    return result;
}

TEST_F(WindowsMessageRules, TheThreadsHooksSeeEveryMessageTheDisplaySendsItsBox) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, instance, nullptr);
    ASSERT_NE(owner, nullptr);
    HWND box = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL, 0,
                               0, 380, 280, owner, nullptr, instance, nullptr);
    ASSERT_NE(box, nullptr);
    SendMessageW(box, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
    constexpr UINT_PTR kSeeReached = 0x5254;
    ASSERT_TRUE(toolkit::SubclassControl(box, &SeeReached, kSeeReached, 0));
    seen = BoxMessages{};
    seen.box = box;
    {
        const Hook call(WH_CALLWNDPROC, &SeeCall), done(WH_CALLWNDPROCRET, &SeeReturn);
        ASSERT_TRUE(call.handle && done.handle) << GetLastError();
        display::TextDisplay display;
        const std::wstring text = Lines(256 << 10);
        ASSERT_TRUE(display.Show(box, text));
        EXPECT_TRUE(display.InProgress()) << "the text went in one slice: no appends to see";
        for (const ULONGLONG start = GetTickCount64(); display.InProgress() && GetTickCount64() - start < 60000;) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            if (display.InProgress()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        ASSERT_FALSE(display.InProgress()) << "the display did not end";
        EXPECT_EQ(static_cast<size_t>(GetWindowTextLengthW(box)), text.size());
    }
    toolkit::RemoveControlSubclass(box, &SeeReached, kSeeReached);
    DestroyWindow(owner);

    // What the display does to the box: sets the first slice, appends at the end, keeps the selection, makes the
    // box read-only and editable again, and leaves it unmodified with no undo.
    for (UINT message : {WM_SETTEXT, EM_REPLACESEL, EM_SETSEL, EM_SETREADONLY, EM_EMPTYUNDOBUFFER, EM_SETMODIFY}) {
        SCOPED_TRACE(message);
        EXPECT_GT(seen.reached[message], 0) << "the display never sent this";
        EXPECT_EQ(seen.hooked[message], seen.reached[message]) << "WH_CALLWNDPROC missed some";
        EXPECT_EQ(seen.hookedReturn[message], seen.reached[message]) << "WH_CALLWNDPROCRET missed some";
    }
    std::printf("the display's appends: %d reached the box, WH_CALLWNDPROC saw %d, WH_CALLWNDPROCRET %d\n",
                seen.reached[EM_REPLACESEL], seen.hooked[EM_REPLACESEL], seen.hookedReturn[EM_REPLACESEL]);
}

// A window of the message loop, and what it was painted: every WM_PAINT its procedure took, and those the queue
// handed out (GetMessageW, seen by the thread's WH_GETMESSAGE hook).
struct Painting {
    HWND window = nullptr;
    bool animates = false;  // invalidates itself in each WM_PAINT until the last frame
    int frames = 0, fromQueue = 0;
} painting;

constexpr int kFrames = 200;
constexpr UINT kValidate = WM_APP + 1;

LRESULT CALLBACK SeeQueue(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && message->hwnd == painting.window && message->message == WM_PAINT)
        ++painting.fromQueue;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK PaintedProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            ++painting.frames;
            if (!painting.animates) {
                // Left to be painted: validated by a message of its own, which the queue hands out before the
                // next WM_PAINT.
                PostMessageW(window, kValidate, 0, 0);
                return 0;
            }
            {
                PAINTSTRUCT paint;
                BeginPaint(window, &paint);
                EndPaint(window, &paint);
            }
            if (painting.frames < kFrames)
                InvalidateRect(window, nullptr, FALSE);
            else
                PostQuitMessage(painting.frames);
            return 0;
        case kValidate:
            ValidateRect(window, nullptr);
            PostQuitMessage(painting.frames);
            return 0;
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

struct PaintCase {
    const char* name;
    bool animates;
    int frames;  // painted, all from the queue
    friend void PrintTo(const PaintCase& paintCase, std::ostream* out) { *out << paintCase.name; }
};

class MessageLoopPainting : public WindowsMessageRules, public ::testing::WithParamInterface<PaintCase> {};

TEST_P(MessageLoopPainting, EveryWmPaintComesFromTheQueue) {
    // One window for every case: under Wine a window that goes away costs its process a wait of about 2 s.
    static HWND window = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &PaintedProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"KelvaneMessageLoopPainting";
        RegisterClassW(&windowClass);
        return CreateWindowExW(WS_EX_TOOLWINDOW, L"KelvaneMessageLoopPainting", L"painted", WS_POPUP | WS_VISIBLE, 0, 0,
                               64, 64, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }();
    ASSERT_NE(window, nullptr);
    // Nothing of an earlier case waits: the window is painted and its queue empty.
    UpdateWindow(window);
    for (MSG message; PeekMessageW(&message, window, 0, 0, PM_REMOVE);) DispatchMessageW(&message);
    painting = Painting{};
    painting.window = window;
    painting.animates = GetParam().animates;
    const Hook queue(WH_GETMESSAGE, &SeeQueue);
    ASSERT_TRUE(queue.handle) << GetLastError();
    InvalidateRect(window, nullptr, FALSE);

    // A loop that never ends is ended from outside, after long enough that only a fault reaches it.
    std::atomic<bool> ended{false};
    const DWORD thread = GetCurrentThreadId();
    std::thread watchdog([&] {
        for (int waited = 0; !ended && waited < 600; ++waited) Sleep(100);
        if (!ended) PostThreadMessageW(thread, WM_QUIT, static_cast<WPARAM>(-1), 0);
    });
    const int code = toolkit::RunMessageLoop();
    ended = true;
    watchdog.join();

    EXPECT_EQ(code, GetParam().frames) << "the loop did not end with the window's last frame";
    EXPECT_EQ(painting.frames, GetParam().frames) << "painted other than the queue asked";
    EXPECT_EQ(painting.fromQueue, GetParam().frames) << "painted outside the queue";
    std::printf("%s: %d frames painted, %d of them from the queue\n", GetParam().name, painting.frames,
                painting.fromQueue);
}

INSTANTIATE_TEST_SUITE_P(Windows, MessageLoopPainting,
                         ::testing::Values(PaintCase{"AWindowThatAnimates", true, kFrames},
                                           PaintCase{"AWindowThatValidatesLater", false, 1}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
