// A UTF-8 file with a BOM, ill-formed sequences and NULs, handed to a running first instance and read back whole
// from txtDemo as any other program reads it: each maximal subpart of a bad sequence is one U+FFFD (Unicode 3.9),
// no valid character after one is lost, at the end of the file either, and each NUL shows as a space. The same
// under Wine and on Windows, whatever the system's own conversion makes of these bytes.
#include <gtest/gtest.h>

#include <string>

#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/Session.h"

using namespace e2e;

namespace {

TEST(DecodingTest, IllFormedUtf8AndNulsAfterABomReadBackWhole) {
    // Each line's bytes beside the text Unicode's recommended practice gives for them.
    const struct {
        std::string bytes;
        std::wstring text;
    } lines[] = {
        {"Table 3-8: \xC0\xAF\xE0\x80\xBF\xF0\x81\x82\x41\r\n", L"Table 3-8: " + std::wstring(8, L'\uFFFD') + L"A\r\n"},
        {"Table 3-9: \xED\xA0\x80\xED\xBF\xBF\xED\xAF\x41\r\n", L"Table 3-9: " + std::wstring(8, L'\uFFFD') + L"A\r\n"},
        {"cut short: [\xE0]\r\n", L"cut short: [\uFFFD]\r\n"},
        {"before CR LF: x\xF0\r\n", L"before CR LF: x\uFFFD\r\n"},
        {std::string("NULs: a\0b\0\0c\r\n", 14), L"NULs: a b  c\r\n"},
        {"valid: Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC \xF0\x9D\x84\x9E\r\n",
         L"valid: Gr\u00FC\u00DFe \u20AC \U0001D11E\r\n"},
        {"5 and 6 bytes, FE, FF: \xF8\x88\x80\x80\x80\xFC\x84\x80\x80\x80\x80\xFE\xFF!\r\n",
         L"5 and 6 bytes, FE, FF: " + std::wstring(13, L'\uFFFD') + L"!\r\n"},
        {"at the end: ]\xE2\x82", L"at the end: ]\uFFFD"},
    };
    std::string bytes = "\xEF\xBB\xBF";
    std::wstring expected;
    for (const auto& line : lines) {
        bytes += line.bytes;
        expected += line.text;
    }

    Session session;
    HWND form = session.StartFirst();
    ASSERT_NE(form, nullptr);
    const std::wstring path = session.Write(L"ill-formed.txt", bytes);
    ASSERT_EQ(Session::HandOff(path), static_cast<DWORD>(mMain::kExitDone));
    ASSERT_TRUE(WaitForDisplay(form));
    const std::wstring shown = ControlText(form, controls::kTxtDemo);
    EXPECT_EQ(shown.size(), expected.size());
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(MessageBoxes(session.First().Pid()).empty()) << "a decoding gave a message box";
}

}  // namespace
