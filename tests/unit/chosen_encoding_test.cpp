// A document's bytes decoded again in an encoding the user chose, and what the text says of itself: why it has its
// encoding and which line ends it holds. Expected texts are the standards' and the code pages' published tables.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "document/FileLayer.h"
#include "document/FileText.h"

namespace {

using Encoding = text::FileText::Encoding;
using Choice = text::FileText::Choice;

// Takes the size because the rows hold NUL bytes, where a plain conversion from a literal would
// stop. The size counts the bytes wanted without the literal's own terminator: B("\xFF\xFEz\0", 4)
// ends with the NUL that is written out.
std::string B(const char* bytes, size_t size) { return std::string(bytes, size); }

// Step 0 takes the text in one call; any other step joins the pieces that Next gives until an
// empty one marks the end. The file is built anew on each call, since taking text moves it
// forward.
std::wstring Chosen(const std::string& bytes, Choice choice, size_t step = 0) {
    text::FileText file(files::Bytes::Of(bytes), choice);
    if (step == 0) return file.TakeWhole();
    std::wstring whole;
    for (std::wstring piece; !(piece = file.Next(step)).empty();) whole += piece;
    return whole;
}

// The rows pin both the byte order and the BOM rule. FF FE 7A 00 is "z" as UTF-16LE, its BOM
// dropped, but U+FFFE U+7A00 as UTF-16BE, because only the chosen encoding's own BOM is left out
// of the text.
TEST(ChosenEncoding, TheSameBytesDecodeAsTheChosenEncodingSaysWhateverTheDecisionWouldBe) {
    const struct {
        const char* name;
        std::string bytes;
        Choice choice;
        std::wstring text;
    } cases[] = {
        // ASCII is decided ANSI; as UTF-16LE its pairs of bytes are CJK code units.
        {"ASCII as UTF-16LE", "abcd", {Encoding::Utf16Le}, L"\u6261\u6463"},
        {"ASCII as UTF-16BE, an odd last byte", "abc", {Encoding::Utf16Be}, L"\u6162\uFFFD"},
        // Unicode 3.9: E0 80 80 is three maximal subparts, F0 9D 84 then ] one and the ].
        {"ANSI-looking bytes as UTF-8, by maximal subparts",
         "\xE0\x80\x80 \xF0\x9D\x84]\xC3\xA9",
         {Encoding::Utf8},
         L"\uFFFD\uFFFD\uFFFD \uFFFD]\u00E9"},
        {"UTF-8's BOM is no text of a chosen UTF-8", "\xEF\xBB\xBFz", {Encoding::Utf8}, L"z"},
        {"UTF-8's BOM is text of a chosen code page 1252",
         "\xEF\xBB\xBFz",
         {Encoding::Ansi, 1252},
         L"\u00EF\u00BB\u00BFz"},
        {"UTF-16LE's BOM is no text of a chosen UTF-16LE", B("\xFF\xFEz\0", 4), {Encoding::Utf16Le}, L"z"},
        {"UTF-16LE bytes as UTF-16BE", B("\xFF\xFEz\0", 4), {Encoding::Utf16Be}, L"\uFFFE\u7A00"},
        {"UTF-32LE", B("\xFF\xFE\0\0\x1E\xD1\x01\0", 8), {Encoding::Utf32Le}, L"\U0001D11E"},
        {"UTF-32BE, a last unit cut short", B("\0\0\0z\0\0", 6), {Encoding::Utf32Be}, L"z\uFFFD"},
        {"UTF-32LE, above U+10FFFF", B("\0\0\x11\0", 4), {Encoding::Utf32Le}, L"\uFFFD"},
        // windows-1251: C0 is U+0410, FF U+044F; KOI8-R: C1 is U+0430, D1 U+044F.
        {"code page 1251", "\xC0\xFF", {Encoding::Ansi, 1251}, L"\u0410\u044F"},
        {"KOI8-R, code page 20866", "\xC1\xD1", {Encoding::Ansi, 20866}, L"\u0430\u044F"},
        // Shift-JIS: 82 A0 is HIRAGANA LETTER A.
        {"Shift-JIS, code page 932", "\x82\xA0z", {Encoding::Ansi, 932}, L"\u3042z"},
        {"NULs stay for the display to show as spaces", B("a\0b", 3), {Encoding::Ansi, 1252}, std::wstring(L"a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Chosen(c.bytes, c.choice), c.text);
        // The joined pieces must equal the text taken whole, so nothing may be lost, doubled or
        // replaced where one piece ends and the next begins.
        for (size_t step : {1, 2, 3}) EXPECT_EQ(Chosen(c.bytes, c.choice, step), c.text) << "steps of " << step;
    }
}

TEST(ChosenEncoding, ACodePageTheSystemLacksIsAFileErrorAndTheAnsiChoiceIsTheSystemsCodePage) {
    // The constructor itself must throw, before any text is asked for. The number has to be one
    // for which the system has no code page.
    EXPECT_THROW(text::FileText(files::Bytes::Of("x"), Choice{Encoding::Ansi, 65000 + 999}), files::FileError);
    const text::FileText ansi(files::Bytes::Of("x"), Choice{Encoding::Ansi, 0});
    // Code page 0 comes back as the actual number, compared with GetACP so that the test holds
    // whatever the machine's setting.
    EXPECT_EQ(ansi.CodePage(), GetACP());
    EXPECT_EQ(ansi.Why(), text::FileText::Reason::Chosen);
    EXPECT_EQ(text::FileText(files::Bytes::Of("x"), Choice{Encoding::Ansi, 866}).CodePage(), 866u);
}

TEST(ChosenEncoding, TheDecisionSaysWhetherABomDecidedIt) {
    using Reason = text::FileText::Reason;
    const struct {
        const char* name;
        std::string bytes;
        Encoding encoding;
        Reason why;
    } cases[] = {
        {"UTF-8 after its BOM", "\xEF\xBB\xBFz", Encoding::Utf8, Reason::Bom},
        {"UTF-8 by its bytes", "\xC3\xA9", Encoding::Utf8, Reason::NoBom},
        {"UTF-16LE after its BOM", B("\xFF\xFEz\0", 4), Encoding::Utf16Le, Reason::Bom},
        {"UTF-16LE by its bytes", B("a\0b\0", 4), Encoding::Utf16Le, Reason::NoBom},
        {"UTF-32BE after its BOM", B("\0\0\xFE\xFF\0\0\0z", 8), Encoding::Utf32Be, Reason::Bom},
        {"ANSI", "caf\xE9", Encoding::Ansi, Reason::NoBom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a Choice the file decides for itself. Encoding and reason are both asked before
        // any text is taken, so they must be settled by construction. NoBom covers the fallback
        // too: E9 at the end of "caf\xE9" begins a UTF-8 sequence that never follows, so the bytes
        // are ANSI.
        const text::FileText file(c.bytes);
        EXPECT_EQ(file.Kind(), c.encoding);
        EXPECT_EQ(file.Why(), c.why);
    }
}

TEST(LineEnds, EachKindIsToldOverTheWholeTextWhateverTheSteps) {
    using Ends = text::FileText::LineEnds;
    const struct {
        const char* name;
        std::string bytes;
        Ends ends;
    } cases[] = {
        {"none", "one line", Ends::None},
        {"CR LF", "a\r\nb\r\n", Ends::CrLf},
        {"LF", "a\nb\n", Ends::Lf},
        {"CR", "a\rb", Ends::Cr},
        {"a CR at the very end", "ab\r", Ends::Cr},
        {"CR LF and LF", "a\r\nb\nc", Ends::Mixed},
        {"CR LF and CR at the end", "a\r\nb\r", Ends::Mixed},
        {"LF CR is two", "a\n\rb", Ends::Mixed},
        {"UTF-16LE, CR LF", B("\xFF\xFEz\0\r\0\n\0", 8), Ends::CrLf},
        {"UTF-8, LF", "\xC3\xA9\n\xC3\xA9", Ends::Lf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Step 1 parts the CR from the LF in "a\r\nb\r\n"; judging each piece alone would find CR
        // and LF and answer Mixed instead of CrLf.
        for (size_t step : {0, 1, 2}) {
            text::FileText file(c.bytes);
            if (step == 0)
                file.TakeWhole();
            else
                while (!file.Next(step).empty()) {
                }
            EXPECT_EQ(file.LineEndsSoFar(), c.ends) << "steps of " << step;
        }
    }
}

TEST(LineEnds, ACrAtAStepsEndWaitsForWhatFollows) {
    text::FileText file(std::string("a\r\nb"));
    EXPECT_EQ(file.Next(2), L"a\r");
    // The CR is already handed out as text, but its kind is still open. Counted now as a lone CR,
    // it would turn the final answer into Mixed.
    EXPECT_EQ(file.LineEndsSoFar(), text::FileText::LineEnds::None);
    EXPECT_EQ(file.Next(2), L"\nb");
    // The LF that opens the second piece completes the CR that closed the first, and the two count
    // as one CR LF.
    EXPECT_EQ(file.LineEndsSoFar(), text::FileText::LineEnds::CrLf);
}

}  // namespace
