// The program's own path at any length: the buffer that receives it grows until the path fits, and a path that
// fills the buffer, exactly or not, is never taken as whole. A copy deeper than MAX_PATH cannot be started under
// Wine (CreateProcessW refuses it), so the growth is shown over a reader that reports as GetModuleFileNameW does.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/Process.h"

namespace {

// A path of exactly this many characters.
std::wstring PathOfLength(size_t length) {
    std::wstring path = L"C:";
    while (path.size() + 101 < length) path += L"\\" + std::wstring(100, L'd');
    return path + L"\\" + std::wstring(length - path.size() - 1, L'k');
}

// GetModuleFileNameW as documented: a path that fits is copied with its NUL and its length answered; one that does
// not is cut to the buffer's size and the size answered, with the NUL in the last place since Vista and none
// before it.
struct DocumentedReader {
    std::wstring path;
    bool vista = true;
    std::vector<DWORD> sizes;  // the buffer sizes asked with

    DWORD operator()(wchar_t* buffer, DWORD size) {
        sizes.push_back(size);
        if (path.size() < size) {
            std::copy(path.begin(), path.end(), buffer);
            buffer[path.size()] = L'\0';
            return static_cast<DWORD>(path.size());
        }
        std::copy(path.begin(), path.begin() + size, buffer);
        if (vista) buffer[size - 1] = L'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
};

TEST(ModulePath, APathThatFillsTheBufferIsReadAgainInALargerOne) {
    // Around the first buffer's 260 characters and its doublings, up to the longest path the system takes.
    for (const size_t length : {size_t{4}, size_t{258}, size_t{259}, size_t{260}, size_t{261}, size_t{519}, size_t{520},
                                size_t{1040}, size_t{32766}})
        for (const bool vista : {true, false}) {
            SCOPED_TRACE(std::to_string(length) + (vista ? " characters, Vista on" : " characters, before Vista"));
            DocumentedReader reader{PathOfLength(length), vista, {}};
            const std::wstring path = process::GrowingModulePath(std::ref(reader));
            EXPECT_EQ(path.size(), length);
            EXPECT_EQ(path, reader.path);
            // Each read but the last was cut short, and each was given a larger buffer than the one before.
            EXPECT_GT(reader.sizes.back(), length);
            for (size_t i = 1; i < reader.sizes.size(); ++i) EXPECT_GT(reader.sizes[i], reader.sizes[i - 1]);
            if (reader.sizes.size() > 1) {
                EXPECT_LE(reader.sizes[reader.sizes.size() - 2], length);
            }
        }
}

TEST(ModulePath, AFailedReadAndAPathPastTheSystemsLimitGiveNoPath) {
    EXPECT_EQ(process::GrowingModulePath([](wchar_t*, DWORD) { return DWORD{0}; }), L"");
    // 32,767 characters with the NUL is the longest path the system takes; a reader that keeps filling every
    // buffer is not followed past it.
    std::vector<DWORD> sizes;
    EXPECT_EQ(process::GrowingModulePath([&](wchar_t*, DWORD size) {
                  sizes.push_back(size);
                  return size;
              }),
              L"");
    ASSERT_FALSE(sizes.empty());
    EXPECT_GE(sizes.back(), 32767u);
    EXPECT_LT(sizes.back(), 2u * 32767u);
}

TEST(ModulePath, AnExtendedPathIsAnsweredAsTyped) {
    DocumentedReader reader{L"\\\\?\\" + PathOfLength(600), true, {}};
    EXPECT_EQ(process::GrowingModulePath(std::ref(reader)), PathOfLength(600));
}

// The reader above follows the system: GetModuleFileNameW itself answers a buffer exactly the path's length (no
// room for the NUL) with that length, and one a character larger with the path.
TEST(ModulePath, TheSystemAnswersABufferItFillsWithTheBuffersSize) {
    std::wstring whole(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, whole.data(), static_cast<DWORD>(whole.size()));
    ASSERT_GT(length, 3u);
    ASSERT_LT(length, whole.size());
    whole.resize(length);
    std::wstring exact(length, L'\0');
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetModuleFileNameW(nullptr, exact.data(), length), length);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::wstring roomy(length + 1, L'\0');
    EXPECT_EQ(GetModuleFileNameW(nullptr, roomy.data(), length + 1), length);
    EXPECT_EQ(roomy.substr(0, length), whole);
    EXPECT_EQ(process::ExecutablePath(), whole);
}

}  // namespace
