// The file layer: what opens, what is refused and with which description, and that nothing stays open.
#include <windows.h>

#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "common/Process.h"
#include "common/SystemMessage.h"
#include "common/Text.h"
#include "common/UniqueHandle.h"
#include "document/FileLayer.h"
#include "tests/support/TestSupport.h"

namespace {

std::wstring DescriptionOf(void (*call)(const std::wstring&), const std::wstring& name) {
    try {
        call(name);
    } catch (const files::FileError& error) {
        return error.Description();
    }
    return L"<no error>";
}

// Read as the document reads it: by the name's full path.
std::wstring ReadFailure(const std::wstring& name) {
    return DescriptionOf([](const std::wstring& n) { files::ReadWhole(process::FullPath(n)); }, name);
}

std::wstring LookUpFailure(const std::wstring& name) {
    return DescriptionOf([](const std::wstring& n) { files::LookUp(n); }, name);
}

class FileLayerTest : public ::testing::Test {
protected:
    testing_support::ScratchFolder folder_{L"files"};
};

TEST_F(FileLayerTest, ReadsEveryByteOfAFileWholeAndAnEmptyFileAsNothing) {
    std::string bytes;
    for (int i = 0; i < 256 * 64; ++i) bytes += static_cast<char>(i);
    EXPECT_EQ(files::ReadWhole(folder_.WriteFile(L"all.bin", bytes)).View(), bytes);
    EXPECT_EQ(files::ReadWhole(folder_.WriteFile(L"empty.qrx", "")).View(), "");
    EXPECT_EQ(files::ReadWhole(folder_.WriteFile(L"\u03A9\u6587.qrx", "wide")).View(), "wide");
}

// A file of several megabytes and an odd length comes whole, and whoever watches the read sees, each time, the
// bytes from the first on, in the one place they end in, more each time, and all of them by the end. (Watched on
// a thread of its own, pieces read meanwhile may come together.)
TEST_F(FileLayerTest, AFileReadInPiecesIsWholeAndEachPieceIsSeenAsItComes) {
    for (const size_t size : {size_t{(3 << 19) + 13}, size_t{(23 << 19) + 13}}) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 5);
        const std::wstring path = folder_.WriteFile(L"large.bin", bytes);
        std::vector<std::string_view> seen;
        const files::Bytes read = files::ReadWhole(path, [&](std::string_view soFar) { seen.push_back(soFar); });
        EXPECT_TRUE(read.View() == bytes);
        ASSERT_FALSE(seen.empty());
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(static_cast<const void*>(seen[i].data()), static_cast<const void*>(read.Data())) << "piece " << i;
            if (i > 0) {
                EXPECT_GT(seen[i].size(), seen[i - 1].size()) << "piece " << i;
            }
        }
        EXPECT_EQ(seen.back().size(), bytes.size()) << size;
    }
}

// A read told to stop ends before its next piece (a megabyte), raising ReadStopped, and closes the file; one told
// before it began reads nothing. 3 MB is read on the reader's own thread, so the watcher sees each piece as it comes.
TEST_F(FileLayerTest, AReadToldToStopEndsBeforeItsNextPieceAndClosesTheFile) {
    const std::wstring path = folder_.WriteFile(L"stopped.bin", std::string(3 << 20, 'x'));
    std::stop_source stop;
    std::vector<size_t> seen;
    EXPECT_THROW(files::ReadWhole(
                     files::Open(path),
                     [&](std::string_view soFar) {
                         seen.push_back(soFar.size());
                         stop.request_stop();
                     },
                     stop.get_token()),
                 files::ReadStopped);
    EXPECT_EQ(seen, std::vector<size_t>{1048576}) << "it read on after the stop";
    // Opened by no one else: the read's handle is closed.
    EXPECT_TRUE(UniqueFile(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)));

    seen.clear();
    EXPECT_THROW(
        files::ReadWhole(
            files::Open(path), [&](std::string_view soFar) { seen.push_back(soFar.size()); }, stop.get_token()),
        files::ReadStopped);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(UniqueFile(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)));
}

