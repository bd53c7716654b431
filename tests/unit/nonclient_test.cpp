// The window's caption and borders scale with its DPI: toolkit::ScaleNonClientArea, called at WM_NCCREATE as the
// system asks. Under Wine the call is absent or does nothing, so what these tests can show is that the window is
// created as before, with the frame of its DPI, and that the call is safe wherever the system lacks it. That the
// program's own window asks at WM_NCCREATE is seen in the test build (window_requests_e2e_test.cpp).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/Toolkit.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr wchar_t kClassName[] = L"KelvaneTestNonClient";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;

struct NcCreateSeen {
    bool called = false;
    bool scaled = false;
};

LRESULT CALLBACK ScalingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* seen = static_cast<NcCreateSeen*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        seen->called = true;
        seen->scaled = toolkit::ScaleNonClientArea(window);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(NonClientScaling, AtNcCreateTheWindowIsCreatedWithTheFrameOfItsDpi) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ScalingProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    ASSERT_NE(RegisterClassW(&windowClass), 0);

    // The window is made per-monitor aware of the first version, where the call is needed (Windows 10 1607 on).
    using SetContext = HANDLE(WINAPI*)(HANDLE);
    const auto setContext = reinterpret_cast<SetContext>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext")));
    const HANDLE perMonitorV1 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3));
    const HANDLE previous = setContext ? setContext(perMonitorV1) : nullptr;

    NcCreateSeen seen;
    const toolkit::Dpi dpi = toolkit::ScreenDpi();
    const RECT frame = toolkit::FrameForClient({0, 0, 300, 200}, kStyle, 0, dpi);
    HWND window = CreateWindowExW(0, kClassName, L"non-client scaling", kStyle, 10, 10, frame.right - frame.left,
                                  frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleW(nullptr), &seen);
    ASSERT_NE(window, nullptr) << "error " << GetLastError();
    EXPECT_TRUE(seen.called);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 300) << "the frame is that of the window's DPI";
    EXPECT_EQ(client.bottom, 200) << "the frame is that of the window's DPI";

    // Where user32 lacks the call (before Windows 10 1607) the helper answers false and does nothing else.
    const bool present = GetProcAddress(GetModuleHandleW(L"user32.dll"), "EnableNonClientDpiScaling") != nullptr;
    if (!present) {
        EXPECT_FALSE(seen.scaled);
    } else if (!testing_support::RunningOnWine() && setContext) {
        EXPECT_TRUE(seen.scaled) << "Windows takes it for a per-monitor v1 window at WM_NCCREATE";
    }
    // Wine 8 exports the call but refuses it (a stub), whatever the awareness.
    std::printf("EnableNonClientDpiScaling: %s\n", present ? (seen.scaled ? "taken" : "refused") : "absent");
    DestroyWindow(window);
    UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
    if (previous) setContext(previous);
}

}  // namespace
