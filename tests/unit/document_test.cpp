// The document's way in: the name a command gives, and the full path resolved once, when the document is named,
// so that the file read and the shell told are the one the command meant even if the current folder changes.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/Text.h"
#include "document/Document.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(DocumentTest, ACommandNamesItsDocumentAsTheWindowOpensIt) {
    const struct {
        std::wstring command;
        std::optional<std::wstring> name;
    } cases[] = {
        {L"", std::nullopt},
        {L"   ", std::nullopt},
        // A later launch without a command line hands over the one byte 0x00 only to have the window shown.
        {std::wstring(1, L'\0'), std::nullopt},
        // Two quotes are no empty command: the name is empty, and opening it fails with the message box.
        {L"\"\"", L""},
        {L"  \"C:\\a b\\c.qrx\"  ", L"C:\\a b\\c.qrx"},
        {L"\tdoc.qrx", L"\tdoc.qrx"},
    };
    for (const auto& c : cases) EXPECT_EQ(document::Named(c.command), c.name) << text::ToUtf8(c.command);
}

// Restores the process's current folder when it goes.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::wstring& folder) {
        const DWORD size = GetCurrentDirectoryW(0, nullptr);
        saved_.resize(size);
        saved_.resize(GetCurrentDirectoryW(size, saved_.data()));
        EXPECT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    }
    ~CurrentFolder() { SetCurrentDirectoryW(saved_.c_str()); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::wstring saved_;
};

TEST(DocumentTest, ARelativeNameIsResolvedOnceAgainstTheFolderItWasNamedIn) {
    const testing_support::ScratchFolder named{L"named-in"};
    const testing_support::ScratchFolder elsewhere{L"elsewhere"};
    const std::wstring meant = named.WriteFile(L"relative name.qrx", "meant");
    elsewhere.WriteFile(L"relative name.qrx", "not meant");

    std::optional<document::Document> file;
    {
        const CurrentFolder at(named.Path());
        file.emplace(L"relative name.qrx");
    }
    EXPECT_EQ(file->Name(), L"relative name.qrx");
    EXPECT_EQ(file->FullPath(), meant);
    const CurrentFolder moved(elsewhere.Path());
    EXPECT_EQ(file->Read().TakeWhole(), L"meant");
}

}  // namespace
