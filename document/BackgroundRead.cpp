#include "document/BackgroundRead.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <utility>

namespace document {

struct BackgroundRead::State {
    State(const Document& read, files::OpenFile opened, HWND to, UINT with, WPARAM number,
          std::optional<text::FileText::Choice> choice, std::optional<BackgroundRead> earlier)
        : document(read),
          file(std::move(opened)),
          window(to),
          message(with),
          token(number),
          chosen(choice),
          superseded(std::move(earlier)) {}

    Document document;
    files::OpenFile file;  // until the read takes it
    HWND window;
    UINT message;
    WPARAM token;
    std::optional<text::FileText::Choice> chosen;
    std::optional<BackgroundRead> superseded;  // until the read has ended it
    std::stop_source stop;
    std::mutex mutex;
    std::condition_variable_any change;  // the text taken, or the read stopped
    bool done = false;
    bool taken = false;
    std::optional<text::FileText> text;
    std::exception_ptr failure;

    // The read itself, on whichever thread runs it: nothing leaves it. Whatever the read holds when it is stopped
    // goes here, on its own thread, as soon as it sees the stop.
    static void Run(const std::shared_ptr<State>& state) noexcept {
        // The superseded read was told to stop: once its thread has ended, its pages are back.
        state->superseded.reset();
        const std::stop_token stopped = state->stop.get_token();
        std::optional<text::FileText> text;
        std::exception_ptr failure;
        try {
            files::OpenFile file = std::move(state->file);
            if (stopped.stop_requested()) return;
            text.emplace(state->document.Read(std::move(file), state->chosen, stopped));
        } catch (const files::ReadStopped&) {
            return;  // its pages went as it unwound
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard<std::mutex> lock(state->mutex);
            if (stopped.stop_requested()) return;  // the text goes with this thread, after the lock
            state->text = std::move(text);
            state->failure = failure;
            state->done = true;
        }
        // A full queue (ten thousand messages) empties as the window works through it: try again until the message
        // is in, however long that takes, for a dropped message would leave the document unshown and unreported. A
        // window that is gone, or a read that a later command has stopped, needs no answer.
        bool posted = false;
        while (!stopped.stop_requested() && !(posted = PostMessageW(state->window, state->message, state->token, 0)) &&
               IsWindow(state->window))
            Sleep(10);
        // Until the window takes the text, or it is no longer wanted: then it goes here, not on the window's thread.
        std::unique_lock<std::mutex> lock(state->mutex);
        if (posted) state->change.wait(lock, stopped, [&] { return state->taken; });
        text = std::move(state->text);
        state->text.reset();
        state->failure = nullptr;
        lock.unlock();
    }
};

BackgroundRead::BackgroundRead(const Document& document, files::OpenFile file, HWND window, UINT message, WPARAM token,
                               std::optional<text::FileText::Choice> chosen, std::optional<BackgroundRead> superseded) {
    if (superseded) superseded->Stop();
    state_ = std::make_shared<State>(document, std::move(file), window, message, token, chosen, std::move(superseded));
    try {
        thread_ = std::thread([state = state_] { State::Run(state); });
    } catch (const std::system_error&) {
        State::Run(state_);
    }
}

BackgroundRead::~BackgroundRead() {
    if (!state_) return;  // moved from
    state_->stop.request_stop();
    if (thread_.joinable()) thread_.join();
}

// The read's wait for the window takes the stop too: it cannot miss it.
void BackgroundRead::Stop() noexcept {
    if (state_) state_->stop.request_stop();
}

// One moved from reads nothing: stopped.
bool BackgroundRead::Stopped() const noexcept { return !state_ || state_->stop.stop_requested(); }

text::FileText BackgroundRead::Take() {
    std::optional<text::FileText> text;
    std::exception_ptr failure;
    if (Stopped()) throw files::FileError(ERROR_SUCCESS, L"The read was stopped.");
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        if (!state_->done) throw files::FileError(ERROR_SUCCESS, L"The file is still being read.");
        text = std::move(state_->text);
        state_->text.reset();
        failure = std::exchange(state_->failure, nullptr);
        state_->done = false;
        state_->taken = true;
    }
    state_->change.notify_all();
    if (failure) std::rethrow_exception(failure);
    if (!text) throw files::FileError(ERROR_SUCCESS, L"The file's text was taken already.");
    return std::move(*text);
}

}  // namespace document
