#include "mainwindow/frmKelvaneDemo.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <commctrl.h>
#include "common/Process.h"
#include "common/RaisedError.h"
#include "common/SystemMessage.h"
#include "common/Text.h"
#include "document/Document.h"
#include "instance/SingleInstance.h"

#include "mainwindow/BoxText.h"
#include "mainwindow/Commands.h"
#include "mainwindow/ControlIds.h"
#include "mainwindow/DocumentType.h"
#include "mainwindow/WindowMessages.h"
#include "platform/ComServices.h"
#include "platform/ErrorReport.h"
#include "platform/Profiles.h"
#include "platform/Shell.h"
#include "registry/cRegistry.h"

namespace {

constexpr wchar_t kClassName[] = L"KelvaneDemoMainWindow";
constexpr int kProgramIconId = 1;

// Designed places and sizes, in twips.
constexpr float kFormLeft = 2955, kFormTop = 2550, kFormClientWidth = 6555, kFormClientHeight = 3990;
struct TwipsRect {
    float left, top, width, height;
};
constexpr TwipsRect kTxtDemo{120, 1080, 6375, 2535};
constexpr TwipsRect kLblCurrent{120, 780, 6315, 255};
constexpr TwipsRect kLblInfo{120, 60, 6195, 675};
// The status bar's parts, their right edges in twips: the encoding, the line ends, the caret's line and column; the
// last takes the rest (a large display's progress, or a note).
constexpr float kStatusPartEdges[] = {2100, 3000, 4500};
enum StatusPart { kEncodingPart, kLineEndsPart, kCaretPart, kNotePart };

// The project's pages, as README and the packages give them.
constexpr wchar_t kHomePage[] = L"https://github.com/Tavemor/Kelvane";
constexpr wchar_t kIssuesPage[] = L"https://github.com/Tavemor/Kelvane/issues";

constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
// The text box's limit, in characters: the largest a multi-line box takes.
constexpr WPARAM kTextLimit = 0x7FFFFFFE;

// A file up to this size is read on the window's thread: 64 MB took 36 to 55 ms to read and decide as ANSI, and its
// 72 MB UTF-8 form 48 to 64 ms, in process on a loaded machine, so this half of it keeps the window answering well
// within a quarter second. A
// larger one is read off it (a sparse file of 1.2 GB took 3 to 5 s).
constexpr unsigned long long kLargestReadAtOnce = 32ull << 20;

// Runs a step of opening a document; answers what the user is told when it failed as opening a document may (the
// file's own failure, or too little memory), or nothing.
template <typename Step>
std::optional<std::wstring> Described(Step step) {
    try {
        step();
        return std::nullopt;
    } catch (const files::FileError& error) {
        return error.Description();
    } catch (const std::bad_alloc&) {
        return SystemMessage(ERROR_NOT_ENOUGH_MEMORY);
    }
}

// The registration writes texts only; a row of another kind would need a write of its own.
static_assert(std::ranges::all_of(document_type::kRows,
                                  [](const document_type::Row& row) { return row.kind == REG_SZ; }));

// A row's data with the executable's quoted path in place of each {EXE}.
std::wstring WithExecutable(std::wstring data, const std::wstring& quotedPath) {
    const std::wstring placeholder = document_type::kExePlaceholder;
    for (size_t at = data.find(placeholder); at != std::wstring::npos;
         at = data.find(placeholder, at + quotedPath.size()))
        data.replace(at, placeholder.size(), quotedPath);
    return data;
}

// A window or class the system refused to create, with the system's reason.
[[noreturn]] void RaiseWindowError(const std::wstring& what) {
    const DWORD code = GetLastError();
    throw RaisedError(static_cast<int32_t>(code), process::ExecutableBaseName() + L".frmKelvaneDemo",
                      what + L": " + SystemMessage(code), code);
}

struct PixelRect {
    int left, top, width, height;
};

PixelRect ToPixels(const TwipsRect& place, toolkit::Dpi dpi) {
    return {toolkit::TwipsToPixelsX(place.left, dpi), toolkit::TwipsToPixelsY(place.top, dpi),
            toolkit::TwipsToPixelsX(place.width, dpi), toolkit::TwipsToPixelsY(place.height, dpi)};
}

// The form's font, at the window's dots per inch, and at a zoom in percent.
UniqueFont FormFont(toolkit::Dpi dpi, int zoom = 100) {
    return toolkit::CreatePointFont(L"Tahoma", 8.25f * static_cast<float>(zoom) / 100.0f, FW_NORMAL, dpi);
}

// Notepad's zoom: steps of 10 percent, from 10 to 500 percent.
constexpr int kZoomStep = 10, kLeastZoom = 10, kMostZoom = 500;
// The edit control's zoom (CommCtrl.h, Richedit.h; Windows 10 1809 and later): ES_EX_ZOOMABLE through
// EM_SETEXTENDEDSTYLE (ECM_FIRST + 10), read back with EM_GETEXTENDEDSTYLE (ECM_FIRST + 11); EM_SETZOOM is
// WM_USER + 225. A box without it answers 0.
constexpr UINT kSetExtendedStyle = 0x150A, kGetExtendedStyle = 0x150B, kSetZoom = WM_USER + 225;
constexpr LPARAM kZoomable = 0x10;

HWND CreateControl(HWND parent, const wchar_t* className, const wchar_t* textValue, DWORD style, DWORD exStyle, int id,
                   const TwipsRect& place, HFONT font, toolkit::Dpi dpi) {
    const PixelRect pixels = ToPixels(place, dpi);
    HWND control = CreateWindowExW(
        exStyle, className, textValue, WS_CHILD | WS_VISIBLE | style, pixels.left, pixels.top, pixels.width,
        pixels.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (!control) RaiseWindowError(std::wstring(L"The main window's control ") + className + L" could not be created");
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

void Place(HWND control, const TwipsRect& place, toolkit::Dpi dpi) {
    const PixelRect pixels = ToPixels(place, dpi);
    MoveWindow(control, pixels.left, pixels.top, pixels.width, pixels.height, TRUE);
}

// The window's frame around the designed client area, at these dots per inch.
RECT DesignedFrame(toolkit::Dpi dpi) {
    const int left = toolkit::TwipsToPixelsX(kFormLeft, dpi), top = toolkit::TwipsToPixelsY(kFormTop, dpi);
    return toolkit::FrameForClient({left, top, left + toolkit::TwipsToPixelsX(kFormClientWidth, dpi),
                                    top + toolkit::TwipsToPixelsY(kFormClientHeight, dpi)},
                                   kFormStyle, 0, dpi, true);
}

void RegisterFormClass(HINSTANCE instance, WNDPROC procedure) {
    static const ATOM atom = [instance, procedure] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = instance;
        windowClass.hIcon =
            static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kProgramIconId), IMAGE_ICON,
                                          GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
        windowClass.hIconSm =
            static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kProgramIconId), IMAGE_ICON,
                                          GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kClassName;
        return RegisterClassExW(&windowClass);
    }();
    if (!atom) RaiseWindowError(L"The main window's class could not be registered");
}

}  // namespace

