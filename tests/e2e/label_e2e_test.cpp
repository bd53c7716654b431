// lblCurrent with a long path: drawn on one line with the middle folders cut, so the file's own name stays in
// view, while its text stays the whole name.
#include <gtest/gtest.h>

#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/Session.h"

using namespace e2e;

namespace {

TEST(CurrentName, LongPathKeepsItsWholeTextAndIsDrawnOnOneLineWithAPathEllipsis) {
    Session session;
    HWND form = session.StartFirst();
    ASSERT_NE(form, nullptr);
    // Far wider than the label's 6315 twips.
    std::wstring folder = session.Folder();
    for (const wchar_t* part : {L"\\Documents and settings of a user", L"\\A project with a long name",
                                L"\\Drafts kept for later review", L"\\Quarterly reports"}) {
        folder += part;
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    }
    const std::wstring path =
        session.Write(folder.substr(session.Folder().size() + 1) + L"\\The file's own name.qrx", "long path");
    ASSERT_EQ(Session::HandOff(path), static_cast<DWORD>(mMain::kExitDone));
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"long path");
    EXPECT_EQ(ControlText(form, controls::kLblCurrent), path);

    const auto style = static_cast<DWORD>(GetWindowLongW(GetDlgItem(form, controls::kLblCurrent), GWL_STYLE));
    EXPECT_EQ(style & 0xC000, 0x8000u);  // the path ellipsis, and no other kind
    EXPECT_EQ(style & 0x1F, 0x0Cu);      // one line, no word wrap
    EXPECT_EQ(style & 0x80, 0x80u);      // an ampersand in a name is shown, not taken as a mnemonic
}

}  // namespace
