#pragma once
// One test's run of real Kelvane instances: starts with none running, ends them all at the end, and keeps the
// scratch folder that the test's documents live in.
#include <gtest/gtest.h>

#include <memory>
#include <source_location>
#include <string>

#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/support/Caller.h"
#include "tests/support/TestSupport.h"

namespace e2e {

class Session {
public:
    Session() { EndAllInstances(); }
    ~Session() { EndAllInstances(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Starts a first instance, by default in the test program's folder (not the scratch folder, so that a
    // relative name is never found by accident), and waits until its window is visible and marked.
    HWND StartFirst(const std::wstring& arguments = L"",
                    const std::wstring& workingFolder = testing_support::BinaryDirectory()) {
        first_ = std::make_unique<Instance>(Instance::Launch(arguments, workingFolder));
        HWND form = WaitForMarkedWindow();
        EXPECT_NE(form, nullptr) << "no marked window appeared";
        EXPECT_TRUE(WaitUntil([&] { return form && IsWindowVisible(form); }));
        // The first layout may still be on its way: Wine reports the window's final size after showing it.
        if (testing_support::RunningOnWine()) {
            EXPECT_TRUE(WaitUntil([&] { return form && BoxFillsClientArea(form); }));
        }
        return form;
    }
    const Instance& First() const { return *first_; }

    std::wstring Write(const std::wstring& name, const std::string& bytes) const {
        return folder_.WriteFile(name, bytes);
    }
    const std::wstring& Folder() const { return folder_.Path(); }

    // A later launch of "path" in quotes, as the shell makes it; answers its exit code.
    static DWORD HandOff(const std::wstring& path) { return Instance::Launch(L"\"" + path + L"\"").WaitForExit(); }

    // The first instance still takes a hand-off and shows the file.
    void ExpectStillAnswers(HWND form, std::source_location caller = std::source_location::current()) const {
        const testing_support::CallerTrace trace(caller);
        const std::wstring path = Write(L"still-answers.qrx", "still answers");
        EXPECT_EQ(HandOff(path), static_cast<DWORD>(mMain::kExitDone));
        EXPECT_EQ(ControlText(form, controls::kLblCurrent), path);
        EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"still answers");
    }

    // The text box fills the client area but for 8 pixels (120 twips) left and right and 2 pixels above the status
    // bar, or the client area's bottom while the bar is hidden.
    static bool BoxFillsClientArea(HWND form) {
        RECT client{};
        GetClientRect(form, &client);
        const RECT box = ControlRect(form, controls::kTxtDemo);
        return box.left == 8 && box.top == 72 && box.right == client.right - 8 && box.bottom == RoomBottom(form) - 2;
    }
    // Where the room the box may fill ends: the status bar's top, along the whole bottom of the client area, or
    // the client area's bottom when it is hidden.
    static int RoomBottom(HWND form) {
        RECT client{};
        GetClientRect(form, &client);
        HWND bar = GetDlgItem(form, controls::kStatusBar);
        if (!bar || !IsWindowVisible(bar)) return client.bottom;
        const RECT place = ControlRect(form, controls::kStatusBar);
        if (place.left != 0 || place.right != client.right || place.bottom != client.bottom) return -1;
        return place.top;
    }
    // Its pixel figures are those of the test prefix's 96-dpi screen: checked under Wine only.
    static void ExpectBoxFillsClientArea(HWND form, std::source_location caller = std::source_location::current()) {
        const testing_support::CallerTrace trace(caller);
        if (!testing_support::RunningOnWine()) return;
        EXPECT_TRUE(BoxFillsClientArea(form)) << "box " << ControlRect(form, controls::kTxtDemo).right << " x "
                                              << ControlRect(form, controls::kTxtDemo).bottom << " in its client area";
    }

private:
    std::unique_ptr<Instance> first_;
    testing_support::ScratchFolder folder_{L"e2e"};
};

inline bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Cases that write or read the registration: no instance runs and nothing is registered before and after each.
class RegistrationFixture : public ::testing::Test {
protected:
    void SetUp() override {
        EndAllInstances();
        RemoveRegistration();
    }
    void TearDown() override {
        EndAllInstances();
        RemoveRegistration();
    }
};

}  // namespace e2e
