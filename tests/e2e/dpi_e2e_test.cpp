// The window at other DPIs: started at 144 dpi it lays itself out from its twips at 10 twips to the pixel, and a
// WM_DPICHANGED moves it to the suggested rectangle with its controls, font and icons following, and back without
// drift.
#include <gtest/gtest.h>
#include <source_location>

#include "common/UniqueHandle.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/ProbeClient.h"
#include "tests/e2e/Session.h"
#include "tests/support/Caller.h"

using namespace e2e;

namespace {

struct Place {
    int left, top, width, height;
};

// The designed places at 144 dpi: 10 twips to the pixel, halves rounded away from zero.
constexpr Place kInfoAt144{12, 6, 620, 68};           // 120, 60, 6195, 675 twips
constexpr Place kCurrentAt144{12, 78, 632, 26};       // 120, 780, 6315, 255 twips
constexpr int kMarginAt144 = 12, kBoxTopAt144 = 108;  // txtDemo at 120, 1080 twips

void ExpectPlace(HWND form, int controlId, const Place& p,
                 std::source_location caller = std::source_location::current()) {
    const testing_support::CallerTrace trace(caller);
    const RECT r = ControlRect(form, controlId);
    EXPECT_EQ(r.left, p.left) << "control " << controlId;
    EXPECT_EQ(r.top, p.top) << "control " << controlId;
    EXPECT_EQ(r.right - r.left, p.width) << "control " << controlId;
    EXPECT_EQ(r.bottom - r.top, p.height) << "control " << controlId;
}

// The text box fills the client area but for a margin left and right and two pixels below.
bool BoxFollowsTheRule(HWND form, int margin, int top) {
    RECT client{};
    GetClientRect(form, &client);
    const RECT box = ControlRect(form, controls::kTxtDemo);
    return box.left == margin && box.top == top && box.right == client.right - margin &&
           box.bottom == Session::RoomBottom(form) - 2;
}

void ExpectFonts(const ProbeClient& probe, LRESULT lfHeight,
                 std::source_location caller = std::source_location::current()) {
    const testing_support::CallerTrace trace(caller);
    for (int id : {controls::kTxtDemo, controls::kLblCurrent, controls::kLblInfo})
        EXPECT_EQ(probe.FontHeight(id), lfHeight) << "control " << id;
}

// The window's icons at its DPI: the small and big icon sizes of GetSystemMetricsForDpi (16 and 32 pixels at 96 dpi,
// 24 and 48 at 144, measured), each of an image of its own in the program's icon.
void ExpectIcons(const ProbeClient& probe, LRESULT small, LRESULT big,
                 std::source_location caller = std::source_location::current()) {
    const testing_support::CallerTrace trace(caller);
    EXPECT_EQ(probe.IconWidth(ICON_SMALL), small);
    EXPECT_EQ(probe.IconWidth(ICON_BIG), big);
}

// The resize rule at 144 dpi: the box needs 240 twips (24 px) of width and 1080 twips + 2 px (110 px) of height.
void ExpectTheResizeRuleAt144(HWND form, std::source_location caller = std::source_location::current()) {
    const testing_support::CallerTrace trace(caller);
    // The design's rule, for the box alone in the client area.
    ASSERT_TRUE(HideStatusBar(form));
    struct RuleCase {
        const char* name;
        int width, height;
        bool keepsWidth, keepsHeight;
    };
    constexpr RuleCase kCases[] = {{"Larger", 700, 450, false, false},
                                   {"JustHighEnough", 300, 110, false, false},
                                   {"TooLow", 300, 109, false, true},
                                   {"JustWideEnough", 24, 200, false, false},
                                   {"TooNarrow", 23, 200, true, false}};
    // A framed window cannot be made that narrow; as a popup it can, and the layout depends only on the client area.
    const LONG style = GetWindowLongW(form, GWL_STYLE);
    SetWindowLongW(form, GWL_STYLE, (style & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
    SetWindowPos(form, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    for (const RuleCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetClientSize(form, 300, 200));
        const RECT before = ControlRect(form, controls::kTxtDemo);
        ASSERT_EQ(before.right, 300 - kMarginAt144);
        ASSERT_EQ(before.bottom, 200 - 2);
        ASSERT_TRUE(SetClientSize(form, c.width, c.height));
        const RECT box = ControlRect(form, controls::kTxtDemo);
        EXPECT_EQ(box.left, kMarginAt144);
        EXPECT_EQ(box.top, kBoxTopAt144);
        EXPECT_EQ(box.right, c.keepsWidth ? before.right : c.width - kMarginAt144);
        EXPECT_EQ(box.bottom, c.keepsHeight ? before.bottom : c.height - 2);
    }
}

// The screen's DPI as a DPI-aware thread sees it. The test thread reads pixels as the program draws them: a thread
// unaware of the DPI would see the program's windows scaled to 96 dpi.
int AwareScreenDpi() {
    using SetContext = HANDLE(WINAPI*)(HANDLE);
    const auto set = reinterpret_cast<SetContext>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext")));
    if (!set || !set(reinterpret_cast<HANDLE>(-4)))  // per-monitor aware v2
        SetProcessDPIAware();
    const UniqueScreenDC screen(GetDC(nullptr));
    const int dpi = GetDeviceCaps(screen.get(), LOGPIXELSY);
    return dpi;
}

TEST(StartedAt144Dpi, EveryPlaceIsScaledTheFontIs17PixelsAndTheResizeRuleHolds) {
    if (AwareScreenDpi() != 144)
        GTEST_SKIP() << "needs a screen at 144 dpi; ctest runs it in a Wine session of its own (e2e_144dpi)";
    Session session;
    ProbeClient probe;
    ASSERT_TRUE(probe.Ready());
    HWND form = probe.Form();

    // The designed client area, 6555 by 3990 twips at 2955, 2550 from the screen's corner.
    RECT client{};
    GetClientRect(form, &client);
    EXPECT_EQ(client.right, 656);
    EXPECT_EQ(client.bottom, 399);
    POINT origin{0, 0};
    ClientToScreen(form, &origin);
    EXPECT_EQ(origin.x, 296);
    EXPECT_EQ(origin.y, 255);

    ExpectPlace(form, controls::kLblInfo, kInfoAt144);
    ExpectPlace(form, controls::kLblCurrent, kCurrentAt144);
    EXPECT_TRUE(WaitUntil([&] { return BoxFollowsTheRule(form, kMarginAt144, kBoxTopAt144); }));
    ExpectFonts(probe, -17);  // 8.25 points at 144 dpi: 16.5 pixels
    ExpectIcons(probe, 24, 48);
    ExpectTheResizeRuleAt144(form);
}

TEST(DpiChanged, WindowTakesTheSuggestedRectControlsAndFontFollowAndTheRoundTripDoesNotDrift) {
    Session session;
    ProbeClient probe;
    ASSERT_TRUE(probe.Ready());
    HWND form = probe.Form();
    if (AwareScreenDpi() != 96) GTEST_SKIP() << "starts from a screen at 96 dpi";
    ASSERT_TRUE(WaitUntil([&] { return Session::BoxFillsClientArea(form); }));

    RECT window{};
    GetWindowRect(form, &window);
    const RECT info = ControlRect(form, controls::kLblInfo), current = ControlRect(form, controls::kLblCurrent),
               box = ControlRect(form, controls::kTxtDemo);
    ExpectFonts(probe, -11);
    ExpectIcons(probe, 16, 32);
    const LRESULT gdi = probe.Ask(probe::kGdiObjects);
    ASSERT_GT(gdi, 0);

    // A monitor at 150%: the system suggests the window half as large again.
    const RECT suggested{window.left + 10, window.top + 20, window.left + 10 + (window.right - window.left) * 3 / 2,
                         window.top + 20 + (window.bottom - window.top) * 3 / 2};
    probe.ChangeDpi(144, suggested);
    RECT now{};
    GetWindowRect(form, &now);
    EXPECT_TRUE(SameRect(now, suggested));
    ExpectPlace(form, controls::kLblInfo, kInfoAt144);
    ExpectPlace(form, controls::kLblCurrent, kCurrentAt144);
    EXPECT_TRUE(BoxFollowsTheRule(form, kMarginAt144, kBoxTopAt144));
    ExpectFonts(probe, -17);
    ExpectIcons(probe, 24, 48);

    // And back: every place as it was, and no font or icon left behind.
    probe.ChangeDpi(96, window);
    GetWindowRect(form, &now);
    EXPECT_TRUE(SameRect(now, window));
    EXPECT_TRUE(SameRect(ControlRect(form, controls::kLblInfo), info));
    EXPECT_TRUE(SameRect(ControlRect(form, controls::kLblCurrent), current));
    EXPECT_TRUE(SameRect(ControlRect(form, controls::kTxtDemo), box));
    ExpectFonts(probe, -11);
    ExpectIcons(probe, 16, 32);
    EXPECT_EQ(probe.Ask(probe::kGdiObjects), gdi);

    // At the new DPI the resize rule holds with its margins in twips.
    probe.ChangeDpi(144, suggested);
    ExpectTheResizeRuleAt144(form);
}

}  // namespace
