// Find: the matching rule (ordinal, with or without case, never half a surrogate pair), a search's way from the
// selection round the text's end, taken in bounded steps over a text that may grow between them, and the finder
// over a real text box of this test's own, whose owner hands it its messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mainwindow/Find.h"

namespace {

using State = find::Search::State;

// The range of starts is half-open: a match may begin at first but not at last, though it may run
// past last. With "abcd", "cd" and the range 0 to 3, start 2 is taken although the match ends at
// 4. An expected value of nullopt means no match.
struct FindInCase {
    const char* name;
    std::wstring text, what;
    size_t first, last;
    bool forward, matchCase;
    std::optional<size_t> expected;
};

TEST(FindIn, MatchesOrdinallyWithinTheRangeOfStartsAndNeverHalfACharacter) {
    const std::wstring emoji = L"a\U0001F600b";  // a, D83D DE00, b
    // Literals such as "\xDE00" "b" are split in two because a hex escape takes in every hex digit
    // after it, so "\xDE00b" would be read as one escape. In the row with D83D DE00 DE00, start 1
    // is the second half of a pair and is passed over, while start 2 is a character by itself and
    // matches.
    const std::vector<FindInCase> cases = {
        {"with case, the exact one", L"Hello hello", L"hello", 0, 11, true, true, 6},
        {"without case, the first", L"Hello hello", L"hello", 0, 11, true, false, 0},
        {"without case, backward: the last", L"Hello hello", L"hello", 0, 11, false, false, 6},
        {"with case, none", L"HELLO", L"hello", 0, 5, true, true, std::nullopt},
        {"at the very end", L"abc", L"bc", 0, 3, true, true, 1},
        {"at the very start, backward", L"abc", L"ab", 0, 3, false, true, 0},
        {"the whole text", L"abc", L"abc", 0, 3, true, true, 0},
        {"a start before first is not taken", L"abab", L"ab", 1, 4, true, true, 2},
        {"a start at last is not taken", L"abab", L"ab", 0, 2, false, true, 0},
        {"a match may run past last", L"abcd", L"cd", 0, 3, true, true, 2},
        {"longer than the text", L"abc", L"abcd", 0, 3, true, true, std::nullopt},
        {"nothing to look for", L"abc", L"", 0, 3, true, true, std::nullopt},
        {"an empty range", L"abc", L"a", 1, 1, true, true, std::nullopt},
        // The system's uppercase table, one code unit for one: accented Latin and Cyrillic fold, a sharp s never
        // becomes two letters.
        {"Latin-1 without case", L"\u00C9COLE", L"\u00E9cole", 0, 5, true, false, 0},
        {"Latin-1 with case", L"\u00C9COLE", L"\u00E9cole", 0, 5, true, true, std::nullopt},
        {"Cyrillic without case", L"\u0414\u041E\u041C", L"\u0434\u043E\u043C", 0, 3, true, false, 0},
        {"no expansion", L"STRASSE", L"stra\u00DFe", 0, 7, true, false, std::nullopt},
        {"a surrogate pair whole", emoji, L"\U0001F600", 0, 4, true, true, 1},
        {"not its high half", emoji, L"\xD83D", 0, 4, true, true, std::nullopt},
        {"not its low half", emoji, L"\xDE00", 0, 4, true, true, std::nullopt},
        {"not its low half, backward", emoji,
         L"\xDE00"
         L"b",
         0, 4, false, true, std::nullopt},
        {"a lone low surrogate is a character",
         L"a\xDE00"
         L"b",
         L"\xDE00", 0, 3, true, true, 1},
        {"past a half to the whole one", L"\xD83D\xDE00\xDE00", L"\xDE00", 0, 3, true, true, 2},
        {"across a line end", L"end.\r\nNext", L"\r\nN", 0, 10, true, true, 4},
        {"across a line end, without case", L"end.\r\nNext", L".\r\nn", 0, 10, true, false, 3},
    };
    for (const FindInCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find::FindIn(c.text, c.what, c.first, c.last, c.forward, c.matchCase), c.expected);
    }
}

// The expected match is compared only when the state is Found or FoundWrapped, so the 0 in the
// NotFound rows is a filler. An empty selection, with start and end equal, is a caret.
struct SearchCase {
    const char* name;
    std::wstring text, what;
    bool forward, matchCase;
    size_t selectionStart, selectionEnd;
    State expected;
    size_t match;
};

