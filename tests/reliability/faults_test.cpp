// Faults around the single instance: the first instance killed, its window closed while later instances send,
// and the registry refusing the registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "common/Text.h"
#include "common/UniqueHandle.h"
#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "mainwindow/frmKelvaneDemo.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/Session.h"
#include "tests/reliability/Reliability.h"
#include "tests/support/TestSupport.h"

using namespace e2e;
using namespace reliability;

namespace {

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

bool Terminate(const Instance& instance) {
    const UniqueKernelHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, instance.Pid()));
    if (!process) return false;
    const bool ended =
        TerminateProcess(process.get(), 77) && WaitForSingleObject(process.get(), 10000) == WAIT_OBJECT_0;
    return ended;
}

// Killed while idle or while its message box is open, the first instance leaves no mutex and no marked window
// behind: the very next launch is a first instance and shows its file.
TEST(Faults, NextLaunchAfterTheFirstInstanceIsKilledBecomesTheFirstInstance) {
    Session session;
    const int rounds = Count(4, 20);
    std::unique_ptr<Instance> first = std::make_unique<Instance>(Instance::Launch(L""));
    ASSERT_NE(WaitForMarkedWindow(), nullptr);
    int took = 0;
    for (int round = 0; round < rounds; ++round) {
        std::unique_ptr<Instance> missingSender;
        if (round % 2 == 1) {  // killed with its message box open and a sender waiting
            missingSender = std::make_unique<Instance>(
                Instance::Launch(Quoted(session.Folder() + L"\\missing-" + std::to_wstring(round) + L".qrx")));
            ASSERT_NE(WaitForMessageBox(first->Pid()), nullptr);
        }
        ASSERT_TRUE(Terminate(*first));
        if (missingSender) {
            const DWORD code = missingSender->WaitForExit();
            EXPECT_TRUE(code == mMain::kExitDone || code == mMain::kExitSendFailed) << "exit code " << code;
        }

        const std::string contents = "round " + std::to_string(round);
        const std::wstring path = session.Write(L"round-" + std::to_wstring(round) + L".qrx", contents);
        auto next = std::make_unique<Instance>(Instance::Launch(Quoted(path)));
        HWND form = nullptr;
        const bool appeared = WaitUntil([&] {
            form = FindMarkedWindow();
            return form && OwnerPid(form) == next->Pid() && IsWindowVisible(form);
        });
        EXPECT_TRUE(appeared) << "round " << round << ": the next launch showed no window of its own";
        if (!appeared) break;
        EXPECT_TRUE(next->Running());
        EXPECT_TRUE(InstanceMutexExists());
        EXPECT_EQ(ControlText(form, controls::kTxtDemo), text::FromAnsi(contents));
        ++took;
        first = std::move(next);
    }
    Figure("killed first instance: %d/%d next launches became the first instance at once", took, rounds);
    EXPECT_EQ(took, rounds);

    HWND form = FindMarkedWindow();
    ASSERT_NE(form, nullptr);
    CloseAndWait(form, *first);
    EXPECT_EQ(first->WaitForExit(), static_cast<DWORD>(mMain::kExitDone));
    EXPECT_FALSE(InstanceMutexExists());
}

