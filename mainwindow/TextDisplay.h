#pragma once
// Shows a text in a multi-line text box in slices, between the window's messages, so that a large document
// does not freeze the window while the box lays it out. The first slice fills the visible box at once; each
// later one is sized by the time the previous took. The box ends as after one SetWindowTextW: the same text,
// the caret at 0 and the view at the top (unless the user moved them), no undo, not modified.
//
// While slices remain the box is read-only, so typing cannot mix with the appended text; the user may still
// move the caret, select and scroll, and each slice keeps what they chose. A text put into the box by anyone
// else meanwhile (WM_SETTEXT or EM_REPLACESEL, seen through a subclass of the box) ends the display at once:
// that text stays, whatever its length.
#include <windows.h>

#include <string>
#include <string_view>

namespace display {

// Where a slice that starts at start and wants about wanted characters ends: never between a CR and what
// follows it, nor inside a surrogate pair. Answers at least start + 1 while text remains.
size_t SliceEnd(std::wstring_view text, size_t start, size_t wanted);

class TextDisplay {
public:
    // What OnOwnerMessage made of one of the owner's messages.
    enum class Handled {
        NotDisplays,  // not the display's: the owner handles it
        Done,         // the display's; nothing to tell
        OutOfMemory,  // the display's, and the box refused a slice: the display ended with part of the text
    };

    TextDisplay() = default;
    TextDisplay(const TextDisplay&) = delete;
    TextDisplay& operator=(const TextDisplay&) = delete;
    ~TextDisplay() { Stop(); }

    // Replaces the box's text with text, up to its first NUL as SetWindowTextW takes it; an earlier display
    // stops. Answers false when the box refused the first slice: its text and an earlier display then go on.
    bool Show(HWND owner, HWND box, std::wstring text);
    // Every message of the owner window goes here first: the display's continuation message and timer
    // (window_messages) are its own.
    Handled OnOwnerMessage(UINT message, WPARAM wParam);
    // Ends a display in progress, leaving what the box holds; the box becomes editable.
    void Stop();
    bool InProgress() const { return !text_.empty(); }

private:
    bool Next();
    void Append(size_t end);
    void Schedule();
    void Finish();
    static LRESULT CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);

    HWND owner_ = nullptr;
    HWND box_ = nullptr;
    std::wstring text_;      // what is being shown; empty when no display is in progress
    size_t shown_ = 0;       // characters of it already in the box
    size_t sliceChars_ = 0;  // the next slice's size
    bool scheduled_ = false;
    WPARAM token_ = 0;         // of the continuation message in flight: any other is stale
    bool subclassed_ = false;  // box_ goes through BoxProc while a display is in progress
    bool ownChange_ = false;   // the change now reaching the box is the display's own
};

}  // namespace display
