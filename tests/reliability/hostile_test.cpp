// Hostile WM_COPYDATA and other messages straight from the suite's process: random lengths and bytes, device
// and folder names, wildcards, overlong paths. The first instance must answer every one as its rules say, keep
// txtDemo whole, and close cleanly afterwards.
#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "common/Text.h"
#include "launch/mMain.h"
#include "mainwindow/ControlIds.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/Session.h"
#include "tests/reliability/Reliability.h"

using namespace e2e;
using namespace reliability;

namespace {

constexpr std::mt19937::result_type kSeed = 20240606;
constexpr size_t kMaxPayload = 64 * 1024;
// Every so many messages one far larger than any command line, the sizes in turn, up to 64 MiB. The bounded run
// sends the first three (the third above what Wine hands over); the soak sends them all, many times.
int LargeEvery() { return Count(100, 150); }
constexpr size_t kLargeSizes[] = {128u << 10, 1u << 20, 2u << 20, 16u << 20, 64u << 20, 512u << 10, 4u << 20};
// Under Wine a sent message above about 1 MiB never reaches the window (its GetMessageW fails, and the sender
// is not answered); Windows hands it over, and the name gets the box.
constexpr size_t kLargestWineTakes = 1u << 20;
constexpr wchar_t kBoxPrefix[] = L"Kelvane|An error occurred: ";

// What a message must do.
enum class Outcome { Nothing, Box, Shows };

struct Message {
    UINT number = WM_COPYDATA;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::string payload;
    Outcome outcome = Outcome::Box;
    size_t file = 0;     // for Outcome::Shows
    bool large = false;  // one of kLargeSizes
};

class Generator {
public:
    Generator(const Session& session, std::vector<std::wstring> goodPaths) : rng_(kSeed), good_(std::move(goodPaths)) {
        const std::wstring folder = session.Folder();
        const std::wstring longPath = folder + L"\\" + std::wstring(300, L'a') + L".qrx";
        std::wstring deepPath = folder;
        while (deepPath.size() < 400) deepPath += L"\\sub folder";
        for (const std::wstring& name : {folder,
                                         folder + L"\\",
                                         std::wstring(L"C:\\windows"),
                                         std::wstring(L"."),
                                         std::wstring(L".."),
                                         std::wstring(L"\\"),
                                         std::wstring(L"NUL"),
                                         std::wstring(L"CON"),
                                         std::wstring(L"COM1"),
                                         std::wstring(L"LPT1"),
                                         std::wstring(L"AUX"),
                                         std::wstring(L"PRN"),
                                         std::wstring(L"CONIN$"),
                                         std::wstring(L"\\\\.\\NUL"),
                                         std::wstring(L"\\\\.\\pipe\\x"),
                                         std::wstring(L"\\\\?\\C:\\nothing"),
                                         std::wstring(L"*"),
                                         std::wstring(L"*.*"),
                                         folder + L"\\*.qrx",
                                         std::wstring(L"C:\\windows\\*.exe"),
                                         std::wstring(L"????????.?"),
                                         std::wstring(L"\"\""),
                                         std::wstring(L"a\"b\"c"),
                                         longPath,
                                         deepPath,
                                         L"\\\\?\\" + longPath,
                                         std::wstring(L"C:\\nothing\\here.qrx"),
                                         std::wstring(L"<>|"),
                                         std::wstring(L"\t"),
                                         good_.front() + L"\\x",
                                         L"\"" + good_.front() + L"\" \"" + good_.back() + L"\""})
            hostileNames_.push_back(text::ToAnsi(name));
    }

    Message Next() {
        if (++sent_ % LargeEvery() == 0) return Large();
        // Every hostile name once before the random draws, so that the bounded run meets each of them.
        if (walked_ < hostileNames_.size()) return HostileName(walked_++);
        switch (Pick(0, 9)) {
            case 0:
            case 1:
            case 2: return RandomBytes();
            case 3:
            case 4: return RandomText();
            case 5:
            case 6: return HostileName();
            case 7: return GoodFile();
            case 8: return OtherMessage();
            default: return Harmless();
        }
    }

private:
    size_t Pick(size_t low, size_t high) { return std::uniform_int_distribution<size_t>(low, high)(rng_); }