// The window closed while later instances are handing over: every sender ends within a generous bound with
// "handed over", "no window" or "timed out", or, started after the close, becomes the next first instance.
TEST(Faults, WindowClosedWhileLaterInstancesSendLeavesNoSenderHanging) {
    Session session;
    HWND form = session.StartFirst();
    ASSERT_NE(form, nullptr);
    const int count = Count(20, 80);
    std::vector<Instance> senders;
    for (int i = 0; i < count; ++i) {
        const std::wstring path = session.Write(L"sent-" + std::to_wstring(i) + L".qrx", "sent " + std::to_string(i));
        senders.push_back(Instance::Launch(Quoted(path)));
        if (i == count / 2) PostMessageW(form, WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(session.First().WaitForExit(), static_cast<DWORD>(mMain::kExitDone));

    // Each sender must end within 15 s of the close, the generous bound on its 5 s wait; one that is still
    // running counts only as the new first instance, holding the marked window, which is then closed too.
    std::map<DWORD, int> codes;
    int becameFirst = 0;
    std::vector<bool> done(senders.size(), false);
    const auto unfinished = [&] { return std::count(done.begin(), done.end(), false); };
    WaitUntil(
        [&] {
            for (size_t i = 0; i < senders.size(); ++i) {
                if (done[i]) continue;
                if (!senders[i].Running()) {
                    ++codes[senders[i].WaitForExit(0)];
                    done[i] = true;
                    continue;
                }
                // One that found the mutex but no window says so in its notice (one at a time), read at once.
                if (HWND notice = WaitForMessageBox(senders[i].Pid(), 0)) AnswerMessageBox(notice);
                HWND own = FindMarkedWindow();
                if (own && OwnerPid(own) == senders[i].Pid() && IsWindowVisible(own)) {
                    ++becameFirst;
                    PostMessageW(own, WM_CLOSE, 0, 0);
                    EXPECT_EQ(senders[i].WaitForExit(), static_cast<DWORD>(mMain::kExitDone));
                    done[i] = true;
                }
            }
            return unfinished() == 0;
        },
        15000);
    const int hung = static_cast<int>(unfinished());
    Figure(
        "close while sending: %d senders: %d handed over (0), %d no window (2), %d timed out (3), %d other, %d "
        "became the next first instance, %d hung",
        count, codes[mMain::kExitDone], codes[mMain::kExitNoWindow], codes[mMain::kExitSendFailed],
        count - becameFirst - hung - codes[0] - codes[2] - codes[3], becameFirst, hung);
    EXPECT_EQ(hung, 0);
    EXPECT_EQ(codes[0] + codes[2] + codes[3] + becameFirst, count) << "a sender ended with another code (a crash?)";
    EXPECT_TRUE(WaitUntil([] { return !InstanceMutexExists() && !FindMarkedWindow(); }));
}

// A registry that refuses the registration, in the machine's classes and in the user's: the top-level error
// report, no window, exit code 1; the launches that came with it find no window and end; once the refusal is
// lifted the next launch runs normally. A volatile class key refuses the non-volatile verb keys beneath it.
constexpr wchar_t kRefusedClass[] = L"KelvaneDemo.KelvaneFile";
constexpr wchar_t kUserClasses[] = L"Software\\Classes\\";

void CreateVolatile(HKEY root, const std::wstring& path) {
    RegDeleteTreeW(root, path.c_str());
    ASSERT_EQ(testing_support::CreateVolatileKey(root, path), ERROR_SUCCESS);
}

void RemoveUserRegistration() {
    RegDeleteTreeW(HKEY_CURRENT_USER, (kUserClasses + std::wstring(kRefusedClass)).c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, (kUserClasses + std::wstring(L".QRX")).c_str());
}

class RegistryRefusal : public ::testing::Test {
protected:
    static constexpr const wchar_t* kClass = kRefusedClass;
    void SetUp() override {
        CreateVolatile(HKEY_CLASSES_ROOT, kClass);
        CreateVolatile(HKEY_CURRENT_USER, kUserClasses + std::wstring(kClass));
    }
    void TearDown() override { Lift(); }
    static void Lift() {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, kClass);
        RemoveUserRegistration();
    }
    Session session_;
};

// The machine's classes alone refuse: every launch of the storm goes on through the per-user registration, one
// first instance and the rest handed over, and the user's classes name this copy.
class MachineRegistryRefusal : public ::testing::Test {
protected:
    void SetUp() override {
        RemoveUserRegistration();
        CreateVolatile(HKEY_CLASSES_ROOT, kRefusedClass);
    }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, kRefusedClass);
        RemoveUserRegistration();
    }
    Session session_;
};

