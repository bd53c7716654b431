#pragma once
// A document's file read, and its encoding decided, on a thread of its own, never the window's: a large or sparse
// file takes seconds to read (a sparse file of 1.2 GB: 3 to 5 s), and a window that long without answering counts
// as not responding. The window is told by a message posted to it once the text is ready or the read failed.
#include <windows.h>

#include <memory>
#include <optional>

#include "document/Document.h"
#include "document/FileText.h"

namespace document {

class BackgroundRead {
public:
    // Reads the document's file, then posts message to window with token as its wParam. Where no thread can be
    // started, reads at once, on the caller's thread, and posts the same.
    BackgroundRead(const Document& document, HWND window, UINT message, WPARAM token,
                   std::optional<text::FileText::Choice> chosen = std::nullopt);
    // Abandons the read if it is still going: its thread ends on its own, keeps nothing and posts nothing.
    ~BackgroundRead();
    BackgroundRead(const BackgroundRead&) = delete;
    BackgroundRead& operator=(const BackgroundRead&) = delete;

    // Once the message came: the file's text, once. The read's own failure (files::FileError, std::bad_alloc) is
    // raised here; asked before the message, or again, a FileError says so.
    text::FileText Take();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace document
