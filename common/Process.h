#pragma once
// Facts about the running executable, read afresh at every call so that a renamed or moved copy reports its
// own name and folder.
#include <string>

namespace process {

std::wstring ExecutablePath();       // full path of the running .exe
std::wstring ExecutableDirectory();  // its folder, as the path gives it (a drive root keeps its "\")
std::wstring ExecutableBaseName();   // its file name without folder and without extension

// A name's full path against the current folder, for whoever starts from another folder (a restart, the shell,
// the first instance); the name as given when it cannot be resolved (a name holding a NUL never is: the system
// would resolve only what comes before it).
std::wstring FullPath(const std::wstring& name);

}  // namespace process
