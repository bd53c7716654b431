// The window's menus, shortcuts and status bar in a real instance, driven by key presses through the system
// (SendInput) and read as the window shows them: the status bar's parts, the caption, the box's text after each
// reopening in another encoding. The expected texts are the encodings' own tables and the window's documented
// words.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/SystemMessage.h"
#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/Session.h"
#include "tests/support/TestSupport.h"

using namespace e2e;

namespace {

constexpr wchar_t kTitle[] = L" - Kelvane and Command Line Passing Demo";

std::string B(const char* bytes, size_t size) { return std::string(bytes, size); }

// The status bar's parts: the encoding and why, the line ends, the caret, the progress or a note.
struct Status {
    std::wstring encoding, lineEnds, caret, note;
};
Status StatusOf(HWND form) {
    const std::vector<std::wstring> parts = StatusBarTexts(form);
    if (parts.size() != 4) return {L"<" + std::to_wstring(parts.size()) + L" parts>", L"", L"", L""};
    return {parts[0], parts[1], parts[2], parts[3]};
}

bool Shows(HWND form, const std::wstring& text) {
    return WaitUntil([&] { return ControlText(form, controls::kTxtDemo) == text && !DisplayInProgress(form); });
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out << bytes;
}

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        form_ = session_.StartFirst();
        ASSERT_NE(form_, nullptr);
    }
    // The document handed over as a later launch does, and shown whole.
    std::wstring Open(const std::wstring& name, const std::string& bytes) {
        const std::wstring path = session_.Write(name, bytes);
        EXPECT_EQ(Session::HandOff(path), static_cast<DWORD>(mMain::kExitDone));
        EXPECT_TRUE(WaitForDisplay(form_));
        return path;
    }
    // Keys to the window, which the test put in the foreground; each once the one before was taken.
    void Keys(std::initializer_list<WORD> chord) {
        ASSERT_TRUE(BringToFront(form_)) << "the window did not take the foreground";
        PressChord(chord);
        ASSERT_TRUE(WindowIdle(form_));
    }
    // Opens a menu of the bar by its access key, with Alt.
    void OpenMenu(WORD menu) {
        ASSERT_TRUE(BringToFront(form_)) << "the window did not take the foreground";
        PressChord({VK_MENU, menu});
        ASSERT_TRUE(WaitUntil([&] { return InMenu(form_) && OpenMenus() == 1; })) << "the menu did not open";
    }
    // A menu's command by its access keys: Alt and the menu's letter, then the item's.
    void Menu(WORD menu, WORD item) {
        OpenMenu(menu);
        PressChord({item});
        ASSERT_TRUE(WaitUntil([&] { return OpenMenus() == 0; })) << "the menu stayed open";
    }
    Session session_;
    HWND form_ = nullptr;
};

