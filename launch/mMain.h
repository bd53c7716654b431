#pragma once
// Launch and single instance: the first launch shows the main window; a later one hands its command line to
// the first instance's window in one WM_COPYDATA message, or brings that window to the front, and ends.
#include "instance/SingleInstance.h"

namespace mMain {

// The entry procedure. Answers the exit code of a later instance; a first instance answers kExitDone once its
// window is shown, and the process then runs the message loop.
int Main();

// Main under the top-level error report: an error that leaves it is shown and ends the process.
int MainReportingErrors() noexcept;

// True once Main has shown the main window: the process then lives in the message loop.
bool MainWindowShown();

}  // namespace mMain
