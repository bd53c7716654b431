// What a handed-over command does to a running first instance: which file it shows, which names fail with the
// message box, and that the window comes to the front and keeps answering either way.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "common/SystemMessage.h"
#include "common/Text.h"
#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/Session.h"

using namespace e2e;

namespace {

constexpr char kEarlierContents[] = "earlier document";
constexpr wchar_t kNotOnDisk[] = L"The name does not refer to a file on disk, so it cannot be shown.";

// What a case sets up before the later launch; whatever it holds (a lock, a pipe) lasts until the case ends.
struct Prepared {
    std::wstring arguments;
    std::wstring shownName;                // lblCurrent afterwards
    std::optional<std::wstring> contents;  // txtDemo afterwards; nullopt: unchanged
    std::vector<UniqueKernelHandle> held;
};

struct CommandCase {
    const char* name;
    std::function<Prepared(const Session&)> prepare;
    std::wstring description;  // of the message box; empty when none may appear
    bool laterInScratchFolder = false;
    bool minimizeFirst = false;
};

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

Prepared ShowsFile(const std::wstring& arguments, const std::wstring& path, const std::wstring& contents) {
    Prepared p;
    p.arguments = arguments;
    p.shownName = path;
    p.contents = contents;
    return p;
}

Prepared Fails(const std::wstring& arguments, const std::wstring& shownName) {
    Prepared p;
    p.arguments = arguments;
    p.shownName = shownName;
    return p;
}

std::string HighBytes() {
    std::string bytes;
    for (int b = 0x80; b <= 0xFF; ++b) bytes += static_cast<char>(b);
    return bytes;
}

std::wstring FromCodePage1252(const std::string& bytes) {
    std::wstring result(bytes.size(), L'\0');
    const int length = MultiByteToWideChar(1252, 0, bytes.data(), static_cast<int>(bytes.size()), result.data(),
                                           static_cast<int>(result.size()));
    result.resize(static_cast<size_t>(length));
    return result;
}

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandTest : public ::testing::TestWithParam<CommandCase> {
protected:
    Session session_;
};

TEST_P(CommandTest, LaterLaunchIsShownOrReportedAndTheWindowComesToTheFront) {
    const CommandCase& c = GetParam();
    const std::wstring earlier = session_.Write(L"earlier.qrx", kEarlierContents);
    HWND form = session_.StartFirst(Quoted(earlier));
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(ControlText(form, controls::kTxtDemo), text::FromAnsi(kEarlierContents));

    Prepared p = c.prepare(session_);
    if (c.minimizeFirst) {
        ShowWindow(form, SW_MINIMIZE);
        ASSERT_TRUE(IsIconic(form));
    }
    const HWND other = TakeForeground();
    ASSERT_EQ(GetForegroundWindow(), other);

    Instance later = Instance::Launch(p.arguments, c.laterInScratchFolder ? session_.Folder() : L"");
    if (!c.description.empty()) {
        HWND box = WaitForMessageBox(session_.First().Pid());
        ASSERT_NE(box, nullptr) << "no message box";
        EXPECT_EQ(WindowText(box), L"Kelvane");
        EXPECT_EQ(MessageBoxText(box), L"An error occurred: " + c.description);
        EXPECT_EQ(ControlText(form, controls::kLblCurrent), p.shownName);
        EXPECT_EQ(ControlText(form, controls::kTxtDemo), text::FromAnsi(kEarlierContents));
        AnswerMessageBox(box);
    }
    EXPECT_EQ(later.WaitForExit(), static_cast<DWORD>(mMain::kExitDone));
    EXPECT_TRUE(WaitUntilSettled(form, 15000)) << "an unexpected message box";

    EXPECT_EQ(ControlText(form, controls::kLblCurrent), p.shownName);
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), p.contents.value_or(text::FromAnsi(kEarlierContents)));
    EXPECT_FALSE(IsIconic(form));
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == form; }, 5000));
    Session::ExpectBoxFillsClientArea(form);

    p.held.clear();
    session_.ExpectStillAnswers(form);
}