TEST_F(ViewerTest, TheStatusBarSaysTheEncodingDecidedAndWhyAndTheLineEndsAndTheCaptionNamesTheDocument) {
    // Before any document: no encoding, no line ends, the caret at the start.
    const Status start = StatusOf(form_);
    EXPECT_EQ(start.encoding, L"");
    EXPECT_EQ(start.caret, L"Ln 1, Col 1");
    EXPECT_EQ(WindowText(form_), L"Kelvane and Command Line Passing Demo");

    const struct {
        const wchar_t* name;
        std::string bytes;
        std::wstring encoding, lineEnds;
    } cases[] = {
        {L"ansi.qrx", "caf\xE9\r\nb\r\n", L"ANSI (1252)", L"CRLF"},
        {L"utf8.qrx", "caf\xC3\xA9\nx\n", L"UTF-8", L"LF"},
        {L"utf8-bom.qrx", "\xEF\xBB\xBFz\rz", L"UTF-8 with BOM", L"CR"},
        {L"utf16le-bom.qrx", B("\xFF\xFEz\0\r\0\n\0", 8), L"UTF-16 LE", L"CRLF"},
        {L"utf16le.qrx", B("a\0b\0\n\0c\0", 8), L"UTF-16 LE, no BOM", L"LF"},
        {L"utf16be.qrx", B("\0a\0b\0\r\0\n", 8), L"UTF-16 BE, no BOM", L"CRLF"},
        {L"utf32be-bom.qrx", B("\0\0\xFE\xFF\0\0\0z", 8), L"UTF-32 BE", L"No line end"},
        {L"mixed.qrx", "a\r\nb\nc\r", L"ANSI (1252)", L"Mixed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.name, c.bytes);
        const Status status = StatusOf(form_);
        EXPECT_EQ(status.encoding, c.encoding);
        EXPECT_EQ(status.lineEnds, c.lineEnds);
        EXPECT_EQ(status.note, L"");
        EXPECT_EQ(WindowText(form_), c.name + std::wstring(kTitle)) << "the file's name without its folder, first";
    }

    // A name that fails leaves the caption (and the box, and its name) with the document shown; the label shows
    // the name that failed.
    const std::wstring missing = session_.Folder() + L"\\missing.qrx";
    const std::wstring shown = ControlText(form_, controls::kTxtDemo);
    Instance later = Instance::Launch(L"\"" + missing + L"\"");
    HWND box = WaitForMessageBox(session_.First().Pid());
    ASSERT_NE(box, nullptr);
    AnswerMessageBox(box);
    later.WaitForExit();
    ASSERT_TRUE(WindowIdle(form_));
    EXPECT_EQ(ControlText(form_, controls::kLblCurrent), missing);
    EXPECT_EQ(WindowText(form_), L"mixed.qrx" + std::wstring(kTitle));
    EXPECT_EQ(ControlText(form_, controls::kTxtDemo), shown);
}

TEST_F(ViewerTest, TheCaretsLineAndColumnFollowKeysAndSelectAll) {
    // The G clef (U+1D11E) is one character of two code units.
    Open(L"lines.qrx", "one\r\ntwo\nt\xF0\x9D\x84\x9Ehree");
    ASSERT_TRUE(BringToFront(form_));
    const struct {
        std::initializer_list<WORD> chord;
        const wchar_t* caret;
    } steps[] = {
        {{VK_CONTROL, VK_END}, L"Ln 3, Col 7"},
        {{VK_HOME}, L"Ln 3, Col 1"},
        {{VK_RIGHT}, L"Ln 3, Col 2"},
        {{VK_RIGHT}, L"Ln 3, Col 3"},
        {{VK_UP}, L"Ln 2, Col 3"},
        {{VK_END}, L"Ln 2, Col 4"},
        {{VK_CONTROL, VK_HOME}, L"Ln 1, Col 1"},
        {{VK_SHIFT, VK_DOWN}, L"Ln 2, Col 1"},
        // Select All puts the caret at the end.
        {{VK_CONTROL, 'A'}, L"Ln 3, Col 7"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.caret);
        Keys(step.chord);
        EXPECT_TRUE(WaitUntil([&] { return StatusOf(form_).caret == step.caret; }, 5000))
            << testing::PrintToString(StatusOf(form_).caret);
    }
    // A new document starts at its beginning.
    Open(L"other.qrx", "x\r\ny");
    EXPECT_EQ(StatusOf(form_).caret, L"Ln 1, Col 1");
}

std::wstring ClipboardText() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return L"<no clipboard>";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

void SetClipboardText(const std::wstring& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::memcpy(GlobalLock(data), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(data);
    SetClipboardData(CF_UNICODETEXT, data);
    CloseClipboard();
}

TEST_F(ViewerTest, EditsSelectAllAndCopyByMenuAndByShortcutPutTheTextOnTheClipboard) {
    Open(L"copy.qrx", "copy me\r\nwhole");
    const auto selection = [&] {
        DWORD start = 0, end = 0;
        const LRESULT both = SendMessageW(GetDlgItem(form_, controls::kTxtDemo), EM_GETSEL, 0, 0);
        start = LOWORD(both);
        end = HIWORD(both);
        return std::pair{start, end};
    };
    SetClipboardText(L"before");
    Menu('E', 'A');  // Edit > Select All
    EXPECT_TRUE(WaitUntil([&] { return selection() == std::pair<DWORD, DWORD>{0, 14}; }, 5000));
    Menu('E', 'C');  // Edit > Copy
    EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == L"copy me\r\nwhole"; }, 5000))
        << testing::PrintToString(ClipboardText());

    Keys({VK_CONTROL, VK_HOME});
    EXPECT_TRUE(WaitUntil([&] { return selection() == std::pair<DWORD, DWORD>{0, 0}; }, 5000));
    SetClipboardText(L"before");
    Keys({VK_CONTROL, 'A'});
    EXPECT_TRUE(WaitUntil([&] { return selection() == std::pair<DWORD, DWORD>{0, 14}; }, 5000));
    Keys({VK_CONTROL, 'C'});
    EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == L"copy me\r\nwhole"; }, 5000))
        << testing::PrintToString(ClipboardText());
    // The shortcuts' characters never reach the box.
    EXPECT_EQ(ControlText(form_, controls::kTxtDemo), L"copy me\r\nwhole");
}

