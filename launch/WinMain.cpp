#include <windows.h>

#include <exception>

#include "launch/mMain.h"
#include "platform/Toolkit.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int exitCode = mMain::kExitDone;
    try {
        exitCode = mMain::Main();
    } catch (...) {
        toolkit::ReportUnhandledError(std::current_exception());
    }
    if (mMain::MainWindowShown()) return toolkit::RunMessageLoop();
    return exitCode;
}
