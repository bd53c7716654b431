#include "common/SystemMessage.h"

#include <cwchar>
#include <iterator>

#include "common/UniqueHandle.h"

std::wstring SystemDescription(DWORD code) {
    UniqueLocalMemory<wchar_t*> buffer;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(buffer.put()), 0, nullptr);
    std::wstring message;
    if (length != 0 && buffer) message.assign(buffer.get(), length);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return message;
}

std::wstring SystemMessage(DWORD code) {
    std::wstring message = SystemDescription(code);
    if (message.empty()) message = L"Error " + std::to_wstring(code);
    return message;
}

std::wstring ResultMessage(HRESULT result) {
    std::wstring message = SystemDescription(static_cast<DWORD>(result));
    if (message.empty()) {
        wchar_t digits[11];
        std::swprintf(digits, std::size(digits), L"%08lX", static_cast<unsigned long>(result));
        message = L"Error 0x" + std::wstring(digits);
    }
    return message;
}