    // Any bytes at all: NULs almost always among them, which the file-name lookup refuses.
    Message RandomBytes() {
        Message m;
        m.payload.resize(Pick(0, kMaxPayload));
        for (char& c : m.payload) c = static_cast<char>(Pick(0, 255));
        m.outcome = Expected(m.payload);
        return m;
    }

    // Random bytes, far too many for a name: the box, unless the platform cannot hand them over at all.
    Message Large() {
        Message m;
        m.payload.resize(kLargeSizes[large_++ % std::size(kLargeSizes)]);
        for (size_t i = 0; i < m.payload.size(); i += 4) {
            const auto bits = rng_();
            for (size_t b = 0; b < 4 && i + b < m.payload.size(); ++b)
                m.payload[i + b] = static_cast<char>(bits >> (8 * b));
        }
        m.outcome = Outcome::Box;
        m.large = true;
        return m;
    }

    // No NUL: quotes, spaces, separators, wildcards and bytes 0x80 to 0xFF, which reach the lookup and the open.
    Message RandomText() {
        static const std::string alphabet = std::string("\"\"  \\\\//::*?*?<>|.abcXYZ019\t") + "\x80\x9f\xa0\xe9\xff";
        Message m;
        const size_t length = Pick(0, 3) == 0 ? Pick(1, kMaxPayload) : Pick(1, 300);
        for (size_t i = 0; i < length; ++i) m.payload += alphabet[Pick(0, alphabet.size() - 1)];
        m.outcome = Expected(m.payload);
        return m;
    }

    Message HostileName() { return HostileName(Pick(0, hostileNames_.size() - 1)); }
    Message HostileName(size_t index) {
        Message m;
        m.payload = Dress(hostileNames_[index]);
        m.outcome = Expected(m.payload);
        return m;
    }

    Message GoodFile() {
        Message m;
        m.file = Pick(0, good_.size() - 1);
        m.payload = Dress(text::ToAnsi(good_[m.file]));
        m.outcome = Outcome::Shows;
        return m;
    }

    // Only WM_COPYDATA is hooked; anything else goes to the window's own procedure and changes nothing. Numbers
    // from the private and the registered ranges, and the neighbours of 74.
    Message OtherMessage() {
        Message m;
        switch (Pick(0, 3)) {
            case 0: m.number = static_cast<UINT>(Pick(WM_USER, 0x7FFF)); break;
            case 1: m.number = static_cast<UINT>(Pick(0xC000, 0xFFFF)); break;
            case 2: m.number = WM_COPYDATA + 1; break;
            default: m.number = WM_NULL; break;
        }
        m.wParam = static_cast<WPARAM>(rng_());
        m.lParam = static_cast<LPARAM>(rng_());
        m.outcome = Outcome::Nothing;
        return m;
    }

    // What a later launch sends for an empty command line, spaces only, or no bytes at all.
    Message Harmless() {
        Message m;
        switch (Pick(0, 2)) {
            case 0: m.payload = std::string(1, '\0'); break;
            case 1: m.payload = std::string(Pick(1, 5000), ' '); break;
            default: break;
        }
        m.outcome = Outcome::Nothing;
        return m;
    }

    // Quotes and spaces around a name, as a command line may carry them.
    std::string Dress(const std::string& name) {
        switch (Pick(0, 3)) {
            case 0: return name;
            case 1: return "\"" + name + "\"";
            case 2: return "  \"" + name + "\"   ";
            default: return " " + name;
        }
    }

    // The rules for a payload that names no existing file: no bytes, the lone 0x00 and spaces only change
    // nothing; anything else is one message box.
    static Outcome Expected(const std::string& payload) {
        if (payload.empty() || payload == std::string(1, '\0')) return Outcome::Nothing;
        if (payload.find_first_not_of(' ') == std::string::npos) return Outcome::Nothing;
        return Outcome::Box;
    }