TEST_F(ViewerTest, ViewStatusBarHidesAndShowsTheBarAndTheBoxTakesItsRoom) {
    HWND bar = GetDlgItem(form_, controls::kStatusBar);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(IsWindowVisible(bar)) << "on by default";
    EXPECT_NE(GetWindowLongW(bar, GWL_STYLE) & 0x0100, 0) << "SBARS_SIZEGRIP";
    Session::ExpectBoxFillsClientArea(form_);
    RECT client{};
    GetClientRect(form_, &client);
    const RECT withBar = ControlRect(form_, controls::kTxtDemo);
    EXPECT_LT(withBar.bottom, client.bottom - 2 - 10) << "the bar's room is taken from the box";

    // The bar's visibility changes first, then the box is laid out, in the same command: the command is done
    // once the window has answered what was sent after it.
    Menu('V', 'S');
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(bar); }));
    ASSERT_TRUE(WindowIdle(form_));
    EXPECT_EQ(ControlRect(form_, controls::kTxtDemo).bottom, client.bottom - 2);
    Menu('V', 'S');
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(bar); }));
    ASSERT_TRUE(WindowIdle(form_));
    EXPECT_EQ(ControlRect(form_, controls::kTxtDemo).bottom, withBar.bottom);
    Session::ExpectBoxFillsClientArea(form_);
}

