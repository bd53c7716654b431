// The restart registration's command line, through the registrar seam (RegisterApplicationRestart is a stub under
// Wine): the document's full path (resolved by the document, document_test) in double quotes, never after a crash or a
// hang, and no document at all when the quoted path would not fit the system's limit.
#include <gtest/gtest.h>

#include <string>

#include "document/Restart.h"

namespace {

struct Registered {
    int count = 0;
    std::wstring commandLine;
    DWORD flags = 0;
} registered;

HRESULT Record(const wchar_t* commandLine, DWORD flags) {
    ++registered.count;
    registered.commandLine = commandLine ? commandLine : L"<null>";
    registered.flags = flags;
    return S_OK;
}

class RestartTest : public ::testing::Test {
protected:
    void SetUp() override {
        registered = {};
        document::SetRestartRegistrar(&Record);
    }
    void TearDown() override { document::SetRestartRegistrar(nullptr); }
};

TEST_F(RestartTest, TheDocumentGoesAsItsFullPathInQuotesWithNoRestartAfterACrashOrAHang) {
    EXPECT_EQ(document::RegisterRestart(L"C:\\a folder\\a name.qrx"), S_OK);
    EXPECT_EQ(registered.count, 1);
    EXPECT_EQ(registered.commandLine, L"\"C:\\a folder\\a name.qrx\"");
    EXPECT_EQ(registered.flags, 3u) << "RESTART_NO_CRASH (1) | RESTART_NO_HANG (2)";
}

// RESTART_MAX_CMD_LINE is 1024 characters (winbase.h); the terminating NUL counts, so 1023 with the quotes fit.
TEST_F(RestartTest, APathTooLongForTheRestartCommandRegistersARestartWithoutADocument) {
    const struct {
        size_t quotedLength;
        bool fits;
    } cases[] = {{1023, true}, {1024, false}, {4000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quotedLength);
        const std::wstring path = L"C:\\" + std::wstring(c.quotedLength - 2 - 3, L'a');
        registered = {};
        document::RegisterRestart(path);
        EXPECT_EQ(registered.count, 1) << "a restart is registered either way, replacing the earlier document's";
        EXPECT_EQ(registered.commandLine, c.fits ? L"\"" + path + L"\"" : L"");
        EXPECT_EQ(registered.flags, 3u);
    }
}

}  // namespace
