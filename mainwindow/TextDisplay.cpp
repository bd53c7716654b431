#include "mainwindow/TextDisplay.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "common/UniqueHandle.h"
#include "mainwindow/BoxText.h"
#include "mainwindow/WindowMessages.h"
#include "platform/Toolkit.h"

namespace display {
namespace {

// A slice should leave the window answering well within 100 ms: aim at half of that, since the box's cost of an
// append varies. Under Wine that cost also grows with the text already in the box (its wrapping text box
// analyses the whole text for word breaks on every change), so a slice is never less than an eighth of what is
// shown: the appends then cost about an eighth more in all, where smaller slices would cost many times the
// text's own layout. But Wine's box lays out a megabyte in seconds, so that floor gives way where the last
// append's pace says a slice would keep the window from answering longer than 0.3 s: the window should never go
// a second without answering, and an append's cost varies by more than half again (measured: a ceiling of a
// second let one 16 MB line wait 1.3 s, one of 0.4 s up to 1.05 s, one of 0.3 s 0.93 s). Windows' box is far quicker,
// and never meets that ceiling.
constexpr double kSliceTargetMs = 50;
constexpr double kLongestSliceMs = 300;
constexpr size_t kShownPerSlice = 8;
constexpr size_t kFirstLaterSlice = 16 << 10;
constexpr size_t kSmallestSlice = 2 << 10;
constexpr size_t kLargestSlice = 4 << 20;
constexpr size_t kSmallestFirstSlice = 1 << 10;

using box_text::NowMs;
using box_text::ToBox;

// Characters enough to fill the box's visible lines, whatever their breaks: each visual line holds at most as
// many characters as the narrowest glyphs fit in its width, plus its CR LF.
size_t VisibleChars(HWND box) {
    RECT area{};
    ToBox(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
    TEXTMETRICW metrics{};
    if (const UniqueWindowDC dc = AcquireWindowDC(box)) {
        const SelectedObject font(dc.get().dc, reinterpret_cast<HGDIOBJ>(ToBox(box, WM_GETFONT, 0, 0)));
        GetTextMetricsW(dc.get().dc, &metrics);
    }
    const long narrowest = std::max<long>(1, metrics.tmAveCharWidth / 2);
    const long lines = std::max<long>(1, (area.bottom - area.top) / std::max<long>(1, metrics.tmHeight) + 1);
    const long perLine = std::max<long>(1, (area.right - area.left) / narrowest) + 2;
    return std::max(kSmallestFirstSlice, static_cast<size_t>(lines) * static_cast<size_t>(perLine));
}

size_t TextLength(HWND box) { return static_cast<size_t>(ToBox(box, WM_GETTEXTLENGTH, 0, 0)); }

// The edit control's end-of-line extended styles (CommCtrl.h; Windows 10 1809 and later): a lone CR and a lone LF
// each break a line, and the text keeps them as they are. A box without them answers 0 to both messages.
constexpr UINT kSetExtendedStyle = 0x150A;  // EM_SETEXTENDEDSTYLE: ECM_FIRST + 10
constexpr LPARAM kAllowEolAll = 0x3;        // ES_EX_ALLOWEOL_ALL: ES_EX_ALLOWEOL_CR | ES_EX_ALLOWEOL_LF

void AllowEveryLineEnd(HWND box) { ToBox(box, kSetExtendedStyle, kAllowEolAll, kAllowEolAll); }

// A character a line's piece may not begin with: the second half of a surrogate pair, a combining mark, a
// variation selector, or a joiner; nor the one after a joiner.
bool JoinsThePrevious(std::wstring_view text, size_t at) {
    const wchar_t c = text[at];
    if (IS_LOW_SURROGATE(c) && at > 0 && IS_HIGH_SURROGATE(text[at - 1])) return true;
    if (at > 0 && text[at - 1] == 0x200D) return true;
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0x200D;
}

}  // namespace

size_t SliceEnd(std::wstring_view text, size_t start, size_t wanted) {
    const size_t size = text.size();
    if (start >= size) return size;
    size_t end = std::min(size, start + std::max<size_t>(1, wanted));
    // Never between the CR and LF of a line break, nor between the halves of a surrogate pair: cut before them,
    // or after them when the slice holds nothing else. A CR that no LF follows is a character like any other, so
    // a run of them is cut anywhere (cutting before every CR kept such a run in one slice, however long).
    const auto breaks = [&](size_t at) {
        return at < size && ((text[at - 1] == L'\r' && text[at] == L'\n') ||
                             (IS_HIGH_SURROGATE(text[at - 1]) && IS_LOW_SURROGATE(text[at])));
    };
    size_t back = end;
    while (back > start && breaks(back)) --back;
    if (back > start) return back;
    while (breaks(end)) ++end;
    return end;
}

size_t NextSliceChars(size_t takenChars, double elapsedMs, size_t shown) {
    const double elapsed = std::max(1.0, elapsedMs);
    const double taken = static_cast<double>(takenChars);
    const double factor = std::clamp(kSliceTargetMs / elapsed, 0.5, 2.0);
    const size_t paced = std::clamp(static_cast<size_t>(taken * factor), kSmallestSlice, kLargestSlice);
    // Grown no further than the pace allows; past it, kept at the size just taken: smaller slices would only add
    // appends, each paying again for the text already in the box.
    const auto ceiling = static_cast<size_t>(elapsed > kLongestSliceMs ? taken : taken * kLongestSliceMs / elapsed);
    return std::max(paced, std::min({kLargestSlice, shown / kShownPerSlice, ceiling}));
}

LineEnds BoxLineEnds(HWND box) {
    AllowEveryLineEnd(box);
    static const LineEnds ends = [box] {
        // A box of the same kind, hidden, wide enough that nothing wraps: "a", CR, "b", LF, "c".
        wchar_t className[64] = {};
        GetClassNameW(box, className, 64);
        const auto style = static_cast<DWORD>(GetWindowLongW(box, GWL_STYLE)) & ~(WS_VISIBLE | ES_READONLY);
        HWND parent = GetParent(box);
        HWND probe =
            CreateWindowExW(WS_EX_NOPARENTNOTIFY, className, L"", parent ? style : (style & ~WS_CHILD) | WS_POPUP, 0, 0,
                            4000, 400, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
        // Without one to ask, CR LF: every box breaks there.
        if (!probe) return kBoxBreaksAtCrLfOnly;
        AllowEveryLineEnd(probe);
        ToBox(probe, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"a\rb\nc"));
        const LRESULT lineOfB = ToBox(probe, EM_LINEFROMCHAR, 2, 0), lineOfC = ToBox(probe, EM_LINEFROMCHAR, 4, 0);
        DestroyWindow(probe);
        const bool atCr = lineOfB == 1, atLf = lineOfC == lineOfB + 1;
        return atCr && atLf ? kBoxBreaksBoth : atLf ? kBoxBreaksAtLf : atCr ? kBoxBreaksAtCr : kBoxBreaksAtCrLfOnly;
    }();
    return ends;
}

bool ShapeLines(std::wstring_view text, size_t from, size_t to, const LineEnds& ends, size_t& column,
                std::wstring& out) {
    bool changed = false;
    size_t kept = from;  // text[from, kept) is in out, or stands as it is while nothing changed
    const auto give = [&](size_t at, std::wstring_view instead, size_t skip) {
        if (!changed)
            out.assign(text.substr(from, at - from));
        else
            out.append(text.substr(kept, at - kept));
        out.append(instead);
        kept = at + skip;
        changed = true;
    };
    for (size_t at = from; at < to; ++at) {
        const wchar_t c = text[at];
        if (c == L'\r' && at + 1 < text.size() && text[at + 1] == L'\n') {
            ++at;
            column = 0;
        } else if (c == L'\r' || c == L'\n') {
            const std::wstring_view given = c == L'\r' ? ends.loneCr : ends.loneLf;
            if (given.size() != 1 || given[0] != c) give(at, given, 1);
            column = 0;
        } else {
            // Past the longest line: after a space in the last stretch before it, at it, or, where characters
            // join, as soon as they let go (or kLineBreakRoom further on, but never inside a surrogate pair).
            const bool joins = JoinsThePrevious(text, at);
            const bool due = (column >= kLongestLine - kLineBreakRoom && at > 0 && text[at - 1] == L' ' && !joins) ||
                             (column >= kLongestLine && !joins) ||
                             (column >= kLongestLine + kLineBreakRoom && !IS_LOW_SURROGATE(c));
            if (due) {
                give(at, L"\r\n", 0);
                column = 0;
            }
            // A character beyond the first plane (an emoji, mostly) counts as eight: the box draws it from another
            // font, and a line of them cost it many times a line of others as long (measured under Wine: 16,384
            // emoji in lines of 512 took 5.3 s, in lines of 128 a tenth of a second).
            column += IS_HIGH_SURROGATE(c) ? kSupplementaryWidth - 1 : 1;
        }
    }
    if (changed) out.append(text.substr(kept, to - kept));
    return changed;
}

bool TextDisplay::Show(HWND box, std::wstring text) {
    lineEnds_ = text::FileText::LineEnds::None;
    const size_t total = text.size();
    return Begin(box, std::move(text), std::nullopt, VisibleChars(box), total);
}

bool TextDisplay::Show(HWND box, text::FileText file) {
    const size_t visible = VisibleChars(box);
    const size_t total = file.Length();
    // Twice the visible characters, so that the first slice can end at a whole line break inside them. Each
    // later slice is decoded from the file's bytes in its own turn: no whole text is held beside the box.
    std::optional<text::FileText> rest(std::move(file));
    std::wstring start = NextOfFile(rest, 2 * visible);
    return Begin(box, std::move(start), std::move(rest), visible, total);
}

// The file's next piece; the file goes once all of it is decoded, and its line ends so far are kept.
std::wstring TextDisplay::NextOfFile(std::optional<text::FileText>& file, size_t units) {
    std::wstring piece = file->Next(units);
    lineEnds_ = file->LineEndsSoFar();
    if (file->Complete()) file.reset();
    return piece;
}

void TextDisplay::Report(size_t shown, bool done) {
    if (!progress_) return;
    try {
        progress_({shown, total_, lineEnds_, done});
    } catch (const std::exception&) {
        // Progress is only told: the display goes on without it.
    }
}

bool TextDisplay::Begin(HWND box, std::wstring text, std::optional<text::FileText> rest, size_t visible, size_t total) {
    std::replace(text.begin(), text.end(), L'\0', L' ');
    size_t first = SliceEnd(text, 0, visible);
    while (rest && first >= text.size()) {
        // A beginning too short for a slice that sees what follows its end: more of the file, then.
        std::wstring more = NextOfFile(rest, visible);
        std::replace(more.begin(), more.end(), L'\0', L' ');
        text += more;
        first = SliceEnd(text, 0, visible);
    }
    const bool whole = first >= text.size() && !rest;
    const LineEnds ends = BoxLineEnds(box);
    size_t column = 0;
    std::wstring shaped;
    const bool reshaped = ShapeLines(text, 0, first, ends, column, shaped);
    const size_t given = reshaped ? shaped.size() : first;
    const wchar_t saved = first < text.size() ? text[first] : L'\0';
    if (!reshaped && first < text.size()) text[first] = L'\0';
    // Through the subclass of an earlier display in the same box, this text is the display's own.
    ownChange_ = true;
    SetLastError(ERROR_SUCCESS);
    const double start = NowMs();
    bool taken = ToBox(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(reshaped ? shaped.c_str() : text.c_str())) != FALSE;
    const DWORD error = taken ? ERROR_SUCCESS : GetLastError();
    const double elapsedMs = NowMs() - start;
    ownChange_ = false;
    if (!reshaped && first < text.size()) text[first] = saved;
    std::wstring().swap(shaped);
    // A box short of memory may answer the set as done and hold less, or nothing.
    taken = taken && TextLength(box) == given;
    if (!taken) {
        failure_ = error != ERROR_SUCCESS ? error : ERROR_NOT_ENOUGH_MEMORY;
        // The failed set may have changed what an earlier display in this box showed: that one ends here, its
        // box editable, and this failure is the one reported.
        if (InProgress() && box_ == box && TextLength(box) != shown_) Stop();
        return false;
    }

    Stop();
    total_ = total;
    if (whole) {
        Report(first, true);
        return true;
    }
    box_ = box;
    text_ = std::move(text);
    rest_ = std::move(rest);
    next_ = first;
    shown_ = given;
    ends_ = ends;
    column_ = column;
    inProgress_ = true;
    // The next slice as large as the first one's pace allows: characters that need another font (emoji) cost the
    // box many times what others do, and a first later slice of the usual size then took more than a second.
    const double paceMs =
        elapsedMs * static_cast<double>(kFirstLaterSlice) / static_cast<double>(std::max<size_t>(1, given));
    sliceChars_ = paceMs <= kSliceTargetMs ? kFirstLaterSlice : NextSliceChars(given, elapsedMs, given);
    subclassed_ =
        toolkit::SubclassControl(box_, &BoxProc, window_messages::kDisplaySubclass, reinterpret_cast<DWORD_PTR>(this));
    ToBox(box_, EM_SETREADONLY, TRUE, 0);
    if (const DWORD refused = Schedule(); refused != ERROR_SUCCESS) {
        // The rest could never come: the box keeps the first slice, editable.
        Stop();
        failure_ = refused;
        return false;
    }
    Report(shown_, false);
    return true;
}

LRESULT CALLBACK TextDisplay::BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<TextDisplay*>(data);
    switch (message) {
        case WM_SETTEXT:
        case EM_REPLACESEL:
            // Someone else's text: it stays, and the rest of the file must not be appended to it.
            if (!std::exchange(self->ownChange_, false)) self->Stop();
            break;
        case WM_NCDESTROY: self->Stop(); break;
        case window_messages::kDisplayContinue:
            if (self->scheduled_ && wParam == self->token_) self->Continue();
            return 0;
        case WM_TIMER:
            if (wParam != window_messages::kDisplayTimer) break;
            if (self->scheduled_) self->Continue();
            return 0;
        default: break;
    }
    return toolkit::NextSubclassProc(box, message, wParam, lParam);
}

// One turn of the display, inside the box's own window procedure: nothing may leave it.
void TextDisplay::Continue() {
    DWORD failure = ERROR_SUCCESS;
    try {
        if (!Next()) failure = ERROR_NOT_ENOUGH_MEMORY;
    } catch (const std::exception&) {
        Stop();
        failure = ERROR_NOT_ENOUGH_MEMORY;
    }
    if (failure == ERROR_SUCCESS || !report_) return;
    try {
        report_(failure);
    } catch (const std::exception&) {
        // The report could not be made (no memory for its text): the box keeps what it holds.
    }
}

bool TextDisplay::Next() {
    KillTimer(box_, window_messages::kDisplayTimer);
    scheduled_ = false;
    if (!InProgress()) return true;
    // Someone else changed the text where no subclass could see it: theirs stays.
    if (!IsWindow(box_) || TextLength(box_) != shown_) {
        Stop();
        return true;
    }
    if (rest_) {
        // This slice's worth of the file and one character more, so that the slice's end sees what follows it;
        // what the box holds is dropped first.
        text_.erase(0, next_);
        next_ = 0;
        while (rest_ && text_.size() <= sliceChars_) {
            std::wstring more = NextOfFile(rest_, sliceChars_ + 1 - text_.size());
            std::replace(more.begin(), more.end(), L'\0', L' ');
            text_ += more;
        }
    }
    const size_t end = SliceEnd(text_, next_, sliceChars_);
    const double start = NowMs();
    const size_t taken = Append(end);
    if (!InProgress()) return true;
    if (TextLength(box_) != shown_ + taken) {
        Stop();
        return false;
    }
    sliceChars_ = NextSliceChars(taken, NowMs() - start, shown_ + taken);
    shown_ += taken;
    next_ = end;
    if (next_ < text_.size() || rest_) {
        Report(shown_, false);
        return ScheduledOrStopped();
    }
    Finish();
    return true;
}

void TextDisplay::Stop() {
    if (scheduled_) KillTimer(box_, window_messages::kDisplayTimer);
    scheduled_ = false;
    if (subclassed_) toolkit::RemoveControlSubclass(box_, &BoxProc, window_messages::kDisplaySubclass);
    subclassed_ = false;
    const bool ended = InProgress() && IsWindow(box_);
    if (ended) ToBox(box_, EM_SETREADONLY, FALSE, 0);
    const size_t shown = shown_;
    // Nothing of the document stays once the display ends.
    std::wstring().swap(text_);
    rest_.reset();
    shown_ = next_ = column_ = 0;
    inProgress_ = false;
    if (ended) Report(shown, true);
}

size_t TextDisplay::Append(size_t end) {
    // Appending moves the selection to the end and scrolls there: keep the user's, and draw nothing until
    // both are back.
    DWORD selStart = 0, selEnd = 0;
    ToBox(box_, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
    const LRESULT firstLine = ToBox(box_, EM_GETFIRSTVISIBLELINE, 0, 0);
    ToBox(box_, WM_SETREDRAW, FALSE, 0);

    // The slice as it stands where the box takes it so, ended by a NUL for the moment; otherwise as reshaped.
    std::wstring shaped;
    const bool reshaped = ShapeLines(text_, next_, end, ends_, column_, shaped);
    const size_t given = reshaped ? shaped.size() : end - next_;
    const wchar_t saved = end < text_.size() ? text_[end] : L'\0';
    if (!reshaped && end < text_.size()) text_[end] = L'\0';
    ToBox(box_, EM_SETSEL, shown_, shown_);
    ownChange_ = true;
    ToBox(box_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(reshaped ? shaped.c_str() : text_.c_str() + next_));
    ownChange_ = false;
    if (!reshaped && end < text_.size()) text_[end] = saved;
    std::wstring().swap(shaped);

    ToBox(box_, EM_SETSEL, selStart, selEnd);
    const LRESULT nowFirst = ToBox(box_, EM_GETFIRSTVISIBLELINE, 0, 0);
    if (nowFirst != firstLine) ToBox(box_, EM_LINESCROLL, 0, firstLine - nowFirst);
    ToBox(box_, WM_SETREDRAW, TRUE, 0);
    // The scroll bar changed, and new text may have come into view.
    RedrawWindow(box_, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    return given;
}

DWORD TextDisplay::Schedule() {
    if (scheduled_) return ERROR_SUCCESS;
    ++token_;
    // A posted message comes before input and painting: post only when none is waiting, otherwise let them go
    // first through the timer, which comes after both.
    scheduled_ = (HIWORD(GetQueueStatus(QS_INPUT | QS_PAINT)) == 0 &&
                  PostMessageW(box_, window_messages::kDisplayContinue, token_, 0)) ||
                 SetTimer(box_, window_messages::kDisplayTimer, USER_TIMER_MINIMUM, nullptr) ||
                 PostMessageW(box_, window_messages::kDisplayContinue, token_, 0);
    if (scheduled_) return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : ERROR_NOT_ENOUGH_MEMORY;
}

// Neither a message nor a timer would bring the next turn (the queue full, or no memory): the display ends
// there, as when the box takes less, rather than leave the box read-only for good.
bool TextDisplay::ScheduledOrStopped() {
    if (Schedule() == ERROR_SUCCESS) return true;
    Stop();
    return false;
}

void TextDisplay::Finish() {
    Stop();
    ToBox(box_, EM_EMPTYUNDOBUFFER, 0, 0);
    ToBox(box_, EM_SETMODIFY, FALSE, 0);
}

}  // namespace display
