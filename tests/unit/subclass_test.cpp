// The message hook: delivery on the window's thread, MsgResponse, unhooking, and the errors it raises.
#include <gtest/gtest.h>

#include <thread>

#include "common/RaisedError.h"
#include "common/UniqueHandle.h"
#include "platform/Subclass.h"
#include "platform/Toolkit.h"

namespace {

constexpr UINT kHooked = WM_APP + 1;
constexpr UINT kOther = WM_APP + 2;

// The window's own procedure answers 7 to every app message, so a test can see whether it ran; at WM_DESTROY it
// ends the thread's message loop, as the main window does.
LRESULT CALLBACK OwnProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kHooked || message == kOther) return 7;
    if (message == WM_DESTROY) PostQuitMessage(3);
    return DefWindowProcW(hWnd, message, wParam, lParam);
}

HWND CreateTestWindow() {
    static const ATOM atom = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = OwnProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"KelvaneSubclassTest";
        return RegisterClassW(&windowClass);
    }();
    (void)atom;
    return CreateWindowExW(0, L"KelvaneSubclassTest", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

class Recorder : public ISubclass {
public:
    explicit Recorder(int32_t response) : response_(response) {}
    int32_t MsgResponse() override { return response_; }
    void MsgResponse(int32_t RHS) override { response_ = RHS; }
    LRESULT WindowProc(HWND hWnd, UINT iMsg, WPARAM wParam, LPARAM lParam) override {
        calls.push_back({hWnd, iMsg, wParam, lParam, GetCurrentThreadId()});
        return 42;
    }

    struct Call {
        HWND hWnd;
        UINT iMsg;
        WPARAM wParam;
        LPARAM lParam;
        DWORD thread;
    };
    std::vector<Call> calls;

private:
    int32_t response_;
};

// Takes the WM_QUIT that OwnProc posts, so that it cannot end a later test's loop; answers its code, or -1 when
// none came (each test's window posts one when it is destroyed).
int TakeQuit() {
    MSG message;
    const ULONGLONG start = GetTickCount64();
    while (GetTickCount64() - start < 5000) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
            DispatchMessageW(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return -1;
}

class SubclassTest : public ::testing::Test {
protected:
    void SetUp() override { window_ = CreateTestWindow(); }
    void TearDown() override {
        if (IsWindow(window_)) {
            DestroyWindow(window_);
            TakeQuit();
        }
    }
    HWND window_ = nullptr;
};

TEST_F(SubclassTest, HookedMessageReachesTheSubscriberWithItsFourValuesOnTheWindowsThread) {
    Recorder recorder(ISubclass::kConsume);
    subclass::HookMessage(&recorder, window_, kHooked);
    EXPECT_EQ(SendMessageW(window_, kHooked, 11, 22), 42) << "a consumed message answers the subscriber's result";
    EXPECT_EQ(SendMessageW(window_, kOther, 0, 0), 7) << "other messages go to the window alone";

    // Sent from another thread, the message is still handled on the window's thread.
    std::thread sender([this] { SendMessageW(window_, kHooked, 33, 44); });
    MSG message;
    const ULONGLONG start = GetTickCount64();
    while (recorder.calls.size() < 2 && GetTickCount64() - start < 5000) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    sender.join();
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[0].hWnd, window_);
    EXPECT_EQ(recorder.calls[0].iMsg, kHooked);
    EXPECT_EQ(recorder.calls[0].wParam, 11u);
    EXPECT_EQ(recorder.calls[0].lParam, 22);
    EXPECT_EQ(recorder.calls[1].wParam, 33u);
    EXPECT_EQ(recorder.calls[1].thread, GetCurrentThreadId());
    subclass::UnhookMessage(&recorder, window_, kHooked);
}

TEST_F(SubclassTest, MsgResponseDecidesWhetherTheWindowsOwnProcedureRunsToo) {
    Recorder recorder(ISubclass::kPassOn);
    subclass::HookMessage(&recorder, window_, kHooked);
    EXPECT_EQ(SendMessageW(window_, kHooked, 0, 0), 7);
    EXPECT_EQ(recorder.calls.size(), 1u);
    recorder.MsgResponse(ISubclass::kConsume);
    EXPECT_EQ(SendMessageW(window_, kHooked, 0, 0), 42);
    subclass::UnhookMessage(&recorder, window_, kHooked);
}

TEST_F(SubclassTest, AfterUnhookingNothingIsDeliveredAndTheOwnProcedureIsBack) {
    const LONG_PTR own = GetWindowLongPtrW(window_, GWLP_WNDPROC);
    Recorder recorder(ISubclass::kConsume);
    subclass::HookMessage(&recorder, window_, kHooked);
    EXPECT_NE(GetWindowLongPtrW(window_, GWLP_WNDPROC), own);
    subclass::UnhookMessage(&recorder, window_, kHooked);
    EXPECT_EQ(SendMessageW(window_, kHooked, 0, 0), 7);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(GetWindowLongPtrW(window_, GWLP_WNDPROC), own);
}

TEST_F(SubclassTest, DestroyingAHookedWindowDropsItsHooks) {
    Recorder recorder(ISubclass::kConsume);
    subclass::HookMessage(&recorder, window_, kHooked);
    DestroyWindow(window_);
    TakeQuit();
    EXPECT_THROW(subclass::UnhookMessage(&recorder, window_, kHooked), RaisedError);
    // A new window that happens to get the same handle starts unhooked.
    window_ = CreateTestWindow();
    EXPECT_EQ(SendMessageW(window_, kHooked, 0, 0), 7);
}

// Another subclass set above the hook, by the common controls' chain or by a window-procedure swap, passes what it
// does not handle on. Once the hook goes, everything it passes on must reach the window's own procedure again, and
// WM_DESTROY must still end the message loop: otherwise a closed window would leave its process running.
LRESULT CALLBACK ChainedAbove(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    return toolkit::NextSubclassProc(hWnd, message, wParam, lParam);
}

WNDPROC swappedBelow = nullptr;
LRESULT CALLBACK SwappedAbove(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcW(swappedBelow, hWnd, message, wParam, lParam);
}

TEST_F(SubclassTest, UnhookingUnderAnotherSubclassLeavesTheOwnProcedureAnsweringAndWmDestroyEndsTheLoop) {
    for (const bool swap : {false, true}) {
        SCOPED_TRACE(swap ? "a window-procedure swap above the hook" : "a common-controls subclass above the hook");
        Recorder recorder(ISubclass::kConsume);
        subclass::HookMessage(&recorder, window_, kHooked);
        if (swap)
            swappedBelow = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SwappedAbove)));
        else
            ASSERT_TRUE(toolkit::SubclassControl(window_, &ChainedAbove, 1, 0));
        EXPECT_EQ(SendMessageW(window_, kHooked, 0, 0), 42) << "the hook below the other subclass answers";

        subclass::UnhookMessage(&recorder, window_, kHooked);
        EXPECT_EQ(SendMessageW(window_, kHooked, 0, 0), 7) << "the window's own procedure no longer answers";
        EXPECT_EQ(SendMessageW(window_, kOther, 0, 0), 7);
        EXPECT_EQ(recorder.calls.size(), 1u);

        DestroyWindow(window_);
        EXPECT_EQ(TakeQuit(), 3) << "WM_DESTROY never reached the window's own procedure";
        window_ = CreateTestWindow();
    }
}

