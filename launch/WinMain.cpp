#include <windows.h>

#include <commctrl.h>

#include <exception>

#include "launch/mMain.h"
#include "platform/Toolkit.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The manifest asks for common controls 6; this loads them for the window's controls.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    int exitCode = mMain::kExitDone;
    try {
        exitCode = mMain::Main();
    } catch (...) {
        toolkit::ReportUnhandledError(std::current_exception());
    }
    if (mMain::MainWindowShown()) return toolkit::RunMessageLoop();
    return exitCode;
}
