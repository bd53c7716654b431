// The display in slices, driven directly: an owner window and a text box of this test's own. A text that anyone
// else puts into the box while slices remain stays as it was put, whatever its length; the rest of the file is
// never appended to it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "mainwindow/TextDisplay.h"

namespace {

// Short lines, far more than the box shows, so that the display goes in slices.
std::wstring Lines(size_t chars) {
    std::wstring result;
    for (int line = 0; result.size() < chars; ++line) result += L"line " + std::to_wstring(line) + L": some text\r\n";
    return result;
}

std::wstring BoxText(HWND box) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(box)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(box, text.data(), static_cast<int>(text.size()))));
    return text;
}

bool ReadOnly(HWND box) { return (GetWindowLongW(box, GWL_STYLE) & ES_READONLY) != 0; }

// The box's owner forwards nothing: the display runs through its own subclass of the box.
class DisplayFixture : public ::testing::Test {
protected:
    void SetUp() override {
        static const ATOM atom = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = &OwnerProc;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"KelvaneDisplayTestOwner";
            return RegisterClassW(&windowClass);
        }();
        ASSERT_NE(atom, 0);
        owner_ = CreateWindowExW(0, L"KelvaneDisplayTestOwner", L"owner", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(owner_, nullptr);
        box_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL, 0,
                               0, 380, 280, owner_, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(box_, nullptr);
        SendMessageW(box_, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
    }
    void TearDown() override {
        display_.Stop();
        if (owner_) DestroyWindow(owner_);
    }

    // Takes the owner's messages until the display has ended; answers whether it ended in time.
    bool PumpUntilEnded(DWORD timeoutMs = 60000) {
        const ULONGLONG start = GetTickCount64();
        while (display_.InProgress()) {
            if (GetTickCount64() - start > timeoutMs) return false;
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            if (display_.InProgress()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        return true;
    }

    static LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        return DefWindowProcW(window, message, wParam, lParam);
    }

    display::TextDisplay display_;
    HWND owner_ = nullptr;
    HWND box_ = nullptr;
    const std::wstring text_ = Lines(256 << 10);
};

TEST_F(DisplayFixture, WithNobodyElseTheBoxEndsWithTheWholeText) {
    ASSERT_TRUE(display_.Show(box_, text_));
    ASSERT_TRUE(display_.InProgress());
    EXPECT_TRUE(ReadOnly(box_));
    EXPECT_LT(static_cast<size_t>(GetWindowTextLengthW(box_)), text_.size()) << "the first slice is the whole text";
    ASSERT_TRUE(PumpUntilEnded());
    EXPECT_TRUE(BoxText(box_) == text_);
    EXPECT_FALSE(ReadOnly(box_));
}

struct ForeignCase {
    const char* name;
    // Changes the box as another program would.
    std::function<void(HWND box)> change;
};

void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.name; }

class ForeignTextTest : public DisplayFixture, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignTextTest, ForeignTextStaysAndTheDisplayEnds) {
    ASSERT_TRUE(display_.Show(box_, text_));
    ASSERT_TRUE(display_.InProgress());
    // A slice or two in first, as a user would see the display going.
    MSG message;
    for (int i = 0; i < 3 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageW(&message);
    ASSERT_TRUE(display_.InProgress());

    GetParam().change(box_);
    const std::wstring foreign = BoxText(box_);
    EXPECT_FALSE(display_.InProgress()) << "the display goes on over another program's text";
    ASSERT_TRUE(PumpUntilEnded());
    Sleep(100);
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    EXPECT_EQ(BoxText(box_).size(), foreign.size()) << "the rest of the file was appended";
    EXPECT_TRUE(BoxText(box_) == foreign);
    EXPECT_FALSE(ReadOnly(box_));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ForeignTextTest,
    ::testing::Values(
        // As long as what was shown: the length alone cannot tell it from the display's own text.
        ForeignCase{"SetTextOfTheShownLength",
                    [](HWND box) {
                        std::wstring other = BoxText(box);
                        for (wchar_t& c : other)
                            if (c == L'e') c = L'E';
                        SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(other.c_str()));
                    }},
        ForeignCase{
            "ShorterSetText",
            [](HWND box) { SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"another program's text")); }},
        ForeignCase{"EmptySetText", [](HWND box) { SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"")); }},
        // A selection replaced by as many characters: the length stays again.
        ForeignCase{"ReplacedSelectionOfTheSameLength",
                    [](HWND box) {
                        SendMessageW(box, EM_SETSEL, 0, 4);
                        SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"LINE"));
                    }}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
