// Ctrl+O in a real instance: the system's Open dialog, owned by the window and listing the document type first;
// the file chosen there is shown as a dropped one is, and a dialog closed with Escape changes nothing, nor does
// one the system cannot create, which is reported as a failed open is.
#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/UniqueHandle.h"
#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/Session.h"
#include "tests/support/TestSupport.h"

using namespace e2e;

namespace {

// The explanation lblInfo keeps whatever is opened.
constexpr wchar_t kInfo[] =
    L"This project associates files with extension .QRX to it.  Run it once to create the association.  Then try "
    L"double clicking on .QRX files, whilst its running and whilst its not to demonstrate the behaviour.";

// The file dialogs' control identifiers (dlgs.h): the file-name field is edt1 in Wine's dialog and the edit inside
// the combo box cmb13 in Windows'; the file types are listed in cmb1.
constexpr int kEdt1 = 0x0480, kCmb13 = 0x047C, kCmb1 = 0x0470;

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
    PressChord({VK_CONTROL, 'O'});
    OpenDialog dialog;
    // Wine takes about two seconds to build the dialog on an idle machine: a generous bound.
    EXPECT_TRUE(WaitUntil([&] { return (dialog = FindOpenDialog(form)).window != nullptr; }, 60000))
        << "no Open dialog";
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
        // Escape goes to the foreground window: the test puts the dialog there (it is on its way already) and waits.
        SetForegroundWindow(dialog.window);
        ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == dialog.window; }));
        PressChord({VK_ESCAPE});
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

// The Open dialog's class (CLSID_FileOpenDialog) without its server for as long as it lives, as a system without
// the dialog has it; the key is put back as it stood.
class DialogUnregistered {
public:
    DialogUnregistered() {
        server_ = ReadValue(HKEY_CLASSES_ROOT, kServerKey);
        threading_ = ReadValue(HKEY_CLASSES_ROOT, kServerKey, L"ThreadingModel");
        removed_ = server_ && RegDeleteTreeW(HKEY_CLASSES_ROOT, kServerKey) == ERROR_SUCCESS;
    }
    ~DialogUnregistered() {
        if (!removed_) return;
        UniqueRegKey key;
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, kServerKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr))
            return;
        for (const auto& [name, value] :
             {std::pair{static_cast<const wchar_t*>(nullptr), server_}, {L"ThreadingModel", threading_}})
            if (value)
                RegSetValueExW(key.get(), name, 0, value->type, reinterpret_cast<const BYTE*>(value->data.c_str()),
                               static_cast<DWORD>((value->data.size() + 1) * sizeof(wchar_t)));
    }
    DialogUnregistered(const DialogUnregistered&) = delete;
    DialogUnregistered& operator=(const DialogUnregistered&) = delete;
    bool Removed() const { return removed_; }

private:
    static constexpr wchar_t kServerKey[] = L"CLSID\\{DC1C5A9C-E88A-4DDE-A5A1-60F82A20AEF7}\\InprocServer32";
    std::optional<StoredValue> server_, threading_;
    bool removed_ = false;
};

TEST(OpenDialog, ADialogThatCannotBeCreatedIsReportedAndChangesNothing) {
    Session session;
    HWND form = session.StartFirst();
    ASSERT_NE(form, nullptr);
    const std::wstring before = session.Write(L"shown before.qrx", "shown before");
    ASSERT_EQ(Session::HandOff(before), static_cast<DWORD>(mMain::kExitDone));
    const DialogUnregistered unregistered;
    ASSERT_TRUE(unregistered.Removed()) << "the dialog's class has no server to remove";

    SetForegroundWindow(form);
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == form; }));
    PressChord({VK_CONTROL, 'O'});
    HWND box = WaitForMessageBox(session.First().Pid());
    ASSERT_NE(box, nullptr) << "no report of the failed dialog";
    // REGDB_E_CLASSNOTREG (0x80040154) in the system's words; Wine 8 has none for it (measured), and it is given
    // as COM results are written.
    EXPECT_EQ(MessageBoxText(box), testing_support::RunningOnWine() ? L"An error occurred: Error 0x80040154"
                                                                    : L"An error occurred: Class not registered");
    EXPECT_EQ(MessageBoxIcon(box), IDI_EXCLAMATION);
    EXPECT_EQ(GetWindow(box, GW_OWNER), form);
    AnswerMessageBox(box);
    WaitForWindowIdle(form);
    EXPECT_EQ(ControlText(form, controls::kLblCurrent), before);
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"shown before");
    session.ExpectStillAnswers(form);
}

}  // namespace
