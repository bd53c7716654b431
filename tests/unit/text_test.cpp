// Text conversion and command parsing: the rules every later step relies on.
#include <windows.h>
// After windows.h: GetProcessMemoryInfo.
#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <string_view>

#include "common/CommandText.h"
#include "common/Text.h"
#include "document/FileText.h"

namespace {

TEST(TextTest, AnsiConversionKeepsNulsAndMapsTheHighBytesOfCodePage1252) {
    const std::string bytes("a\0b\x80\xE9\xFF", 6);
    const std::wstring wide = text::FromAnsi(bytes);
    EXPECT_EQ(wide, std::wstring(L"a\0b\u20AC\u00E9\u00FF", 6));
    bool lossy = true;
    EXPECT_EQ(text::ToAnsi(wide, &lossy), bytes);
    EXPECT_FALSE(lossy);
}

TEST(TextTest, CharacterOutsideTheCodePageBecomesTheDefaultCharacterNotALookAlike) {
    bool lossy = false;
    // U+2215 (division slash) would best-fit to '/', U+FF02 (fullwidth quote) to '"'.
    EXPECT_EQ(text::ToAnsi(L"a\u03A9\u2215\uFF02", &lossy), "a???");
    EXPECT_TRUE(lossy);
}

TEST(TextTest, EmptyTextConvertsToEmpty) {
    EXPECT_EQ(text::ToAnsi(L""), "");
    EXPECT_EQ(text::FromAnsi(""), L"");
}

// A file of a gigabyte gives more UTF-16 code units than a string holds: that is out of memory (the window's
// "Not enough memory" box), never another kind of failure that would end the program.
TEST(TextTest, TextLongerThanAStringHoldsIsOutOfMemory) {
    constexpr size_t kBytes = size_t{1} << 30;
    static_assert(kBytes > std::wstring().max_size());
    // Fresh committed pages read as zeros without taking memory.
    void* block = VirtualAlloc(nullptr, kBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!block) GTEST_SKIP() << "no 1 GiB of address space free in the test program";
    const std::string_view bytes(static_cast<const char*>(block), kBytes);
    EXPECT_THROW(text::FromAnsi(bytes), std::bad_alloc);
    VirtualFree(block, 0, MEM_RELEASE);
}

TEST(TextTest, TrimRemovesSpacesOnly) {
    EXPECT_EQ(text::TrimSpaces(L"  a b  "), L"a b");
    EXPECT_EQ(text::TrimSpaces(L"\ta\t "), L"\ta\t");
    EXPECT_EQ(text::TrimSpaces(L"    "), L"");
}

// What a document's bytes show as. Expected texts spelled out code unit by code unit; the BOMs and the
// encodings are the files' own, as other programs write them.
struct DecodeCase {
    const char* name;
    std::string bytes;
    std::wstring text;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class FileBytesTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(FileBytesTest, DecodesAsTheBomOrTheBytesSay) {
    EXPECT_EQ(text::FromFileBytes(GetParam().bytes), GetParam().text);
}

// The check made piece by piece as a file is read decides as the whole bytes do, whatever the pieces.
std::wstring DecodedAsRead(const std::string& bytes, size_t piece) {
    files::Bytes read = files::Bytes::Of(bytes);
    text::EncodingScan scan;
    for (size_t done = 0; done < bytes.size();) {
        done = std::min(bytes.size(), done + piece);
        scan.Advance(std::string_view(read.Data(), done));
    }
    return text::FileText(std::move(read), std::move(scan)).TakeWhole();
}

TEST_P(FileBytesTest, DecodesTheSameWhenCheckedPieceByPieceAsItIsRead) {
    for (const size_t piece : {1, 2, 3, 5, 16, 17, 4096})
        EXPECT_EQ(DecodedAsRead(GetParam().bytes, piece), GetParam().text) << "pieces of " << piece;
}

std::string B(const char* bytes, size_t size) { return std::string(bytes, size); }

// "Gr\u00FC\u00DFe \u20AC \u65E5\u672C", the sample, and the G clef U+1D11E outside the BMP.
const std::wstring kSample = L"Gr\u00FC\u00DFe \u20AC \u65E5\u672C";
const std::wstring kClef = L"\U0001D11E";

INSTANTIATE_TEST_SUITE_P(
    Encodings, FileBytesTest,
    ::testing::Values(
        DecodeCase{"Empty", "", L""}, DecodeCase{"AsciiWithoutBomIsAnsiAndTheSame", "plain\r\ntext", L"plain\r\ntext"},
        DecodeCase{"Utf8BomAscii",
                   "\xEF\xBB\xBF"
                   "abc",
                   L"abc"},
        DecodeCase{"Utf8BomSample",
                   "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
                   "e \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC",
                   kSample},
        DecodeCase{"Utf8BomOutsideTheBmp", "\xEF\xBB\xBF\xF0\x9D\x84\x9E!", kClef + L"!"},
        DecodeCase{"Utf8BomAlone", "\xEF\xBB\xBF", L""}, DecodeCase{"Utf8BomCrLf", "\xEF\xBB\xBF\r\n", L"\r\n"},
        // After a BOM, UTF-8 by maximal subparts (Unicode 3.9): one U+FFFD for each, and the byte that breaks a
        // sequence starts the next. Tables 3-8 to 3-11 and the section's example.
        DecodeCase{"Table3_8NonShortestForms", "\xEF\xBB\xBF\xC0\xAF\xE0\x80\xBF\xF0\x81\x82\x41",
                   std::wstring(8, L'\uFFFD') + L"A"},
        DecodeCase{"Table3_9Surrogates", "\xEF\xBB\xBF\xED\xA0\x80\xED\xBF\xBF\xED\xAF\x41",
                   std::wstring(8, L'\uFFFD') + L"A"},
        DecodeCase{"Table3_10OtherIllFormed", "\xEF\xBB\xBF\xF4\x91\x92\x93\xFF\x41\x80\xBF\x42",
                   L"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDA\uFFFD\uFFFDB"},
        DecodeCase{"Table3_11Truncated", "\xEF\xBB\xBF\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41",
                   L"\uFFFD\uFFFD\uFFFD\uFFFDA"},
        DecodeCase{"SectionExample", "\xEF\xBB\xBF\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
                   L"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
        // Cut short: at the end of the file, before a character and before CR LF, nothing after is lost.
        DecodeCase{"CutShortBeforeABracket", "\xEF\xBB\xBF[\xE0]", L"[\uFFFD]"},
        DecodeCase{"CutShortBeforeCrLf", "\xEF\xBB\xBFx\xF0\r\n", L"x\uFFFD\r\n"},
        DecodeCase{"CutShortTwoOfThreeBeforeCrLf", "\xEF\xBB\xBFx\xE2\x82\r\n", L"x\uFFFD\r\n"},
        DecodeCase{"CutShortAtTheEndTwoOfThree", "\xEF\xBB\xBFok \xE2\x82", L"ok \uFFFD"},
        DecodeCase{"CutShortAtTheEndThreeOfFour", "\xEF\xBB\xBF\xF0\x9D\x84", L"\uFFFD"},
        DecodeCase{"CutShortAtTheEndLeadAlone", "\xEF\xBB\xBF\xC3", L"\uFFFD"},
        DecodeCase{"CutShortThenAValidCharacter", "\xEF\xBB\xBF\xE2\x82\xC3\xA9", L"\uFFFD\u00E9"},
        // Overlong forms, surrogates and beyond U+10FFFF: the lead alone is a maximal subpart.
        DecodeCase{"OverlongTwoBytes", "\xEF\xBB\xBF\xC0\x80\xC1\xBF", std::wstring(4, L'\uFFFD')},
        DecodeCase{"OverlongThreeBytes", "\xEF\xBB\xBF\xE0\x80\x80", std::wstring(3, L'\uFFFD')},
        DecodeCase{"OverlongFourBytes", "\xEF\xBB\xBF\xF0\x80\x80\xAF", std::wstring(4, L'\uFFFD')},
        DecodeCase{"EncodedSurrogate", "\xEF\xBB\xBF\xED\xB0\x80", std::wstring(3, L'\uFFFD')},
        DecodeCase{"Beyond10FFFF", "\xEF\xBB\xBF\xF4\x90\x80\x80", std::wstring(4, L'\uFFFD')},
        DecodeCase{"FiveByteForm", "\xEF\xBB\xBF\xF8\x88\x80\x80\x80", std::wstring(5, L'\uFFFD')},
        DecodeCase{"SixByteForm", "\xEF\xBB\xBF\xFC\x84\x80\x80\x80\x80", std::wstring(6, L'\uFFFD')},
        DecodeCase{"LeadsF5ToFFAndC1", "\xEF\xBB\xBF\xF5\xFE\xFF\xC1", std::wstring(4, L'\uFFFD')},
        // A lead byte above F4 starts no sequence (Table 3-7), even with three continuation bytes after it: one
        // U+FFFD for it and one for each stray continuation byte.
        DecodeCase{"LeadF5ThenThreeContinuations", "\xEF\xBB\xBF\xF5\x80\x80\x80", std::wstring(4, L'\uFFFD')},
        DecodeCase{"LeadF6ThenThreeContinuations", "\xEF\xBB\xBF\xF6\x80\x80\x80", std::wstring(4, L'\uFFFD')},
        DecodeCase{"LeadF7ThenThreeContinuations", "\xEF\xBB\xBF\xF7\xBF\xBF\xBF", std::wstring(4, L'\uFFFD')},
        DecodeCase{"StrayContinuationBytes", "\xEF\xBB\xBF\x80\xBF\xC3\xA9\x80", L"\uFFFD\uFFFD\u00E9\uFFFD"},
        DecodeCase{"Utf8BomThenAnAnsiByte",
                   "\xEF\xBB\xBF"
                   "caf\xE9 au lait",
                   L"caf\uFFFD au lait"},
        DecodeCase{"Utf8BomThenAUtf16Bom",
                   "\xEF\xBB\xBF\xFF\xFE"
                   "a",
                   L"\uFFFD\uFFFDa"},
        DecodeCase{"Utf8WithoutBomSample",
                   "Gr\xC3\xBC\xC3\x9F"
                   "e \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC",
                   kSample},
        DecodeCase{"Utf8WithoutBomOutsideTheBmp", "clef \xF0\x9D\x84\x9E", L"clef " + kClef},
        DecodeCase{"Utf8WithoutBomKeepsALaterBomAsACharacter",
                   "a\xEF\xBB\xBF"
                   "b",
                   L"a\uFEFFb"},
        DecodeCase{"Utf8WithoutBomKeepsNuls", B("\xC3\xA9\0x", 4), std::wstring(L"\u00E9\0x", 3)},
        DecodeCase{"AnsiHighBytesThatAreNoUtf8StayAnsi", "caf\xE9 \x80 10 \xBD", L"caf\u00E9 \u20AC 10 \u00BD"},
        DecodeCase{"AnsiThatStartsLikeUtf8StaysAnsi", "\xC3\xA9t\xE9", L"\u00C3\u00A9t\u00E9"},
        DecodeCase{"AnsiWithAnEncodedSurrogateStaysAnsi", "\xED\xA0\x80", L"\u00ED\u00A0\u20AC"},
        // The edges of well-formed UTF-8: the first and last of each length are UTF-8, one step beyond is ANSI.
        DecodeCase{"Utf8EdgesOfEachLength",
                   "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
                   L"\u0080\u07FF\u0800\uD7FF\uE000\uFFFF\U00010000\U0010FFFF"},
        DecodeCase{"AnsiOverlongTwoBytes", "\xC1\xBF", L"\u00C1\u00BF"},
        DecodeCase{"AnsiOverlongThreeBytes", "\xE0\x9F\xBF", L"\u00E0\u0178\u00BF"},
        DecodeCase{"AnsiOverlongFourBytes", "\xF0\x8F\xBF\xBF", L"\u00F0\u008F\u00BF\u00BF"},
        DecodeCase{"AnsiBeyond10FFFF", "\xF4\x90\x80\x80", L"\u00F4\u0090\u20AC\u20AC"},
        DecodeCase{"AnsiLeadF5", "\xF5\x80\x80\x80", L"\u00F5\u20AC\u20AC\u20AC"},
        DecodeCase{"AnsiCutOffAtTheEnd", "ok \xE2\x82", L"ok \u00E2\u201A"},
        DecodeCase{"AnsiContinuationByteAlone", "a\x80", L"a\u20AC"},
        DecodeCase{"AnsiValidUtf8ThenABadByte", "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E\xFF",
                   L"\u00C3\u00A9\u00E2\u201A\u00AC\u00F0\u009D\u201E\u017E\u00FF"},
        DecodeCase{"AnsiHalfABomStaysAnsi", "\xEF\xBB", L"\u00EF\u00BB"},
        // UTF-16 without a BOM: NUL bytes in the high half of more than half of the code units and in no low
        // half, a pattern no ANSI or UTF-8 text shows.
        DecodeCase{"Utf16LeWithoutBomAscii", B("A\0B\0", 4), L"AB"},
        DecodeCase{"Utf16LeWithoutBomSample", B("G\0r\0\xFC\0\xDF\0e\0 \0\xAC\x20 \0\xE5\x65\x2C\x67", 20), kSample},
        DecodeCase{"Utf16BeWithoutBomAscii", B("\0A\0B", 4), L"AB"},
        DecodeCase{"Utf16BeWithoutBomSample", B("\0G\0r\0\xFC\0\xDF\0e\0 \x20\xAC\0 \x65\xE5\x67\x2C", 20), kSample},
        DecodeCase{"Utf16LeWithoutBomLoneSurrogate",
                   B("A\0\x34\xD8"
                     "B\0",
                     6),
                   L"A\uFFFDB"},
        // Latin with characters whose low half is 0 (U+4E00, U+2500) and a pair whose low surrogate's is
        // (U+10000 = D800 DC00): the high halves of 0 in more than half of the code units decide it.
        DecodeCase{"Utf16LeWithoutBomMostlyLatinWhateverTheRestHolds",
                   B("a\0\0\x4E"
                     "b\0\0\x25"
                     "c\0\0\xD8\0\xDC"
                     "d\0e\0",
                     18),
                   L"a\u4E00b\u2500c\U00010000de"},
        // Other scripts: NUL bytes in high halves (spaces, punctuation, line ends), one code unit in 64 or more,
        // every surrogate paired.
        DecodeCase{"Utf16LeWithoutBomCyrillic",
                   B("\x1A\x04\x3E\x04\x42\x04 \0\x41\x04\x3F\x04\x38\x04\x42\x04.\0\r\0\n\0", 22),
                   L"\u041A\u043E\u0442 \u0441\u043F\u0438\u0442.\r\n"},
        DecodeCase{"Utf16BeWithoutBomCyrillic",
                   B("\x04\x1A\x04\x3E\x04\x42\0 \x04\x41\x04\x3F\x04\x38\x04\x42\0.\0\r\0\n", 22),
                   L"\u041A\u043E\u0442 \u0441\u043F\u0438\u0442.\r\n"},
        DecodeCase{"Utf16LeWithoutBomGreek",
                   B("\x9A\x03\xB1\x03\xBB\x03\xAE\x03 \0\xBC\x03\xAD\x03\xC1\x03\xB1\x03\r\0\n\0", 22),
                   L"\u039A\u03B1\u03BB\u03AE \u03BC\u03AD\u03C1\u03B1\r\n"},
        DecodeCase{"Utf16LeWithoutBomCjkWithLineEnds",
                   B("\x2D\x4E\x87\x65\r\0\n\0\xE5\x65\x2C\x67\x9E\x8A\r\0\n\0", 18),
                   L"\u4E2D\u6587\r\n\u65E5\u672C\u8A9E\r\n"},
        DecodeCase{"Utf16BeWithoutBomKorean", B("\xD5\x5C\xAD\x6D\xC5\xB4\0 \xBB\x38\xC1\x1C\0\r\0\n", 16),
                   L"\uD55C\uAD6D\uC5B4 \uBB38\uC11C\r\n"},
        DecodeCase{"Utf16LeWithoutBomOtherScriptOutsideTheBmp", B("\x2F\x04 \0\x34\xD8\x1E\xDD\r\0\n\0", 12),
                   L"\u042F " + kClef + L"\r\n"},
        // Characters whose low byte is 0 (U+4E00, U+AC00) among them: NULs in low halves, at most a quarter as many.
        DecodeCase{"Utf16LeWithoutBomCjkWithU4E00", B("\0\x4E\x8C\x4E\x09\x4E\r\0\n\0\x2D\x4E\x87\x65\r\0\n\0", 18),
                   L"\u4E00\u4E8C\u4E09\r\n\u4E2D\u6587\r\n"},
        DecodeCase{"Utf16BeWithoutBomKoreanWithUAC00",
                   B("\xD5\x5C\xAD\x6D\xC5\xB4\xAC\0\0 \xC8\x8B\xB2\xE4\0.\0\r\0\n", 20),
                   L"\uD55C\uAD6D\uC5B4\uAC00 \uC88B\uB2E4.\r\n"},
        // Their near misses: a lone surrogate, a NUL character, NULs at both parities alike, a single stray NUL in
        // ANSI or UTF-8 text.
        DecodeCase{"NearMissOtherScriptLoneSurrogateIsAnsi", B("\x2F\x04 \0\x34\xD8 \0\x34\x04\x30\x04\r\0\n\0", 16),
                   std::wstring(L"/\x04 \0"
                                L"4\u00D8 \0"
                                L"4\x04"
                                L"0\x04\r\0\n\0",
                                16)},
        DecodeCase{"NearMissOtherScriptNulCharacterIsAnsi", B("\x2F\x04\0\0 \0\x34\x04\x30\x04", 10),
                   std::wstring(L"/\x04\0\0 \0"
                                L"4\x04"
                                L"0\x04",
                                10)},
        DecodeCase{"NearMissNulsAtBothParitiesAlikeIsAnsi", B("a\0bc\0de\0fg\0h", 12),
                   std::wstring(L"a\0bc\0de\0fg\0h", 12)},
        DecodeCase{"NearMissStrayNulAtTheEndOfAnsiIsAnsi", B("Hello world\0", 12), std::wstring(L"Hello world\0", 12)},
        DecodeCase{"NearMissStrayNulInUtf8StaysUtf8", B("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82!\0", 14),
                   std::wstring(L"\u041F\u0440\u0438\u0432\u0435\u0442!\0", 8)},
        // UTF-32 without a BOM, a PNG's and a PE's first bytes, 16-bit little-endian samples (1000, -1000, 0,
        // 32767, -32768): each holds a code unit 0000.
        DecodeCase{"NearMissUtf32LeWithoutBomIsAnsi", B("\x14\x04\0\0\x30\x04\0\0\r\0\0\0\n\0\0\0", 16),
                   std::wstring(L"\x14\x04\0\0"
                                L"0\x04\0\0\r\0\0\0\n\0\0\0",
                                16)},
        DecodeCase{"NearMissPngIsAnsi", B("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16),
                   std::wstring(L"\u2030PNG\r\n\x1A\n\0\0\0\rIHDR", 16)},
        DecodeCase{"NearMissPeIsAnsi", B("MZ\x90\0\x03\0\0\0\x04\0\0\0\xFF\xFF\0\0", 16),
                   std::wstring(L"MZ\u0090\0\x03\0\0\0\x04\0\0\0\u00FF\u00FF\0\0", 16)},
        DecodeCase{"NearMissSixteenBitSamplesAreAnsi", B("\xE8\x03\x18\xFC\0\0\xFF\x7F\0\x80", 10),
                   std::wstring(L"\u00E8\x03\x18\u00FC\0\0\u00FF\x7F\0\u20AC", 10)},
        // UTF-32 after its BOM, when whole four-byte units follow: beyond U+10FFFF and surrogates are U+FFFD.
        DecodeCase{"Utf32LeSample",
                   B("\xFF\xFE\0\0"
                     "A\0\0\0\x1E\xD1\x01\0\xE5\x65\0\0\r\0\0\0\n\0\0\0",
                     24),
                   L"A" + kClef + L"\u65E5\r\n"},
        DecodeCase{"Utf32BeSample", B("\0\0\xFE\xFF\0\0\0A\0\x01\xD1\x1E\0\0\x65\xE5", 16), L"A" + kClef + L"\u65E5"},
        DecodeCase{"Utf32LeInvalidUnits",
                   B("\xFF\xFE\0\0\0\0\x11\0\0\xD8\0\0\xFF\xDF\0\0\xFF\xFF\xFF\xFF\xFF\xFF\x10\0", 24),
                   L"\uFFFD\uFFFD\uFFFD\uFFFD\U0010FFFF"},
        DecodeCase{"Utf32BeInvalidUnits", B("\0\0\xFE\xFF\0\x11\0\0\0\0\xDB\xFF\0\0\xFF\xFD", 16),
                   L"\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"Utf32LeNulCharacterStays",
                   B("\xFF\xFE\0\0"
                     "A\0\0\0\0\0\0\0"
                     "B\0\0\0",
                     16),
                   std::wstring(L"A\0B", 3)},
        DecodeCase{"Utf32LeBomAlone", B("\xFF\xFE\0\0", 4), L""},
        DecodeCase{"Utf32BeBomAlone", B("\0\0\xFE\xFF", 4), L""},
        // Without whole units after it, FF FE 00 00 is UTF-16LE's BOM and a NUL character; 00 00 FE FF no BOM.
        DecodeCase{"Utf32LeBomWithoutWholeUnitsIsUtf16Le",
                   B("\xFF\xFE\0\0"
                     "A\0",
                     6),
                   std::wstring(L"\0A", 2)},
        DecodeCase{"Utf32BeBomWithoutWholeUnitsIsAnsi", B("\0\0\xFE\xFF\0A", 6),
                   std::wstring(L"\0\0\u00FE\u00FF\0A", 6)},
        // Near misses that stay ANSI or UTF-8: one code unit, an odd length, a NUL character (a low half of 0),
        // a high half of 0 in only half of the code units or fewer.
        DecodeCase{"NearMissOneCodeUnitIsAnsi", B("A\0", 2), std::wstring(L"A\0", 2)},
        DecodeCase{"NearMissOddLengthIsAnsi", B("A\0B\0C", 5), std::wstring(L"A\0B\0C", 5)},
        DecodeCase{"NearMissNulCharacterIsAnsi", B("A\0\0\0B\0", 6), std::wstring(L"A\0\0\0B\0", 6)},
        DecodeCase{"NearMissFewHighNulsIsAnsi", B("ABCDE\0FG", 8), std::wstring(L"ABCDE\0FG", 8)},
        DecodeCase{"NearMissNulsOnlyIsAnsi", B("\0\0\0\0", 4), std::wstring(4, L'\0')},
        // A high half of 0 in exactly half of the code units, with a NUL in a low half too.
        DecodeCase{"NearMissHalfHighNulsIsAnsi", B("A\0\0N", 4), std::wstring(L"A\0\0N", 4)},
        // Two NULs in four code units, both in high halves as BE: frequent enough for another script's UTF-16.
        DecodeCase{"HalfHighNulsWithNoneInALowHalfIsUtf16", B("\xC3\xA9\0x\xC3\xA9\0y", 8), L"\uC3A9x\uC3A9y"},
        // A NUL in each encoding stays in the text (the display shows it as a space).
        DecodeCase{"AnsiNul", B("a\0\xE9", 3), std::wstring(L"a\0\u00E9", 3)},
        DecodeCase{"Utf8BomNul",
                   B("\xEF\xBB\xBF"
                     "a\0\xC3\xA9",
                     7),
                   std::wstring(L"a\0\u00E9", 3)},
        DecodeCase{"Utf16LeAscii",
                   B("\xFF\xFE"
                     "a\0b\0",
                     6),
                   L"ab"},
        DecodeCase{"Utf16LeSample", B("\xFF\xFEG\0r\0\xFC\0\xDF\0e\0 \0\xAC\x20 \0\xE5\x65\x2C\x67", 22), kSample},
        DecodeCase{"Utf16LeOutsideTheBmp", B("\xFF\xFE\x34\xD8\x1E\xDD", 6), kClef},
        DecodeCase{"Utf16LeBomAlone", "\xFF\xFE", L""}, DecodeCase{"Utf16LeBomCrLf", B("\xFF\xFE\r\0\n\0", 6), L"\r\n"},
        DecodeCase{"Utf16LeNulStaysForTheBoxToCut",
                   B("\xFF\xFE"
                     "A\0\0\0B\0",
                     8),
                   std::wstring(L"A\0B", 3)},
        DecodeCase{"Utf16LeOddLastByte",
                   B("\xFF\xFE"
                     "A\0B",
                     5),
                   L"A\uFFFD"},
        DecodeCase{"Utf16LeBomAndOneByte",
                   "\xFF\xFE"
                   "A",
                   L"\uFFFD"},
        DecodeCase{"Utf16LeLoneHighSurrogate",
                   B("\xFF\xFE\x34\xD8"
                     "A\0",
                     6),
                   L"\uFFFDA"},
        DecodeCase{"Utf16LeLoneLowSurrogate",
                   B("\xFF\xFE"
                     "A\0\x1E\xDD",
                     6),
                   L"A\uFFFD"},
        DecodeCase{"Utf16LeHighSurrogateLast",
                   B("\xFF\xFE"
                     "A\0\x34\xD8",
                     6),
                   L"A\uFFFD"},
        DecodeCase{"Utf16LeHighSurrogateThenOddByte", B("\xFF\xFE\x34\xD8\x1E", 5), L"\uFFFD\uFFFD"},
        DecodeCase{"Utf16LeTwoHighsThenALow", B("\xFF\xFE\x34\xD8\x34\xD8\x1E\xDD", 8), L"\uFFFD" + kClef},
        DecodeCase{"Utf16BeAscii", B("\xFE\xFF\0a\0b", 6), L"ab"},
        DecodeCase{"Utf16BeSample", B("\xFE\xFF\0G\0r\0\xFC\0\xDF\0e\0 \x20\xAC\0 \x65\xE5\x67\x2C", 22), kSample},
        DecodeCase{"Utf16BeOutsideTheBmp", B("\xFE\xFF\xD8\x34\xDD\x1E", 6), kClef},
        DecodeCase{"Utf16BeBomAlone", "\xFE\xFF", L""}, DecodeCase{"Utf16BeBomCrLf", B("\xFE\xFF\0\r\0\n", 6), L"\r\n"},
        DecodeCase{"Utf16BeOddLastByte", B("\xFE\xFF\0A\0", 5), L"A\uFFFD"},
        DecodeCase{"Utf16BeLoneLowSurrogate", B("\xFE\xFF\xDD\x1E\0A", 6), L"\uFFFDA"},
        DecodeCase{"Utf16BeNul", B("\xFE\xFF\0A\0\0\0B", 8), std::wstring(L"A\0B", 3)}),
    [](const auto& param) { return std::string(param.param.name); });

// The frequency that tells another script's UTF-16 from text with stray NULs: NUL bytes in the high half of one
// code unit in 64. Two NULs in 128 code units of ASCII read as UTF-16; in 129, as the ANSI text they are.
TEST(FileBytesThresholdTest, HighNulsInOneCodeUnitOf64AtTheLeast) {
    std::string bytes(256, 'x');
    bytes[1] = bytes[255] = '\0';
    EXPECT_EQ(text::FromFileBytes(bytes), L"x" + std::wstring(126, L'\u7878') + L"x");
    EXPECT_EQ(DecodedAsRead(bytes, 16), L"x" + std::wstring(126, L'\u7878') + L"x");
    bytes.assign(258, 'x');
    bytes[1] = bytes[257] = '\0';
    std::wstring ansi(258, L'x');
    ansi[1] = ansi[257] = L'\0';
    EXPECT_EQ(text::FromFileBytes(bytes), ansi);
    EXPECT_EQ(DecodedAsRead(bytes, 16), ansi);
}

// Megabytes of UTF-8 without a BOM, its multi-byte characters of every length packed so that any cut of the
// bytes would fall inside one: decoded whole, to the last character.
TEST(FileBytesLargeTest, SeveralMegabytesOfUtf8EndExact) {
    const std::string unit =
        "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"
        "a\r\n";                                                // 12 bytes
    const std::wstring units = L"\u00E9\u20AC\U0001D11Ea\r\n";  // 6 code units
    std::string bytes;
    std::wstring expected;
    for (int i = 0; i < (3 << 20) / 12; ++i) {
        bytes += unit;
        expected += units;
    }
    bytes += "\xE6\x97\xA5";
    expected += L"\u65E5";
    EXPECT_TRUE(text::FromFileBytes(bytes) == expected);
}

// A file decoded in steps, as the display decodes its first slice's worth and then the rest: whatever the step,
// each beginning is the start of the whole text, and the whole is the same. Every sample puts surrogate pairs,
// ill-formed sequences and odd bytes where steps end.
TEST(FileTextTest, EachBeginningIsTheStartOfTheWholeTextWhateverTheStep) {
    const struct {
        const char* name;
        std::string bytes;
        std::wstring whole;
    } samples[] = {
        {"UTF-8 after a BOM",
         "\xEF\xBB\xBF"
         "a\xF0\x9D\x84\x9E\xE0]\xC3\xA9\xF0\x9D\x84\r\n\x80z",
         L"a\U0001D11E\uFFFD]\u00E9\uFFFD\r\n\uFFFDz"},
        {"UTF-8 without a BOM", "\xC3\xA9\xF0\x9D\x84\x9Ez\r\n", L"\u00E9\U0001D11Ez\r\n"},
        {"UTF-16LE after a BOM",
         B("\xFF\xFE"
           "a\0\x34\xD8\x1E\xDD\x34\xD8"
           "b\0\x1E\xDD"
           "c",
           15),
         L"a\U0001D11E\uFFFDb\uFFFD\uFFFD"},
        {"UTF-16BE without a BOM", B("\0a\0b\xD8\x34\xDD\x1E\0c", 10), L"ab\U0001D11Ec"},
        {"UTF-16LE, a lone high surrogate before a pair", B("\xFF\xFE\x34\xD8\x34\xD8\x1E\xDDx\0", 10),
         L"\uFFFD\U0001D11Ex"},
        {"UTF-16LE without a BOM, another script", B("\x2F\x04 \0\x34\xD8\x1E\xDD\r\0\n\0\x2F\x04", 14),
         L"\u042F \U0001D11E\r\n\u042F"},
        {"UTF-32LE after a BOM",
         B("\xFF\xFE\0\0"
           "a\0\0\0\x1E\xD1\x01\0\0\0\x11\0\r\0\0\0\n\0\0\0\x1E\xD1\x01\0",
           28),
         L"a\U0001D11E\uFFFD\r\n\U0001D11E"},
        {"UTF-32BE after a BOM", B("\0\0\xFE\xFF\0\x01\xD1\x1E\0\0\0z", 12), L"\U0001D11Ez"},
        {"ANSI", "caf\xE9 \x80 10\r\n", L"caf\u00E9 \u20AC 10\r\n"},
    };
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.name);
        ASSERT_EQ(text::FromFileBytes(sample.bytes), sample.whole);
        for (size_t step = 1; step <= sample.whole.size() + 1; ++step) {
            text::FileText file(sample.bytes);
            const std::wstring start(file.Decode(step));
            EXPECT_GE(start.size(), std::min(step, sample.whole.size())) << "step " << step;
            EXPECT_EQ(sample.whole.substr(0, start.size()), start) << "step " << step;
            const std::wstring more(file.Decode(start.size() + step));
            EXPECT_EQ(sample.whole.substr(0, more.size()), more) << "step " << step;
            EXPECT_EQ(file.TakeWhole(), sample.whole) << "step " << step;
        }
        // Handed over piece by piece, as the display takes a file: each piece as long as asked (one more for the
        // second half of a pair), or the rest; the pieces join to the whole.
        for (size_t step = 1; step <= sample.whole.size() + 1; ++step) {
            text::FileText file(sample.bytes);
            EXPECT_EQ(file.Length(), sample.whole.size());
            std::wstring joined;
            while (!file.Complete()) {
                const std::wstring piece = file.Next(step);
                EXPECT_GE(piece.size(), std::min(step, sample.whole.size() - joined.size())) << "step " << step;
                EXPECT_LE(piece.size(), step + 1) << "step " << step;
                joined += piece;
                ASSERT_LE(joined.size(), sample.whole.size()) << "step " << step;
            }
            EXPECT_EQ(joined, sample.whole) << "step " << step;
            EXPECT_EQ(file.Next(step), L"") << "step " << step;
        }
    }
}

// Handed over piece by piece, as the display takes a file, the bytes' pages are given back behind each piece. A
// megabyte and more of each form, whose every page boundary and every piece's end falls in a different place of
// a UTF-8 sequence, an ill-formed one, a CR LF or a surrogate pair: a page given back too early faults (the test
// program ends) or shows as a wrong text.
TEST(FileTextTest, PiecesWhosePagesAreGivenBackJoinToTheWholeText) {
    const struct {
        const char* name;
        std::string head, unit;
        std::wstring units;
    } forms[] = {
        {"UTF-8", "",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"
         "a\r\n",
         L"\u00E9\u20AC\U0001D11Ea\r\n"},
        {"UTF-8 after a BOM, ill-formed", "\xEF\xBB\xBF", "\xE0]\xF0\x9D\x84\r\n\xC3\xA9z",
         L"\uFFFD]\uFFFD\r\n\u00E9z"},
        {"UTF-16LE after a BOM", "\xFF\xFE", B("a\0\x34\xD8\x1E\xDD\r\0\n\0", 10), L"a\U0001D11E\r\n"},
        {"ANSI", "", "caf\xE9\r\n\x80", L"caf\u00E9\r\n\u20AC"},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        std::string bytes = form.head;
        std::wstring whole;
        while (bytes.size() < (3u << 19)) {
            bytes += form.unit;
            whole += form.units;
        }
        for (const size_t step : {1000u, 4093u, 65536u, 300001u}) {
            text::FileText file(bytes);
            std::wstring joined;
            while (!file.Complete()) joined += file.Next(step);
            EXPECT_TRUE(joined == whole) << "step " << step << ": " << joined.size() << " of " << whole.size();
        }
    }
}

// And the room goes with them: 24 MB handed over all but the last of it leave the process's working set at
// least 12 MB smaller than with all the bytes held.
TEST(FileTextTest, ThePagesOfBytesHandedOverAreGivenBack) {
    const auto workingSet = [] {
        PROCESS_MEMORY_COUNTERS counters{};
        counters.cb = sizeof counters;
        return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.WorkingSetSize : 0;
    };
    constexpr size_t kBytes = 24 << 20;
    text::FileText file(std::string(kBytes, 'a'));
    const size_t held = workingSet();
    ASSERT_GT(held, kBytes);
    size_t handedOver = 0;
    while (handedOver < kBytes - (2 << 20)) handedOver += file.Next(1 << 20).size();
    ASSERT_FALSE(file.Complete());
    EXPECT_LT(workingSet() + (12 << 20), held);
}

struct CommandCase {
    std::wstring command;
    bool empty;
    std::wstring name;
};

class CommandNameTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandNameTest, TrimsSpacesThenRemovesAtMostOneQuoteAtEachEnd) {
    const auto parsed = NameOfCommand(GetParam().command);
    ASSERT_EQ(!parsed.has_value(), GetParam().empty);
    if (parsed) {
        EXPECT_EQ(parsed->name, GetParam().name);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandNameTest,
                         ::testing::Values(CommandCase{L"", true, L""}, CommandCase{L"    ", true, L""},
                                           CommandCase{L"  \"C:\\a b.qrx\"  ", false, L"C:\\a b.qrx"},
                                           CommandCase{L"\"C:\\a.qrx", false, L"C:\\a.qrx"},
                                           CommandCase{L"C:\\a.qrx\"", false, L"C:\\a.qrx"},
                                           CommandCase{L"\"\"", false, L""}, CommandCase{L"\"\"a\"\"", false, L"\"a\""},
                                           CommandCase{L"\"a\" \"b\"", false, L"a\" \"b"},
                                           CommandCase{L"\ta.qrx\t", false, L"\ta.qrx\t"},
                                           CommandCase{std::wstring(1, L'\0'), false, std::wstring(1, L'\0')}));

}  // namespace
