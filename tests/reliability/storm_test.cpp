// Many launches at once: against a running first instance, and with none running. Nothing may be dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <source_location>

#include "common/Text.h"
#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/Session.h"
#include "tests/reliability/Reliability.h"
#include "tests/support/Caller.h"

using namespace e2e;
using namespace reliability;

namespace {

struct StormFiles {
    std::vector<std::wstring> paths;
    std::vector<std::wstring> contents;
    std::vector<std::wstring> arguments;

    StormFiles(const Session& session, const std::wstring& tag, int count) {
        for (int i = 0; i < count; ++i) {
            const std::string bytes = text::ToUtf8(tag) + " document " + std::to_string(i);
            paths.push_back(session.Write(tag + L"-" + std::to_wstring(i) + L".qrx", bytes));
            contents.push_back(text::FromAnsi(bytes));
            arguments.push_back(L"\"" + paths.back() + L"\"");
        }
    }

    // The window shows one of the files, whole.
    void ExpectShowsOne(HWND form, std::source_location caller = std::source_location::current()) const {
        const testing_support::CallerTrace trace(caller);
        const std::wstring shown = ControlText(form, controls::kLblCurrent);
        const auto it = std::find(paths.begin(), paths.end(), shown);
        ASSERT_NE(it, paths.end()) << "lblCurrent shows no file of the storm: " << text::ToUtf8(shown);
        EXPECT_EQ(ControlText(form, controls::kTxtDemo), contents[static_cast<size_t>(it - paths.begin())]);
    }
};

std::string CodesText(const std::map<DWORD, int>& codes) {
    std::string result;
    for (const auto& [code, count] : codes)
        result += (result.empty() ? "" : ", ") + std::to_string(count) + " x exit " + std::to_string(code);
    return result;
}

TEST(Storm, LaterInstancesStartedAtOnceAllHandOverAndTheWindowStillAnswers) {
    Session session;
    const std::wstring start = session.Write(L"start.qrx", "before the storm");
    HWND form = session.StartFirst(L"\"" + start + L"\"");
    ASSERT_NE(form, nullptr);

    const int count = Count(50, 250);
    const StormFiles files(session, L"storm", count);
    std::vector<Instance> later = LaunchAll(files.arguments);

    std::map<DWORD, int> codes;
    for (const auto& instance : later) ++codes[instance.WaitForExit(60000)];
    const int handed = codes[mMain::kExitDone];
    Figure("storm: %d/%d handed over (%s)", handed, count, CodesText(codes).c_str());
    EXPECT_EQ(handed, count) << CodesText(codes);

    EXPECT_TRUE(Answers(form));
    files.ExpectShowsOne(form);
    EXPECT_TRUE(MessageBoxes(session.First().Pid()).empty());
    EXPECT_EQ(MarkedWindows(), std::vector<HWND>{form});
    session.ExpectStillAnswers(form);
}

TEST(Storm, ColdLaunchesAtOnceMakeExactlyOneFirstInstanceAndTheRestHandOver) {
    Session session;
    const int count = Count(20, 60);
    const StormFiles files(session, L"cold", count);
    std::vector<Instance> launches = LaunchAll(files.arguments);

    // Every launch but the first instance ends; the first goes on running its window.
    const auto running = [&] {
        return std::count_if(launches.begin(), launches.end(), [](const Instance& i) { return i.Running(); });
    };
    EXPECT_TRUE(WaitUntil([&] { return running() <= 1; }, 60000)) << running() << " launches still running";

    std::map<DWORD, int> codes;
    const Instance* first = nullptr;
    for (const auto& instance : launches) {
        if (instance.Running())
            first = &instance;
        else
            ++codes[instance.WaitForExit(0)];
    }
    const int handed = codes[mMain::kExitDone];
    Figure("cold storm: %d launches, %d first instance, %d/%d handed over (%s)", count, first ? 1 : 0, handed,
           count - 1, CodesText(codes).c_str());
    ASSERT_NE(first, nullptr) << "no first instance kept running";
    EXPECT_EQ(handed, count - 1) << CodesText(codes);

    const std::vector<HWND> marked = MarkedWindows();
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_EQ(OwnerPid(marked[0]), first->Pid());
    EXPECT_TRUE(InstanceMutexExists());
    files.ExpectShowsOne(marked[0]);

    CloseAndWait(marked[0], *first);
    EXPECT_EQ(first->WaitForExit(), static_cast<DWORD>(mMain::kExitDone));
    EXPECT_FALSE(InstanceMutexExists());
}

}  // namespace