TEST_F(FileLayerTest, RefusesWhatIsNoReadableDiskFileWithTheSystemsOrAClearDescription) {
    const std::wstring locked = folder_.WriteFile(L"locked.qrx", "x");
    const UniqueFile holder(
        CreateFileW(locked.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);

    const std::wstring notOnDisk = L"The name does not refer to a file on disk, so it cannot be shown.";
    const struct {
        std::wstring name;
        std::wstring description;
    } cases[] = {
        {folder_.Path() + L"\\missing.qrx", SystemMessage(ERROR_FILE_NOT_FOUND)},
        {folder_.Path() + L"\\no folder\\missing.qrx", SystemMessage(ERROR_PATH_NOT_FOUND)},
        {L"", SystemMessage(ERROR_PATH_NOT_FOUND)},
        {folder_.Path(), SystemMessage(ERROR_ACCESS_DENIED)},
        {locked, SystemMessage(ERROR_SHARING_VIOLATION)},
        {L"NUL", notOnDisk},
        {L"\\\\.\\NUL", notOnDisk},
        {L"CON", notOnDisk},
        {L"COM1", notOnDisk},
        {folder_.Path() + L"\\con", notOnDisk},
        {L"\\\\.\\pipe\\kelvane-no-such-pipe", notOnDisk},
        {folder_.Path() + L"\\*.qrx", SystemMessage(ERROR_INVALID_NAME)},
        {std::wstring(L"a\0b", 3), SystemMessage(ERROR_INVALID_NAME)},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadFailure(c.name), c.description) << text::ToUtf8(c.name);
}

TEST_F(FileLayerTest, FileTooLargeForMemoryIsRefusedAsOutOfMemory) {
    // A sparse 5 GB file takes no disk space and cannot fit a 32-bit process.
    const std::wstring huge = folder_.WriteFile(L"huge.qrx", "");
    ASSERT_TRUE(testing_support::MakeSparse(huge, 5LL << 30));
    EXPECT_EQ(ReadFailure(huge), SystemMessage(ERROR_NOT_ENOUGH_MEMORY));
}

TEST_F(FileLayerTest, LookUpRejectsOnlyMalformedNames) {
    for (const std::wstring& fine : {folder_.Path() + L"\\missing.qrx", folder_.Path() + L"\\*.qrx", folder_.Path(),
                                     std::wstring(L""), std::wstring(L"NUL")}) {
        EXPECT_EQ(LookUpFailure(fine), L"<no error>") << text::ToUtf8(fine);
    }
    EXPECT_EQ(LookUpFailure(std::wstring(L"C:\\a\0b", 6)), SystemMessage(ERROR_INVALID_NAME));
    // Longer than any path may be (32,767 characters with the NUL), in either form: too long, for the look-up and
    // the open alike.
    const std::wstring tooLong = L"C:\\" + std::wstring(32767 - 3, L'x');
    for (const std::wstring& name : {tooLong, L"\\\\?\\" + tooLong}) {
        EXPECT_EQ(LookUpFailure(name), SystemMessage(ERROR_FILENAME_EXCED_RANGE)) << name.size();
        EXPECT_EQ(ReadFailure(name), SystemMessage(ERROR_FILENAME_EXCED_RANGE)) << name.size();
    }
}

TEST_F(FileLayerTest, LeavesNoHandleOpenOnAnyPath) {
    if (!testing_support::RunningOnWine()) GTEST_SKIP() << "counts on Wine handing out the lowest free handle value";
    const std::wstring good = folder_.WriteFile(L"good.qrx", "good");
    const std::wstring missing = folder_.Path() + L"\\missing.qrx";
    files::ReadWhole(good);  // first use may allocate lasting things of the system's own
    ReadFailure(L"NUL");
    const uintptr_t before = testing_support::FreshHandleValue();
    for (int i = 0; i < 500; ++i) {
        files::LookUp(good);
        files::ReadWhole(good);
        ReadFailure(missing);
        ReadFailure(L"NUL");
        ReadFailure(folder_.Path());
    }
    EXPECT_EQ(testing_support::FreshHandleValue(), before);
}

// The error keeps the failed call's own code for whoever handles it; the file layer's own refusals carry none.
TEST_F(FileLayerTest, FailuresKeepTheSystemsCode) {
    const auto codeOf = [](const std::wstring& name) -> DWORD {
        try {
            files::ReadWhole(process::FullPath(name));
        } catch (const files::FileError& error) {
            EXPECT_EQ(std::string(error.what()), text::ToUtf8(error.Description()));
            return error.SystemCode();
        }
        return 0xFFFFFFFFu;
    };
    EXPECT_EQ(codeOf(folder_.Path() + L"\\missing.qrx"), 2u);  // file not found
    EXPECT_EQ(codeOf(folder_.Path()), 5u);                     // access denied: a folder
    EXPECT_EQ(codeOf(L"NUL"), 0u);                             // refused before any call
}

}  // namespace
