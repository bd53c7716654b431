#pragma once
// Drives KelvaneProbe.exe, the real program with a diagnostics message, for what only the window's own process
// can do or see: build a drop block, send WM_DPICHANGED with its rectangle, read a control's font.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/e2e/Driver.h"
#include "tests/reliability/probe/ProbeProtocol.h"
#include "tests/support/TestSupport.h"

namespace e2e {

inline std::wstring ProbePath() { return testing_support::BinaryDirectory() + L"\\KelvaneProbe.exe"; }

class ProbeClient {
public:
    // Starts the probe as a first instance and waits until its window is visible and answers the diagnostics.
    ProbeClient()
        : instance_(Instance::Launch(L"", testing_support::BinaryDirectory(), ProbePath())),
          message_(RegisterWindowMessageW(probe::kMessageName)),
          process_(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_VM_READ, FALSE, instance_.Pid())) {
        form_ = WaitForMarkedWindow();
        if (form_) WaitUntil([&] { return IsWindowVisible(form_) && Hooked(); });
    }

    HWND Form() const { return form_; }
    const Instance& Process() const { return instance_; }
    // Ready: the window is up and the diagnostics are hooked.
    bool Ready() const { return form_ && process_ && Hooked(); }

    // The answer, or -1 when the probe did not answer in time.
    LRESULT Ask(probe::Question question, LPARAM lParam = 0) const {
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutW(form_, message_, question, lParam, SMTO_NORMAL, 30000, &answer)) return -1;
        return static_cast<LRESULT>(answer);
    }

    // Asks with a copy of these bytes in the probe's own memory as lParam.
    LRESULT AskWith(probe::Question question, const void* data, size_t size) const {
        void* remote = VirtualAllocEx(process_.get(), nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (!remote) return -1;
        SIZE_T written = 0;
        LRESULT answer = -1;
        if (WriteProcessMemory(process_.get(), remote, data, size, &written) && written == size)
            answer = Ask(question, reinterpret_cast<LPARAM>(remote));
        VirtualFreeEx(process_.get(), remote, 0, MEM_RELEASE);
        return answer;
    }

    // Drops these files on the window; answers the drop block's handle in the probe (0: none was made).
    LRESULT Drop(const std::vector<std::wstring>& paths) const {
        std::wstring list;
        for (const auto& path : paths) list += path + L'\0';
        list += L'\0';
        return AskWith(probe::kDropFiles, list.data(), list.size() * sizeof(wchar_t));
    }

    void ChangeDpi(UINT dpi, const RECT& suggested) const {
        const probe::DpiChange change{dpi, suggested};
        AskWith(probe::kDpiChanged, &change, sizeof change);
    }

    LRESULT FontHeight(int controlId) const { return Ask(probe::kFontHeight, controlId); }
    // The width of the window's small (ICON_SMALL) or big (ICON_BIG) icon.
    LRESULT IconWidth(WPARAM which) const { return Ask(probe::kIconWidth, static_cast<LPARAM>(which)); }

    // The command line of the last restart the window registered; empty when none.
    std::wstring RestartCommand() const {
        const LRESULT length = Ask(probe::kRestartCommandLength);
        const LRESULT address = Ask(probe::kRestartCommandAddress);
        if (length <= 0 || address == 0 || address == -1) return {};
        std::wstring command(static_cast<size_t>(length), L'\0');
        SIZE_T read = 0;
        if (!ReadProcessMemory(process_.get(), reinterpret_cast<const void*>(address), command.data(),
                               command.size() * sizeof(wchar_t), &read) ||
            read != command.size() * sizeof(wchar_t))
            return L"<unreadable>";
        return command;
    }

    // The last accessible name the window asked for the control; "<none asked>" when it asked none.
    std::wstring AccessibleName(int controlId) const {
        const LRESULT length = Ask(probe::kAccessibleNameLength, controlId);
        if (length < 0) return L"<none asked>";
        const LRESULT address = Ask(probe::kAccessibleNameAddress, controlId);
        std::wstring name(static_cast<size_t>(length), L'\0');
        SIZE_T read = 0;
        if (address == 0 || address == -1 ||
            (length > 0 && (!ReadProcessMemory(process_.get(), reinterpret_cast<const void*>(address), name.data(),
                                               name.size() * sizeof(wchar_t), &read) ||
                            read != name.size() * sizeof(wchar_t))))
            return L"<unreadable>";
        return name;
    }

    // Stops the probe taking messages for this long, as a hung program does.
    void Hang(DWORD ms) const { PostMessageW(form_, message_, probe::kHang, static_cast<LPARAM>(ms)); }
    // Ends a Hang at once; answers whether the probe's wake event was there to set.
    bool Wake() const {
        const UniqueKernelHandle wake(
            OpenEventW(EVENT_MODIFY_STATE, FALSE, probe::WakeEventName(instance_.Pid()).c_str()));
        return wake && SetEvent(wake.get());
    }

    // The next hand-off meets this fault before the window sees it; answers whether it is in place.
    bool OnNextHandOff(probe::HandOffFault fault) const { return Ask(probe::kOnNextHandOff, fault) == 1; }

private:
    // The diagnostics answer: a window without them answers the registered message with 0. Asked for a fresh
    // handle's value, which is never 0 and cheap, where counting the kernel handles takes thousands of calls.
    bool Hooked() const { return Ask(probe::kFreshEvent) > 0; }

    Instance instance_;
    UINT message_;
    UniqueKernelHandle process_;
    HWND form_ = nullptr;
};

}  // namespace e2e
