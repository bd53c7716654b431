#pragma once
// The restart registration: the document shown comes back after a restart for an update.
#include <windows.h>

#include <string>

namespace document {

// What RegisterApplicationRestart is handed: the command line after the program's name, and the flags.
using RestartRegistrar = HRESULT (*)(const wchar_t* commandLine, DWORD flags);
// Puts another registrar in RegisterApplicationRestart's place, for a build that must see the registration where
// the system's call is a stub (Wine's); nullptr puts the system's back.
void SetRestartRegistrar(RestartRegistrar registrar);

// Asks the system to start the program again with this document after a restart by the Restart Manager (an
// installer's update) or by Windows Update: its full path in double quotes, as the shell's open command gives it.
// Never after a crash or a hang, so that a document that crashes the program cannot bring it back in a loop. A
// path too long for the restart command (RESTART_MAX_CMD_LINE) registers a restart without a document, in place
// of the one registered before. Answers the registrar's result.
HRESULT RegisterRestart(const std::wstring& fullPath);

}  // namespace document
