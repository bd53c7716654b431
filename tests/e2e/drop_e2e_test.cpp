// Files dropped on the window: a drop block built inside the receiving process as the system builds one, read by
// the shell's DragQueryFileW. The first file is opened as a handed-over command would open it; the block is
// always freed.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "common/SystemMessage.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/ProbeClient.h"
#include "tests/e2e/Session.h"

using namespace e2e;

namespace {

struct Dropped {
    std::vector<std::wstring> paths;
    std::wstring shownName;                // lblCurrent afterwards
    std::optional<std::wstring> contents;  // txtDemo afterwards; nullopt: unchanged
};

struct DropCase {
    const char* name;
    std::function<Dropped(const Session&)> prepare;
    std::wstring description;  // of the message box; empty when none may appear
};

void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class DropTest : public ::testing::TestWithParam<DropCase> {
protected:
    Session session_;
};

TEST_P(DropTest, FirstDroppedFileIsOpenedAsAHandOffAndTheDropIsFreed) {
    const DropCase& c = GetParam();
    const Dropped d = c.prepare(session_);
    ProbeClient probe;
    ASSERT_TRUE(probe.Ready());
    HWND form = probe.Form();

    const LRESULT drop = probe.Drop(d.paths);
    ASSERT_NE(drop, 0) << "the probe could not build the drop";
    ASSERT_NE(drop, -1);

    const std::wstring contents = d.contents.value_or(L"No file\r\n");
    if (!c.description.empty()) {
        HWND box = WaitForMessageBox(probe.Process().Pid());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(WindowText(box), L"Kelvane");
        EXPECT_EQ(MessageBoxText(box), L"An error occurred: " + c.description);
        AnswerMessageBox(box);
    }
    EXPECT_TRUE(WaitUntil([&] { return ControlText(form, controls::kLblCurrent) == d.shownName; }))
        << ControlText(form, controls::kLblCurrent);
    EXPECT_TRUE(WaitUntil([&] { return ControlText(form, controls::kTxtDemo) == contents; }));
    EXPECT_TRUE(WaitUntil([&] { return probe.Ask(probe::kDropHeld, drop) == 0; })) << "the drop block was never freed";
    if (c.description.empty()) {
        EXPECT_TRUE(MessageBoxes(probe.Process().Pid()).empty());
    }
    // Still answering, and still taking drops.
    const std::wstring after = session_.Write(L"after.qrx", "after the drop");
    ASSERT_NE(probe.Drop({after}), 0);
    EXPECT_TRUE(WaitUntil([&] { return ControlText(form, controls::kTxtDemo) == L"after the drop"; }));
}

Dropped Shows(std::vector<std::wstring> paths, std::wstring contents) {
    Dropped d;
    d.shownName = paths.front();
    d.paths = std::move(paths);
    d.contents = std::move(contents);
    return d;
}

Dropped Fails(const std::wstring& path) {
    Dropped d;
    d.paths = {path};
    d.shownName = path;
    return d;
}

INSTANTIATE_TEST_SUITE_P(
    Drop, DropTest,
    ::testing::Values(
        DropCase{"OneFile",
                 [](const Session& s) { return Shows({s.Write(L"dropped.qrx", "dropped text")}, L"dropped text"); },
                 L""},
        DropCase{"SeveralFilesTheFirstWins",
                 [](const Session& s) {
                     return Shows({s.Write(L"first.qrx", "first"), s.Write(L"second.qrx", "second"),
                                   s.Write(L"third.qrx", "third")},
                                  L"first");
                 },
                 L""},
        // The whole UTF-16 path: no ANSI code page or short name in between.
        DropCase{"NameOutsideTheAnsiCodePage",
                 [](const Session& s) {
                     return Shows({s.Write(L"\u03A9\u043C\u0438\u0440 \u65E5\u672C.qrx", "caf\xE9")}, L"caf\u00E9");
                 },
                 L""},
        // Quoted before it is processed, so the trimming of a command takes nothing from the name.
        DropCase{"TrailingSpaceStaysInTheName",
                 [](const Session& s) {
                     Dropped d = Shows({s.Write(L"spaced.qrx", "spaced")}, L"spaced");
                     d.paths.front() += L"  ";
                     d.shownName = d.paths.front();
                     return d;
                 },
                 L""},
        // No Windows name ends in a quote: kept, it names no file, whatever file the name without it names.
        DropCase{"QuoteAtTheEndStaysInTheName",
                 [](const Session& s) { return Fails(s.Write(L"quoted.qrx", "quoted") + L"\""); },
                 SystemMessage(ERROR_INVALID_NAME)},
        DropCase{"MissingFile", [](const Session& s) { return Fails(s.Folder() + L"\\missing.qrx"); },
                 SystemMessage(ERROR_FILE_NOT_FOUND)},
        DropCase{"Folder", [](const Session& s) { return Fails(s.Folder()); }, SystemMessage(ERROR_ACCESS_DENIED)},
        DropCase{"NoFiles", [](const Session&) { return Dropped{}; }, L""}),
    [](const auto& param) { return std::string(param.param.name); });

// The shell drops files only on a window that accepts them: WS_EX_ACCEPTFILES, 0x10, read as any other process
// reads it. (A WM_DROPFILES sent straight to the window, as above, passes without it.)
TEST(DropTargetTest, TheWindowAcceptsFilesFromTheShell) {
    Session session;
    HWND form = session.StartFirst();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(form, GWL_EXSTYLE)) & 0x10u, 0x10u);
}

}  // namespace
