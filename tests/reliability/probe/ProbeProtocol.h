#pragma once
// The question KelvaneProbe.exe answers: send its marked window the registered message with one of these as wParam.
#include <windows.h>

namespace probe {

inline constexpr wchar_t kMessageName[] = L"KelvaneProbeDiagnostics";

enum Question : WPARAM {
    kKernelHandles = 0,  // number of live kernel handles (values 4 to kHighestHandleValue)
    kGdiObjects = 1,     // number of live GDI objects
    kFreshEvent = 2,     // value of a fresh event handle (Wine hands out the lowest free value)
    kGdiObjectsWithOneMore = 3,  // the GDI count taken while one more brush is held: shows the count sees it
};

inline constexpr UINT_PTR kHighestHandleValue = 0x10000;

}  // namespace probe
