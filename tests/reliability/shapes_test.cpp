// Files of the shapes that once stopped the window, handed over to a running first instance: one line of a
// megabyte and of sixteen (a minified file), emoji with no line end (each drawn from another font), lone CRs alone.
// The first text comes at once, the window answers WM_NULL within a few seconds all through the display, and the
// display ends with every character of the file (the box's own line breaks aside). The bounds are generous: only a
// window that stops answering, or a display that never ends, breaks them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "common/Text.h"
#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/Session.h"
#include "tests/reliability/Reliability.h"

using namespace e2e;
using namespace reliability;

namespace {

// Windows counts a window that has taken no message for 5 s as not responding.
constexpr DWORD kAnswerBoundMs = 5000;
constexpr DWORD kFirstTextBoundMs = 10000;
constexpr ULONGLONG kDisplayBoundMs = 600000;

struct ShapeCase {
    const char* name;
    std::function<std::string()> bytes;
    // The text as decoded; none for line ends alone, which the box gives back as it took them.
    std::function<std::wstring(const std::string&)> text;
    LRESULT boxLines;  // the box's line count at the end; 0: not checked
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

std::string OneLine(size_t bytes) {
    std::string line(bytes, ' ');
    for (size_t at = 0; at < bytes; ++at) line[at] = static_cast<char>('!' + at % 94);
    return line;
}

// Faces, U+1F600 onwards, as UTF-16LE after its BOM.
std::string Emoji(size_t bytes) {
    std::string result = "\xFF\xFE";
    for (size_t at = 0; result.size() + 4 <= bytes; ++at)
        result += std::string{'\x3D', '\xD8', static_cast<char>(at % 0x50), '\xDE'};
    return result;
}

std::wstring FromUtf16(const std::string& bytes) {
    std::wstring text((bytes.size() - 2) / 2, L'\0');
    std::memcpy(text.data(), bytes.data() + 2, text.size() * 2);
    return text;
}

std::wstring WithoutCrLfs(const std::wstring& text) {
    std::wstring result;
    result.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == L'\r' && at + 1 < text.size() && text[at + 1] == L'\n') {
            ++at;
            continue;
        }
        result += text[at];
    }
    return result;
}

class ShapeTest : public ::testing::TestWithParam<ShapeCase> {
protected:
    Session session_;
};

TEST_P(ShapeTest, TheWindowAnswersThroughoutAndShowsEveryCharacter) {
    const ShapeCase& c = GetParam();
    HWND form = session_.StartFirst();
    ASSERT_NE(form, nullptr);
    BoxAnswerer answerer(session_.First().Pid());
    const std::string bytes = c.bytes();
    const std::wstring text = c.text ? c.text(bytes) : L"";
    const size_t characters = c.text ? text.size() : bytes.size();
    const std::wstring path = session_.Write(std::wstring(L"shape.txt"), bytes);
    HWND box = GetDlgItem(form, controls::kTxtDemo);
    const auto length = [&] {
        DWORD_PTR chars = 0;
        return SendMessageTimeoutW(box, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kAnswerBoundMs, &chars)
                   ? static_cast<long long>(chars)
                   : -1;
    };
    const long long before = length();

    Instance later = Instance::Launch(L"\"" + path + L"\"");
    const ULONGLONG start = GetTickCount64();
    ULONGLONG firstText = 0, longest = 0;
    bool ended = false;
    while (GetTickCount64() - start < kDisplayBoundMs) {
        const ULONGLONG asked = GetTickCount64();
        DWORD_PTR ignored = 0;
        const bool answered = SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerBoundMs, &ignored) != 0;
        longest = std::max(longest, GetTickCount64() - asked);
        ASSERT_TRUE(answered) << "the window did not answer WM_NULL within " << kAnswerBoundMs << " ms, "
                              << GetTickCount64() - start << " ms into the display";
        const long long now = length();
        if (!firstText && now > 0 && now != before) firstText = GetTickCount64() - start;
        if (firstText && !DisplayInProgress(form) && now >= static_cast<long long>(characters)) {
            ended = true;
            break;
        }
        Sleep(20);
    }
    ASSERT_TRUE(ended) << "the display had not ended after " << kDisplayBoundMs / 1000 << " s";
    EXPECT_LE(firstText, kFirstTextBoundMs);
    EXPECT_EQ(later.WaitForExit(30000), static_cast<DWORD>(mMain::kExitDone));
    EXPECT_TRUE(answerer.Texts().empty()) << text::ToUtf8(answerer.Texts().front());
    const std::wstring shown = LongControlText(form, controls::kTxtDemo, 120000);
    if (c.text) {
        EXPECT_TRUE(WithoutCrLfs(shown) == text) << "txtDemo is not the file's text";
    } else {
        EXPECT_TRUE(std::ranges::all_of(shown, [](wchar_t ch) { return ch == L'\r' || ch == L'\n'; }))
            << "txtDemo holds more than line ends";
    }
    if (c.boxLines) {
        DWORD_PTR lines = 0;
        SendMessageTimeoutW(box, EM_GETLINECOUNT, 0, 0, SMTO_NORMAL, 60000, &lines);
        EXPECT_EQ(static_cast<LRESULT>(lines), c.boxLines);
    }
    Figure("shape %s: first text after %llu ms, whole after %llu ms, longest wait for WM_NULL %llu ms", c.name,
           firstText, GetTickCount64() - start, longest);
}

const auto kAnsi = [](const std::string& bytes) { return text::FromAnsi(bytes); };

INSTANTIATE_TEST_SUITE_P(
    Table, ShapeTest,
    ::testing::Values(
        ShapeCase{"OneMegabyteOnOneLine", [] { return OneLine(1u << 20); }, kAnsi, 0},
        ShapeCase{"SixteenMegabytesOnOneLine", [] { return OneLine(16u << 20); }, kAnsi, 0},
        ShapeCase{"SixtyFourKilobytesOfEmojiWithNoLineEnd", [] { return Emoji(64u << 10); }, FromUtf16, 0},
        ShapeCase{"OneMegabyteOfEmojiWithNoLineEnd", [] { return Emoji(1u << 20); }, FromUtf16, 0},
        // Each CR ends a line: 65,536 line ends, 65,537 lines.
        ShapeCase{"SixtyFourKilobytesOfLoneCrs", [] { return std::string(64u << 10, '\r'); }, nullptr, 65537}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
