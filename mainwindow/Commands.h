#pragma once
// The window's menu commands (WM_COMMAND identifiers), its menus and accelerators, and the status bar's words.
#include <windows.h>

#include <string>
#include <vector>

#include "common/UniqueHandle.h"
#include "document/FileText.h"

namespace commands {

inline constexpr WORD kOpen = 0x9001;
inline constexpr WORD kExit = 0x9002;
inline constexpr WORD kCopy = 0x9010;
inline constexpr WORD kSelectAll = 0x9011;
inline constexpr WORD kFind = 0x9012;
inline constexpr WORD kFindNext = 0x9013;
inline constexpr WORD kFindPrevious = 0x9014;
inline constexpr WORD kStatusBar = 0x9020;
inline constexpr WORD kZoomIn = 0x9021;
inline constexpr WORD kZoomOut = 0x9022;
inline constexpr WORD kZoomRestore = 0x9023;
inline constexpr WORD kDetect = 0x9030;
// Reopen as: the encodings in FileText::Encoding's order, kAnsi the system's ANSI code page.
inline constexpr WORD kUtf8 = 0x9031;
inline constexpr WORD kUtf16Le = 0x9032;
inline constexpr WORD kUtf16Be = 0x9033;
inline constexpr WORD kUtf32Le = 0x9034;
inline constexpr WORD kUtf32Be = 0x9035;
inline constexpr WORD kAnsi = 0x9036;
// Reopen as the code page at this index of the offered list, and after it.
inline constexpr WORD kFirstCodePage = 0x9100;
inline constexpr WORD kLastCodePage = 0x91FF;
inline constexpr WORD kAbout = 0x9040;

// A code page the system has, with its name as the system gives it.
struct CodePage {
    unsigned number;
    std::wstring name;
};
// The common code pages of the Windows, ISO, DOS and East Asian families that the system has installed, other than
// the ANSI code page (it has an item of its own), by number.
std::vector<CodePage> OfferedCodePages();

// The menu bar: File, Edit, View, Encoding (the offered code pages in a submenu of their own) and Help.
UniqueMenu MenuBar(const std::vector<CodePage>& codePages);
// Ctrl+O, Ctrl+C, Ctrl+A, Ctrl+F, F3 and Shift+F3; Ctrl+Plus, Ctrl+Minus and Ctrl+0 (on the main keys or the
// keypad, Shift or not).
UniqueAccelerators Accelerators();

// The command that reopens as this choice, or 0 for a code page not offered.
WORD CommandOf(const text::FileText::Choice& choice, const std::vector<unsigned>& codePages);

// The status bar's words for a text's encoding and why it has it ("UTF-16 LE, no BOM", "ANSI (1252)",
// "UTF-8, chosen"), for its line ends, and for the caret's line and column (from 1).
std::wstring EncodingWords(text::FileText::Encoding encoding, unsigned codePage, text::FileText::Reason why);
std::wstring LineEndWords(text::FileText::LineEnds ends);
std::wstring CaretWords(size_t line, size_t column);

}  // namespace commands
