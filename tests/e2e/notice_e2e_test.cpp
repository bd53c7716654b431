// The notice of a later launch that cannot hand its command line over: for a copy that is not responding it
// offers to end that copy (and only that one) and carry on as the first instance; for one that is only busy it
// offers nothing; one notice at a time; and each answer ends the launch with the documented code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "common/SystemMessage.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/ProbeClient.h"
#include "tests/e2e/Session.h"

using namespace e2e;

namespace {

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

// The real program (the probe build), made not responding: it takes no message for a minute, and the system
// counts its window as hung once it has taken none for about 5 s.
class HungCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(probe_.Ready());
        probe_.Hang(60000);
        ASSERT_TRUE(WaitUntil([&] { return IsHungAppWindow(probe_.Form()) != FALSE; }, 15000))
            << "the system never counted the probe as not responding";
    }

    // The notice of a launch with this document, as it first shows.
    HWND WaitForNotice(const Instance& launch) const {
        const ULONGLONG start = GetTickCount64();
        HWND box = WaitForMessageBox(launch.Pid(), 10000);
        // A copy the system already counts as hung is not waited for: the notice comes before the 5 s that a
        // wait for it would take by itself. (At once means 0.2 s idle; 2.4 to 3.9 s measured at a load of 8 to
        // 10 times the cores: the launch's own start.)
        EXPECT_LT(GetTickCount64() - start, 5000u) << "the launch waited for a copy the system knew was hung";
        return box;
    }

    Session session_;
    const ProbeClient probe_;
};

TEST_F(HungCopyTest, NoticeOffersToEndItNoKeepsEverythingAndASecondLaunchMeanwhileShowsNone) {
    const std::wstring path = session_.Write(L"waiting.qrx", "waiting");
    Instance later = Instance::Launch(Quoted(path));
    HWND notice = WaitForNotice(later);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(WindowText(notice), L"Kelvane");
    const std::wstring text = MessageBoxText(notice);
    EXPECT_TRUE(Contains(text, L"not responding")) << "the notice does not say what happened";
    EXPECT_TRUE(Contains(text, path)) << "the notice does not name the document";
    EXPECT_EQ(MessageBoxButtons(notice), (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(MessageBoxIcon(notice), IDI_EXCLAMATION);

    // At most one notice on screen: a launch meanwhile ends without one, with the code of a hand-off not taken.
    Instance second = Instance::Launch(Quoted(path));
    EXPECT_EQ(second.WaitForExit(), 3u);
    EXPECT_TRUE(MessageBoxes(second.Pid()).empty());

    // Enter, as a user who reads no further presses it: the default button is No (MB_DEFBUTTON2). Wine's box
    // answers DM_GETDEFID with IDOK (1) whatever its default (measured), so the key itself is pressed, on the
    // button that has the focus.
    GUITHREADINFO focus{};
    focus.cbSize = sizeof focus;
    ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(notice, nullptr), &focus));
    ASSERT_NE(focus.hwndFocus, nullptr) << "nothing in the notice has the focus";
    PostMessageW(focus.hwndFocus, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageW(focus.hwndFocus, WM_KEYUP, VK_RETURN, 0xC0000001);
    EXPECT_EQ(later.WaitForExit(), 3u) << "no: the hand-off was not made";
    EXPECT_TRUE(probe_.Process().Running()) << "no must end nothing";
    EXPECT_TRUE(InstanceMutexExists());
    EXPECT_EQ(FindMarkedWindow(), probe_.Form());
}

TEST_F(HungCopyTest, YesEndsThatCopyAndTheLaunchBecomesTheFirstInstanceShowingTheDocument) {
    const std::wstring path = session_.Write(L"taken over.qrx", "shown by the new first instance");
    Instance later = Instance::Launch(Quoted(path));
    HWND notice = WaitForNotice(later);
    ASSERT_NE(notice, nullptr);
    PressMessageBoxButton(notice, IDYES);

    EXPECT_EQ(probe_.Process().WaitForExit(), 5u) << "the copy that was not responding was not ended";
    HWND form = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        form = FindMarkedWindow();
        DWORD owner = 0;
        if (form) GetWindowThreadProcessId(form, &owner);
        return owner == later.Pid() && IsWindowVisible(form);
    })) << "the launch did not become the first instance";
    EXPECT_TRUE(later.Running());
    EXPECT_TRUE(InstanceMutexExists());
    EXPECT_EQ(ControlText(form, controls::kLblCurrent), path);
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"shown by the new first instance");
    session_.ExpectStillAnswers(form);

    CloseAndWait(form, later);
    EXPECT_EQ(later.WaitForExit(), 0u);
    EXPECT_FALSE(InstanceMutexExists());
}

