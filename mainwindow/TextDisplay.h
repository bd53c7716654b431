#pragma once
// Shows a text in a multi-line text box in slices, between the window's messages, so that a large document
// does not freeze the window while the box lays it out. The first slice fills the visible box at once; each
// later one is sized by the time the previous took. The box ends as after one SetWindowTextW: the same text,
// the caret at 0 and the view at the top (unless the user moved them), no undo, not modified.
//
// While slices remain the box is read-only, so typing cannot mix with the appended text; the user may still
// move the caret, select and scroll, and each slice keeps what they chose. A text put into the box by anyone
// else meanwhile ends the display: that text stays.
#include <windows.h>

#include <string>
#include <string_view>

namespace display {

// Where a slice that starts at start and wants about wanted characters ends: never between a CR and what
// follows it, nor inside a surrogate pair. Answers at least start + 1 while text remains.
size_t SliceEnd(std::wstring_view text, size_t start, size_t wanted);

class TextDisplay {
public:
    // The message and the timer through which the owner window is asked for the next slice.
    static constexpr UINT kContinueMessage = WM_APP + 0x10;
    static constexpr UINT_PTR kTimerId = 0x4B44;

    TextDisplay() = default;
    TextDisplay(const TextDisplay&) = delete;
    TextDisplay& operator=(const TextDisplay&) = delete;

    // Replaces the box's text with text, up to its first NUL as SetWindowTextW takes it; an earlier display
    // stops. Answers false when the box refused the first slice: its text and an earlier display then go on.
    bool Show(HWND owner, HWND box, std::wstring text);
    // The owner's kContinueMessage and its WM_TIMER of kTimerId: the next slice. Answer false when the box
    // refused a slice (out of memory); the display has then ended with part of the text.
    bool OnContinueMessage(WPARAM token);
    bool OnTimer();
    // Ends a display in progress, leaving what the box holds; the box becomes editable.
    void Stop();
    bool InProgress() const { return !text_.empty(); }

private:
    bool Next();
    void Append(size_t end);
    void Schedule();
    void Finish();

    HWND owner_ = nullptr;
    HWND box_ = nullptr;
    std::wstring text_;      // what is being shown; empty when no display is in progress
    size_t shown_ = 0;       // characters of it already in the box
    size_t sliceChars_ = 0;  // the next slice's size
    bool scheduled_ = false;
    WPARAM token_ = 0;  // of the continuation message in flight: any other is stale
};

}  // namespace display
