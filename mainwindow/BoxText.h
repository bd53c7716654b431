#pragma once
// What the display, the search and the caret's place share about the text box: the clock their turns are timed by,
// the way a message reaches the box, and the box's text read where the box keeps it.
#include <windows.h>

#include <string>
#include <string_view>

#include "common/UniqueHandle.h"
#include "platform/Toolkit.h"

namespace box_text {

// Milliseconds from the performance counter.
inline double NowMs() {
    static const double perMs = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / perMs;
}

// A message to the box, answered as SendMessageW answers it, but reaching the box of this thread even once Wine
// refuses SendMessageW within the thread (toolkit::SendToWindow). Through SendMessageW alone the display then read
// the box as emptied, stopped, and could not make it editable again.
inline LRESULT ToBox(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    return toolkit::SendToWindow(box, message, wParam, lParam);
}

// The box's first characters (up to its whole text), read in place: the box's own text, locked for as long as this
// lives (the box may move it whenever it changes, so never across a message to it that changes the text); a copy
// where the box gives no handle to its text.
class TextInPlace {
public:
    explicit TextInPlace(HWND box, size_t most = std::wstring::npos)
        : locked_(reinterpret_cast<HLOCAL>(ToBox(box, EM_GETHANDLE, 0, 0))) {
        size_t length = static_cast<size_t>(ToBox(box, WM_GETTEXTLENGTH, 0, 0));
        if (most < length) length = most;
        if (locked_.get()) {
            text_ = {static_cast<const wchar_t*>(locked_.get()), length};
            return;
        }
        copy_.resize(length + 1);
        copy_.resize(static_cast<size_t>(ToBox(box, WM_GETTEXT, copy_.size(), reinterpret_cast<LPARAM>(copy_.data()))));
        text_ = copy_;
    }
    TextInPlace(const TextInPlace&) = delete;
    TextInPlace& operator=(const TextInPlace&) = delete;

    std::wstring_view Text() const { return text_; }

private:
    LockedLocal locked_;
    std::wstring copy_;
    std::wstring_view text_;
};

}  // namespace box_text
