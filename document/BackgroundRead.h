#pragma once
// A document's file read, and its encoding decided, on a thread of its own, never the window's: a large or sparse
// file takes seconds to read (a sparse file of 1.2 GB: 3 to 5 s), and a window that long without answering counts
// as not responding. The window is told by a message posted to it once the text is ready or the read failed.
#include <windows.h>

#include <memory>
#include <optional>
#include <thread>

#include "document/Document.h"
#include "document/FileLayer.h"
#include "document/FileText.h"

namespace document {

class BackgroundRead {
public:
    // Reads the document's file, opened already (in the encoding chosen, or as decided from its bytes), then posts
    // message to window with token as its wParam. A read it supersedes is told to stop first, and this one takes
    // its own room only once that one has given its pages back, on this read's thread, so that the two never hold
    // their files' bytes at once. Where no thread can be started, all this happens at once, on the caller's
    // thread, and the same is posted.
    BackgroundRead(const Document& document, files::OpenFile file, HWND window, UINT message, WPARAM token,
                   std::optional<text::FileText::Choice> chosen = std::nullopt,
                   std::optional<BackgroundRead> superseded = std::nullopt);
    // Stops the read and waits for its thread, which ends within one piece of the file (and a read it superseded
    // before it, stopped already).
    ~BackgroundRead();
    BackgroundRead(BackgroundRead&&) noexcept = default;
    BackgroundRead& operator=(BackgroundRead&&) = delete;
    BackgroundRead(const BackgroundRead&) = delete;
    BackgroundRead& operator=(const BackgroundRead&) = delete;

    // Tells the read that it is no longer wanted, and returns at once. Between two pieces of the file the read
    // sees it, ends and gives its pages back on its own thread (a read already done drops its text there); it
    // posts nothing from then on, and a message it posted before is to be ignored.
    void Stop() noexcept;
    bool Stopped() const noexcept;

    // Once the message came: the file's text, once. The read's own failure (files::FileError, std::bad_alloc) is
    // raised here; asked before the message, again, or after Stop, a FileError says so.
    text::FileText Take();

private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace document
