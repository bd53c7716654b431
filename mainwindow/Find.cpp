#include "mainwindow/Find.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "common/UniqueHandle.h"
#include "mainwindow/BoxText.h"
#include "mainwindow/WindowMessages.h"
#include "platform/SystemLibrary.h"
#include "platform/Toolkit.h"

namespace find {
namespace {

using box_text::NowMs;
using box_text::ToBox;

// FindStringOrdinal counts in int: a longer text is searched in pieces of this many starting places.
constexpr size_t kPiece = size_t{1} << 28;

// A search's turn between the window's messages looks at no more than this many starting places, in steps of
// kPlacesPerStep, and stops early once it has taken kTurnMs. Under Wine 8 FindStringOrdinal takes 76 ms for 16 M
// characters with case and 92 ms without (measured; a pattern that keeps almost matching, 1 s), so a turn costs
// a few milliseconds and a 16 MB text takes some 16 turns, with the window answering between them.
constexpr size_t kPlacesPerStep = 64 << 10;
constexpr size_t kPlacesPerTurn = 1 << 20;
constexpr double kTurnMs = 25;

// True when a match edge at `at` would fall between the halves of a surrogate pair.
bool SplitsPair(std::wstring_view text, size_t at) {
    return at > 0 && at < text.size() && IS_HIGH_SURROGATE(text[at - 1]) && IS_LOW_SURROGATE(text[at]);
}

// FindIn for starts in [first, last), fewer than kPiece of them, last no further than the last possible start + 1.
std::optional<size_t> FindInPiece(std::wstring_view text, std::wstring_view what, size_t first, size_t last,
                                  bool forward, bool matchCase) {
    while (first < last) {
        const std::wstring_view hay = text.substr(first, last - first + what.size() - 1);
        const int at =
            FindStringOrdinal(forward ? FIND_FROMSTART : FIND_FROMEND, hay.data(), static_cast<int>(hay.size()),
                              what.data(), static_cast<int>(what.size()), matchCase ? FALSE : TRUE);
        if (at < 0) return std::nullopt;
        const size_t start = first + static_cast<size_t>(at);
        if (!SplitsPair(text, start) && !SplitsPair(text, start + what.size())) return start;
        // Half a character: look on past it.
        if (forward)
            first = start + 1;
        else
            last = start;
    }
    return std::nullopt;
}

}  // namespace

std::optional<size_t> FindIn(std::wstring_view text, std::wstring_view what, size_t first, size_t last, bool forward,
                             bool matchCase) {
    if (what.empty() || what.size() > kPiece || text.size() < what.size()) return std::nullopt;
    last = std::min(last, text.size() - what.size() + 1);
    if (forward) {
        for (size_t from = first; from < last;) {
            const size_t to = std::min(last, from + std::min(kPiece, last - from));
            if (const auto at = FindInPiece(text, what, from, to, true, matchCase)) return at;
            from = to;
        }
    } else {
        for (size_t to = last; to > first;) {
            const size_t from = to - std::min(kPiece, to - first);
            if (const auto at = FindInPiece(text, what, from, to, false, matchCase)) return at;
            to = from;
        }
    }
    return std::nullopt;
}

Search::Search(std::wstring what, bool forward, bool matchCase, size_t selectionStart, size_t selectionEnd)
    : what_(std::move(what)), forward_(forward), matchCase_(matchCase) {
    // Forward, a match may begin where the selection ends; backward, it must end where the selection begins.
    if (forward_)
        origin_ = selectionEnd;
    else
        origin_ = selectionStart >= what_.size() ? selectionStart - what_.size() + 1 : 0;
    next_ = origin_;
    if (what_.empty()) state_ = State::NotFound;
}

Search::State Search::Step(std::wstring_view text, size_t places) {
    const size_t size = what_.size();
    while (state_ == State::Searching && places > 0) {
        // One past the last place at which a match could begin in the text as it stands now.
        const size_t end = text.size() >= size ? text.size() - size + 1 : 0;
        size_t from, to;
        if (forward_) {
            const size_t limit = wrapped_ ? std::min(wrapLimit_, end) : end;
            if (next_ >= limit) {
                if (wrapped_) {
                    state_ = State::NotFound;
                    break;
                }
                // Past the end: on from the top, up to where the search began.
                wrapped_ = true;
                wrapLimit_ = origin_;
                next_ = 0;
                continue;
            }
            from = next_;
            to = from + std::min(places, limit - from);
            next_ = to;
        } else {
            const size_t high = std::min(next_, end);
            const size_t floor = wrapped_ ? wrapLimit_ : 0;
            if (high <= floor) {
                if (wrapped_) {
                    state_ = State::NotFound;
                    break;
                }
                // Past the top: on from the bottom, down to where the search began.
                wrapped_ = true;
                wrapLimit_ = origin_;
                next_ = end;
                continue;
            }
            to = high;
            from = to - std::min(places, to - floor);
            next_ = from;
        }
        places -= to - from;
        if (const auto at = FindIn(text, what_, from, to, forward_, matchCase_)) {
            match_ = *at;
            state_ = wrapped_ ? State::FoundWrapped : State::Found;
        }
    }
    return state_;
}

std::wstring Note(Search::State state, bool forward, const std::wstring& what) {
    switch (state) {
        case Search::State::FoundWrapped:
            return forward ? L"Passed the end; found from the top" : L"Passed the start; found from the bottom";
        case Search::State::NotFound: return L"Cannot find \"" + what + L"\"";
        default: return L"";
    }
}

void Finder::Attach(HWND owner, HWND box) {
    owner_ = owner;
    box_ = box;
    dialogMessage_ = RegisterWindowMessageW(FINDMSGSTRINGW);
}

bool Finder::Open() {
    if (dialog_) {
        SetActiveWindow(dialog_);
        return true;
    }
    // Loaded on first use, so that a launch that never finds never loads the dialogs' library.
    static const auto findText = toolkit::SystemFunction<HWND(WINAPI*)(LPFINDREPLACEW)>(L"comdlg32.dll", "FindTextW");
    if (!findText || !owner_) return false;
    lstrcpynW(findWhat_, last_.c_str(), static_cast<int>(std::size(findWhat_)));
    dialogData_ = {};
    dialogData_.lStructSize = sizeof dialogData_;
    dialogData_.hwndOwner = owner_;
    // Whole words are not told apart: the dialog offers no such choice.
    dialogData_.Flags = FR_HIDEWHOLEWORD | (forward_ ? FR_DOWN : 0) | (matchCase_ ? FR_MATCHCASE : 0);
    dialogData_.lpstrFindWhat = findWhat_;
    dialogData_.wFindWhatLen = sizeof findWhat_;
    dialog_ = findText(&dialogData_);
    if (!dialog_) return false;
    toolkit::SetModelessDialog(dialog_);
    return true;
}

bool Finder::FindAgain(bool forward) {
    if (last_.empty()) return Open();
    Start(last_, forward, matchCase_);
    return true;
}

void Finder::Start(std::wstring what, bool forward, bool matchCase) {
    // While the word of the last end is being told (its message box up), the next search waits for the user.
    if (telling_ || !box_) return;
    Cancel();
    last_ = what;
    forward_ = forward;
    matchCase_ = matchCase;
    DWORD start = 0, end = 0;
    ToBox(box_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    search_.emplace(std::move(what), forward, matchCase, start, end);
    Turn();
}

void Finder::Cancel() {
    search_.reset();
    ++token_;
    if (owner_) KillTimer(owner_, window_messages::kFindTimer);
}

void Finder::Close() {
    Cancel();
    if (dialog_ && IsWindow(dialog_)) DestroyWindow(dialog_);
    if (dialog_) toolkit::SetModelessDialog(nullptr);
    dialog_ = nullptr;
}

bool Finder::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == dialogMessage_ && dialogMessage_ != 0) {
        if (reinterpret_cast<const FINDREPLACEW*>(lParam) != &dialogData_) return false;
        const DWORD flags = dialogData_.Flags;
        if (flags & FR_DIALOGTERM) {
            dialog_ = nullptr;
            toolkit::SetModelessDialog(nullptr);
        } else if (flags & FR_FINDNEXT) {
            Start(findWhat_, (flags & FR_DOWN) != 0, (flags & FR_MATCHCASE) != 0);
        }
        return true;
    }
    if (message == window_messages::kFindContinue) {
        if (search_ && wParam == token_) Turn();
        return true;
    }
    if (message == WM_TIMER && wParam == window_messages::kFindTimer) {
        KillTimer(owner_, window_messages::kFindTimer);
        if (search_) Turn();
        return true;
    }
    return false;
}