// The copy answers again while the notice is up (the test wakes it and waits until the system no longer counts it
// hung and it takes a message): "Yes" then ends nothing, and the document goes to that copy as from any later launch.
TEST_F(HungCopyTest, YesEndsNothingWhenTheCopyAnswersAgainAndHandsItTheDocument) {
    const std::wstring path = session_.Write(L"recovered.qrx", "shown by the copy that recovered");
    Instance later = Instance::Launch(Quoted(path));
    HWND notice = WaitForNotice(later);
    ASSERT_NE(notice, nullptr);
    ASSERT_EQ(MessageBoxButtons(notice), (std::vector<int>{IDYES, IDNO}));

    ASSERT_TRUE(probe_.Wake());
    ASSERT_TRUE(WaitUntil([&] { return IsHungAppWindow(probe_.Form()) == FALSE; }, 15000))
        << "the probe did not recover";
    DWORD_PTR result = 0;
    ASSERT_NE(SendMessageTimeoutW(probe_.Form(), WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result), 0)
        << "the probe does not answer";
    PressMessageBoxButton(notice, IDYES);

    EXPECT_EQ(later.WaitForExit(), 0u) << "the hand-off of a later launch ends with 0";
    EXPECT_TRUE(probe_.Process().Running()) << "a copy that answers was ended";
    EXPECT_EQ(FindMarkedWindow(), probe_.Form());
    EXPECT_EQ(ControlText(probe_.Form(), controls::kLblCurrent), path);
    EXPECT_EQ(ControlText(probe_.Form(), controls::kTxtDemo), L"shown by the copy that recovered");
}

// "Yes", and the copy answers again, so it is not ended, then stops again when the command comes (the probe takes
// no message from the hand-off on): after the hand-off's 5 s one more notice says so, offering nothing, and the
// launch ends with the code of a hand-off not taken. Before, it ended so in silence.
TEST_F(HungCopyTest, YesThenTheCopyAnswersAndStopsAgainGivesOneNoticeSayingItWasNotEnded) {
    const std::wstring path = session_.Write(L"stopped again.qrx", "never shown by the launch");
    Instance later = Instance::Launch(Quoted(path));
    HWND notice = WaitForNotice(later);
    ASSERT_NE(notice, nullptr);
    ASSERT_EQ(MessageBoxButtons(notice), (std::vector<int>{IDYES, IDNO}));
    ASSERT_TRUE(probe_.Wake());
    ASSERT_TRUE(WaitUntil([&] { return IsHungAppWindow(probe_.Form()) == FALSE; }, 15000))
        << "the probe did not recover";
    ASSERT_TRUE(probe_.OnNextHandOff(probe::kHangOnHandOff));
    PressMessageBoxButton(notice, IDYES);
    const ULONGLONG yes = GetTickCount64();

    HWND again = nullptr;
    // Generous: the hand-off's own 5 s, then the box.
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (HWND box : MessageBoxes(later.Pid()))
                if (box != notice) again = box;
            return again != nullptr || !later.Running();
        },
        30000));
    ASSERT_NE(again, nullptr) << "after Yes the launch ended without a word (exit " << later.WaitForExit(0) << ")";
    std::printf("stopped again: the notice came %.1f s after Yes\n",
                static_cast<double>(GetTickCount64() - yes) / 1000.0);
    EXPECT_EQ(WindowText(again), L"Kelvane");
    const std::wstring text = MessageBoxText(again);
    EXPECT_TRUE(Contains(text, L"not ended")) << "the notice does not say the copy was left running";
    EXPECT_TRUE(Contains(text, path)) << "the notice does not name the document";
    EXPECT_EQ(MessageBoxButtons(again), std::vector<int>{IDOK});
    AnswerMessageBox(again);
    EXPECT_EQ(later.WaitForExit(), 3u) << "the command was not taken";
    EXPECT_TRUE(probe_.Process().Running()) << "a copy that answered was ended";
    EXPECT_EQ(FindMarkedWindow(), probe_.Form());
    EXPECT_TRUE(probe_.Wake());
}

