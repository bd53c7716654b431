// Text conversion and command parsing: the rules every later step relies on.
#include <windows.h>

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <string_view>

#include "common/CommandText.h"
#include "common/Text.h"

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
