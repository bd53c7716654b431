#include "platform/Toolkit.h"

#include <commctrl.h>
#include <shlobj.h>

#include <cmath>
#include <new>

#include "registry/RaisedError.h"

namespace toolkit {
namespace {

constexpr int kDefaultDpi = 96;  // what Windows assumes when the screen cannot be asked

// The numbers the top-level report gives errors that carry none of their own: out of memory, as the classic
// runtime numbered it, and 0 for anything else.
constexpr int kErrOutOfMemory = 7;
constexpr int kErrUnexpected = 0;

int ScreenDpi(int axis) {
    const UniqueScreenDC screen(GetDC(nullptr));
    const int dpi = screen ? GetDeviceCaps(screen.get(), axis) : 0;
    return dpi > 0 ? dpi : kDefaultDpi;
}

// A function of a system library loaded on first use; nullptr when the system lacks it.
template <typename Function>
Function SystemFunction(const wchar_t* library, const char* name) {
    HMODULE module = LoadLibraryW(library);
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace

void LoadCommonControls() {
    const auto init = SystemFunction<BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*)>(L"comctl32.dll",
                                                                                "InitCommonControlsEx");
    const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    if (init) init(&controls);
}

void NotifyAssociationsChanged() {
    const auto notify =
        SystemFunction<void(WINAPI*)(LONG, UINT, LPCVOID, LPCVOID)>(L"shell32.dll", "SHChangeNotify");
    if (notify) notify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

float TwipsPerPixelX() { return 1440.0f / static_cast<float>(ScreenDpi(LOGPIXELSX)); }
float TwipsPerPixelY() { return 1440.0f / static_cast<float>(ScreenDpi(LOGPIXELSY)); }
int TwipsToPixelsX(float twips) { return static_cast<int>(std::lround(twips / TwipsPerPixelX())); }
int TwipsToPixelsY(float twips) { return static_cast<int>(std::lround(twips / TwipsPerPixelY())); }

UniqueFont CreatePointFont(const wchar_t* face, float points, int weight) {
    LOGFONTW font{};
    font.lfHeight = -static_cast<LONG>(std::lround(points * static_cast<float>(ScreenDpi(LOGPIXELSY)) / 72.0f));
    font.lfWeight = weight;
    font.lfCharSet = ANSI_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
    return UniqueFont(CreateFontIndirectW(&font));
}

int ShowMessageBox(HWND owner, const std::wstring& message, UINT flags) {
    return MessageBoxW(owner, message.c_str(), kProgramTitle, flags);
}

int RunMessageLoop() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

void ReportUnhandledError(std::exception_ptr error) noexcept {
    std::wstring text;
    try {
        std::rethrow_exception(error);
    } catch (const RaisedError& raised) {
        text = L"Error " + std::to_wstring(raised.Number());
        if (!raised.Source().empty()) text += L" in " + raised.Source();
        text += L"\r\n\r\n" + raised.Description();
    } catch (const std::bad_alloc&) {
        text = L"Error " + std::to_wstring(kErrOutOfMemory) + L"\r\n\r\nOut of memory";
    } catch (const std::exception& other) {
        text = L"Error " + std::to_wstring(kErrUnexpected) + L"\r\n\r\nUnexpected failure: ";
        for (const char* c = other.what(); *c; ++c) text += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    } catch (...) {
        text = L"Error " + std::to_wstring(kErrUnexpected) + L"\r\n\r\nUnexpected failure";
    }
    MessageBoxW(nullptr, text.c_str(), kProgramTitle, MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL);
    ExitProcess(kExitUnhandledError);
}

}  // namespace toolkit
