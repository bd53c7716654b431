// The two forms of a path: the extended form ("\\?\") that file calls take past MAX_PATH, and the form a user
// types, which is all a user ever sees. Expected forms as the system's naming rules give them.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/Process.h"
#include "common/Text.h"

namespace {

// A path of exactly this many characters below the folder given.
std::wstring PathOfLength(std::wstring folder, size_t length) {
    while (folder.size() + 101 < length) folder += L"\\" + std::wstring(100, L'd');
    return folder + L"\\" + std::wstring(length - folder.size() - 1, L'f');
}

TEST(ExtendedPath, TakesTheExtendedFormFromMaxPathOnAndLeavesEverythingElseAsGiven) {
    const std::wstring longest = PathOfLength(L"C:\\docs", MAX_PATH - 1);  // the longest the plain form takes
    const std::wstring first = PathOfLength(L"C:\\docs", MAX_PATH);
    const std::wstring deep = PathOfLength(L"C:\\docs", 1000);
    const std::wstring share = PathOfLength(L"\\\\server\\share", 1000);
    // The longest the extended form may be (32,767 characters with the NUL, the prefix included), and one more.
    const std::wstring limit = PathOfLength(L"C:\\docs", 32766 - 4);
    const std::wstring beyond = PathOfLength(L"C:\\docs", 32767 - 4);
    const std::wstring tail = deep.substr(8);  // below "C:\docs\"
    std::wstring slashed = deep;
    for (wchar_t& c : slashed)
        if (c == L'\\') c = L'/';
    wchar_t current[MAX_PATH] = {};
    const DWORD currentLength = GetCurrentDirectoryW(MAX_PATH, current);
    ASSERT_GT(currentLength, 0u);
    ASSERT_LT(currentLength, static_cast<DWORD>(MAX_PATH));
    const std::wstring relative = L"rel\\" + tail;
    std::wstring below = current;
    if (below.back() != L'\\') below += L'\\';

    const struct {
        std::wstring name;
        std::wstring extended;
    } cases[] = {
        {L"C:\\docs\\a.qrx", L"C:\\docs\\a.qrx"},
        {longest, longest},
        {first, L"\\\\?\\" + first},
        {deep, L"\\\\?\\" + deep},
        {share, L"\\\\?\\UNC\\" + share.substr(2)},
        {limit, L"\\\\?\\" + limit},
        {beyond, beyond},
        // The extended form takes the path as it is: separators, "." and ".." are resolved before.
        {slashed, L"\\\\?\\" + deep},
        {L"C:\\docs\\skipped\\..\\" + tail, L"\\\\?\\" + deep},
        {relative, L"\\\\?\\" + below + relative},
        {L"\\\\?\\C:\\x", L"\\\\?\\C:\\x"},
        {L"\\\\?\\" + deep, L"\\\\?\\" + deep},
        {L"\\\\.\\NUL", L"\\\\.\\NUL"},
        {L"NUL", L"NUL"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(process::ExtendedPath(c.name), c.extended)
            << text::ToUtf8(c.name.substr(0, 40)) << "… (" << c.name.size() << " characters)";
}

TEST(AsTyped, TakesTheExtendedPrefixOffAndNothingElse) {
    const struct {
        std::wstring path;
        std::wstring typed;
    } cases[] = {
        {L"\\\\?\\C:\\docs\\a.qrx", L"C:\\docs\\a.qrx"},
        {L"\\\\?\\UNC\\server\\share\\a.qrx", L"\\\\server\\share\\a.qrx"},
        {L"C:\\docs\\a.qrx", L"C:\\docs\\a.qrx"},
        {L"\\\\server\\share\\a.qrx", L"\\\\server\\share\\a.qrx"},
        {L"\\\\.\\NUL", L"\\\\.\\NUL"},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(process::AsTyped(c.path), c.typed) << text::ToUtf8(c.path);
}

}  // namespace
