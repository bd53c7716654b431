#include "document/BackgroundRead.h"

#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace document {

struct BackgroundRead::State {
    State(const Document& read, HWND to, UINT with, WPARAM number, std::optional<text::FileText::Choice> choice)
        : document(read), window(to), message(with), token(number), chosen(choice) {}

    Document document;
    HWND window;
    UINT message;
    WPARAM token;
    std::optional<text::FileText::Choice> chosen;
    std::mutex mutex;
    bool abandoned = false;
    bool done = false;
    std::optional<text::FileText> text;
    std::exception_ptr failure;

    // The read itself, on whichever thread runs it: nothing leaves it.
    static void Run(const std::shared_ptr<State>& state) noexcept {
        std::optional<text::FileText> text;
        std::exception_ptr failure;
        try {
            text.emplace(state->chosen ? state->document.Read(*state->chosen) : state->document.Read());
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard<std::mutex> lock(state->mutex);
            if (state->abandoned) return;  // the text goes with this thread
            state->text = std::move(text);
            state->failure = failure;
            state->done = true;
        }
        // A full queue (ten thousand messages) empties as the window works through it: try again until the message
        // is in, however long that takes, for a dropped message would leave the document unshown and unreported. A
        // window that is gone, or a read that a later command has abandoned, needs no answer.
        while (!PostMessageW(state->window, state->message, state->token, 0) && IsWindow(state->window)) {
            {
                const std::lock_guard<std::mutex> lock(state->mutex);
                if (state->abandoned) return;
            }
            Sleep(10);
        }
    }
};

BackgroundRead::BackgroundRead(const Document& document, HWND window, UINT message, WPARAM token,
                               std::optional<text::FileText::Choice> chosen)
    : state_(std::make_shared<State>(document, window, message, token, chosen)) {
    try {
        std::thread([state = state_] { State::Run(state); }).detach();
    } catch (const std::system_error&) {
        State::Run(state_);
    }
}

BackgroundRead::~BackgroundRead() {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    state_->abandoned = true;
}

text::FileText BackgroundRead::Take() {
    std::optional<text::FileText> text;
    std::exception_ptr failure;
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        if (!state_->done) throw files::FileError(ERROR_SUCCESS, L"The file is still being read.");
        text = std::move(state_->text);
        failure = std::exchange(state_->failure, nullptr);
        state_->done = false;
    }
    if (failure) std::rethrow_exception(failure);
    if (!text) throw files::FileError(ERROR_SUCCESS, L"The file's text was taken already.");
    return std::move(*text);
}

}  // namespace document
