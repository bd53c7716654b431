// Ctrl+O in a real instance: the system's Open dialog, owned by the window and listing the document type first;
// the file chosen there is shown as a dropped one is, and a dialog closed with Escape changes nothing.
#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/Session.h"

using namespace e2e;

namespace {

// The explanation lblInfo keeps whatever is opened.
constexpr wchar_t kInfo[] =
    L"This project associates files with extension .QRX to it.  Run it once to create the association.  Then try "
    L"double clicking on .QRX files, whilst its running and whilst its not to demonstrate the behaviour.";

// The file dialogs' control identifiers (dlgs.h): the file-name field is edt1 in Wine's dialog and the edit inside
// the combo box cmb13 in Windows'; the file types are listed in cmb1.
constexpr int kEdt1 = 0x0480, kCmb13 = 0x047C, kCmb1 = 0x0470;

// Presses the keys in order and lets them go in the reverse order, as a user holding Ctrl and pressing O does.
void PressKeys(std::initializer_list<WORD> keys) {
    std::vector<INPUT> inputs;
    const auto key = [](WORD code, DWORD flags) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = code;
        input.ki.dwFlags = flags;
        return input;
    };
    for (WORD code : keys) inputs.push_back(key(code, 0));
    for (auto code = std::rbegin(keys); code != std::rend(keys); ++code) inputs.push_back(key(*code, KEYEVENTF_KEYUP));
    ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
}

struct OpenDialog {
    HWND window = nullptr;
    HWND fileName = nullptr;
};

OpenDialog FindOpenDialog(HWND owner) {
    struct Search {
        HWND owner;
        OpenDialog found;
    } search{owner, {}};
    EnumWindows(
        [](HWND window, LPARAM param) WINAPI -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            wchar_t className[16] = {};
            GetClassNameW(window, className, 16);
            if (GetWindow(window, GW_OWNER) != s->owner || std::wstring(className) != L"#32770" ||
                !IsWindowVisible(window))
                return TRUE;
            HWND field = GetDlgItem(window, kEdt1);
            if (!field) field = FindWindowExW(GetDlgItem(window, kCmb13), nullptr, L"Edit", nullptr);
            if (!field) return TRUE;
            s->found = {window, field};
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Ctrl+O pressed in the window, which the test put in the foreground and saw there; answers the dialog that came.
OpenDialog PressCtrlO(HWND form) {
    SetForegroundWindow(form);
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == form; })) << "the window did not take the foreground";
    PressKeys({VK_CONTROL, 'O'});
    OpenDialog dialog;
    EXPECT_TRUE(WaitUntil([&] { return (dialog = FindOpenDialog(form)).window != nullptr; })) << "no Open dialog";
    return dialog;
}

// Everything the window was sent or posted before now has been handled.
void WaitForWindowIdle(HWND form) {
    DWORD_PTR ignored = 0;
    ASSERT_NE(SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored), 0);
}

TEST(OpenDialog, CtrlOChoosesAFileThatIsShownAsADroppedOneIsAndEscapeChangesNothing) {
    Session session;
    HWND form = session.StartFirst();
    ASSERT_NE(form, nullptr);
    const std::wstring before = session.Write(L"shown before.qrx", "shown before");
    const std::wstring chosen = session.Write(L"chosen in the dialog.qrx", "chosen\r\nin the dialog");
    ASSERT_EQ(Session::HandOff(before), static_cast<DWORD>(mMain::kExitDone));
    ASSERT_EQ(ControlText(form, controls::kTxtDemo), L"shown before");

    {
        SCOPED_TRACE("Escape");
        const OpenDialog dialog = PressCtrlO(form);
        ASSERT_NE(dialog.window, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == dialog.window; }));
        PressKeys({VK_ESCAPE});
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog.window); })) << "Escape left the dialog open";
        WaitForWindowIdle(form);
        EXPECT_EQ(ControlText(form, controls::kLblCurrent), before);
        EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"shown before") << "no character of Ctrl+O in the box";
        EXPECT_TRUE(MessageBoxes(session.First().Pid()).empty());
    }
    {
        SCOPED_TRACE("a file chosen");
        const OpenDialog dialog = PressCtrlO(form);
        ASSERT_NE(dialog.window, nullptr);
        // The document type first, then every file.
        HWND types = GetDlgItem(dialog.window, kCmb1);
        ASSERT_NE(types, nullptr);
        ASSERT_EQ(SendMessageW(types, CB_GETCOUNT, 0, 0), 2);
        for (const auto& [index, name] : {std::pair{0, L"Tavemor Kelvane Demo (*.QRX)"}, {1, L"All files"}}) {
            std::wstring listed(static_cast<size_t>(SendMessageW(types, CB_GETLBTEXTLEN, index, 0)), L'\0');
            SendMessageW(types, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(listed.data()));
            EXPECT_EQ(listed, name);
        }
        SendMessageW(dialog.fileName, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(chosen.c_str()));
        PostMessageW(dialog.window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog.window, IDOK)));
        EXPECT_TRUE(WaitUntil([&] { return ControlText(form, controls::kTxtDemo) == L"chosen\r\nin the dialog"; }));
        EXPECT_EQ(ControlText(form, controls::kLblCurrent), chosen);
        EXPECT_FALSE(IsWindow(dialog.window));
        EXPECT_EQ(ControlText(form, controls::kLblInfo), kInfo);
        EXPECT_TRUE(MessageBoxes(session.First().Pid()).empty());
    }
    session.ExpectStillAnswers(form);
}

}  // namespace