    std::mt19937 rng_;
    int sent_ = 0;
    size_t large_ = 0;
    size_t walked_ = 0;
    std::vector<std::wstring> good_;
    std::vector<std::string> hostileNames_;
};

bool Deliver(HWND form, const Message& m) {
    // A large one that never arrives is waited for as long as a later launch waits.
    if (m.number == WM_COPYDATA) return SendCopyData(form, m.payload, m.large ? 5000 : 30000);
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(form, m.number, m.wParam, m.lParam, SMTO_NORMAL, 30000, &result) != 0;
}

TEST(Hostile, RandomCopyDataAndOtherMessagesGetTheBoxOrTheFileAndTheProgramClosesCleanly) {
    Session session;
    std::vector<std::wstring> good, contents;
    for (int i = 0; i < 3; ++i) {
        const std::string bytes = "good file " + std::to_string(i) + "\r\ncaf\xE9 \"quoted\"";
        good.push_back(session.Write(L"good " + std::to_wstring(i) + L".qrx", bytes));
        contents.push_back(text::FromAnsi(bytes));
    }
    HWND form = session.StartFirst(L"\"" + good[0] + L"\"");
    ASSERT_NE(form, nullptr);
    BoxAnswerer answerer(session.First().Pid());

    // Enough for every hostile name, hundreds of random payloads and the three large sizes; `make soak` sends more.
    const int count = Count(300, 10000);
    Generator generator(session, good);
    std::wstring shown = contents[0];
    int boxes = 0, files = 0, nothing = 0, failures = 0, large = 0, largeLost = 0;
    for (int i = 0; i < count && failures < 5; ++i) {
        const Message m = generator.Next();
        const size_t before = answerer.Answered();
        const bool delivered = Deliver(form, m);
        // A hand-off is answered once taken; its open and box come after.
        if (!WaitUntilSettled(form)) ADD_FAILURE() << "message " << i << ": the window did not settle";
        const auto seen = answerer.TextsSince(before);
        const std::wstring now = ControlText(form, controls::kTxtDemo);

        bool ok = delivered;
        if (m.large) ++large;
        if (m.large && !delivered && testing_support::RunningOnWine() && m.payload.size() > kLargestWineTakes) {
            // Lost on the way, as under Wine it must be: nothing may have changed.
            ok = seen.empty() && now == shown;
            ++largeLost;
        } else {
            switch (m.outcome) {
                case Outcome::Nothing:
                    ok = ok && seen.empty() && now == shown;
                    ++nothing;
                    break;
                case Outcome::Box:
                    ok = ok && seen.size() == 1 && seen[0].rfind(kBoxPrefix, 0) == 0 && now == shown;
                    ++boxes;
                    break;
                case Outcome::Shows:
                    ok = ok && seen.empty() && now == contents[m.file] &&
                         ControlText(form, controls::kLblCurrent) == good[m.file];
                    shown = contents[m.file];
                    ++files;
                    break;
            }
        }
        if (!ok) {
            ++failures;
            ADD_FAILURE() << "message " << i << " (number " << m.number << ", " << m.payload.size()
                          << " bytes, starting \"" << m.payload.substr(0, 60) << "\"): delivered " << delivered
                          << ", boxes " << seen.size() << (seen.empty() ? "" : ": " + text::ToUtf8(seen[0]))
                          << ", txtDemo \"" << text::ToUtf8(now.substr(0, 60)) << "\"";
        }
        ASSERT_TRUE(session.First().Running()) << "the first instance ended at message " << i;
    }
    Figure(
        "hostile: %d messages (seed %u): %d boxes, %d files shown, %d changed nothing; %d of 128 KiB to 64 MiB, %d "
        "of them never handed over by the platform; %d wrong, %s",
        count, static_cast<unsigned>(kSeed), boxes, files, nothing, large, largeLost, failures,
        session.First().Running() ? "still running" : "ended");

    session.ExpectStillAnswers(form);
    CloseAndWait(form, session.First());
    EXPECT_EQ(session.First().WaitForExit(), static_cast<DWORD>(mMain::kExitDone));
    EXPECT_FALSE(InstanceMutexExists());
}

}  // namespace
