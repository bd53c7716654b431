#pragma once
// The window's COM services: its thread's apartment, the system's Open dialog and a control's accessible name. COM
// is loaded by name on first use, so that a later launch, which shows no window, never loads it.
#include <windows.h>

#include <string>
#include <vector>

namespace toolkit {

// Joins this thread to a single-threaded COM apartment, once; the window's thread, which takes its messages as
// such an apartment's thread must. Answers the system's result (S_FALSE when the thread had joined already).
HRESULT UseComApartment();

// The system's Open dialog (the common item dialog), modal to owner, listing the files of the first filter
// first. Answers S_OK with the chosen file's full path in chosen, HRESULT_FROM_WIN32(ERROR_CANCELLED) when the
// user cancelled, or the system's failure. The thread must have joined an apartment (UseComApartment).
struct FileFilter {
    std::wstring name;     // as the dialog lists it
    std::wstring pattern;  // "*.QRX"
};
HRESULT ChooseFileToOpen(HWND owner, const std::vector<FileFilter>& filters, std::wstring& chosen);

// The name a screen reader reads for the control (MSAA accName of its client object), in place of the one the
// system would derive; answers the system's result. Cleared again with ClearAccessibleName before the control
// goes. Under an apartment, as ChooseFileToOpen.
HRESULT SetAccessibleName(HWND control, const std::wstring& name);
void ClearAccessibleName(HWND control);
// Shown each name that SetAccessibleName is asked for, before the system is: for a build that must see the name
// where the system shows none (Wine's SetHwndPropStr answers E_NOTIMPL). nullptr: none.
using AccessibleNameWatcher = void (*)(HWND control, const std::wstring& name) noexcept;
void WatchAccessibleNames(AccessibleNameWatcher watcher);

}  // namespace toolkit
