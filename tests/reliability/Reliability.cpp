#include "tests/reliability/Reliability.h"

#include <psapi.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "common/Text.h"
#include "launch/mMain.h"
#include "tests/support/TestSupport.h"

namespace reliability {

bool Soak() {
    const char* value = std::getenv("KELVANE_SOAK");
    return value && std::string(value) == "1";
}

int Count(int bounded, int soak) { return Soak() ? soak : bounded; }

void Figure(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
    std::fflush(stdout);
}

std::wstring ProbePath() { return testing_support::BinaryDirectory() + L"\\KelvaneProbe.exe"; }

std::string QuotedAnsi(const std::wstring& path) { return text::ToAnsi(L"\"" + path + L"\""); }

std::wstring LongControlText(HWND form, int controlId, DWORD timeoutMs) {
    HWND control = GetDlgItem(form, controlId);
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, timeoutMs, &length)) return L"<no answer>";
    std::wstring value(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXT, value.size(), reinterpret_cast<LPARAM>(value.data()), SMTO_NORMAL,
                             timeoutMs, &copied))
        return L"<no answer>";
    value.resize(copied);
    return value;
}

bool Answers(HWND window, DWORD timeoutMs) {
    DWORD_PTR length = 0;
    return SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, timeoutMs, &length) != 0;
}

double WorkingSetMb(DWORD pid) {
    const UniqueKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!process || !GetProcessMemoryInfo(process.get(), &counters, sizeof counters)) return -1;
    return static_cast<double>(counters.WorkingSetSize) / (1024.0 * 1024.0);
}

void StormOfUndeliverableHandOffs(HWND form, int count) {
    const std::string payload(2u << 20, 'x');
    std::atomic<int> next{0};
    std::vector<std::thread> senders;
    for (int i = 0; i < 4; ++i)
        senders.emplace_back([&] {
            while (next++ < count) e2e::SendCopyData(form, payload, 500);
        });
    for (auto& sender : senders) sender.join();
}

BoxAnswerer::BoxAnswerer(DWORD pid) : pid_(pid), thread_([this] { Run(); }) {}

BoxAnswerer::~BoxAnswerer() {
    stop_ = true;
    thread_.join();
}

size_t BoxAnswerer::Answered() const {
    std::lock_guard lock(mutex_);
    return texts_.size();
}

std::vector<std::wstring> BoxAnswerer::Texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
}

std::vector<std::wstring> BoxAnswerer::TextsSince(size_t count) const {
    std::lock_guard lock(mutex_);
    return {texts_.begin() + static_cast<std::ptrdiff_t>(std::min(count, texts_.size())), texts_.end()};
}

void BoxAnswerer::Run() {
    while (!stop_) {
        for (HWND box : e2e::MessageBoxes(pid_)) {
            {
                std::lock_guard lock(mutex_);
                if (answered_.count(box)) continue;
            }
            // The box's own caption and text, read before it goes.
            std::wstring seen = e2e::WindowText(box) + L"|" + e2e::MessageBoxText(box);
            {
                std::lock_guard lock(mutex_);
                answered_.insert(box);
                texts_.push_back(std::move(seen));
            }
            e2e::AnswerMessageBox(box);
        }
        // A closed box's handle may come back for a later box.
        {
            std::lock_guard lock(mutex_);
            for (auto it = answered_.begin(); it != answered_.end();)
                it = IsWindow(*it) ? std::next(it) : answered_.erase(it);
        }
        Sleep(1);
    }
}

std::vector<e2e::Instance> LaunchAll(const std::vector<std::wstring>& arguments, const std::wstring& exe) {
    std::vector<e2e::Instance> instances;
    instances.reserve(arguments.size());
    for (const auto& a : arguments) instances.push_back(e2e::Instance::Launch(a, L"", exe));
    return instances;
}

DWORD OwnerPid(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

namespace {
BOOL CALLBACK CollectMarked(HWND window, LPARAM list) {
    if (mMain::IsAppWindow(window)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}
}  // namespace

std::vector<HWND> MarkedWindows() {
    std::vector<HWND> found;
    EnumWindows(CollectMarked, reinterpret_cast<LPARAM>(&found));
    return found;
}

}  // namespace reliability