TEST_F(MachineRegistryRefusal, GivesThePerUserRegistrationAndEveryLaunchGoesOn) {
    const int count = Count(4, 12);
    std::vector<std::wstring> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(Quoted(session_.Write(L"per-user-" + std::to_wstring(i) + L".qrx", "x")));
    std::vector<Instance> launches = LaunchAll(arguments);

    ASSERT_TRUE(WaitUntil([] { return MarkedWindows().size() == 1; }, 15000)) << "no first instance";
    HWND form = MarkedWindows().front();
    const DWORD firstPid = OwnerPid(form);
    std::map<DWORD, int> codes;
    int reports = 0;
    for (const Instance& launch : launches) {
        reports += static_cast<int>(MessageBoxes(launch.Pid()).size());
        if (launch.Pid() != firstPid) ++codes[launch.WaitForExit(15000)];
    }
    EXPECT_EQ(reports, 0) << "no report";
    EXPECT_EQ(codes[mMain::kExitDone], count - 1) << "the other launches hand over";

    int written = 0;
    for (const RegistryRow& row : RegistrationRows(KelvanePath())) {
        wchar_t data[512] = {};
        DWORD size = sizeof data - sizeof(wchar_t);
        const LONG read = RegGetValueW(HKEY_CURRENT_USER, (kUserClasses + row.key).c_str(), nullptr, RRF_RT_REG_SZ,
                                       nullptr, data, &size);
        EXPECT_EQ(read, ERROR_SUCCESS) << text::ToUtf8(row.key);
        EXPECT_EQ(std::wstring(data), row.data) << text::ToUtf8(row.key);
        written += read == ERROR_SUCCESS && row.data == data;
    }
    Figure(
        "registry refusal, machine's classes only: %d launches: 1 first instance through the per-user "
        "registration (%d of 7 values in the user's classes), %d handed over (0), %d reports",
        count, written, codes[mMain::kExitDone], reports);
    const Instance* first = nullptr;
    for (const Instance& launch : launches)
        if (launch.Pid() == firstPid) first = &launch;
    ASSERT_NE(first, nullptr);
    CloseAndWait(form, *first);
    EXPECT_EQ(first->WaitForExit(), 0u);
}

TEST_F(RegistryRefusal, EndsEveryLaunchWithoutAWindowAndTheNextLaunchAfterItRunsNormally) {
    const int count = Count(4, 12);
    std::vector<std::wstring> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(Quoted(session_.Write(L"refused-" + std::to_wstring(i) + L".qrx", "x")));
    std::vector<Instance> launches = LaunchAll(arguments);

    // Exactly one launch holds the mutex and shows the report; the others wait for a window that never comes.
    HWND report = nullptr;
    const Instance* reporting = nullptr;
    WaitUntil([&] {
        for (const Instance& launch : launches)
            if (!MessageBoxes(launch.Pid()).empty()) {
                report = MessageBoxes(launch.Pid()).front();
                reporting = &launch;
            }
        return report != nullptr;
    });
    ASSERT_NE(report, nullptr) << "no top-level error report";
    EXPECT_EQ(WindowText(report), L"Kelvane");
    const std::wstring reportText = MessageBoxText(report);
    EXPECT_NE(reportText.find(L"26001"), std::wstring::npos) << text::ToUtf8(reportText);
    EXPECT_EQ(MessageBoxIcon(report), IDI_HAND) << "the report shows the error icon";
    EXPECT_EQ(MessageBoxButtons(report), std::vector<int>{IDOK});
    EXPECT_TRUE(MarkedWindows().empty());

    std::map<DWORD, int> codes;
    for (const Instance& launch : launches)
        if (&launch != reporting) ++codes[WaitForExitAnsweringNotice(launch, IDOK, nullptr, 15000)];
    EXPECT_EQ(codes[mMain::kExitNoWindow], count - 1) << "the other launches must end: no window";
    EXPECT_TRUE(MarkedWindows().empty());
    AnswerMessageBox(report);
    const DWORD reportedCode = reporting->WaitForExit();
    EXPECT_EQ(reportedCode, 1u);  // the top-level report's documented exit code
    EXPECT_FALSE(InstanceMutexExists());

    Lift();
    const std::wstring after = session_.Write(L"after.qrx", "after the refusal");
    HWND form = session_.StartFirst(Quoted(after));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"after the refusal");
    UniqueRegKey verb;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, (std::wstring(kClass) + L"\\shell\\open\\command").c_str(), 0, KEY_READ,
                            verb.put()),
              ERROR_SUCCESS);
    Figure(
        "registry refusal, both classes: %d launches: 1 top-level report with 26001 (exit %lu), %d ended with no "
        "window (2), no "
        "marked window; next launch after the refusal lifted runs normally",
        count, static_cast<unsigned long>(reportedCode), codes[mMain::kExitNoWindow]);
    session_.ExpectStillAnswers(form);
}

}  // namespace
