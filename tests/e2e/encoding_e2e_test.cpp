// A document is shown in the encoding it was written in: UTF-8, UTF-16 and UTF-32 with their BOMs, UTF-8 and
// UTF-16 without one, and everything else in the ANSI code page as before. Driven through hand-offs to one running
// first instance, and read back from txtDemo as any other program reads it.
#include <gtest/gtest.h>

#include <string>

#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/Session.h"

using namespace e2e;

namespace {

struct EncodingCase {
    const char* name;
    std::string bytes;
    std::wstring shown;  // txtDemo afterwards: each NUL of the text as a space
};

std::string B(const char* bytes, size_t size) { return std::string(bytes, size); }

// The sample "Gr\u00FC\u00DFe \u20AC \u65E5\u672C" as each encoding writes it.
constexpr char kUtf8[] =
    "Gr\xC3\xBC\xC3\x9F"
    "e \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC";
const std::wstring kSample = L"Gr\u00FC\u00DFe \u20AC \u65E5\u672C";
const std::string kUtf16Le = B("G\0r\0\xFC\0\xDF\0e\0 \0\xAC\x20 \0\xE5\x65\x2C\x67", 20);
const std::string kUtf16Be = B("\0G\0r\0\xFC\0\xDF\0e\0 \x20\xAC\0 \x65\xE5\x67\x2C", 20);

TEST(EncodingTest, EachFileIsShownAsItsEncodingSays) {
    const EncodingCase cases[] = {
        // The sample in its four forms, each shown as Notepad on Windows 10 shows it.
        {"UTF-8 without a BOM", kUtf8, kSample},
        {"UTF-8 with a BOM", std::string("\xEF\xBB\xBF") + kUtf8, kSample},
        {"UTF-16LE with a BOM", "\xFF\xFE" + kUtf16Le, kSample},
        {"UTF-16BE with a BOM", "\xFE\xFF" + kUtf16Be, kSample},
        // Outside the BMP: the G clef U+1D11E.
        {"UTF-8 outside the BMP", "clef \xF0\x9D\x84\x9E", L"clef \U0001D11E"},
        {"UTF-8 BOM outside the BMP", "\xEF\xBB\xBF\xF0\x9D\x84\x9E", L"\U0001D11E"},
        {"UTF-16LE outside the BMP", B("\xFF\xFE\x34\xD8\x1E\xDD!\0", 8), L"\U0001D11E!"},
        {"UTF-16BE outside the BMP", B("\xFE\xFF\xD8\x34\xDD\x1E\0!", 8), L"\U0001D11E!"},
        {"UTF-8 BOM, ASCII",
         "\xEF\xBB\xBF"
         "ascii",
         L"ascii"},
        {"UTF-16LE BOM, ASCII",
         B("\xFF\xFE"
           "a\0s\0",
           6),
         L"as"},
        {"UTF-16BE BOM, ASCII", B("\xFE\xFF\0a\0s", 6), L"as"},
        // ANSI as before: high bytes that are not UTF-8, and plain ASCII.
        {"ANSI that is no UTF-8", "caf\xE9 \x80 10 \xBD\r\n\xC3\xA9t\xE9",
         L"caf\u00E9 \u20AC 10 \u00BD\r\n\u00C3\u00A9t\u00E9"},
        {"ANSI sample",
         "Gr\xFC\xDF"
         "e \x80",
         L"Gr\u00FC\u00DFe \u20AC"},
        {"ASCII", "plain text\r\n", L"plain text\r\n"},
        // UTF-16 without a BOM where no ANSI or UTF-8 text could look the same; a near miss stays ANSI.
        {"UTF-16LE without a BOM", kUtf16Le, kSample},
        {"UTF-16BE without a BOM", kUtf16Be, kSample},
        {"A NUL character is no UTF-16 without a BOM", B("A\0\0\0B\0", 6), L"A   B "},
        // Another script's UTF-16 without a BOM: its spaces and line ends put NULs in high halves only. A single
        // stray NUL in ANSI text decides nothing.
        {"Cyrillic UTF-16LE without a BOM",
         B("\x1A\x04\x3E\x04\x42\x04 \0\x41\x04\x3F\x04\x38\x04\x42\x04.\0\r\0\n\0", 22),
         L"\u041A\u043E\u0442 \u0441\u043F\u0438\u0442.\r\n"},
        {"A stray NUL in ANSI text", B("Hello world\0", 12), L"Hello world "},
        // UTF-32 after its BOM; without whole units after it, FF FE 00 00 is UTF-16LE's BOM and a NUL.
        {"UTF-32LE with a BOM",
         B("\xFF\xFE\0\0"
           "A\0\0\0\x1E\xD1\x01\0\xE5\x65\0\0\0\0\x11\0",
           20),
         L"A\U0001D11E\u65E5\uFFFD"},
        {"UTF-32BE with a BOM", B("\0\0\xFE\xFF\0\0\0A\0\x01\xD1\x1E", 12), L"A\U0001D11E"},
        {"FF FE 00 00 without whole units", B("\xFF\xFE\0\0\x41\0", 6), L" A"},
        // BOMs alone, and with nothing but a line break.
        {"UTF-8 BOM alone", "\xEF\xBB\xBF", L""},
        {"UTF-16LE BOM alone", "\xFF\xFE", L""},
        {"UTF-16BE BOM alone", "\xFE\xFF", L""},
        {"UTF-8 BOM, CR LF", "\xEF\xBB\xBF\r\n", L"\r\n"},
        {"UTF-16LE BOM, CR LF", B("\xFF\xFE\r\0\n\0", 6), L"\r\n"},
        {"UTF-16BE BOM, CR LF", B("\xFE\xFF\0\r\0\n", 6), L"\r\n"},
        // Bad sequences become U+FFFD, never a failure.
        {"UTF-8 BOM, then an ANSI byte",
         "\xEF\xBB\xBF"
         "caf\xE9 au lait",
         L"caf\uFFFD au lait"},
        {"UTF-16LE, odd length",
         B("\xFF\xFE"
           "A\0B",
           5),
         L"A\uFFFD"},
        {"UTF-16BE, odd length", B("\xFE\xFF\0A\0", 5), L"A\uFFFD"},
        {"UTF-16LE, lone surrogates",
         B("\xFF\xFE\x34\xD8"
           "A\0\x1E\xDD",
           8),
         L"\uFFFDA\uFFFD"},
        // A NUL inside: shown as a space.
        {"UTF-16LE with a NUL inside",
         B("\xFF\xFE"
           "A\0B\0\0\0C\0",
           10),
         L"AB C"},
    };

    Session session;
    HWND form = session.StartFirst();
    ASSERT_NE(form, nullptr);
    int index = 0;
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = session.Write(L"encoded-" + std::to_wstring(index++) + L".txt", c.bytes);
        ASSERT_EQ(Session::HandOff(path), static_cast<DWORD>(mMain::kExitDone));
        EXPECT_EQ(ControlText(form, controls::kLblCurrent), path);
        EXPECT_EQ(ControlText(form, controls::kTxtDemo), c.shown);
    }
    EXPECT_TRUE(MessageBoxes(session.First().Pid()).empty()) << "a decoding gave a message box";
    session.ExpectStillAnswers(form);
}

