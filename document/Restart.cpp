#include "document/Restart.h"

#include "platform/SystemLibrary.h"

namespace document {
namespace {

RestartRegistrar restartRegistrar = nullptr;  // nullptr: the system's

HRESULT SystemRestartRegistrar(const wchar_t* commandLine, DWORD flags) {
    // Windows Vista and later.
    static const auto registerRestart =
        toolkit::SystemFunction<HRESULT(WINAPI*)(PCWSTR, DWORD)>(L"kernel32.dll", "RegisterApplicationRestart");
    return registerRestart ? registerRestart(commandLine, flags) : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
}

}  // namespace

void SetRestartRegistrar(RestartRegistrar registrar) { restartRegistrar = registrar; }

HRESULT RegisterRestart(const std::wstring& fullPath) {
    std::wstring commandLine = L"\"" + fullPath + L"\"";
    // The system takes at most RESTART_MAX_CMD_LINE characters; the terminating NUL is counted, to be safe.
    if (commandLine.size() >= RESTART_MAX_CMD_LINE) commandLine.clear();
    const RestartRegistrar registrar = restartRegistrar ? restartRegistrar : &SystemRestartRegistrar;
    return registrar(commandLine.c_str(), RESTART_NO_CRASH | RESTART_NO_HANG);
}

}  // namespace document