TEST_F(SubclassTest, FailuresToHookOrUnhookAreRaised) {
    Recorder recorder(ISubclass::kConsume);
    const auto number = [](auto&& call) -> DWORD {
        try {
            call();
        } catch (const RaisedError& error) {
            EXPECT_FALSE(error.Description().empty());
            EXPECT_NE(error.Source().find(L".Subclass"), std::wstring::npos);
            return static_cast<DWORD>(error.Number());
        }
        return 0;
    };
    EXPECT_EQ(number([&] { subclass::HookMessage(&recorder, reinterpret_cast<HWND>(0x1234), kHooked); }),
              ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(number([&] { subclass::HookMessage(nullptr, window_, kHooked); }), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(number([&] { subclass::UnhookMessage(&recorder, window_, kHooked); }), ERROR_NOT_FOUND);

    subclass::HookMessage(&recorder, window_, kHooked);
    EXPECT_EQ(number([&] { subclass::HookMessage(&recorder, window_, kHooked); }), ERROR_ALREADY_EXISTS);
    subclass::UnhookMessage(&recorder, window_, kHooked);

    // A window of another thread cannot be hooked from here.
    HWND foreign = nullptr;
    DWORD ownerThread = 0;
    const UniqueKernelHandle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread owner([&] {
        foreign = CreateTestWindow();
        ownerThread = GetCurrentThreadId();
        SetEvent(ready.get());
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
        DestroyWindow(foreign);
    });
    WaitForSingleObject(ready.get(), 5000);
    EXPECT_EQ(number([&] { subclass::HookMessage(&recorder, foreign, kHooked); }), ERROR_ACCESS_DENIED);
    PostThreadMessageW(ownerThread, WM_QUIT, 0, 0);
    owner.join();
}

}  // namespace
