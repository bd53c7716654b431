#pragma once
// The document type that every first instance registers with the shell, and how Settings' Default apps and
// "Open with" list the program.
#include <cstdint>

namespace document_type {

inline constexpr wchar_t kClass[] = L"KelvaneDemo.KelvaneFile";
inline constexpr wchar_t kDescription[] = L"Tavemor Kelvane Demo";
inline constexpr wchar_t kExtension[] = L"QRX";  // without its dot
inline constexpr wchar_t kOpenMenuText[] = L"&Open";
inline constexpr int32_t kIconIndex = 1;  // the second icon group: the document icon
inline constexpr wchar_t kExtraVerbName[] = L"Notepad";
inline constexpr wchar_t kExtraVerbText[] = L"Open with &Notepad";
inline constexpr wchar_t kExtraVerbCommand[] = L"NOTEPAD.EXE \"%1\"";
inline constexpr wchar_t kApplicationName[] = L"Kelvane";  // RegisteredApplications value name
inline constexpr wchar_t kApplicationDescription[] = L"Kelvane document viewer";
inline constexpr wchar_t kCapabilitiesKey[] = L"Software\\Tavemor\\Kelvane\\Capabilities";

}  // namespace document_type
