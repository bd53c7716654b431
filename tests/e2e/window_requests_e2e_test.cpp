// What the window asks of the system where Wine shows nothing of it, seen in KelvaneProbe.exe, the real program,
// as the requests leave the window: that its caption and borders scale with its DPI (EnableNonClientDpiScaling,
// a stub under Wine), asked at WM_NCCREATE, the only message at which Windows takes it; and the text box's
// accessible name (SetHwndPropStr answers E_NOTIMPL under Wine), "Document" before any document.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "mainwindow/ControlIds.h"
#include "tests/e2e/ProbeClient.h"
#include "tests/e2e/Session.h"

using namespace e2e;

namespace {

TEST(WindowRequests, TheWindowAsksForItsFrameToScaleAtNcCreateAndOnlyThere) {
    Session session;
    ProbeClient probe;
    ASSERT_TRUE(probe.Ready());
    EXPECT_EQ(probe.Ask(probe::kNonClientScalingAsks), 1);
    EXPECT_EQ(probe.Ask(probe::kNonClientScalingMessage), 0x0081) << "not asked at WM_NCCREATE (0x0081)";
}

TEST(WindowRequests, TheBoxIsNamedDocumentBeforeAnyDocumentThenByTheDocumentShown) {
    Session session;
    ProbeClient probe;
    ASSERT_TRUE(probe.Ready());
    EXPECT_EQ(probe.AccessibleName(controls::kTxtDemo), L"Document");
    const std::wstring path = session.Write(L"named.qrx", "named");
    ASSERT_EQ(Session::HandOff(path), static_cast<DWORD>(mMain::kExitDone));
    EXPECT_EQ(ControlText(probe.Form(), controls::kTxtDemo), L"named");
    EXPECT_EQ(probe.AccessibleName(controls::kTxtDemo), path);
}

}  // namespace
