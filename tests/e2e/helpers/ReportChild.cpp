// Raises one RaisedError through the top-level error report, as an event handler's unhandled error reaches it:
//   ReportChild.exe NUMBER SYSTEM_CODE DESCRIPTION
// The report shows its box and ends the process. Lets a test read the report for descriptions that the program's
// own failures make but that a test cannot provoke at will (a window the system refuses to create).
#include <windows.h>

#include <shellapi.h>

#include <cwchar>
#include <string>

#include "common/RaisedError.h"
#include "platform/ErrorReport.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count != 4) return 2;
    const auto number = static_cast<int32_t>(std::wcstol(arguments[1], nullptr, 10));
    const auto code = static_cast<DWORD>(std::wcstoul(arguments[2], nullptr, 10));
    const std::wstring description = arguments[3];
    LocalFree(arguments);
    return toolkit::ReportingErrors(
        [&]() -> int { throw RaisedError(number, L"Kelvane.ReportChild", description, code); });
}