// Megabytes of UTF-8 without a BOM, every line full of characters of two, three and four bytes (surrogate pairs in
// UTF-16), so that slice ends meet them all along. Read while it goes in, the box never ends inside a pair; at the
// end it holds the whole text, exact.
TEST(EncodingTest, SeveralMegabytesOfUtf8GoInInSlicesAndEndExact) {
    std::string bytes;
    std::wstring expected;
    for (int line = 0; bytes.size() < (3u << 20); ++line) {
        bytes += "line " + std::to_string(line) + ": " + kUtf8 +
                 " \xF0\x9D\x84\x9E\xF0\x9D\x84\x9E\xC3\xA9\xF0\x9D\x84\x9E\r\n";
        expected += L"line " + std::to_wstring(line) + L": " + kSample + L" \U0001D11E\U0001D11E\u00E9\U0001D11E\r\n";
    }
    Session session;
    HWND form = session.StartFirst();
    ASSERT_NE(form, nullptr);
    const std::wstring path = session.Write(L"big-utf8.txt", bytes);
    ASSERT_EQ(Session::HandOff(path), static_cast<DWORD>(mMain::kExitDone));
    int samples = 0;
    while (DisplayInProgress(form) && samples < 5) {
        const std::wstring part = ControlText(form, controls::kTxtDemo);
        ++samples;
        ASSERT_FALSE(part.empty());
        EXPECT_FALSE(IS_HIGH_SURROGATE(part.back())) << "a slice ended inside a pair at " << part.size();
        EXPECT_TRUE(expected.compare(0, part.size(), part) == 0) << "not the start of the text";
        Sleep(300);
    }
    EXPECT_GT(samples, 0) << "the display was over before the box could be read: not in slices";
    ASSERT_TRUE(WaitForDisplay(form));
    const std::wstring shown = ControlText(form, controls::kTxtDemo);
    EXPECT_EQ(shown.size(), expected.size());
    EXPECT_TRUE(shown == expected) << "txtDemo is not the whole text";
}

}  // namespace