TEST_F(ViewerTest, ReopenAsDecodesTheSameBytesAgainInEachEncodingAndDetectGoesBack) {
    // "café" in UTF-8, seven bytes: 63 61 66 C3 A9 0D 0A.
    const std::wstring path = Open(L"reopen.qrx", "caf\xC3\xA9\r\n");
    ASSERT_EQ(ControlText(form_, controls::kTxtDemo), L"caf\u00E9\r\n");
    const auto writeTime = std::filesystem::last_write_time(std::filesystem::path(path));
    // The code page 1251 sits in Other Code Pages after the offered ones below it that the system has.
    int below1251 = 0;
    for (unsigned page : {437, 850, 852, 855, 866, 874, 932, 936, 949, 950, 1250})
        below1251 += IsValidCodePage(page) && page != GetACP() ? 1 : 0;
    ASSERT_TRUE(IsValidCodePage(1251));
    const struct {
        const char* name;
        std::vector<WORD> keys;  // after Alt+N
        std::wstring text, encoding;
    } cases[] = {
        {"ANSI", {'A'}, L"caf\u00C3\u00A9\r\n", L"ANSI (1252), chosen"},
        // Pairs of bytes, low first; the odd last byte is U+FFFD.
        {"UTF-16 LE", {'L'}, L"\u6163\uC366\u0DA9\uFFFD", L"UTF-16 LE, chosen"},
        {"UTF-16 BE", {'B'}, L"\u6361\u66C3\uA90D\uFFFD", L"UTF-16 BE, chosen"},
        // 0xA9C36661 is above U+10FFFF; three bytes are a unit cut short.
        {"UTF-32 LE", {'3'}, L"\uFFFD\uFFFD", L"UTF-32 LE, chosen"},
        {"UTF-32 BE", {'E'}, L"\uFFFD\uFFFD", L"UTF-32 BE, chosen"},
        {"UTF-8", {'8'}, L"caf\u00E9\r\n", L"UTF-8, chosen"},
        // windows-1251: C3 is U+0413, A9 U+00A9.
        {"code page 1251", {}, L"caf\u0413\u00A9\r\n", L"Code page 1251, chosen"},
        {"Detect", {'D'}, L"caf\u00E9\r\n", L"UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenMenu('N');
        if (c.keys.empty()) {
            // Other Code Pages opens on its first item.
            PressChord({'O'});
            ASSERT_TRUE(WaitUntil([] { return OpenMenus() == 2; })) << "no Other Code Pages";
            for (int i = 0; i < below1251; ++i) PressEach(form_, {VK_DOWN});
            PressChord({VK_RETURN});
        }
        for (WORD key : c.keys) PressChord({key});
        ASSERT_TRUE(WaitUntil([&] { return !InMenu(form_); })) << "the menu stayed open";
        // Two encodings may give the same text: the status bar says which was taken.
        EXPECT_TRUE(WaitUntil([&] { return Shows(form_, c.text) && StatusOf(form_).encoding == c.encoding; }))
            << "box: " << testing::PrintToString(ControlText(form_, controls::kTxtDemo))
            << ", status: " << testing::PrintToString(StatusOf(form_).encoding);
        EXPECT_EQ(WindowText(form_), L"reopen.qrx" + std::wstring(kTitle));
        EXPECT_EQ(ControlText(form_, controls::kLblCurrent), path);
    }
    // The choice wrote nothing: the file is as it was.
    EXPECT_EQ(std::filesystem::last_write_time(std::filesystem::path(path)), writeTime);
    EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(path)), 7u);
}

TEST_F(ViewerTest, ReopeningReadsTheFileAgainAGoneFileIsReportedAndTheNextDocumentIsDecidedAfresh) {
    const std::wstring path = Open(L"changes.qrx", "first");
    // Changed on disk: reopening reads it again.
    WriteBytes(path, "caf\xC3\xA9 changed");
    Menu('N', 'A');
    EXPECT_TRUE(Shows(form_, L"caf\u00C3\u00A9 changed"));
    EXPECT_EQ(StatusOf(form_).encoding, L"ANSI (1252), chosen");

    // Gone: the usual error, and the text shown stays.
    ASSERT_TRUE(DeleteFileW(path.c_str()));
    OpenMenu('N');
    PressChord({'8'});
    HWND box = WaitForMessageBox(session_.First().Pid());
    ASSERT_NE(box, nullptr) << "no report of the file that is gone";
    EXPECT_EQ(MessageBoxText(box), L"An error occurred: " + SystemMessage(ERROR_FILE_NOT_FOUND));
    AnswerMessageBox(box);
    ASSERT_TRUE(WindowIdle(form_));
    EXPECT_EQ(ControlText(form_, controls::kTxtDemo), L"caf\u00C3\u00A9 changed");
    EXPECT_EQ(StatusOf(form_).encoding, L"ANSI (1252), chosen");
    EXPECT_EQ(WindowText(form_), L"changes.qrx" + std::wstring(kTitle));

    // A later hand-off is decided by the rules, not by the last choice.
    Open(L"next.qrx", "caf\xC3\xA9");
    EXPECT_EQ(ControlText(form_, controls::kTxtDemo), L"caf\u00E9");
    EXPECT_EQ(StatusOf(form_).encoding, L"UTF-8");
}

