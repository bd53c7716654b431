#pragma once
// Shows a text in a multi-line text box in slices, between the window's messages, so that a large document
// does not freeze the window while the box lays it out. The first slice fills the visible box at once; each
// later one is sized by the time the previous took. The box ends as after one SetWindowTextW: the same text (its
// line ends and long lines given as below), the caret at 0 and the view at the top (unless the user moved them),
// no undo, not modified.
//
// While slices remain the box is read-only, so typing cannot mix with the appended text; the user may still
// move the caret, select and scroll, and each slice keeps what they chose. A text put into the box by anyone
// else meanwhile (WM_SETTEXT or EM_REPLACESEL, seen through a subclass of the box) ends the display at once:
// that text stays, whatever its length. The display runs on that subclass alone: its continuation message and
// its timer go to the box, so the box's owner has nothing to forward. After each slice the box's length is
// checked: a box that took less than it was given ends the display, as does a next turn that cannot be
// scheduled; the box keeps what it holds, becomes editable, and OnFailure's report says so.
//
// Line ends show as Notepad shows them: a lone CR, a lone LF and a CR LF each end a line. The box is asked for
// that itself (its end-of-line extended styles, Windows 10 1809 and later), and where it breaks a line at a lone
// CR or LF it gets the text as decoded; a lone break it does not honour is given as one it does (the other lone
// break where the box breaks there, otherwise CR LF). And a line longer than kLongestLine characters is given in
// pieces with a CR LF between them: the box's cost of a line grows with the line's length (under Wine one line of
// a megabyte took 25 s to show where the same bytes in lines of 100 took 4, and 64 KB of emoji on one line
// stopped the window for minutes).
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "document/FileText.h"

namespace display {

// Where a slice that starts at start and wants about wanted characters ends: never between the CR and LF of a
// CR LF, nor inside a surrogate pair; anywhere else (after a lone CR too). Answers at least start + 1 while text
// remains.
size_t SliceEnd(std::wstring_view text, size_t start, size_t wanted);

// The size of the slice after one that took taken characters in elapsedMs, with shown characters then in the box:
// sized by that pace to about 50 ms (at most twice, at least half the size just taken, 2 KB to 4 MB), never less
// than an eighth of what is shown unless that pace says a slice of it would take more than 0.3 s, and a slice that
// took more than 0.3 s keeps its size.
size_t NextSliceChars(size_t taken, double elapsedMs, size_t shown);

// The longest line the box is given: a longer one is given in pieces of at most this many characters (each one
// beyond the first plane counts as kSupplementaryWidth), each ending after a space among its last kLineBreakRoom
// characters where there is one, never inside a surrogate pair nor before a combining mark, a variation selector
// or a joiner, nor after a joiner, unless the piece would pass the longest by kLineBreakRoom.
inline constexpr size_t kLongestLine = 512;
inline constexpr size_t kLineBreakRoom = 64;
// A character beyond the first plane counts as this many in a line's length.
inline constexpr size_t kSupplementaryWidth = 8;

// What the box is given for each kind of line end, and between the pieces of a long line.
struct LineEnds {
    std::wstring_view loneCr;
    std::wstring_view loneLf;
};
inline constexpr LineEnds kBoxBreaksBoth{L"\r", L"\n"};
inline constexpr LineEnds kBoxBreaksAtLf{L"\n", L"\n"};
inline constexpr LineEnds kBoxBreaksAtCr{L"\r", L"\r"};
inline constexpr LineEnds kBoxBreaksAtCrLfOnly{L"\r\n", L"\r\n"};

// Asks a multi-line box for the end-of-line extended styles, and answers how a box of its class and style then
// breaks lines: decided once per process, from a hidden box of the same kind given a lone CR and a lone LF.
LineEnds BoxLineEnds(HWND box);

// The box's text for text[from, to) (a lone CR or LF as ends gives it, a line longer than kLongestLine in
// pieces), with column the characters since the box's last line end, carried from slice to slice. A CR is lone
// unless an LF follows it in text, which reaches past to where there is more. Answers false, and leaves out
// alone, when the box is given the characters as they are.
bool ShapeLines(std::wstring_view text, size_t from, size_t to, const LineEnds& ends, size_t& column,
                std::wstring& out);

class TextDisplay {
public:
    TextDisplay() = default;
    TextDisplay(const TextDisplay&) = delete;
    TextDisplay& operator=(const TextDisplay&) = delete;
    ~TextDisplay() { Stop(); }

    // Told when a display that had begun ends early because the box took less than it was given, with the
    // system's error code; the box keeps what it took. Called on the box's thread, never during Show.
    void OnFailure(std::function<void(DWORD error)> report) { report_ = std::move(report); }

    // How much of a file's text the box holds: told when a display begins (during Show), after each slice, and
    // once when it ends, whole or stopped (done). The line ends are those of the text decoded so far.
    struct Progress {
        size_t shown = 0;
        size_t total = 0;
        text::FileText::LineEnds lineEnds = text::FileText::LineEnds::None;
        bool done = false;
    };
    void OnProgress(std::function<void(const Progress&)> report) { progress_ = std::move(report); }

    // Replaces the box's text with text, each NUL shown as a space (as Notepad shows it), and its line ends and
    // long lines as above; an earlier display stops. Answers false when the box did not take the
    // first slice whole (Failure() tells why): an earlier display then goes on, unless the failed set changed its
    // text. Also false when the rest could not be scheduled: the box keeps the first slice, editable.
    bool Show(HWND box, std::wstring text);
    // The same for a file's text: only the first slice's worth is decoded before the box takes it, and each later
    // slice in its own turn, from the file's bytes; beside the box the display holds the bytes and one slice.
    bool Show(HWND box, text::FileText file);
    // Why the last Show answered false: a system error code.
    DWORD Failure() const { return failure_; }
    // Ends a display in progress, leaving what the box holds; the box becomes editable.
    void Stop();
    bool InProgress() const { return inProgress_; }

private:
    bool Begin(HWND box, std::wstring text, std::optional<text::FileText> rest, size_t visible, size_t total);
    std::wstring NextOfFile(std::optional<text::FileText>& file, size_t units);
    void Report(size_t shown, bool done);
    void Continue();
    bool Next();
    size_t Append(size_t end);  // answers the characters the box was given
    DWORD Schedule();           // ERROR_SUCCESS, or why no next turn could be scheduled
    bool ScheduledOrStopped();
    void Finish();
    static LRESULT CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);

    HWND box_ = nullptr;
    bool inProgress_ = false;
    std::wstring text_;                   // what is being shown, from the first character not yet shown or before
    std::optional<text::FileText> rest_;  // the file whose text follows text_'s, until all is decoded
    size_t next_ = 0;                     // in text_, the first character not yet in the box
    size_t shown_ = 0;                    // characters in the box (more than shown of text_ where lines broke)
    size_t sliceChars_ = 0;               // the next slice's size
    LineEnds ends_ = kBoxBreaksAtCrLfOnly;
    size_t column_ = 0;  // characters in the box since its last line end
    bool scheduled_ = false;
    WPARAM token_ = 0;         // of the continuation message in flight: any other is stale
    bool subclassed_ = false;  // box_ goes through BoxProc while a display is in progress
    bool ownChange_ = false;   // the change now reaching the box is the display's own
    DWORD failure_ = 0;
    std::function<void(DWORD)> report_;
    std::function<void(const Progress&)> progress_;
    size_t total_ = 0;  // characters in the whole text
    text::FileText::LineEnds lineEnds_ = text::FileText::LineEnds::None;
};

}  // namespace display
