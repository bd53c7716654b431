// Hand-offs against a busy or late first instance: many at once, a window that appears only after the launch,
// none at all, and one that does not answer within the 5 s the later launch waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "common/SystemMessage.h"
#include "common/Text.h"
#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/Session.h"

using namespace e2e;

namespace {

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

TEST(ManyHandOffsTest, TenLaunchesAtOnceAreAllTakenAndTheWindowShowsOneOfThem) {
    Session session;
    HWND form = session.StartFirst();
    ASSERT_NE(form, nullptr);
    std::vector<std::wstring> paths;
    for (int i = 0; i < 10; ++i)
        paths.push_back(
            session.Write(L"doc" + std::to_wstring(i) + L".qrx", std::string("document ").append(std::to_string(i))));
    (void)TakeForeground();

    std::vector<Instance> later;
    for (const auto& path : paths) later.push_back(Instance::Launch(Quoted(path)));
    for (const auto& instance : later)
        EXPECT_EQ(instance.WaitForExit(), static_cast<DWORD>(mMain::kExitDone)) << "a hand-off was not taken";

    const auto shown = std::find(paths.begin(), paths.end(), ControlText(form, controls::kLblCurrent));
    ASSERT_NE(shown, paths.end()) << "lblCurrent names none of the documents";
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"document " + std::to_wstring(shown - paths.begin()));
    EXPECT_TRUE(MessageBoxes(session.First().Pid()).empty());
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == form; }, 5000));
    session.ExpectStillAnswers(form);
}

class LateWindowTest : public ::testing::Test {
protected:
    void SetUp() override { EndAllInstances(); }
    void TearDown() override { EndAllInstances(); }
    testing_support::ScratchFolder folder_{L"late"};
};

// A launch during the first instance's load finds the mutex taken but no marked window yet; it keeps looking.
TEST_F(LateWindowTest, LaterLaunchWaitsForTheMarkedWindowAndThenHandsOver) {
    const std::wstring path = folder_.WriteFile(L"late.qrx", "late");
    FakeFirstInstance fake(true, false);
    Instance later = Instance::Launch(Quoted(path));
    Sleep(500);
    fake.CreateMarkedWindow(true);
    EXPECT_EQ(later.PumpUntilExit(), static_cast<DWORD>(mMain::kExitDone));
    EXPECT_EQ(fake.Received(), std::vector<std::string>{text::ToAnsi(Quoted(path))});
}

// It keeps looking while it waits: the hand-off follows the mark whenever the mark appears, well before the launch's
// 5 s of looking are over. It looks every 50 ms, so idle the hand-off follows within about 150 ms; the bound here is
// generous (up to 3 s measured at a load of 8 to 10 times the cores), so that only a launch that stops looking, or
// looks only now and then, breaks it.
TEST_F(LateWindowTest, HandOffFollowsTheMarkWheneverItAppears) {
    const std::wstring path = folder_.WriteFile(L"prompt.qrx", "prompt");
    for (DWORD delay : {300, 337, 375, 412}) {
        SCOPED_TRACE(delay);
        // Hidden: a command line is handed over either way, and a hidden window goes away without Wine's wait.
        FakeFirstInstance fake(false, false);
        Instance later = Instance::Launch(Quoted(path));
        Sleep(delay);
        const ULONGLONG marked = fake.CreateMarkedWindow(false);
        EXPECT_EQ(later.PumpUntilExit(), static_cast<DWORD>(mMain::kExitDone));
        ASSERT_EQ(fake.Receipts().size(), 1u);
        EXPECT_LE(fake.Receipts().front().at - marked, 4000u);
    }
}

