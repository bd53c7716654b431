#pragma once
#include <windows.h>

#include <string>

// The system's own description of a Win32 error code, without the trailing line break.
std::wstring SystemMessage(DWORD code);
