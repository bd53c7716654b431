#include "mainwindow/Commands.h"

#include <algorithm>
#include <cwchar>
#include <exception>
#include <iterator>
#include <set>
#include <utility>

namespace commands {
namespace {

using Encoding = text::FileText::Encoding;

// The code pages worth offering, where the system has them: Windows' own (874, 1250-1258), the ISO 8859 parts,
// the East Asian ones (Shift-JIS, GBK, Korean, Big5, EUC), KOI8, Mac Roman and the DOS pages still met in files.
// Only which to offer: the system decodes them.
constexpr unsigned kCommonCodePages[] = {437,   850,   852,   855,   866,   874,   932,   936,   949,
                                         950,   1250,  1251,  1252,  1253,  1254,  1255,  1256,  1257,
                                         1258,  10000, 20866, 20932, 21866, 28591, 28592, 28593, 28594,
                                         28595, 28596, 28597, 28598, 28599, 28603, 28605, 51949, 54936};

std::set<unsigned>* installing = nullptr;  // EnumSystemCodePagesW's callback has no context of its own

BOOL CALLBACK InstalledCodePage(LPWSTR number) {
    try {
        installing->insert(static_cast<unsigned>(std::wcstoul(number, nullptr, 10)));
    } catch (const std::exception&) {
        return FALSE;
    }
    return TRUE;
}

void Append(HMENU menu, UINT flags, UINT_PTR id, const std::wstring& text) {
    AppendMenuW(menu, flags, id, text.c_str());
}

// A menu item's text shows an ampersand only doubled.
std::wstring MenuText(std::wstring text) {
    for (size_t at = text.find(L'&'); at != std::wstring::npos; at = text.find(L'&', at + 2)) text.insert(at, 1, L'&');
    return text;
}

std::wstring EncodingName(Encoding encoding, unsigned codePage) {
    switch (encoding) {
        case Encoding::Utf8: return L"UTF-8";
        case Encoding::Utf16Le: return L"UTF-16 LE";
        case Encoding::Utf16Be: return L"UTF-16 BE";
        case Encoding::Utf32Le: return L"UTF-32 LE";
        case Encoding::Utf32Be: return L"UTF-32 BE";
        case Encoding::Ansi: break;
    }
    const std::wstring number = std::to_wstring(codePage);
    return codePage == GetACP() ? L"ANSI (" + number + L")" : L"Code page " + number;
}

}  // namespace

std::vector<CodePage> OfferedCodePages() {
    std::set<unsigned> installed;
    installing = &installed;
    EnumSystemCodePagesW(&InstalledCodePage, CP_INSTALLED);
    installing = nullptr;
    std::vector<CodePage> offered;
    for (const unsigned number : kCommonCodePages) {
        if (number == GetACP() || !installed.contains(number) || !IsValidCodePage(number)) continue;
        // Windows names a code page with its number first ("1251  (ANSI - Cyrillic)"), Wine without it ("ANSI
        // Cyrillic"): the number always leads.
        CPINFOEXW info{};
        std::wstring name = std::to_wstring(number);
        if (GetCPInfoExW(number, 0, &info) && info.CodePageName[0]) {
            const std::wstring system(info.CodePageName);
            name = system.starts_with(name) ? system : name + L" (" + system + L")";
        }
        offered.push_back({number, std::move(name)});
    }
    return offered;
}

UniqueMenu MenuBar(const std::vector<CodePage>& codePages) {
    UniqueMenu bar(CreateMenu());
    if (!bar) return bar;
    // Each submenu goes with the bar once appended to it.
    const auto submenu = [&bar](const wchar_t* title) {
        HMENU menu = CreatePopupMenu();
        if (menu && !AppendMenuW(bar.get(), MF_POPUP, reinterpret_cast<UINT_PTR>(menu), title)) {
            DestroyMenu(menu);
            return static_cast<HMENU>(nullptr);
        }
        return menu;
    };
    if (HMENU file = submenu(L"&File")) {
        Append(file, MF_STRING, kOpen, L"&Open...\tCtrl+O");
        Append(file, MF_SEPARATOR, 0, L"");
        Append(file, MF_STRING, kExit, L"E&xit");
    }
    if (HMENU edit = submenu(L"&Edit")) {
        Append(edit, MF_STRING, kCopy, L"&Copy\tCtrl+C");
        Append(edit, MF_SEPARATOR, 0, L"");
        Append(edit, MF_STRING, kFind, L"&Find...\tCtrl+F");
        Append(edit, MF_STRING, kFindNext, L"Find &Next\tF3");
        Append(edit, MF_STRING, kFindPrevious, L"Find Pre&vious\tShift+F3");
        Append(edit, MF_SEPARATOR, 0, L"");
        Append(edit, MF_STRING, kSelectAll, L"Select &All\tCtrl+A");
    }
    if (HMENU view = submenu(L"&View")) {
        if (HMENU zoom = CreatePopupMenu()) {
            Append(zoom, MF_STRING, kZoomIn, L"Zoom &In\tCtrl+Plus");
            Append(zoom, MF_STRING, kZoomOut, L"Zoom &Out\tCtrl+Minus");
            Append(zoom, MF_STRING, kZoomRestore, L"&Restore Default Zoom\tCtrl+0");
            if (!AppendMenuW(view, MF_POPUP, reinterpret_cast<UINT_PTR>(zoom), L"&Zoom")) DestroyMenu(zoom);
        }
        Append(view, MF_STRING | MF_CHECKED, kStatusBar, L"&Status Bar");
    }
    if (HMENU encoding = submenu(L"E&ncoding")) {
        Append(encoding, MF_STRING, kDetect, L"&Detect");
        Append(encoding, MF_SEPARATOR, 0, L"");
        for (const auto& [id, title] : {std::pair{kUtf8, L"UTF-&8"},
                                        {kUtf16Le, L"UTF-16 &LE"},
                                        {kUtf16Be, L"UTF-16 &BE"},
                                        {kUtf32Le, L"UTF-&32 LE"},
                                        {kUtf32Be, L"UTF-32 B&E"}})
            Append(encoding, MF_STRING, id, title);
        Append(encoding, MF_STRING, kAnsi, L"&ANSI (" + std::to_wstring(GetACP()) + L")");
        if (HMENU pages = CreatePopupMenu()) {
            for (size_t i = 0; i < codePages.size() && kFirstCodePage + i <= kLastCodePage; ++i)
                Append(pages, MF_STRING, kFirstCodePage + i, MenuText(codePages[i].name));
            if (!AppendMenuW(encoding, MF_POPUP, reinterpret_cast<UINT_PTR>(pages), L"&Other Code Pages"))
                DestroyMenu(pages);
        }
    }
    if (HMENU help = submenu(L"&Help")) Append(help, MF_STRING, kAbout, L"&About Kelvane");
    return bar;
}

UniqueAccelerators Accelerators() {
    ACCEL keys[] = {{FCONTROL | FVIRTKEY, 'O', kOpen},
                    {FCONTROL | FVIRTKEY, 'C', kCopy},
                    {FCONTROL | FVIRTKEY, 'A', kSelectAll},
                    {FCONTROL | FVIRTKEY, 'F', kFind},
                    {FVIRTKEY, VK_F3, kFindNext},
                    {FSHIFT | FVIRTKEY, VK_F3, kFindPrevious},
                    {FCONTROL | FVIRTKEY, VK_OEM_PLUS, kZoomIn},
                    {FCONTROL | FSHIFT | FVIRTKEY, VK_OEM_PLUS, kZoomIn},
                    {FCONTROL | FVIRTKEY, VK_ADD, kZoomIn},
                    {FCONTROL | FSHIFT | FVIRTKEY, VK_ADD, kZoomIn},
                    {FCONTROL | FVIRTKEY, VK_OEM_MINUS, kZoomOut},
                    {FCONTROL | FSHIFT | FVIRTKEY, VK_OEM_MINUS, kZoomOut},
                    {FCONTROL | FVIRTKEY, VK_SUBTRACT, kZoomOut},
                    {FCONTROL | FSHIFT | FVIRTKEY, VK_SUBTRACT, kZoomOut},
                    {FCONTROL | FVIRTKEY, '0', kZoomRestore},
                    {FCONTROL | FSHIFT | FVIRTKEY, '0', kZoomRestore},
                    {FCONTROL | FVIRTKEY, VK_NUMPAD0, kZoomRestore},
                    {FCONTROL | FSHIFT | FVIRTKEY, VK_NUMPAD0, kZoomRestore}};
    return UniqueAccelerators(CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys))));
}

