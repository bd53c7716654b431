#include <windows.h>

#include "launch/mMain.h"
#include "platform/Toolkit.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const int exitCode = mMain::MainReportingErrors();
    if (mMain::MainWindowShown()) return toolkit::RunMessageLoop();
    return exitCode;
}