// One turn of the search, between the window's messages.
void Finder::Turn() {
    Steps(kPlacesPerTurn, kTurnMs);
    if (search_->Current() == Search::State::Searching)
        Schedule();
    else
        End();
}

// Steps of the search over the box's text as it stands now, up to these many places or this long: read in place,
// locked only meanwhile, since the box may move it whenever it changes.
void Finder::Steps(size_t places, double longestMs) {
    const double began = NowMs();
    // In place, locked only for these steps: the box may move its text whenever it changes.
    const box_text::TextInPlace inPlace(box_);
    const std::wstring_view text = inPlace.Text();
    for (size_t looked = 0; search_->Current() == Search::State::Searching && looked < places &&
                            (looked == 0 || NowMs() - began < longestMs);
         looked += kPlacesPerStep)
        search_->Step(text, kPlacesPerStep);
}

// The next turn after the window's other messages: posted when no input or painting waits (a posted message
// comes before them), otherwise through a timer, which comes after both.
void Finder::Schedule() {
    const bool scheduled = (HIWORD(GetQueueStatus(QS_INPUT | QS_PAINT)) == 0 &&
                            PostMessageW(owner_, window_messages::kFindContinue, token_, 0)) ||
                           SetTimer(owner_, window_messages::kFindTimer, USER_TIMER_MINIMUM, nullptr) ||
                           PostMessageW(owner_, window_messages::kFindContinue, token_, 0);
    if (scheduled) return;
    // No next turn could be scheduled (the queue full): the rest of the search runs now rather than never.
    while (search_->Current() == Search::State::Searching) Steps(SIZE_MAX, 1e300);
    End();
}

void Finder::End() {
    const Search done = std::move(*search_);
    search_.reset();
    if (done.Current() == Search::State::Found || done.Current() == Search::State::FoundWrapped) {
        ToBox(box_, EM_SETSEL, done.MatchStart(), done.MatchStart() + done.MatchLength());
        ToBox(box_, EM_SCROLLCARET, 0, 0);
    }
    if (!told_) return;
    struct Telling {
        bool& flag;
        explicit Telling(bool& f) : flag(f) { flag = true; }
        ~Telling() { flag = false; }
        Telling(const Telling&) = delete;
        Telling& operator=(const Telling&) = delete;
    } telling(telling_);
    told_(done.Current(), Note(done.Current(), done.Forward(), done.What()));
}

}  // namespace find
