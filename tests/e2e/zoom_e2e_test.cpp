// Zoom in a real instance, by the keys and the wheel a user presses and turns: Ctrl+Plus and Ctrl+Minus (main keys
// and keypad) step the text box by 10 percent between 10 and 500, Ctrl+0 goes back to 100, Ctrl+wheel steps a notch
// at a time; the labels keep the form's font, no key leaves a character in the box, and the zoom survives a DPI
// change, its font made anew at the new DPI. Read back as the box's font height, in the box's own process (Wine's
// box has no zoom of its own), or as the box's own zoom where it has one.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/ProbeClient.h"
#include "tests/e2e/Session.h"

using namespace e2e;

namespace {

// Turns the wheel by notches (forward: positive), with Ctrl held or not, the mouse over the box.
void TurnWheel(int notches, bool control) {
    std::vector<INPUT> inputs;
    INPUT ctrl{};
    ctrl.type = INPUT_KEYBOARD;
    ctrl.ki.wVk = VK_CONTROL;
    if (control) inputs.push_back(ctrl);
    for (int i = 0; i < (notches < 0 ? -notches : notches); ++i) {
        INPUT wheel{};
        wheel.type = INPUT_MOUSE;
        wheel.mi.dwFlags = MOUSEEVENTF_WHEEL;
        wheel.mi.mouseData = static_cast<DWORD>(notches < 0 ? -WHEEL_DELTA : WHEEL_DELTA);
        inputs.push_back(wheel);
    }
    ctrl.ki.dwFlags = KEYEVENTF_KEYUP;
    if (control) inputs.push_back(ctrl);
    ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
}

// The form's font, Tahoma 8.25 pt, at a zoom: lfHeight = -(8.25 * percent / 100 * dpi / 72), rounded half away from
// zero (worked out by hand).
struct Height {
    int percent;
    LRESULT at96;
};
constexpr Height kHeights[] = {{10, -1},   {90, -10},  {100, -11}, {110, -12},
                               {120, -13}, {130, -14}, {490, -54}, {500, -55}};

LRESULT HeightAt96(int percent) {
    for (const Height& h : kHeights)
        if (h.percent == percent) return h.at96;
    ADD_FAILURE() << "no height worked out for " << percent << "%";
    return 0;
}

struct Step {
    const char* name;
    std::vector<WORD> keys;  // or, when empty, the wheel
    int notches;
    bool control;
    int percent;  // the zoom after it
};

TEST(Zoom, KeysAndTheWheelStepTheBoxLabelsKeepTheirFontAndTheZoomSurvivesADpiChange) {
    Session session;
    ProbeClient probe;
    ASSERT_TRUE(probe.Ready());
    HWND form = probe.Form();
    HWND box = GetDlgItem(form, controls::kTxtDemo);
    const std::wstring shown = session.Write(L"zoomed.qrx", "some text\r\nto zoom");
    ASSERT_EQ(Session::HandOff(shown), static_cast<DWORD>(mMain::kExitDone));
    ASSERT_TRUE(WaitUntil([&] { return ControlText(form, controls::kTxtDemo) == L"some text\r\nto zoom"; }));
    ASSERT_EQ(probe.FontHeight(controls::kTxtDemo), -11) << "starts from a screen at 96 dpi";
    const LRESULT gdi = probe.Ask(probe::kGdiObjects);
    const bool boxZooms = probe.Ask(probe::kBoxZoom) > 0;

    SetForegroundWindow(form);
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == form; })) << "the window did not take the foreground";
    RECT place{};
    GetWindowRect(box, &place);
    SetCursorPos((place.left + place.right) / 2, (place.top + place.bottom) / 2);

    const auto zoomIs = [&](int percent) {
        if (boxZooms) return probe.Ask(probe::kBoxZoom) == percent && probe.FontHeight(controls::kTxtDemo) == -11;
        return probe.FontHeight(controls::kTxtDemo) == HeightAt96(percent);
    };
    // A step that must change nothing is followed by one that must: a late effect of the first shows in the second.
    const Step steps[] = {
        {"CtrlOemPlus", {VK_CONTROL, VK_OEM_PLUS}, 0, false, 110},
        {"CtrlAdd", {VK_CONTROL, VK_ADD}, 0, false, 120},
        {"CtrlShiftOemPlus", {VK_CONTROL, VK_SHIFT, VK_OEM_PLUS}, 0, false, 130},
        {"CtrlAltOemPlusIsAltGr", {VK_CONTROL, VK_MENU, VK_OEM_PLUS}, 0, false, 130},
        {"CtrlOemMinus", {VK_CONTROL, VK_OEM_MINUS}, 0, false, 120},
        {"CtrlSubtract", {VK_CONTROL, VK_SUBTRACT}, 0, false, 110},
        {"CtrlZero", {VK_CONTROL, '0'}, 0, false, 100},
        {"CtrlSubtractBelow100", {VK_CONTROL, VK_SUBTRACT}, 0, false, 90},
        {"CtrlNumpadZero", {VK_CONTROL, VK_NUMPAD0}, 0, false, 100},
        {"CtrlWheelForward", {}, 1, true, 110},
        {"WheelWithoutCtrl", {}, 1, false, 110},
        {"CtrlWheelBackTwo", {}, -2, true, 90},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.keys.empty()) {
            TurnWheel(s.notches, s.control);
        } else {
            PressChord(s.keys);
        }
        EXPECT_TRUE(WaitUntil([&] { return zoomIs(s.percent); }))
            << "font height " << probe.FontHeight(controls::kTxtDemo) << ", box zoom " << probe.Ask(probe::kBoxZoom);
    }

    // The bounds: 10 and 500 percent, however often the key is pressed.
    for (int i = 0; i < 12; ++i) PressChord({VK_CONTROL, VK_OEM_MINUS});
    EXPECT_TRUE(WaitUntil([&] { return zoomIs(10); })) << "font height " << probe.FontHeight(controls::kTxtDemo);
    for (int i = 0; i < 60; ++i) PressChord({VK_CONTROL, VK_OEM_PLUS});
    EXPECT_TRUE(WaitUntil([&] { return zoomIs(500); })) << "font height " << probe.FontHeight(controls::kTxtDemo);
    PressChord({VK_CONTROL, VK_OEM_MINUS});
    EXPECT_TRUE(WaitUntil([&] { return zoomIs(490); })) << "font height " << probe.FontHeight(controls::kTxtDemo);
    for (int id : {controls::kLblCurrent, controls::kLblInfo}) EXPECT_EQ(probe.FontHeight(id), -11) << "control " << id;
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"some text\r\nto zoom") << "a zoom key left a character";

    // At 110%, a monitor of 144 dpi: the box's font made at 144 dpi and 110% (18.15 px), the labels' at 144 (16.5).
    PressChord({VK_CONTROL, '0'});
    PressChord({VK_CONTROL, VK_OEM_PLUS});
    ASSERT_TRUE(WaitUntil([&] { return zoomIs(110); }));
    RECT window{};
    GetWindowRect(form, &window);
    probe.ChangeDpi(144, {window.left, window.top, window.left + (window.right - window.left) * 3 / 2,
                          window.top + (window.bottom - window.top) * 3 / 2});
    EXPECT_EQ(probe.FontHeight(controls::kTxtDemo), boxZooms ? -17 : -18);
    if (boxZooms) {
        EXPECT_EQ(probe.Ask(probe::kBoxZoom), 110);
    }
    for (int id : {controls::kLblCurrent, controls::kLblInfo}) EXPECT_EQ(probe.FontHeight(id), -17) << "control " << id;
    probe.ChangeDpi(96, window);
    EXPECT_TRUE(zoomIs(110)) << "font height " << probe.FontHeight(controls::kTxtDemo);

    // Back to 100%: no font of the zoom is left behind.
    PressChord({VK_CONTROL, '0'});
    EXPECT_TRUE(WaitUntil([&] { return zoomIs(100); }));
    EXPECT_EQ(probe.Ask(probe::kGdiObjects), gdi);

    // View > Zoom by its access keys: Alt+V, Z for the submenu, then the item's letter (after the count of GDI
    // objects: Wine makes some of its own for a menu the first time it draws one).
    for (const auto& [item, percent] : {std::pair{'I', 110}, {'O', 100}, {'O', 90}, {'R', 100}}) {
        SCOPED_TRACE(std::string("View > Zoom > ") + item);
        PressChord({VK_MENU, 'V'});
        ASSERT_TRUE(WaitUntil([&] { return InMenu(form) && OpenMenus() == 1; })) << "the View menu did not open";
        PressChord({'Z'});
        ASSERT_TRUE(WaitUntil([] { return OpenMenus() == 2; })) << "the Zoom submenu did not open";
        PressChord({static_cast<WORD>(item)});
        EXPECT_TRUE(WaitUntil([&] { return zoomIs(percent); }))
            << "font height " << probe.FontHeight(controls::kTxtDemo);
        ASSERT_TRUE(WaitUntil([&] { return !InMenu(form); })) << "the menu stayed open";
    }
}

}  // namespace