// "Yes", and the copy answers again, so it is not ended, then goes when the command comes (the probe ends itself,
// the hand-off unanswered): the launch waits for it and carries on as the first instance, showing the document.
TEST_F(HungCopyTest, YesThenTheCopyAnswersAndGoesMakesTheLaunchTheFirstInstanceShowingTheDocument) {
    const std::wstring path = session_.Write(L"after it went.qrx", "shown after the copy went");
    Instance later = Instance::Launch(Quoted(path));
    HWND notice = WaitForNotice(later);
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(probe_.Wake());
    ASSERT_TRUE(WaitUntil([&] { return IsHungAppWindow(probe_.Form()) == FALSE; }, 15000))
        << "the probe did not recover";
    ASSERT_TRUE(probe_.OnNextHandOff(probe::kExitOnHandOff));
    PressMessageBoxButton(notice, IDYES);

    EXPECT_EQ(probe_.Process().WaitForExit(), probe::kExitOnHandOffCode) << "the copy did not go by itself";
    HWND form = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        form = FindMarkedWindow();
        DWORD owner = 0;
        if (form) GetWindowThreadProcessId(form, &owner);
        return owner == later.Pid() && IsWindowVisible(form);
    })) << "the launch did not become the first instance (exit "
        << later.WaitForExit(0) << ")";
    EXPECT_EQ(ControlText(form, controls::kLblCurrent), path);
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"shown after the copy went");
    EXPECT_TRUE(MessageBoxes(later.Pid()).empty());
    CloseAndWait(form, later);
    EXPECT_EQ(later.WaitForExit(), 0u);
}

// Busy, not hung: a copy that holds the hand-off unanswered while its thread still takes every other message (the
// probe does so, as an older build's message box did). After 5 s the sender says so and offers nothing to end.
TEST(BusyCopyTest, NoticeSaysItDidNotAnswerAndOffersNothingToEnd) {
    Session session;
    const ProbeClient probe;
    ASSERT_TRUE(probe.Ready());
    ASSERT_TRUE(probe.OnNextHandOff(probe::kHoldHandOff));
    const std::wstring path = session.Write(L"held.qrx", "held");
    Instance held = Instance::Launch(Quoted(path));

    HWND notice = WaitForMessageBox(held.Pid(), 15000);
    ASSERT_NE(notice, nullptr) << "the sender that timed out said nothing";
    // Busy, not hung: the copy's thread still takes messages. Asked by a message it must answer (a generous bound),
    // not by IsHungAppWindow, which the system decides by time and a loaded machine can tip.
    DWORD_PTR answer = 0;
    EXPECT_TRUE(SendMessageTimeoutW(probe.Form(), WM_NULL, 0, 0, SMTO_NORMAL, 30000, &answer))
        << "the copy stopped taking messages while it held the hand-off";
    EXPECT_EQ(WindowText(notice), L"Kelvane");
    EXPECT_EQ(MessageBoxButtons(notice), std::vector<int>{IDOK});
    EXPECT_TRUE(Contains(MessageBoxText(notice), path));
    EXPECT_FALSE(Contains(MessageBoxText(notice), L"not responding"));
    AnswerMessageBox(notice);
    EXPECT_EQ(held.WaitForExit(), 3u);
    EXPECT_TRUE(probe.Process().Running());
    EXPECT_TRUE(probe.Wake());
    session.ExpectStillAnswers(probe.Form());
}

}  // namespace

// A launch on a window station that is not the interactive one (as a service's is: no WSF_VISIBLE) never shows the
// notice: it ends with its code at once, where a box would wait for a user who can never see it.
TEST(NoDesktopNoticeTest, ALaunchWithoutAVisibleDesktopEndsWithItsCodeAndNoBox) {
    EndAllInstances();
    const std::wstring station = L"KelvaneNoticeTest" + std::to_wstring(GetCurrentProcessId());
    const UniqueWindowStation hidden(CreateWindowStationW(station.c_str(), 0, WINSTA_ALL_ACCESS, nullptr));
    ASSERT_TRUE(hidden) << GetLastError();
    USEROBJECTFLAGS flags{};
    ASSERT_TRUE(GetUserObjectInformationW(hidden.get(), UOI_FLAGS, &flags, sizeof flags, nullptr));
    ASSERT_EQ(flags.dwFlags & WSF_VISIBLE, 0u) << "the test needs a window station without WSF_VISIBLE";
    HWINSTA own = GetProcessWindowStation();
    ASSERT_TRUE(SetProcessWindowStation(hidden.get()));
    const UniqueDesktop desktop(CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr));
    SetProcessWindowStation(own);
    ASSERT_TRUE(desktop) << GetLastError();

    // The mutex held and no marked window anywhere: on the interactive desktop this gives the notice.
    FakeFirstInstance fake(true, false);
    std::wstring desktopName = station + L"\\Default";
    std::wstring commandLine = L"\"" + KelvanePath() + L"\" \"C:\\no window.qrx\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.lpDesktop = desktopName.data();
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    const UniqueKernelHandle process(info.hProcess), thread(info.hThread);
    // About 5 s of looking for the window, then the end; a box would keep it running.
    const DWORD waited = WaitForSingleObject(process.get(), 15000);
    if (waited != WAIT_OBJECT_0) TerminateProcess(process.get(), 99);
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "the launch waits for an answer nobody sees";
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    EXPECT_EQ(code, 2u);
}
