#pragma once
// Find in the text box, as Notepad has it: the system's Find dialog, forward or backward from the selection,
// with or without case, round the text's end once. The search looks at the box's text as it stands at each of its
// steps (during a display, what has arrived so far) and takes a large text in steps between the window's messages.
#include <windows.h>
// The dialog's structure only; its function is loaded by name, so that a launch that never finds loads nothing of
// the dialogs' library.
#include <commdlg.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace find {

// The first (forward) or last (backward) place at which what occurs in text with its start in [first, last),
// wholly inside text and splitting no surrogate pair at either end. Without matchCase, code units compare through
// the system's uppercase table, as FindStringOrdinal and CompareStringOrdinal compare without case. nullopt when
// there is none, and for an empty what.
std::optional<size_t> FindIn(std::wstring_view text, std::wstring_view what, size_t first, size_t last, bool forward,
                             bool matchCase);

// One search from a selection: forward from its end to the text's end, then from the top up to where it began; or
// backward from its start to the top, then from the bottom. Taken in steps, each over the text as it stands then
// (the box's text may have grown since the last step).
class Search {
public:
    enum class State { Searching, Found, FoundWrapped, NotFound };

    Search(std::wstring what, bool forward, bool matchCase, size_t selectionStart, size_t selectionEnd);

    // Looks at no more than `places` starting places of text; answers where the search stands.
    State Step(std::wstring_view text, size_t places);
    State Current() const { return state_; }
    size_t MatchStart() const { return match_; }
    size_t MatchLength() const { return what_.size(); }
    const std::wstring& What() const { return what_; }
    bool Forward() const { return forward_; }

private:
    std::wstring what_;
    bool forward_, matchCase_;
    size_t origin_;         // forward: the first start looked at; backward: one past the first start looked at
    size_t next_ = 0;       // forward: the next start to look at; backward: one past it
    size_t wrapLimit_ = 0;  // the start at which the pass after the wrap ends (forward) or stops (backward)
    bool wrapped_ = false;
    State state_ = State::Searching;
    size_t match_ = 0;
};

// What a search that ended tells the user: nothing for a plain match, a word for one found past the text's end,
// and `Cannot find "what"` for none.
std::wstring Note(Search::State state, bool forward, const std::wstring& what);

// The system's Find dialog over a text box, owned by the box's window, which hands the finder its messages.
class Finder {
public:
    Finder() = default;
    Finder(const Finder&) = delete;
    Finder& operator=(const Finder&) = delete;
    ~Finder() { Close(); }

    void Attach(HWND owner, HWND box);
    // Told when a search ends: its state (never Searching) and Note's word, after a match is selected and in view.
    void OnEnd(std::function<void(Search::State state, const std::wstring& note)> told) { told_ = std::move(told); }

    // Shows the dialog, or brings it forward when it is up. Answers false when the system could not show it.
    bool Open();
    // Finds again what the dialog last searched for, forward or backward, with its case setting; with nothing
    // searched for yet, opens the dialog.
    bool FindAgain(bool forward);
    // Searches for what, from the box's selection; a search in progress is abandoned.
    void Start(std::wstring what, bool forward, bool matchCase);
    // A search in progress ends without a word.
    void Cancel();
    // The dialog goes, and any search with it.
    void Close();
    bool Searching() const { return search_.has_value(); }
    HWND Dialog() const { return dialog_; }

    // A message of the owner's that is the finder's own (the dialog's, and the search's next step): answers
    // whether it was.
    bool Handle(UINT message, WPARAM wParam, LPARAM lParam);

private:
    void Turn();
    void Steps(size_t places, double longestMs);
    void Schedule();
    void End();

    HWND owner_ = nullptr, box_ = nullptr, dialog_ = nullptr;
    UINT dialogMessage_ = 0;
    FINDREPLACEW dialogData_{};
    wchar_t findWhat_[512] = {};
    std::wstring last_;  // what the last search looked for
    bool forward_ = true, matchCase_ = false;
    std::optional<Search> search_;
    WPARAM token_ = 0;
    bool telling_ = false;  // the end's word is being told (a message box may be up)
    std::function<void(Search::State, const std::wstring&)> told_;
};

}  // namespace find
