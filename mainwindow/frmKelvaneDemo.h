#pragma once
// The program's one window: a fixed explanation, the name of the file last opened and that file's text.
#include <windows.h>

#include <optional>
#include <string>

#include "document/BackgroundRead.h"
#include "document/Document.h"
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

    // The text box's zoom, as Notepad's: in steps of 10 percent from 10 to 500 percent of the form's font (its own
    // zoom where the box has one), at the window's DPI; Ctrl+Plus, Ctrl+Minus, Ctrl+0 and Ctrl+wheel in the box.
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

    void CreateControls();
    static LRESULT CALLBACK FormProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK KeysProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void ReportDisplayFailure(DWORD error);
    void ZoomTo(int percent);
    bool ApplyZoom();

    HWND hWnd_ = nullptr;
    HWND txtDemo_ = nullptr;
    HWND lblCurrent_ = nullptr;
    HWND lblInfo_ = nullptr;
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
    bool dragging_ = false;              // between WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE
    bool resizedWhileDragging_ = false;  // the box's layout waits for WM_EXITSIZEMOVE
    bool unloaded_ = false;              // the window is gone and the message loop told to end
    bool choosing_ = false;              // the Open dialog is up
};
