// Splits a later launch's cost into its steps: started with the same manifest as Kelvane.exe, it does only the steps
// named on its command line, in order, and exits. The bench times each prefix of the steps against the no-op.
//
//   user32     loads user32 and looks for Kelvane's marked window, as every later launch does
//   comctl32   loads the common controls and initialises them, as Kelvane's WinMain does
//   shell32    loads the shell library, which Kelvane imports for its registration
//   advapi32   loads the registry library
#include <windows.h>

#include <commctrl.h>

#include <string>

namespace {

BOOL CALLBACK Look(HWND window, LPARAM) {
    using GetPropFn = HANDLE(WINAPI*)(HWND, LPCWSTR);
    static auto getProp = reinterpret_cast<GetPropFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetPropW")));
    return getProp(window, L"TavemorKELVANEDEMO_APPLICATION") == reinterpret_cast<HANDLE>(1) ? FALSE : TRUE;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::wstring line = GetCommandLineW();
    const auto has = [&](const wchar_t* step) { return line.find(step) != std::wstring::npos; };
    if (has(L" user32")) {
        HMODULE user32 = LoadLibraryW(L"user32.dll");
        using EnumWindowsFn = BOOL(WINAPI*)(WNDENUMPROC, LPARAM);
        auto enumWindows =
            reinterpret_cast<EnumWindowsFn>(reinterpret_cast<void*>(GetProcAddress(user32, "EnumWindows")));
        enumWindows(Look, 0);
    }
    if (has(L" comctl32")) {
        HMODULE comctl32 = LoadLibraryW(L"comctl32.dll");
        using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
        auto init = reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(comctl32, "InitCommonControlsEx")));
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
        if (init) init(&controls);
    }
    if (has(L" shell32")) LoadLibraryW(L"shell32.dll");
    if (has(L" advapi32")) LoadLibraryW(L"advapi32.dll");
    return 0;
}