INSTANTIATE_TEST_SUITE_P(
    HandOff, CommandTest,
    ::testing::Values(
        CommandCase{"QuotedPathWhileMinimizedRestoresAndShows",
                    [](const Session& s) {
                        const auto path = s.Write(L"minimized.qrx", "shown after restore");
                        return ShowsFile(Quoted(path), path, L"shown after restore");
                    },
                    L"", false, true},
        CommandCase{"OnlyALeadingQuoteLosesIt",
                    [](const Session& s) {
                        const auto path = s.Write(L"leading.qrx", "leading");
                        return ShowsFile(L"\"" + path, path, L"leading");
                    },
                    L""},
        CommandCase{"OnlyATrailingQuoteLosesIt",
                    [](const Session& s) {
                        const auto path = s.Write(L"trailing.qrx", "trailing");
                        return ShowsFile(path + L"\"", path, L"trailing");
                    },
                    L""},
        CommandCase{"EmptyFileEmptiesTheText",
                    [](const Session& s) {
                        const auto path = s.Write(L"empty.qrx", "");
                        return ShowsFile(Quoted(path), path, L"");
                    },
                    L""},
        CommandCase{"BytesFrom80ToFFAreCodePage1252Characters",
                    [](const Session& s) {
                        const auto path = s.Write(L"high.qrx", HighBytes());
                        return ShowsFile(Quoted(path), path, FromCodePage1252(HighBytes()));
                    },
                    L""},
        // The later launch resolves the name in its own folder; the first instance runs in another one.
        CommandCase{"RelativeNameFromAnotherFolderShowsTheFullPath",
                    [](const Session& s) {
                        const auto path = s.Write(L"relative.qrx", "found by its full path");
                        return ShowsFile(L"relative.qrx", path, L"found by its full path");
                    },
                    L"", true},
        CommandCase{"TwoQuotesOnlyNameNothing", [](const Session&) { return Fails(L"\"\"", L""); },
                    SystemMessage(ERROR_PATH_NOT_FOUND)},
        CommandCase{"TwoQuotedPathsAreOneMalformedName",
                    [](const Session& s) {
                        const auto a = s.Write(L"a.qrx", "a"), b = s.Write(L"b.qrx", "b");
                        // Rejected by the lookup, before lblCurrent changes.
                        return Fails(Quoted(a) + L" " + Quoted(b), s.Folder() + L"\\earlier.qrx");
                    },
                    SystemMessage(ERROR_INVALID_NAME)},
        CommandCase{"FolderIsNoFile", [](const Session& s) { return Fails(Quoted(s.Folder()), s.Folder()); },
                    SystemMessage(ERROR_ACCESS_DENIED)},
        CommandCase{"FileLockedByAnotherProgram",
                    [](const Session& s) {
                        const auto path = s.Write(L"locked.qrx", "locked");
                        Prepared p = Fails(Quoted(path), path);
                        p.held.emplace_back(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                                        FILE_ATTRIBUTE_NORMAL, nullptr));
                        EXPECT_NE(p.held.back().get(), INVALID_HANDLE_VALUE);
                        return p;
                    },
                    SystemMessage(ERROR_SHARING_VIOLATION)},
        CommandCase{"NulDeviceIsNotOnDisk", [](const Session&) { return Fails(L"NUL", L"NUL"); }, kNotOnDisk},
        CommandCase{"NamedPipeIsNotOnDisk",
                    [](const Session&) {
                        const std::wstring pipe = L"\\\\.\\pipe\\kelvane-e2e-" + std::to_wstring(GetCurrentProcessId());
                        Prepared p = Fails(pipe, pipe);
                        p.held.emplace_back(CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                                             PIPE_UNLIMITED_INSTANCES, 0, 0, 0, nullptr));
                        EXPECT_NE(p.held.back().get(), INVALID_HANDLE_VALUE);
                        return p;
                    },
                    kNotOnDisk}),
    [](const auto& param) { return std::string(param.param.name); });

// Names outside the ANSI code page arrive as they were typed: the first launch reads its own UTF-16 command line,
// and a later launch hands them over in UTF-16, whole, not as an 8.3 alias.
TEST(NonAnsiNameTest, EveryLaunchShowsTheRealLongName) {
    Session session;
    const std::wstring greek = session.Write(L"\u03B5\u03B3\u03B3\u03C1\u03B1\u03C6\u03BF.qrx", "greek name");
    HWND form = session.StartFirst(Quoted(greek));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(ControlText(form, controls::kLblCurrent), greek);
    EXPECT_EQ(ControlText(form, controls::kTxtDemo), L"greek name");

    // Every folder of the path outside the code page too, so that no part of it may be shortened.
    const std::wstring folder = session.Folder() + L"\\My documents \u65E5\u672C";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    struct Case {
        const char* name;
        std::wstring file;  // in that folder
        bool relative;      // named relative to the later launch's folder
    };
    const Case cases[] = {
        {"CJK with spaces", L"\u65E5\u672C\u8A9E notes.qrx", false},
        {"Greek", L"\u0391\u03B8\u03AE\u03BD\u03B1.qrx", false},
        {"Cyrillic with an apostrophe", L"\u041C\u043E\u0441\u043A\u0432\u0430 'draft'.qrx", false},
        {"outside the BMP", L"clef \U0001D11E and \U0001F600.qrx", false},
        {"relative, from another folder", L"\u0416\u0443\u0440\u043D\u0430\u043B \u6587\u66F8.qrx", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = folder + L"\\" + c.file;
        const std::wstring contents = L"contents of " + std::wstring(c.name, c.name + std::strlen(c.name));
        session.Write(path.substr(session.Folder().size() + 1), text::ToAnsi(contents));
        const DWORD code = c.relative ? Instance::Launch(Quoted(c.file), folder).WaitForExit() : Session::HandOff(path);
        EXPECT_EQ(code, static_cast<DWORD>(mMain::kExitDone));
        EXPECT_EQ(ControlText(form, controls::kLblCurrent), path);
        EXPECT_EQ(ControlText(form, controls::kTxtDemo), contents);
    }
    EXPECT_TRUE(MessageBoxes(session.First().Pid()).empty());
}

}  // namespace
