#include <windows.h>

#include <exception>

#include "launch/mMain.h"
#include "platform/Toolkit.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The common controls are loaded by the main window, and only in a first instance: a later launch shows
    // nothing, and loading them would lengthen every hand-off.
    int exitCode = mMain::kExitDone;
    try {
        exitCode = mMain::Main();
    } catch (...) {
        toolkit::ReportUnhandledError(std::current_exception());
    }
    if (mMain::MainWindowShown()) return toolkit::RunMessageLoop();
    return exitCode;
}
