#pragma once
// The shell's part in the window: dropped files, and the notice that file associations changed. The shell library
// is loaded by name on first use, so that a later launch, which shows no window, never loads it.
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace toolkit {

void AcceptDroppedFiles(HWND window);
// The full path of the drop's first file; empty when the drop names none.
std::wstring FirstDroppedFile(HDROP drop);

// Tells the shell that file associations changed, so that it shows a new document icon at once.
void NotifyAssociationsChanged();

}  // namespace toolkit
