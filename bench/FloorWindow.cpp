// The floor of the first-launch and display figures: one window with the same controls as Kelvane's main window,
// created, shown and brought forward, and nothing else (no registration, no hook, no file).
//
//   bench_window.exe                      shows the window and runs until it is closed
//   bench_window.exe --fill TEXT RESULT   also puts the converted contents of TEXT into the text box once it is
//                                         shown, and writes the microseconds SetWindowTextW took to RESULT
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <cmath>
#include <string>

#include "bench/FloorNames.h"
#include "common/UniqueHandle.h"

namespace {

// Kelvane's designed places and sizes, in twips, at 15 twips to the pixel.
int Px(float twips) { return static_cast<int>(std::lround(twips / 15.0f)); }

HWND Control(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle, float left,
             float top, float width, float height, HFONT font) {
    HWND control = CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, Px(left), Px(top),
                                   Px(width), Px(height), parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

LRESULT CALLBACK Proc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
}

std::string ReadAll(const wchar_t* path) {
    std::string bytes;
    const UniqueFile file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return bytes;
    bytes.resize(GetFileSize(file.get(), nullptr));
    DWORD read = 0;
    ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    bytes.resize(read);
    return bytes;
}

void WriteResult(const wchar_t* path, const std::string& text) {
    const UniqueFile file(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file) return;
    DWORD written = 0;
    WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = Proc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = bench::kFloorClass;
    RegisterClassExW(&windowClass);

    LOGFONTW logFont{};
    logFont.lfHeight = -11;  // 8.25 points at 96 dots per inch
    logFont.lfCharSet = ANSI_CHARSET;
    lstrcpynW(logFont.lfFaceName, L"Tahoma", LF_FACESIZE);
    const UniqueFont ownedFont(CreateFontIndirectW(&logFont));
    HFONT font = ownedFont.get();

    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT frame{Px(2955), Px(2550), Px(2955) + Px(6555), Px(2550) + Px(3990)};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    HWND window =
        CreateWindowExW(0, bench::kFloorClass, L"Kelvane bench floor", style, frame.left, frame.top,
                        frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    HWND edit = Control(window, L"EDIT", L"No file\r\n",
                        WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, WS_EX_CLIENTEDGE, 120,
                        1080, 6375, 2535, font);
    SendMessageW(edit, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
    Control(window, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, 0, 120, 780, 6315, 255, font);
    Control(window, L"STATIC", L"The bench's floor window.", SS_LEFT | SS_NOPREFIX, 0, 120, 60, 6195, 675, font);
    // Kelvane's text box fills the client area but for its margins, and holds the focus: the same here, so that
    // the control does the same work for the same text.
    RECT client;
    GetClientRect(window, &client);
    MoveWindow(edit, Px(120), Px(1080), client.right - 2 * Px(120), client.bottom - Px(1080) - 2, FALSE);
    // Marked as Kelvane marks its window, so that the bench finds both the same way.
    SetPropW(window, bench::kFloorMark, reinterpret_cast<HANDLE>(1));
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetFocus(edit);

    int argc = 0;
    const UniqueLocalMemory<wchar_t**> arguments(CommandLineToArgvW(GetCommandLineW(), &argc));
    wchar_t** argv = arguments.get();
    if (argc == 4 && std::wstring(argv[1]) == L"--fill") {
        const std::string bytes = ReadAll(argv[2]);
        std::wstring text(bytes.size(), L'\0');
        if (!bytes.empty())
            MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                                static_cast<int>(text.size()));
        LARGE_INTEGER frequency, start, end;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        SetWindowTextW(edit, text.c_str());
        QueryPerformanceCounter(&end);
        const double us =
            static_cast<double>(end.QuadPart - start.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
        WriteResult(argv[3], std::to_string(static_cast<long long>(us)));
    }

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