void frmKelvaneDemo::Show() {
    toolkit::LoadCommonControls();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterFormClass(instance, &FormProc);

    // Created hidden: the load sequence shows it when it starts on the command line, before any file is read.
    dpi_ = toolkit::ScreenDpi();
    const RECT frame = DesignedFrame(dpi_);
    // The menu bar lies outside the designed client area: the window is that much taller.
    const std::vector<commands::CodePage> codePages = commands::OfferedCodePages();
    for (const commands::CodePage& page : codePages) codePages_.push_back(page.number);
    UniqueMenu menu = commands::MenuBar(codePages);
    if (!CreateWindowExW(0, kClassName, kCaption, kFormStyle, frame.left, frame.top, frame.right - frame.left,
                         frame.bottom - frame.top, nullptr, menu.get(), instance, this))
        RaiseWindowError(L"The main window could not be created");
    menu.release();  // the window's now, and destroyed with it
    // Without its table the window keeps its menu; only the shortcuts would be missing.
    accelerators_ = commands::Accelerators();
    toolkit::UseAccelerators(hWnd_, accelerators_.get());
    // The monitor the window stands on may have another DPI than the screen's (per-monitor aware systems).
    if (const toolkit::Dpi own = toolkit::WindowDpi(hWnd_); !(own == dpi_)) {
        dpi_ = own;
        const RECT again = DesignedFrame(dpi_);
        SetWindowPos(hWnd_, nullptr, again.left, again.top, again.right - again.left, again.bottom - again.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    font_ = FormFont(dpi_);
    TakeIcons();
    // The accessible name and the Open dialog are COM's; a failure here leaves the window without them only.
    toolkit::UseComApartment();
    CreateControls();
    Form_Load();
}

void frmKelvaneDemo::CreateControls() {
    // Created in tab order; only the text box takes the focus.
    txtDemo_ = CreateControl(hWnd_, L"EDIT", kNoFileText,
                             WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_NOHIDESEL,
                             WS_EX_CLIENTEDGE, controls::kTxtDemo, kTxtDemo, font_.get(), dpi_);
    // The default limit would cut a large document short.
    SendMessageW(txtDemo_, EM_SETLIMITTEXT, kTextLimit, 0);
    display_.OnFailure([this](DWORD error) { ReportDisplayFailure(error); });
    display_.OnProgress([this](const display::TextDisplay::Progress& progress) { ShowProgress(progress); });
    SendMessageW(txtDemo_, kSetExtendedStyle, kZoomable, kZoomable);
    boxZooms_ = (SendMessageW(txtDemo_, kGetExtendedStyle, 0, 0) & kZoomable) != 0;
    toolkit::SubclassControl(txtDemo_, &KeysProc, window_messages::kKeysSubclass, reinterpret_cast<DWORD_PTR>(this));
    find_.Attach(hWnd_, txtDemo_);
    find_.OnEnd([this](find::Search::State state, const std::wstring& note) { Form_FindEnded(state, note); });
    // One line; a long path loses folders from its middle, so the file's own name stays in view.
    lblCurrent_ = CreateControl(hWnd_, L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_PATHELLIPSIS | SS_NOPREFIX, 0,
                                controls::kLblCurrent, kLblCurrent, font_.get(), dpi_);
    lblInfo_ = CreateControl(hWnd_, L"STATIC", kInfoText, SS_LEFT | SS_NOPREFIX, 0, controls::kLblInfo, kLblInfo,
                             font_.get(), dpi_);
    ShowCurrentName(L"");
    // Where the system has no annotations (Wine's answer E_NOTIMPL) the box keeps the name it derives.
    toolkit::SetAccessibleName(txtDemo_, kUnnamedDocument);
    CreateStatusBar();
}

void frmKelvaneDemo::CreateStatusBar() {
    // Last in the tab order, and never focused. Without it the window works on, with nothing to tell.
    statusBar_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, hWnd_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(controls::kStatusBar)),
                                 GetModuleHandleW(nullptr), nullptr);
    if (!statusBar_) {
        statusShown_ = false;
        return;
    }
    SendMessageW(statusBar_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    SetStatusParts();
    ShowCaretPlace(true);
}

// The parts' edges at the window's DPI; the bar's height follows its font at the next resize.
void frmKelvaneDemo::SetStatusParts() {
    int edges[std::size(kStatusPartEdges) + 1];
    for (size_t i = 0; i < std::size(kStatusPartEdges); ++i)
        edges[i] = toolkit::TwipsToPixelsX(kStatusPartEdges[i], dpi_);
    edges[std::size(kStatusPartEdges)] = -1;
    SendMessageW(statusBar_, SB_SETPARTS, std::size(edges), reinterpret_cast<LPARAM>(edges));
}

void frmKelvaneDemo::SetStatusText(int part, const std::wstring& text) {
    if (statusBar_)
        SendMessageW(statusBar_, SB_SETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text.c_str()));
}

