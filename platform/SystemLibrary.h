#pragma once
// Functions of system libraries loaded by name on first use: a call that older systems lack, or a library that a
// launch which shows no window should never load.
#include <windows.h>

namespace toolkit {

// A function of a system library; nullptr when the system lacks it.
template <typename Function>
Function SystemFunction(const wchar_t* library, const char* name) {
    HMODULE module = LoadLibraryW(library);
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace toolkit
