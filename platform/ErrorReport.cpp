#include "platform/ErrorReport.h"

#include <new>

#include "common/RaisedError.h"
#include "common/SystemMessage.h"

namespace toolkit {
namespace {

// The numbers the top-level report gives errors that carry none of their own: out of memory, as the classic
// runtime numbered it, and 0 for anything else.
constexpr int kErrOutOfMemory = 7;
constexpr int kErrUnexpected = 0;

}  // namespace

int ShowMessageBox(HWND owner, const std::wstring& message, UINT flags) {
    return MessageBoxW(owner, message.c_str(), kProgramTitle, flags);
}

void ReportUnhandledError(std::exception_ptr error) noexcept {
    std::wstring text;
    try {
        std::rethrow_exception(error);
    } catch (const RaisedError& raised) {
        text = L"Error " + std::to_wstring(raised.Number());
        if (!raised.Source().empty()) text += L" in " + raised.Source();
        text += L"\r\n\r\n" + raised.Description();
        // The reason, in the system's own words, unless the description already ends with them.
        const DWORD code = raised.SystemCode();
        const std::wstring reason = code != ERROR_SUCCESS ? SystemDescription(code) : std::wstring();
        if (!reason.empty() && !raised.Description().ends_with(reason)) text += L"\r\n\r\n" + reason;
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
