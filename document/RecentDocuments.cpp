#include "document/RecentDocuments.h"

#include <shlobj.h>

#include <atomic>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "common/UniqueHandle.h"
#include "platform/SystemLibrary.h"

namespace document {
namespace {

std::atomic<RecentDocumentAdder> recentDocumentAdder{nullptr};  // nullptr: the shell's

// Hands documents to SHAddToRecentDocs on a thread of its own, never the window's: the shell writes a shortcut
// through COM and may wait, and under Wine, after a storm of hostile messages to the window, the call never came
// back (measured: the window stopped answering). One thread for the whole process, started on first use; if it
// is stuck, at most kMostPending documents wait and the oldest go first. The thread takes its messages while it
// waits, as an apartment's thread must.
class RecentDocuments {
public:
    // Never destroyed: the thread may be waiting on it until the process ends.
    static RecentDocuments& Instance() {
        static RecentDocuments* const instance = new RecentDocuments;
        return *instance;
    }

    void Add(std::wstring path) {
        if (!wake_) return;
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!started_) {
            std::thread(&RecentDocuments::Run, this).detach();
            started_ = true;
        }
        if (pending_.size() >= kMostPending) pending_.pop_front();
        pending_.push_back(std::move(path));
        ResetEvent(idle_.get());
        SetEvent(wake_.get());
    }

    bool WaitUntilIdle(DWORD timeoutMs) const { return WaitForSingleObject(idle_.get(), timeoutMs) == WAIT_OBJECT_0; }

private:
    static constexpr size_t kMostPending = 16;

    RecentDocuments()
        : wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)), idle_(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

    [[noreturn]] void Run() noexcept {
        const auto initialize =
            toolkit::SystemFunction<HRESULT(WINAPI*)(LPVOID, DWORD)>(L"ole32.dll", "CoInitializeEx");
        if (initialize) initialize(nullptr, COINIT_APARTMENTTHREADED);
        const auto add = toolkit::SystemFunction<void(WINAPI*)(UINT, LPCVOID)>(L"shell32.dll", "SHAddToRecentDocs");
        const HANDLE wake = wake_.get();
        for (;;) {
            MsgWaitForMultipleObjects(1, &wake, FALSE, INFINITE, QS_ALLINPUT);
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            std::deque<std::wstring> taken;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                taken.swap(pending_);
            }
            for (const std::wstring& path : taken) {
                if (const RecentDocumentAdder adder = recentDocumentAdder.load())
                    adder(path.c_str());
                else if (add)
                    add(SHARD_PATHW, path.c_str());
            }
            const std::lock_guard<std::mutex> lock(mutex_);
            if (pending_.empty()) SetEvent(idle_.get());
        }
    }

    UniqueKernelHandle wake_;  // set when a document is pending
    UniqueKernelHandle idle_;  // set while no document is pending or being added
    std::mutex mutex_;
    std::deque<std::wstring> pending_;
    bool started_ = false;
};

}  // namespace

void SetRecentDocumentAdder(RecentDocumentAdder adder) { recentDocumentAdder.store(adder); }

bool WaitForRecentDocuments(DWORD timeoutMs) { return RecentDocuments::Instance().WaitUntilIdle(timeoutMs); }

void AddRecentDocument(const std::wstring& fullPath) {
    // A document the shell is not told of loses nothing: no thread or no memory for it only skips it.
    try {
        RecentDocuments::Instance().Add(fullPath);
    } catch (const std::exception&) {
    }
}

}  // namespace document