WORD CommandOf(const text::FileText::Choice& choice, const std::vector<unsigned>& codePages) {
    switch (choice.encoding) {
        case Encoding::Utf8: return kUtf8;
        case Encoding::Utf16Le: return kUtf16Le;
        case Encoding::Utf16Be: return kUtf16Be;
        case Encoding::Utf32Le: return kUtf32Le;
        case Encoding::Utf32Be: return kUtf32Be;
        case Encoding::Ansi: break;
    }
    if (choice.codePage == 0 || choice.codePage == GetACP()) return kAnsi;
    const auto found = std::ranges::find(codePages, choice.codePage);
    if (found == codePages.end()) return 0;
    return static_cast<WORD>(kFirstCodePage + (found - codePages.begin()));
}

std::wstring EncodingWords(Encoding encoding, unsigned codePage, text::FileText::Reason why) {
    using Reason = text::FileText::Reason;
    std::wstring words = EncodingName(encoding, codePage);
    if (why == Reason::Chosen) return words + L", chosen";
    // UTF-8 is known by its bytes; a BOM-less UTF-16 is a guess the user may want to overrule.
    if (encoding == Encoding::Utf8 && why == Reason::Bom) return words + L" with BOM";
    if ((encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be) && why == Reason::NoBom)
        return words + L", no BOM";
    return words;
}

std::wstring LineEndWords(text::FileText::LineEnds ends) {
    using Ends = text::FileText::LineEnds;
    switch (ends) {
        case Ends::CrLf: return L"CRLF";
        case Ends::Lf: return L"LF";
        case Ends::Cr: return L"CR";
        case Ends::Mixed: return L"Mixed";
        case Ends::None: break;
    }
    return L"No line end";
}

std::wstring CaretWords(size_t line, size_t column) {
    return L"Ln " + std::to_wstring(line) + L", Col " + std::to_wstring(column);
}

}  // namespace commands
