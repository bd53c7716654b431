#include "platform/Shell.h"

#include <shlobj.h>

#include "platform/SystemLibrary.h"

namespace toolkit {

void AcceptDroppedFiles(HWND window) {
    const auto accept = SystemFunction<void(WINAPI*)(HWND, BOOL)>(L"shell32.dll", "DragAcceptFiles");
    if (accept) accept(window, TRUE);
}

std::wstring FirstDroppedFile(HDROP drop) {
    static const auto query =
        SystemFunction<UINT(WINAPI*)(HDROP, UINT, LPWSTR, UINT)>(L"shell32.dll", "DragQueryFileW");
    if (!query || query(drop, 0xFFFFFFFF, nullptr, 0) == 0) return {};
    std::wstring path(query(drop, 0, nullptr, 0), L'\0');
    if (path.empty()) return {};
    const UINT copied = query(drop, 0, path.data(), static_cast<UINT>(path.size() + 1));
    path.resize(copied < path.size() ? copied : path.size());
    return path;
}

void NotifyAssociationsChanged() {
    const auto notify = SystemFunction<void(WINAPI*)(LONG, UINT, LPCVOID, LPCVOID)>(L"shell32.dll", "SHChangeNotify");
    if (notify) notify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

}  // namespace toolkit