// Runs a search to its end, in steps of `places`; answers its state and match.
std::pair<State, size_t> RunSearch(const SearchCase& c, size_t places) {
    find::Search search(c.what, c.forward, c.matchCase, c.selectionStart, c.selectionEnd);
    // The bound makes a search that never ends fail its case as still Searching instead of hanging
    // the program. It leaves room for one place a step: 84 steps for the 19 characters of the main
    // text, and 8 for an empty one.
    for (size_t step = 0; step < 4 * c.text.size() + 8 && search.Current() == State::Searching; ++step)
        search.Step(c.text, places);
    return {search.Current(), search.MatchStart()};
}

TEST(FindSearch, GoesFromTheSelectionRoundTheEndOnceInStepsOfAnySize) {
    // "one" at 0, 8 and 16; "two" at 4 and 12.
    const std::wstring text = L"one two one two one";
    // A forward search starts at the selection's end, and a backward match must end by the
    // selection's start. Backward from 14, "two" at 12 would end at 15, so the one at 4 is taken.
    // In "aaa" with the caret at 1, "aa" at 0 would end at 2, so the search wraps and takes the
    // one at 1. A sole match that is already selected is found again, as a wrapped one.
    const std::vector<SearchCase> cases = {
        {"forward from a selected match", text, L"one", true, false, 0, 3, State::Found, 8},
        {"forward from the caret, a match right there", text, L"one", true, false, 8, 8, State::Found, 8},
        {"forward past the end", text, L"one", true, false, 16, 19, State::FoundWrapped, 0},
        {"forward from the very end", text, L"one", true, false, 19, 19, State::FoundWrapped, 0},
        {"backward from a selected match", text, L"one", false, false, 8, 11, State::Found, 0},
        {"backward past the start", text, L"one", false, false, 0, 3, State::FoundWrapped, 16},
        {"backward from the very start", text, L"one", false, false, 0, 0, State::FoundWrapped, 16},
        {"backward, a match must end by the selection", text, L"two", false, false, 14, 14, State::Found, 4},
        {"with case, none", text, L"ONE", true, true, 0, 0, State::NotFound, 0},
        {"without case", text, L"TWO", true, false, 0, 0, State::Found, 4},
        {"the one match, forward, selected", L"only one here", L"one", true, false, 5, 8, State::FoundWrapped, 5},
        {"the one match, backward, selected", L"only one here", L"one", false, false, 5, 8, State::FoundWrapped, 5},
        {"at the very end", L"xxxxab", L"ab", true, true, 0, 0, State::Found, 4},
        {"at the very end, backward from it", L"xxxxab", L"ab", false, true, 6, 6, State::Found, 4},
        {"overlapping the caret, backward round the start", L"aaa", L"aa", false, true, 1, 1, State::FoundWrapped, 1},
        {"longer than the text", L"ab", L"abc", true, true, 0, 0, State::NotFound, 0},
        {"nothing to look for", text, L"", true, true, 0, 0, State::NotFound, 0},
        {"an empty text", L"", L"a", false, true, 0, 0, State::NotFound, 0},
    };
    for (const SearchCase& c : cases) {
        // The outcome must not depend on how the work is cut up. Steps of 1 and 2 make the search
        // stop and resume inside the text and around the wrap. SIZE_MAX leaves a step unbounded,
        // and would overflow if it were added to any position above 0.
        for (size_t places : {size_t{1}, size_t{2}, SIZE_MAX}) {
            SCOPED_TRACE(std::string(c.name) + ", steps of " + std::to_string(places));
            const auto [state, match] = RunSearch(c, places);
            EXPECT_EQ(state, c.expected);
            if (c.expected == State::Found || c.expected == State::FoundWrapped) {
                EXPECT_EQ(match, c.match);
            }
        }
    }
}

TEST(FindSearch, AStepLooksAtNoMorePlacesThanItIsGiven) {
    const std::wstring text = L"aaaaaaaaab";  // the match at 9
    find::Search search(L"b", true, true, 0, 0);
    // Ten starts are possible, 0 to 9. The first step covers 0 to 3, the second 4 to 7, and the
    // third reaches the match at 9.
    EXPECT_EQ(search.Step(text, 4), State::Searching);
    EXPECT_EQ(search.Step(text, 4), State::Searching);
    EXPECT_EQ(search.Step(text, 4), State::Found);
    EXPECT_EQ(search.MatchStart(), 9u);
}