void frmKelvaneDemo::ShowStatusNote(const std::wstring& note) { SetStatusText(kNotePart, note); }

// While a display goes in, how much of it the box holds; its line ends as far as they are decoded.
void frmKelvaneDemo::ShowProgress(const display::TextDisplay::Progress& progress) {
    SetStatusText(kLineEndsPart, commands::LineEndWords(progress.lineEnds));
    if (progress.done) {
        SetStatusText(kNotePart, L"");
        return;
    }
    // The box holds the line breaks the display adds to long lines (or a CR LF for a lone line end) beside the
    // text's own characters: short of the end, never past 99.
    const unsigned long long percent = std::min<unsigned long long>(
        progress.total ? static_cast<unsigned long long>(progress.shown) * 100 / progress.total : 100, 99);
    SetStatusText(kNotePart, L"Shown " + std::to_wstring(percent) + L"%");
}

// The caret's line and column as the document counts them: a line ends at CR LF, LF or a lone CR, whatever the box
// wraps; the column counts characters (a surrogate pair is one). The box tells no caret moves: its subclass calls
// this after each key and mouse message.
void frmKelvaneDemo::ShowCaretPlace(bool always) {
    DWORD start = 0, end = 0;
    toolkit::SendToWindow(txtDemo_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    size_t caret = end;
    if (start == end || (start != anchor_ && end != anchor_))
        anchor_ = start;
    else if (end == anchor_)
        caret = start;
    if (caret == caret_ && !always) return;
    caret_ = caret;
    // The text up to the caret and the character after it (a CR's LF), read where the box keeps it: a caret
    // moved at the end of a large document costs no copy of it.
    size_t line = 1, column = 1;
    {
        const box_text::TextInPlace inPlace(txtDemo_, caret + 2);
        const std::wstring_view text = inPlace.Text().substr(0, caret + 1);
        size_t lineStart = 0;
        for (size_t i = 0; i < caret && i < text.size(); ++i) {
            const wchar_t c = text[i];
            if (c == L'\n' || (c == L'\r' && (i + 1 >= text.size() || text[i + 1] != L'\n'))) {
                ++line;
                lineStart = i + 1;
            }
        }
        for (size_t i = lineStart; i < caret && i < text.size(); ++i) column += !IS_LOW_SURROGATE(text[i]);
    }
    SetStatusText(kCaretPart, commands::CaretWords(line, column));
}

// From inside the box's procedure, where nothing may leave.
void frmKelvaneDemo::FollowCaret() noexcept {
    try {
        ShowCaretPlace(false);
    } catch (const std::exception&) {
        // No memory for the text before the caret: the status bar keeps the place it showed.
    }
}

// lblCurrent shows the name last opened, the one that failed too.
void frmKelvaneDemo::ShowCurrentName(const std::wstring& name) { SetWindowTextW(lblCurrent_, name.c_str()); }

// The document the box now shows: the caption names it first, by its file name, as Windows programs do; the box is
// named by it for a screen reader (it comes before any label in the tab order, so no label names it by itself).
void frmKelvaneDemo::ShowShownName(const std::wstring& name) {
    const std::wstring shown(name.c_str());  // as far as a window text goes
    const size_t folder = shown.find_last_of(L"\\/");
    const std::wstring fileName = folder == std::wstring::npos ? shown : shown.substr(folder + 1);
    SetWindowTextW(hWnd_, (fileName + L" - " + kCaption).c_str());
    toolkit::SetAccessibleName(txtDemo_, shown.empty() ? kUnnamedDocument : shown);
}

// The small and big icon for the window's DPI, in place of those it had; the old go once the window holds the new.
void frmKelvaneDemo::TakeIcons() {
    const toolkit::IconSizes sizes = toolkit::WindowIconSizes(dpi_);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    for (auto [which, size, held] :
         {std::tuple{ICON_SMALL, sizes.small, &smallIcon_}, {ICON_BIG, sizes.big, &bigIcon_}}) {
        UniqueIcon icon(static_cast<HICON>(
            LoadImageW(instance, MAKEINTRESOURCEW(kProgramIconId), IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
        if (!icon) continue;  // the window keeps the icon it has
        SendMessageW(hWnd_, WM_SETICON, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(icon.get()));
        *held = std::move(icon);
    }
}

void frmKelvaneDemo::Form_Load() {
    RegisterDocumentType();
    subclass::HookMessage(this, hWnd_, WM_COPYDATA);
    mMain::MarkUnicodeWindow(hWnd_);
    mMain::MarkAppWindow(hWnd_);
    toolkit::AcceptDroppedFiles(hWnd_);
    ProcessCommand(mMain::CommandLine());
}

void frmKelvaneDemo::RegisterDocumentType() {
    // Always ".exe" in lower case: the registration names the program as the shell should start it.
    std::wstring exePath = process::ExecutableDirectory();
    if (exePath.empty() || exePath.back() != L'\\') exePath += L'\\';
    exePath += process::ExecutableBaseName() + L".exe";
    const std::wstring quoted = L"\"" + exePath + L"\"";

    // The table's rows, in its order, with this copy's path for {EXE}.
    std::vector<RegistrationRow> rows;
    for (const document_type::Row& row : document_type::kRows)
        rows.push_back({row.tree, row.key, row.name, WithExecutable(row.data, quoted), row.refused});
    // Machine-wide first, as an administrator may. A refused row the shell needs (a standard user, or any user
    // under UAC) gives the same rows in the user's own classes, which Windows merges ahead of the machine's; a
    // user who may write the machine's classes gets nothing there. Rows that already stand as they should are not
    // written at all, so the user of an administrator's install meets no refusal and leaves nothing behind. A
    // refused Default apps row is skipped wherever it is met: it only lists the program, and never costs a launch.
    // Only when the user's classes refuse a row the shell needs does the launch end, with the user's refusal.
    // A copy in a user's profile (the user package's folder, a ZIP unpacked into Downloads) is that user's alone:
    // no other user reaches it, and it goes with the user's package. It registers in the user's classes only,
    // whatever rights it runs with, so that the machine's are never left naming a program that is gone.
    const RegistrationScope first =
        profiles::InAUsersProfile(profiles::LongFinalPath(process::ExecutablePath()), profiles::CurrentProfileFolders())
            ? RegistrationScope::User
            : RegistrationScope::Machine;
    cRegistry registry;
    const RegistrationResult result = registry.RegisterDocumentType(rows, first);
    if (result.refusal) throw *result.refusal;
    // As installers do: the shell shows the new document icon at once instead of after its next restart.
    toolkit::NotifyAssociationsChanged();
}

void frmKelvaneDemo::Form_Resize() {
    if (!txtDemo_) return;
    // The status bar places itself along the bottom; the box fills the client area above it.
    int barHeight = 0;
    if (statusBar_ && statusShown_) {
        SendMessageW(statusBar_, WM_SIZE, 0, 0);
        RECT bar;
        if (GetWindowRect(statusBar_, &bar)) barHeight = bar.bottom - bar.top;
    }
    RECT box;
    RECT client;
    if (!GetWindowRect(txtDemo_, &box) || !GetClientRect(hWnd_, &client)) return;
    MapWindowPoints(HWND_DESKTOP, hWnd_, reinterpret_cast<POINT*>(&box), 2);

    const float pixelX = toolkit::TwipsPerPixelX(dpi_), pixelY = toolkit::TwipsPerPixelY(dpi_);
    const float left = static_cast<float>(box.left) * pixelX;
    const float top = static_cast<float>(box.top) * pixelY;
    const float width = static_cast<float>(client.right) * pixelX - 2 * left;
    const float height = static_cast<float>(client.bottom - barHeight) * pixelY - top - 2 * pixelY;
    // A negative size is never applied (a minimized window has a 0 by 0 client area): the box keeps its place.
    if (width < 0 || height < 0) return;
    Place(txtDemo_, {left, top, width, height}, dpi_);
}

void frmKelvaneDemo::Form_DpiChanged(toolkit::Dpi dpi, const RECT* suggested) {
    if (dpi.x == 0 || dpi.y == 0) return;
    // The box's size in twips at the old DPI: where the resize rule cannot apply, it keeps that size.
    RECT box{};
    GetWindowRect(txtDemo_, &box);
    const float width = static_cast<float>(box.right - box.left) * toolkit::TwipsPerPixelX(dpi_);
    const float height = static_cast<float>(box.bottom - box.top) * toolkit::TwipsPerPixelY(dpi_);
    dpi_ = dpi;
    TakeIcons();

    if (UniqueFont font = FormFont(dpi_)) {
        for (HWND control : {lblCurrent_, lblInfo_, statusBar_})
            if (control) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
        std::swap(font_, font);
        // The box's at the new DPI and its zoom; a zoomed font that cannot be made leaves it at the form's.
        if (!ApplyZoom()) {
            zoom_ = 100;
            ApplyZoom();
        }
        // Only now that no control uses the old font may it go.
    }
    // Every place from its twips, never scaled from pixels, so that going back and forth cannot drift.
    Place(lblInfo_, kLblInfo, dpi_);
    Place(lblCurrent_, kLblCurrent, dpi_);
    Place(txtDemo_, {kTxtDemo.left, kTxtDemo.top, width, height}, dpi_);
    if (statusBar_) SetStatusParts();
    if (suggested)
        SetWindowPos(hWnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    // The client area may keep its size in pixels, and then no resize follows.
    Form_Resize();
}

void frmKelvaneDemo::Form_DropFiles(HDROP drop) {
    std::wstring path;
    {
        // Finished as soon as the name is read: the box of a failed open may stay up for long.
        const UniqueDrop finished(drop);
        path = toolkit::FirstDroppedFile(drop);
    }
    if (path.empty()) return;
    OpenDocument(path);
}

// A file dropped or chosen in the Open dialog.
void frmKelvaneDemo::OpenDocument(const std::wstring& path) {
    // In quotes, as the shell hands a document over: the command's trimming and quote removal then give back
    // exactly the path, spaces and quotes at its ends included.
    ProcessCommand(L"\"" + path + L"\"");
}

// File > Open (Ctrl+O): the system's Open dialog; the chosen file opens as a dropped one does, and a cancelled dialog
// changes nothing. A dialog that cannot be shown is reported as a failed open is.
void frmKelvaneDemo::Form_OpenDocument() {
    if (choosing_) return;
    choosing_ = true;
    std::wstring chosen;
    HRESULT result;
    try {
        const std::wstring extension = document_type::kExtension;
        result = toolkit::ChooseFileToOpen(
            hWnd_,
            {{std::wstring(document_type::kDescription) + L" (*." + extension + L")", L"*." + extension},
             {L"All files", L"*.*"}},
            chosen);
    } catch (const std::bad_alloc&) {
        result = E_OUTOFMEMORY;
    }
    choosing_ = false;
    if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return;
    if (FAILED(result)) {
        toolkit::ShowMessageBox(hWnd_, L"An error occurred: " + ResultMessage(result), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    OpenDocument(chosen);
}

void frmKelvaneDemo::ZoomIn() { ZoomTo(zoom_ + kZoomStep); }
void frmKelvaneDemo::ZoomOut() { ZoomTo(zoom_ - kZoomStep); }
void frmKelvaneDemo::ZoomRestore() { ZoomTo(100); }

void frmKelvaneDemo::ZoomTo(int percent) {
    percent = std::clamp(percent, kLeastZoom, kMostZoom);
    if (percent == zoom_ || !txtDemo_) return;
    const int before = std::exchange(zoom_, percent);
    if (!ApplyZoom()) zoom_ = before;
}

// The box at zoom_: told so where it zooms itself, otherwise given the form's font at that size, made at the
// window's DPI so that the text stays crisp. Answers false, the box unchanged, when that font cannot be made.
bool frmKelvaneDemo::ApplyZoom() {
    UniqueFont zoomed;
    if (!boxZooms_ && zoom_ != 100 && !(zoomed = FormFont(dpi_, zoom_))) return false;
    SendMessageW(txtDemo_, WM_SETFONT, reinterpret_cast<WPARAM>(zoomed ? zoomed.get() : font_.get()), TRUE);
    zoomedFont_ = std::move(zoomed);
    if (boxZooms_) SendMessageW(txtDemo_, kSetZoom, static_cast<WPARAM>(zoom_), 100);
    return true;
}

// After each key and mouse message that may move the caret, the status bar's line and column follow it. Inside the
// box's procedure: nothing may leave it.
LRESULT CALLBACK frmKelvaneDemo::KeysProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                          DWORD_PTR data) {
    auto* form = reinterpret_cast<frmKelvaneDemo*>(data);
    if (message == WM_NCDESTROY) {
        toolkit::RemoveControlSubclass(box, &KeysProc, window_messages::kKeysSubclass);
        return toolkit::NextSubclassProc(box, message, wParam, lParam);
    }
    // Ctrl+wheel zooms a step per notch, forward in, instead of scrolling (the keys are the window's accelerators).
    if (message == WM_MOUSEWHEEL && (GET_KEYSTATE_WPARAM(wParam) & MK_CONTROL)) {
        form->wheel_ += GET_WHEEL_DELTA_WPARAM(wParam);
        for (; form->wheel_ >= WHEEL_DELTA; form->wheel_ -= WHEEL_DELTA) form->ZoomIn();
        for (; form->wheel_ <= -WHEEL_DELTA; form->wheel_ += WHEEL_DELTA) form->ZoomOut();
        return 0;
    }
    const LRESULT result = toolkit::NextSubclassProc(box, message, wParam, lParam);
    switch (message) {
        case WM_MOUSEMOVE:
            if (!(wParam & MK_LBUTTON)) break;
            [[fallthrough]];
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_PASTE:
        case WM_CUT:
        case WM_CLEAR:
        case WM_UNDO:
        case EM_UNDO: form->FollowCaret(); break;
        default: break;
    }
    return result;
}

void frmKelvaneDemo::Find() {
    if (!find_.Open())
        toolkit::ShowMessageBox(hWnd_, L"An error occurred: the Find dialog could not be shown.",
                                MB_OK | MB_ICONEXCLAMATION);
}

void frmKelvaneDemo::FindNext() {
    if (!find_.FindAgain(true)) Find();
}

void frmKelvaneDemo::FindPrevious() {
    if (!find_.FindAgain(false)) Find();
}

// As Notepad says it: a search that found nothing in a message box, over the Find dialog when it is up.
void frmKelvaneDemo::Form_FindEnded(find::Search::State state, const std::wstring& note) {
    ShowStatusNote(note);
    if (state == find::Search::State::NotFound)
        toolkit::ShowMessageBox(find_.Dialog() ? find_.Dialog() : hWnd_, note, MB_OK | MB_ICONINFORMATION);
}

void frmKelvaneDemo::Form_QueryUnload() {
    subclass::UnhookMessage(this, hWnd_, WM_COPYDATA);
    mMain::ReleaseInstance();
}

// The window is gone: the process ends with it.
void frmKelvaneDemo::Form_Unload() {
    if (std::exchange(unloaded_, true)) return;
    toolkit::UseAccelerators(nullptr, nullptr);
    display_.Stop();
    find_.Close();
    read_.reset();
    reading_.reset();
    if (IsWindow(txtDemo_)) toolkit::ClearAccessibleName(txtDemo_);
    PostQuitMessage(0);
}

// The session ends, or the Restart Manager closes the program (an installer replacing it): nothing is ever saved,
// so it goes at once. The sender is answered first and the mutex released, so that a launch from now on becomes
// the first instance; the process's end then takes its window. A message box of the window may be open: its loop
// runs this, and the process ends here rather than going back into it. (Destroying the window first would cost
// two seconds under Wine without a window manager, for nothing the process's end does not do.)
void frmKelvaneDemo::Form_EndSession() {
    ReplyMessage(0);
    mMain::ReleaseInstance();
    ExitProcess(0);
}

int32_t frmKelvaneDemo::MsgResponse() { return kConsume; }

void frmKelvaneDemo::MsgResponse(int32_t) {}

LRESULT frmKelvaneDemo::WindowProc(HWND, UINT iMsg, WPARAM, LPARAM lParam) {
    if (iMsg != WM_COPYDATA || lParam == 0) return 0;
    // Copy the message's data before anything else: it is valid only while the sender waits.
    COPYDATASTRUCT data;
    std::memcpy(&data, reinterpret_cast<const void*>(lParam), sizeof data);
    const auto size = static_cast<int32_t>(data.cbData);
    if (size <= 0 || data.lpData == nullptr) return 0;
    std::wstring command;
    if (data.dwData == mMain::kUtf16HandOffTag) {
        // Half a code unit is no text: ignored like an empty message. A NUL inside stays.
        if (size % 2 != 0) return 0;
        command.resize(static_cast<size_t>(size) / 2);
        std::memcpy(command.data(), data.lpData, static_cast<size_t>(size));
    } else {
        command = text::FromAnsi(std::string(static_cast<const char*>(data.lpData), static_cast<size_t>(size)));
    }
    // Taken: the sender is answered now, not after the open, whose message box may stay up for long (the sender
    // reads the answer as taken, whatever its value). A later hand-off may then arrive while this one opens, under
    // its box, and is processed there as a command of its own, as before. Only so many are answered at once: a
    // sender beyond them waits for its open, as every sender did, so that a flood of hand-offs cannot nest boxes
    // (and the thread's nesting) faster than the senders' own bound lets it.
    constexpr int kNestedAnsweredAtOnce = 4;
    if (handOffsOpening_ < kNestedAnsweredAtOnce) ReplyMessage(0);
    ++handOffsOpening_;
    ProcessCommand(command);
    --handOffsOpening_;
    return 0;
}

void frmKelvaneDemo::ProcessCommand(const std::wstring& command) {
    if (!IsWindowVisible(hWnd_)) ShowWindow(hWnd_, SW_SHOW);
    mMain::ActivateWindow(hWnd_);

    auto name = document::Named(command);
    if (!name) return;

    std::optional<std::wstring> notShown;  // the box's refusal of the text
    const std::optional<std::wstring> failure = Described([&] {
        document::Document file(std::move(*name));
        ShowCurrentName(file.Name());
        notShown = ReadAndShow(std::move(file), std::nullopt);
    });
    if (failure || notShown) ShowFailure(failure ? *failure : *notShown);
}

// Encoding > Detect or an encoding: the shown document's file read again (it may have changed), its bytes decided
// afresh or decoded in the encoding chosen. A file that cannot be read is reported and the box keeps its text. The
// choice holds for this showing only: nothing is written, and the next document is decided by the rules.
void frmKelvaneDemo::Reopen(std::optional<text::FileText::Choice> chosen) {
    if (!shown_) return;
    std::optional<std::wstring> notShown;
    const std::optional<std::wstring> failure = Described([&] { notShown = ReadAndShow(*shown_, chosen); });
    if (failure || notShown) ShowFailure(failure ? *failure : *notShown);
}

// Opens the document's file and shows its text, decided from its bytes or in the encoding chosen; answers what the
// user is told when the box did not take it. Every failure to open or read it raises, as Document's do.
std::optional<std::wstring> frmKelvaneDemo::ReadAndShow(document::Document file,
                                                        std::optional<text::FileText::Choice> chosen) {
    // Only a file that is going to be shown supersedes an earlier read still going: a command that fails
    // before its file is read (missing, a folder, a device, no right to read it) leaves that read to finish.
    files::OpenFile opened = file.Open();
    if (opened.size <= kLargestReadAtOnce) {
        // Read here, in well under a quarter second: the window answers its next message with the text shown.
        text::FileText text = file.Read(std::move(opened), chosen);
        // The earlier read gives its pages back on its own thread; the next read, or the unload, ends it.
        if (read_) read_->Stop();
        reading_.reset();
        return ShowDocument(file, std::move(text));
    }
    // Read on a thread of its own, so that the window goes on answering however long the file takes; the box
    // keeps its text until Form_DocumentRead shows the new one. The earlier read is told to stop, and this one
    // takes its room once that one has given its pages back: the window waits for neither.
    std::optional<document::BackgroundRead> earlier = std::exchange(read_, std::nullopt);
    read_.emplace(file, std::move(opened), hWnd_, window_messages::kDocumentRead, ++reads_, chosen, std::move(earlier));
    reading_ = std::move(file);
    return std::nullopt;
}

// The last read begun off the window's thread is done.
void frmKelvaneDemo::Form_DocumentRead(WPARAM read) {
    if (read != reads_ || !read_ || read_->Stopped() || !reading_) return;  // a stopped read's, or one taken
    const document::Document file = std::move(*reading_);
    // A command that failed meanwhile named its own file: the label names this one again, shown or failed.
    ShowCurrentName(file.Name());
    std::optional<std::wstring> notShown;
    const std::optional<std::wstring> failure = Described([&] { notShown = ShowDocument(file, read_->Take()); });
    read_.reset();
    reading_.reset();
    if (failure || notShown) ShowFailure(failure ? *failure : *notShown);
}

// The box takes the text in slices, the first as soon as its characters are decoded; answers what the user is told
// when the box did not take it.
std::optional<std::wstring> frmKelvaneDemo::ShowDocument(const document::Document& file, text::FileText text) {
    // Each document has the box's whole room, whatever limit another program set before (a box that refused a
    // slice for it would refuse the next document too).
    SendMessageW(txtDemo_, EM_SETLIMITTEXT, kTextLimit, 0);
    // A search begun in the earlier text has nothing to find in this one.
    find_.Cancel();
    const text::FileText::Choice encoding{text.Kind(), text.CodePage()};
    const text::FileText::Reason why = text.Why();
    if (!display_.Show(txtDemo_, std::move(text))) return SystemMessage(display_.Failure());
    shown_ = file;
    shownEncoding_ = encoding;
    shownWhy_ = why;
    ShowCurrentName(file.Name());
    ShowShownName(file.Name());
    SetStatusText(kEncodingPart, commands::EncodingWords(encoding.encoding, encoding.codePage, why));
    anchor_ = 0;
    ShowCaretPlace(true);
    file.Shown();
    return std::nullopt;
}

// A menu command or its shortcut; answers whether it was one.
bool frmKelvaneDemo::Form_Command(WORD command) {
    using Encoding = text::FileText::Encoding;
    switch (command) {
        case commands::kOpen: Form_OpenDocument(); return true;
        case commands::kExit: PostMessageW(hWnd_, WM_CLOSE, 0, 0); return true;
        case commands::kCopy: SendMessageW(txtDemo_, WM_COPY, 0, 0); return true;
        case commands::kFind: Find(); return true;
        case commands::kFindNext: FindNext(); return true;
        case commands::kFindPrevious: FindPrevious(); return true;
        case commands::kSelectAll:
            SendMessageW(txtDemo_, EM_SETSEL, 0, -1);
            ShowCaretPlace(false);
            return true;
        case commands::kZoomIn: ZoomIn(); return true;
        case commands::kZoomOut: ZoomOut(); return true;
        case commands::kZoomRestore: ZoomRestore(); return true;
        case commands::kStatusBar:
            statusShown_ = statusBar_ && !statusShown_;
            if (statusBar_) ShowWindow(statusBar_, statusShown_ ? SW_SHOW : SW_HIDE);
            Form_Resize();
            return true;
        case commands::kDetect: Reopen(std::nullopt); return true;
        case commands::kUtf8: Reopen({{Encoding::Utf8}}); return true;
        case commands::kUtf16Le: Reopen({{Encoding::Utf16Le}}); return true;
        case commands::kUtf16Be: Reopen({{Encoding::Utf16Be}}); return true;
        case commands::kUtf32Le: Reopen({{Encoding::Utf32Le}}); return true;
        case commands::kUtf32Be: Reopen({{Encoding::Utf32Be}}); return true;
        case commands::kAnsi: Reopen({{Encoding::Ansi, 0}}); return true;
        case commands::kAbout: ShowAbout(); return true;
        default: break;
    }
    if (command >= commands::kFirstCodePage && command <= commands::kLastCodePage &&
        command - commands::kFirstCodePage < static_cast<int>(codePages_.size())) {
        Reopen({{Encoding::Ansi, codePages_[command - commands::kFirstCodePage]}});
        return true;
    }
    return false;
}

// A menu about to open shows the state as it is now: the status bar's, and the shown document's encoding.
void frmKelvaneDemo::Form_InitMenu(HMENU menu) {
    CheckMenuItem(menu, commands::kStatusBar, statusShown_ ? MF_CHECKED : MF_UNCHECKED);
    const UINT reopen = shown_ ? MF_ENABLED : MF_GRAYED;
    for (WORD id = commands::kDetect; id <= commands::kAnsi; ++id) EnableMenuItem(menu, id, reopen);
    for (size_t i = 0; i < codePages_.size(); ++i)
        EnableMenuItem(menu, static_cast<UINT>(commands::kFirstCodePage + i), reopen);
    CheckMenuItem(menu, commands::kDetect,
                  shown_ && shownWhy_ != text::FileText::Reason::Chosen ? MF_CHECKED : MF_UNCHECKED);
    const WORD current = shown_ ? commands::CommandOf(shownEncoding_, codePages_) : 0;
    // One bullet among the encodings, the submenu's code pages included; none when nothing is shown.
    for (WORD id = commands::kUtf8; id <= commands::kAnsi; ++id) CheckMenuItem(menu, id, MF_UNCHECKED);
    for (size_t i = 0; i < codePages_.size(); ++i)
        CheckMenuItem(menu, static_cast<UINT>(commands::kFirstCodePage + i), MF_UNCHECKED);
    if (current) {
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_FTYPE | MIIM_STATE;
        if (GetMenuItemInfoW(menu, current, FALSE, &item)) {
            item.fType |= MFT_RADIOCHECK;
            item.fState |= MFS_CHECKED;
            SetMenuItemInfoW(menu, current, FALSE, &item);
        }
    }
}

// Help > About: the version and copyright of the version resource, the licence and the project's pages.
void frmKelvaneDemo::ShowAbout() {
    std::wstring version, copyright;
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
    HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (data) {
        // VerQueryValueW may write into the block: a copy of it, never the image's own.
        const auto* bytes = static_cast<const BYTE*>(data);
        std::vector<BYTE> block(bytes, bytes + SizeofResource(nullptr, found));
        void* value = nullptr;
        UINT size = 0;
        if (VerQueryValueW(block.data(), L"\\", &value, &size) && size >= sizeof(VS_FIXEDFILEINFO)) {
            const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
            version = std::to_wstring(HIWORD(fixed->dwProductVersionMS)) + L"." +
                      std::to_wstring(LOWORD(fixed->dwProductVersionMS)) + L"." +
                      std::to_wstring(HIWORD(fixed->dwProductVersionLS));
        }
        if (VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\LegalCopyright", &value, &size) && size > 0)
            copyright.assign(static_cast<const wchar_t*>(value));
    }
    toolkit::ShowMessageBox(hWnd_,
                            L"Kelvane " + version + L"\r\n" + copyright +
                                L"\r\n\r\nFree software under the MIT licence.\r\n\r\n" + kHomePage +
                                L"\r\nQuestions and reports: " + kIssuesPage,
                            MB_OK | MB_ICONINFORMATION);
}

void frmKelvaneDemo::ShowFailure(const std::wstring& description) {
    toolkit::ShowMessageBox(hWnd_, L"An error occurred: " + description, MB_OK | MB_ICONEXCLAMATION);
}

LRESULT CALLBACK frmKelvaneDemo::FormProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* created = static_cast<frmKelvaneDemo*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        created->hWnd_ = hWnd;
        SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
        // Only here does the system take it; where per-monitor v1 is all there is, the frame would not scale.
        toolkit::ScaleNonClientArea(hWnd);
    }
    auto* form = reinterpret_cast<frmKelvaneDemo*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (!form) return DefWindowProcW(hWnd, message, wParam, lParam);
    // An error that leaves an event handler ends the program.
    return toolkit::ReportingErrors([&] { return form->HandleMessage(message, wParam, lParam); });
}

LRESULT frmKelvaneDemo::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (find_.Handle(message, wParam, lParam)) return 0;
    switch (message) {
        // While the user drags the frame, the box is laid out once, at the end: a box holding a large text takes
        // seconds for each layout, and the frame would not follow the mouse.
        case WM_ENTERSIZEMOVE: dragging_ = true; return 0;
        case WM_EXITSIZEMOVE:
            dragging_ = false;
            if (std::exchange(resizedWhileDragging_, false)) Form_Resize();
            return 0;
        case WM_SIZE:
            if (dragging_ && wParam != SIZE_MINIMIZED) {
                resizedWhileDragging_ = true;
                return 0;
            }
            Form_Resize();
            return 0;
        case WM_DPICHANGED:
            Form_DpiChanged({LOWORD(wParam), HIWORD(wParam)}, reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_DROPFILES: Form_DropFiles(reinterpret_cast<HDROP>(wParam)); return 0;
        case window_messages::kDocumentRead: Form_DocumentRead(wParam); return 0;
        // A menu's or a shortcut's; a control's notification has its window in lParam.
        case WM_COMMAND:
            if (lParam == 0 && Form_Command(LOWORD(wParam))) return 0;
            break;
        case WM_INITMENUPOPUP: Form_InitMenu(reinterpret_cast<HMENU>(wParam)); return 0;
        case WM_SETFOCUS:
            if (txtDemo_) SetFocus(txtDemo_);
            return 0;
        case WM_CLOSE:
            Form_QueryUnload();
            DestroyWindow(hWnd_);
            // After a storm of hand-offs too large to deliver, Wine destroys the window without sending it
            // WM_DESTROY or WM_NCDESTROY (measured): a window that is gone ends the loop either way.
            if (!IsWindow(hWnd_)) Form_Unload();
            return 0;
        case WM_DESTROY: Form_Unload(); return 0;
        // Nothing is ever saved: the session may end at once.
        case WM_QUERYENDSESSION: return TRUE;
        case WM_ENDSESSION:
            if (wParam) Form_EndSession();
            return 0;
        default: break;
    }
    return DefWindowProcW(hWnd_, message, wParam, lParam);
}

// The text box took less than it was given part way through a display: it keeps what it took, and the user is
// told.
void frmKelvaneDemo::ReportDisplayFailure(DWORD error) { ShowFailure(SystemMessage(error)); }
