// The faces the window asks for are the system's own: Tahoma for its text, Marlett for the caption buttons'
// glyphs. Under Wine they come from the prefix's C:\windows\Fonts, which the Wine session fills.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/UniqueHandle.h"
#include "platform/Toolkit.h"

namespace {

// The face the system actually chose for this font.
std::wstring ChosenFace(HFONT font) {
    const UniqueScreenDC screen(GetDC(nullptr));
    if (!screen || !font) return L"<no font>";
    const HGDIOBJ old = SelectObject(screen.get(), font);
    wchar_t face[LF_FACESIZE] = {};
    const int length = GetTextFaceW(screen.get(), LF_FACESIZE, face);
    SelectObject(screen.get(), old);
    return length > 0 ? std::wstring(face) : L"<none>";
}

TEST(SystemFonts, TahomaAndMarlettResolveToThemselves) {
    const UniqueFont tahoma = toolkit::CreatePointFont(L"Tahoma", 8.25f, FW_NORMAL, toolkit::Dpi{});
    EXPECT_EQ(ChosenFace(tahoma.get()), L"Tahoma");

    LOGFONTW marlett{};
    marlett.lfHeight = -13;
    marlett.lfCharSet = SYMBOL_CHARSET;
    lstrcpynW(marlett.lfFaceName, L"Marlett", LF_FACESIZE);
    const UniqueFont glyphs(CreateFontIndirectW(&marlett));
    EXPECT_EQ(ChosenFace(glyphs.get()), L"Marlett") << "the caption buttons' glyphs";
}

}  // namespace
