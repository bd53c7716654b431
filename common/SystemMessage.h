#pragma once
#include <windows.h>

#include <string>

// The system's own description of a Win32 error code, without the trailing line break; empty when the system has
// none for it.
std::wstring SystemDescription(DWORD code);

// The same, or "Error <code>" when the system has none.
std::wstring SystemMessage(DWORD code);

// The system's description of a COM result, or "Error 0x" and its eight hexadecimal digits when the system has none
// (as COM results are written; Wine 8 has no text for many of them).
std::wstring ResultMessage(HRESULT result);
