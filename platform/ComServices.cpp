#include "platform/ComServices.h"

#include <oleacc.h>
#include <shobjidl.h>

#include "common/UniqueHandle.h"
#include "platform/SystemLibrary.h"

namespace toolkit {
namespace {

template <typename Interface>
HRESULT CreateInProcess(REFCLSID kind, REFIID wanted, UniqueCom<Interface>& object) {
    static const auto create =
        SystemFunction<HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*)>(L"ole32.dll", "CoCreateInstance");
    if (!create) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    return create(kind, nullptr, CLSCTX_INPROC_SERVER, wanted, reinterpret_cast<void**>(object.put()));
}

}  // namespace

HRESULT UseComApartment() {
    static const auto initialize = SystemFunction<HRESULT(WINAPI*)(LPVOID, DWORD)>(L"ole32.dll", "CoInitializeEx");
    // Never uninitialized: the window's thread lives as long as the process.
    return initialize ? initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)
                      : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
}

HRESULT ChooseFileToOpen(HWND owner, const std::vector<FileFilter>& filters, std::wstring& chosen) {
    UniqueCom<IFileOpenDialog> dialog;
    HRESULT result = CreateInProcess(CLSID_FileOpenDialog, IID_IFileOpenDialog, dialog);
    if (FAILED(result)) return result;
    std::vector<COMDLG_FILTERSPEC> types;
    for (const FileFilter& filter : filters) types.push_back({filter.name.c_str(), filter.pattern.c_str()});
    FILEOPENDIALOGOPTIONS options = 0;
    // Only a file that exists, with a path the file layer can open.
    if (FAILED(result = dialog.get()->GetOptions(&options)) ||
        FAILED(result =
                   dialog.get()->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST)) ||
        FAILED(result = dialog.get()->SetFileTypes(static_cast<UINT>(types.size()), types.data())) ||
        FAILED(result = dialog.get()->Show(owner)))
        return result;
    UniqueCom<IShellItem> item;
    UniqueCoTaskMemory<PWSTR> path;
    if (FAILED(result = dialog.get()->GetResult(item.put())) ||
        FAILED(result = item.get()->GetDisplayName(SIGDN_FILESYSPATH, path.put())))
        return result;
    if (!path) return E_UNEXPECTED;
    chosen = path.get();
    return S_OK;
}

namespace {
AccessibleNameWatcher accessibleNameWatcher = nullptr;
}  // namespace

void WatchAccessibleNames(AccessibleNameWatcher watcher) { accessibleNameWatcher = watcher; }

HRESULT SetAccessibleName(HWND control, const std::wstring& name) {
    if (accessibleNameWatcher) accessibleNameWatcher(control, name);
    UniqueCom<IAccPropServices> services;
    const HRESULT result = CreateInProcess(CLSID_AccPropServices, IID_IAccPropServices, services);
    if (FAILED(result)) return result;
    return services.get()->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME,
                                          name.c_str());
}

void ClearAccessibleName(HWND control) {
    UniqueCom<IAccPropServices> services;
    MSAAPROPID name = PROPID_ACC_NAME;
    if (SUCCEEDED(CreateInProcess(CLSID_AccPropServices, IID_IAccPropServices, services)))
        services.get()->ClearHwndProps(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, &name, 1);
}

}  // namespace toolkit
