#pragma once
// The program's one window: a fixed explanation, the name of the file last opened and that file's text.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/BackgroundRead.h"
#include "document/Document.h"
#include "mainwindow/Find.h"
#include "mainwindow/TextDisplay.h"
#include "platform/Subclass.h"
#include "platform/Toolkit.h"

class frmKelvaneDemo final : public ISubclass {
public:
    static constexpr wchar_t kCaption[] = L"Kelvane and Command Line Passing Demo";
    static constexpr wchar_t kNoFileText[] = L"No file\r\n";
    // The text box's accessible name while lblCurrent names no file.
    static constexpr wchar_t kUnnamedDocument[] = L"Document";
    static constexpr wchar_t kInfoText[] =
        L"This project associates files with extension .QRX to it.  Run it once to create the association.  "
        L"Then try double clicking on .QRX files, whilst its running and whilst its not to demonstrate the "
        L"behaviour.";

    frmKelvaneDemo() = default;
    frmKelvaneDemo(const frmKelvaneDemo&) = delete;
    frmKelvaneDemo& operator=(const frmKelvaneDemo&) = delete;
    ~frmKelvaneDemo() = default;

    // Modeless show: creates the window and runs its load sequence, during which it becomes visible.
    // An error of the load sequence leaves this call; the window has then never been shown.
    void Show();

    // Edit > Find (Ctrl+F): the system's Find dialog over the text box; Find Next (F3) and Find Previous
    // (Shift+F3) find again what it last searched for. A search that ends leaves its word (Find.h's Note: empty
    // for a plain match, one for a match found past the end or the start, Cannot find "text" for none, which a
    // message box also shows) in the status bar.
    void Find();
    void FindNext();
    void FindPrevious();
    // A short note in the status bar's last part (a search that wrapped around), until a display or another note
    // takes the part.
    void ShowStatusNote(const std::wstring& note);
    // The text box's zoom, as Notepad's: in steps of 10 percent from 10 to 500 percent of the form's font (its own
    // zoom where the box has one), at the window's DPI; View > Zoom's Ctrl+Plus,
    // Ctrl+Minus and Ctrl+0, and Ctrl+wheel in the box.
    void ZoomIn();
    void ZoomOut();
    void ZoomRestore();

    // ISubclass
    int32_t MsgResponse() override;
    void MsgResponse(int32_t RHS) override;
    LRESULT WindowProc(HWND hWnd, UINT iMsg, WPARAM wParam, LPARAM lParam) override;

private:
    void Form_Load();
    void Form_Resize();
    void Form_QueryUnload();
    void Form_Unload();
    void Form_EndSession();
    void Form_DropFiles(HDROP drop);
    void Form_DpiChanged(toolkit::Dpi dpi, const RECT* suggested);
    void Form_OpenDocument();
    void OpenDocument(const std::wstring& path);
    void TakeIcons();
    void ShowCurrentName(const std::wstring& name);
    void RegisterDocumentType();
    void ProcessCommand(const std::wstring& command);
    void Form_DocumentRead(WPARAM read);
    std::optional<std::wstring> ShowDocument(const document::Document& file, text::FileText text);
    void ShowFailure(const std::wstring& description);
    void ShowShownName(const std::wstring& name);
    void Reopen(std::optional<text::FileText::Choice> chosen);
    std::optional<std::wstring> ReadAndShow(document::Document file, std::optional<text::FileText::Choice> chosen);
    bool Form_Command(WORD command);
    void Form_InitMenu(HMENU menu);
    void ShowAbout();
    void CreateStatusBar();
    void SetStatusParts();
    void SetStatusText(int part, const std::wstring& text);
    void ShowProgress(const display::TextDisplay::Progress& progress);
    void ShowCaretPlace(bool always);
    void FollowCaret() noexcept;

    void CreateControls();
    static LRESULT CALLBACK FormProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK KeysProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void ReportDisplayFailure(DWORD error);
    void Form_FindEnded(find::Search::State state, const std::wstring& note);
    void ZoomTo(int percent);
    bool ApplyZoom();

    HWND hWnd_ = nullptr;
    HWND txtDemo_ = nullptr;
    HWND lblCurrent_ = nullptr;
    HWND lblInfo_ = nullptr;
    HWND statusBar_ = nullptr;
    bool statusShown_ = true;
    UniqueAccelerators accelerators_;
    std::vector<unsigned> codePages_;  // the Other Code Pages submenu's, in its order
    UniqueFont font_;
    UniqueFont zoomedFont_;           // txtDemo's, where it is zoomed by font size; otherwise it shows font_
    int zoom_ = 100;                  // percent
    bool boxZooms_ = false;           // txtDemo zooms by itself (EM_SETZOOM)
    int wheel_ = 0;                   // Ctrl+wheel turned since the last step, in wheel units
    UniqueIcon smallIcon_, bigIcon_;  // the window's, at its DPI
    toolkit::Dpi dpi_;                // the window's own: every twips conversion of the window uses it
    display::TextDisplay display_;    // txtDemo's text, while it goes in slice by slice
    // The document being read off the window's thread, and the number of the last read begun: a later command's
    // read supersedes an earlier one.
    std::optional<document::Document> reading_;
    std::optional<document::BackgroundRead> read_;
    WPARAM reads_ = 0;
    // The document whose text the box shows (not one that failed to open), and its text's encoding and why.
    std::optional<document::Document> shown_;
    text::FileText::Choice shownEncoding_;
    text::FileText::Reason shownWhy_ = text::FileText::Reason::NoBom;
    // The caret as the status bar shows it: the selection's end that moves, and the end that stays.
    size_t caret_ = 0, anchor_ = 0;
    bool dragging_ = false;              // between WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE
    bool resizedWhileDragging_ = false;  // the box's layout waits for WM_EXITSIZEMOVE
    bool unloaded_ = false;              // the window is gone and the message loop told to end
    bool choosing_ = false;              // the Open dialog is up
    int handOffsOpening_ = 0;            // hand-offs being opened, nested under each other's message boxes
    find::Finder find_;
};