TEST_F(ViewerTest, DuringALargeDisplayTheStatusBarSaysHowMuchIsShown) {
    const std::string big = ShortLines(8u << 20);
    const std::wstring path = session_.Write(L"large.qrx", big);
    EXPECT_EQ(Session::HandOff(path), static_cast<DWORD>(mMain::kExitDone));
    ASSERT_TRUE(DisplayInProgress(form_)) << "8 MB should still be going in";
    // A percentage between none and all while it goes in, rising.
    int first = -1, last = -1;
    while (DisplayInProgress(form_)) {
        const std::wstring note = StatusOf(form_).note;
        int percent = -1;
        if (swscanf(note.c_str(), L"Shown %d%%", &percent) == 1 &&
            note == L"Shown " + std::to_wstring(percent) + L"%") {
            EXPECT_GE(percent, last);
            EXPECT_LT(percent, 100);
            if (first < 0) first = percent;
            last = percent;
        }
        Sleep(50);
    }
    EXPECT_GE(first, 0) << "no progress was shown";
    EXPECT_GT(last, first) << "the progress did not move";
    ASSERT_TRUE(WaitForDisplay(form_));
    EXPECT_TRUE(WaitUntil([&] { return StatusOf(form_).note.empty(); })) << "the progress stays after the display";
    EXPECT_EQ(StatusOf(form_).lineEnds, L"CRLF");
}

TEST_F(ViewerTest, FileOpenExitAndAboutByTheirMenus) {
    // File > Open: the Open dialog, owned by the window; Escape closes it.
    Menu('F', 'O');
    HWND dialog = nullptr;
    EXPECT_TRUE(WaitUntil(
        [&] {
            dialog = nullptr;
            EnumWindows(
                [](HWND window, LPARAM found) WINAPI -> BOOL {
                    wchar_t name[16] = {};
                    GetClassNameW(window, name, 16);
                    if (std::wstring(name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
                    *reinterpret_cast<HWND*>(found) = window;
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&dialog));
            return dialog && GetWindow(dialog, GW_OWNER) == form_;
        },
        60000))
        << "no Open dialog";
    if (dialog) {
        SetForegroundWindow(dialog);
        WaitUntil([&] { return GetForegroundWindow() == dialog; });
        PressChord({VK_ESCAPE});
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
    }

    // Help > About: the version resource's version, the copyright, the licence and the project's pages.
    DWORD ignored = 0;
    std::vector<BYTE> info(GetFileVersionInfoSizeW(KelvanePath().c_str(), &ignored));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(GetFileVersionInfoW(KelvanePath().c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
    const std::wstring version = std::to_wstring(HIWORD(fixed->dwProductVersionMS)) + L"." +
                                 std::to_wstring(LOWORD(fixed->dwProductVersionMS)) + L"." +
                                 std::to_wstring(HIWORD(fixed->dwProductVersionLS));
    Menu('H', 'A');
    HWND about = WaitForMessageBox(session_.First().Pid());
    ASSERT_NE(about, nullptr) << "no About box";
    EXPECT_EQ(MessageBoxText(about),
              L"Kelvane " + version +
                  L"\r\nCopyright (C) Tavemor\r\n\r\nFree software under the MIT licence.\r\n\r\n"
                  L"https://github.com/Tavemor/Kelvane\r\nQuestions and reports: "
                  L"https://github.com/Tavemor/Kelvane/issues");
    EXPECT_EQ(MessageBoxIcon(about), IDI_ASTERISK);
    AnswerMessageBox(about);
    ASSERT_TRUE(WindowIdle(form_));

    // File > Exit: the window closes and the program ends as when the window is closed.
    Menu('F', 'X');
    EXPECT_EQ(session_.First().WaitForExit(), 0u);
    EXPECT_FALSE(InstanceMutexExists());
}

}  // namespace