TEST(FindSearch, LooksAtWhatHasArrivedSinceItsLastStep) {
    find::Search search(L"xy", true, true, 0, 0);
    // Two characters fit in "abc" only at starts 0 and 1, so these two places use up what there
    // is. The search must still answer Searching, or the text that comes next would be missed.
    EXPECT_EQ(search.Step(L"abc", 2), State::Searching);
    // The text grew before the search reached its end: the new part is searched before any wrap.
    EXPECT_EQ(search.Step(L"abcdxy", SIZE_MAX), State::Found);
    EXPECT_EQ(search.MatchStart(), 4u);
}

// A text box of this test's own in an owner window whose procedure hands the finder its messages, as the main
// window does.
class FinderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The static makes the registration happen once for the whole program. The class is not
        // unregistered between tests, and registering the same name a second time would fail.
        static const ATOM atom = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = &OwnerProc;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"KelvaneFindTestOwner";
            return RegisterClassW(&windowClass);
        }();
        ASSERT_NE(atom, 0);
        owner_ = CreateWindowExW(0, L"KelvaneFindTestOwner", L"owner", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(owner_, nullptr);
        // Messages sent while the window was being created came before this and found a null
        // pointer, so OwnerProc gave them to DefWindowProcW. From here on the finder gets its turn
        // first, which it needs before a search is started.
        SetWindowLongPtrW(owner_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&finder_));
        // As a child of the owner, the box sends its notifications to OwnerProc and is destroyed
        // together with the owner.
        box_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL, 0,
                               0, 380, 280, owner_, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(box_, nullptr);
        SendMessageW(box_, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
        finder_.Attach(owner_, box_);
        finder_.OnEnd([this](State state, const std::wstring& note) { ends_.push_back({state, note}); });
    }
    // This runs even when an assertion in SetUp failed, hence the check of owner_. The finder is
    // closed while both windows still exist, and as a member it outlives them, so the pointer kept
    // in the owner stays good for the messages that DestroyWindow sends.
    void TearDown() override {
        finder_.Close();
        if (owner_) DestroyWindow(owner_);
    }

    // A window procedure has no this, so the finder comes from the window's user data. A message
    // the finder reports as handled goes no further.
    static LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* finder = reinterpret_cast<find::Finder*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (finder && finder->Handle(message, wParam, lParam)) return 0;
        return DefWindowProcW(window, message, wParam, lParam);
    }

    // Takes the thread's messages until the search has ended; answers whether it ended in time.
    bool PumpUntilEnded(DWORD timeoutMs = 60000) {
        const ULONGLONG start = GetTickCount64();
        while (finder_.Searching()) {
            if (GetTickCount64() - start > timeoutMs) return false;
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            // The queue is empty here, so the thread sleeps until something new arrives, for 10 ms
            // at most, rather than spinning. The bound also brings the loop back to its check of
            // the time.
            if (finder_.Searching()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        return true;
    }

    std::pair<DWORD, DWORD> Selection() const {
        DWORD start = 0, end = 0;
        // The positions are taken through the pointers because the message's return value has only
        // 16 bits for each, and the large texts here go past three million characters.
        SendMessageW(box_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return {start, end};
    }

    // One record is kept for each call of the OnEnd callback. The list is not cleared within a
    // test, so its size shows whether a search was reported exactly once.
    struct End {
        State state;
        std::wstring note;
    };
    HWND owner_ = nullptr;
    HWND box_ = nullptr;
    find::Finder finder_;
    std::vector<End> ends_;
};

TEST_F(FinderFixture, SelectsTheMatchAndSaysWhenItWrappedOrFoundNothing) {
    SetWindowTextW(box_, L"alpha beta\r\nbeta gamma");  // "beta" at 6 and 12
    SendMessageW(box_, EM_SETSEL, 12, 16);

    // The selection covers the second "beta", so the search goes on from 16, finds nothing up to
    // the end and wraps to the one at 6. A text this short is finished within Start, with no
    // message taken.
    finder_.Start(L"BETA", true, false);
    ASSERT_FALSE(finder_.Searching());
    EXPECT_EQ(Selection(), std::make_pair(DWORD{6}, DWORD{10}));
    ASSERT_EQ(ends_.size(), 1u);
    EXPECT_EQ(ends_.back().state, State::FoundWrapped);
    EXPECT_EQ(ends_.back().note, L"Passed the end; found from the top");

    // Each search goes on from the selection the last one left. Backward from 6 there is nothing,
    // so it wraps to 12, and the forward search after it wraps from 16 back to 6.
    finder_.Start(L"beta", false, true);
    EXPECT_EQ(Selection(), std::make_pair(DWORD{12}, DWORD{16}));
    ASSERT_EQ(ends_.size(), 2u);
    EXPECT_EQ(ends_.back().note, L"Passed the start; found from the bottom");

    finder_.Start(L"beta", true, true);
    EXPECT_EQ(Selection(), std::make_pair(DWORD{6}, DWORD{10}));
    ASSERT_EQ(ends_.size(), 3u);
    EXPECT_EQ(ends_.back().state, State::FoundWrapped);

    // The text and case rule of the last Start are used again. Going forward from 10, the match at
    // 12 is reached without a wrap, so the note is empty.
    ASSERT_TRUE(finder_.FindAgain(true));
    EXPECT_EQ(Selection(), std::make_pair(DWORD{12}, DWORD{16}));
    ASSERT_EQ(ends_.size(), 4u);
    EXPECT_EQ(ends_.back().state, State::Found);
    EXPECT_EQ(ends_.back().note, L"");

    finder_.Start(L"zebra", true, false);
    EXPECT_EQ(Selection(), std::make_pair(DWORD{12}, DWORD{16})) << "a search that found nothing moves nothing";
    ASSERT_EQ(ends_.size(), 5u);
    EXPECT_EQ(ends_.back().state, State::NotFound);
    EXPECT_EQ(ends_.back().note, L"Cannot find \"zebra\"");
}

TEST_F(FinderFixture, ALargeTextIsSearchedInTurnsBetweenTheWindowsMessages) {
    std::wstring text;
    for (int line = 0; text.size() < (3u << 20); ++line) text += L"line " + std::to_wstring(line) + L": some text\r\n";
    // The offset is taken before the word is appended, so it is where the match must start, beyond
    // everything the loop wrote.
    const size_t needle = text.size();
    text += L"needle";
    ASSERT_TRUE(SetWindowTextW(box_, text.c_str()));
    // This makes sure the box holds the whole text; otherwise a missing needle would look like a
    // fault of the search.
    ASSERT_EQ(static_cast<size_t>(GetWindowTextLengthW(box_)), text.size());

    finder_.Start(L"Needle", true, false);
    // The first turn has looked at no more than a part: the rest waits for the window's next messages.
    EXPECT_TRUE(finder_.Searching());
    // The selection moves only when a search ends with a match, so until then the caret stays at
    // the start, where setting the text put it.
    EXPECT_EQ(Selection(), std::make_pair(DWORD{0}, DWORD{0}));
    EXPECT_TRUE(ends_.empty());

    ASSERT_TRUE(PumpUntilEnded());
    EXPECT_EQ(Selection(), std::make_pair(static_cast<DWORD>(needle), static_cast<DWORD>(needle + 6)));
    ASSERT_EQ(ends_.size(), 1u);
    EXPECT_EQ(ends_.back().state, State::Found);
}

TEST_F(FinderFixture, ANewSearchOrACancelAbandonsOneInProgress) {
    std::wstring text;
    for (int line = 0; text.size() < (3u << 20); ++line) text += L"line " + std::to_wstring(line) + L": some text\r\n";
    text += L"needle";
    ASSERT_TRUE(SetWindowTextW(box_, text.c_str()));

    finder_.Start(L"needle", true, true);
    ASSERT_TRUE(finder_.Searching());
    // Superseded: only the second search ends, and it is told once.
    finder_.Start(L"line 1:", true, true);
    ASSERT_TRUE(PumpUntilEnded());
    ASSERT_EQ(ends_.size(), 1u);
    EXPECT_EQ(ends_.back().state, State::Found);
    EXPECT_EQ(Selection(), std::make_pair(DWORD{19}, DWORD{26}));

    finder_.Start(L"needle", true, true);
    ASSERT_TRUE(finder_.Searching());
    finder_.Cancel();
    EXPECT_FALSE(finder_.Searching());
    // Whatever it had posted or set goes by without a word.
    const ULONGLONG start = GetTickCount64();
    // Messages are dispatched for 300 ms so that anything left from the cancelled search does
    // reach the finder. The count of ends and the selection must then be what the second search
    // left.
    while (GetTickCount64() - start < 300) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    EXPECT_EQ(ends_.size(), 1u);
    EXPECT_EQ(Selection(), std::make_pair(DWORD{19}, DWORD{26}));
}

}  // namespace
