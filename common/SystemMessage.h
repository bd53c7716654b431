#pragma once
#include <windows.h>

#include <string>

// The system's own description of a Win32 error code, without the trailing line break; empty when the system has
// none for it.
std::wstring SystemDescription(DWORD code);

// The same, or "Error <code>" when the system has none.
std::wstring SystemMessage(DWORD code);