// A launch right behind the first one, as a double click on two documents makes it: it finds the mutex taken before
// the first instance's window is marked, and hands over soon after the mark. It looks every 50 ms, so idle the file
// shows about 50 ms after the mark, a third of a whole later launch to an instance that is up; looking every
// 1,000 ms it showed about 1,000 ms after the mark (measured in the bench's starting hand-off row). The bound is the
// median of whole later launches taken in turns, plus 400 ms: a load that slows the launch slows that floor more.
TEST_F(LateWindowTest, ALaunchRightBehindTheFirstHandsOverSoonAfterTheMark) {
    const auto now = [] {
        LARGE_INTEGER count, frequency;
        QueryPerformanceCounter(&count);
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
    };
    const auto until = [&](const std::function<bool()>& condition) {
        for (const double start = now(); now() - start < 15000; Sleep(1))
            if (condition()) return now();
        return -1.0;
    };
    const std::wstring behind = folder_.WriteFile(L"behind.qrx", "behind"), up = folder_.WriteFile(L"up.qrx", "up");
    std::vector<double> afterTheMark, wholeLaunch;
    for (int attempt = 0; afterTheMark.size() < 5 && attempt < 15; ++attempt) {
        EndAllInstances();
        Instance first = Instance::Launch(L"");
        Sleep(20);  // the later launch then takes the mutex after the first, and looks before the mark
        const bool unmarked = FindMarkedWindow() == nullptr;
        Instance later = Instance::Launch(Quoted(behind));
        HWND form = nullptr;
        const double marked = until([&] { return (form = FindMarkedWindow()) != nullptr; });
        ASSERT_GE(marked, 0) << "no marked window";
        const double shown = until([&] { return ControlText(form, controls::kTxtDemo) == L"behind"; });
        ASSERT_GE(shown, 0) << "the file handed over never showed";
        DWORD owner = 0;
        GetWindowThreadProcessId(form, &owner);
        if (!unmarked || owner != first.Pid()) continue;  // marked too early, or the later launch came first
        EXPECT_EQ(later.WaitForExit(), static_cast<DWORD>(mMain::kExitDone));
        afterTheMark.push_back(shown - marked);
        const double started = now();
        Instance next = Instance::Launch(Quoted(up));
        const double upShown = until([&] { return ControlText(form, controls::kTxtDemo) == L"up"; });
        ASSERT_GE(upShown, 0);
        wholeLaunch.push_back(upShown - started);
    }
    ASSERT_EQ(afterTheMark.size(), 5u) << "the later launch never came right behind the first";
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::printf("mark to file shown: %.0f ms (median of 5), a whole later launch: %.0f ms\n", median(afterTheMark),
                median(wholeLaunch));
    EXPECT_LE(median(afterTheMark), median(wholeLaunch) + 400)
        << "mark to file shown, ms, median of " << afterTheMark.size()
        << "; a whole later launch: " << median(wholeLaunch);
}

// No event can show that a window will never come: this case waits out the later launch's own bound, which is what
// it checks. The launch then says so in a notice that offers nothing but OK, and ends with 2 once it is answered.
TEST_F(LateWindowTest, LaterLaunchGivesUpWhenNoMarkedWindowAppears) {
    const std::wstring path = folder_.WriteFile(L"never.qrx", "never");
    FakeFirstInstance fake(true, false);
    Instance later = Instance::Launch(Quoted(path));
    Notice notice;
    EXPECT_EQ(WaitForExitAnsweringNotice(later, IDOK, &notice), 2u);
    EXPECT_NE(notice.text.find(path), std::wstring::npos) << "no notice naming the document";
    EXPECT_EQ(notice.buttons, std::vector<int>{IDOK});
}

// A hand-off is answered once it is taken, before the open: handed a missing file, the first instance shows its
// message box, and the launch has already ended with 0 and shown nothing, well within its 5 s bound, while the box
// stays. Further hand-offs are taken under the open box by its own message loop.
TEST(BusyFirstInstanceTest, AHandOffIsAnsweredOnceTakenWhileItsBoxStaysAndLaterOnesAreProcessedInsideIt) {
    Session session;
    HWND form = session.StartFirst();
    ASSERT_NE(form, nullptr);
    const DWORD pid = session.First().Pid();

    const std::wstring first = session.Folder() + L"\\missing-one.qrx";
    Instance answered = Instance::Launch(Quoted(first));
    HWND outer = WaitForMessageBox(pid);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(MessageBoxText(outer), L"An error occurred: " + SystemMessage(ERROR_FILE_NOT_FOUND));
    // Answered before the box came: the launch is ending or has ended (a launch still waiting ends only after its
    // 5 s, and then with its notice).
    const ULONGLONG boxShown = GetTickCount64();
    EXPECT_EQ(answered.WaitForExit(4000), static_cast<DWORD>(mMain::kExitDone)) << "the launch waited on the open";
    std::printf("handed a missing file: the launch ended %llu ms after the box showed\n",
                static_cast<unsigned long long>(GetTickCount64() - boxShown));
    EXPECT_TRUE(IsWindowVisible(outer)) << "the box went with the launch";

    const std::wstring path = session.Write(L"nested.qrx", "shown while the box is open");
    EXPECT_EQ(Session::HandOff(path), static_cast<DWORD>(mMain::kExitDone));
    EXPECT_EQ(ControlText(form, controls::kLblCurrent), path);
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"shown while the box is open");

    const std::wstring missing = session.Folder() + L"\\missing-two.qrx";
    Instance nested = Instance::Launch(Quoted(missing));
    EXPECT_TRUE(WaitUntil([&] { return MessageBoxes(pid).size() == 2; })) << "no second box";
    EXPECT_EQ(ControlText(form, controls::kLblCurrent), missing);
    EXPECT_EQ(nested.WaitForExit(4000), static_cast<DWORD>(mMain::kExitDone));

    for (HWND box : MessageBoxes(pid))
        if (box != outer) AnswerMessageBox(box);
    AnswerMessageBox(outer);
    EXPECT_TRUE(WaitUntil([&] { return MessageBoxes(pid).empty(); }));
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"shown while the box is open");
    session.ExpectStillAnswers(form);
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == form; }, 5000));
}

}  // namespace
