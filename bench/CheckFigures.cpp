// Figure 4's UTF-8 check in this process: the program's own check of a document's bytes beside a memcpy of the
// same bytes (the least any pass over them costs), and beside the time its speed goal allows, for text of several
// scripts: the check decides a document's encoding before its first text, so its speed is part of the first text.
#include "bench/Common.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/Utf8.h"

namespace bench {
namespace {

void PutUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Words of 2 to 9 letters taken from [first, first + letters), one in every nonAsciiEvery letters from there and
// the rest lowercase ASCII; spaces between words, a CR LF after about 70 bytes. The bytes end at a whole character.
std::string Words(size_t size, unsigned first, unsigned letters, unsigned nonAsciiEvery) {
    std::string out;
    out.reserve(size + 8);
    unsigned state = 2468;
    const auto next = [&] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7FFF; };
    size_t lineStart = 0;
    while (out.size() < size) {
        const unsigned length = 2 + next() % 8;
        for (unsigned i = 0; i < length; ++i) {
            const unsigned r = next();
            PutUtf8(out, r % nonAsciiEvery == 0 ? first + (r / nonAsciiEvery) % letters : 'a' + r % 26);
        }
        if (out.size() - lineStart > 70) {
            out += "\r\n";
            lineStart = out.size();
        } else {
            out += ' ';
        }
    }
    while (out.size() > size) {
        // Back to the start of the last character, then drop it.
        size_t end = out.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80) --end;
        out.resize(end);
    }
    out.resize(size, ' ');
    return out;
}

// The bench's display document as UTF-8: one character in eight is of 0x80 to 0xFF in the ANSI code page.
std::string DisplayDocumentAsUtf8(size_t size) {
    const std::string ansi = DocumentText(size);
    const int wide = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), text.data(), wide);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, out.data(), bytes, nullptr, nullptr);
    return out;
}

std::string GbPerS(double value) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

void Utf8CheckFigures(const Counts& counts) {
    Progress("UTF-8 check...");
    const size_t size = static_cast<size_t>(counts.utf8CheckSize);
    const std::string label =
        size >= (1 << 20) ? std::to_string(size >> 20) + " MB" : std::to_string(size >> 10) + " KB";
    struct Kind {
        const char* id;
        const char* name;
        std::string bytes;
        double goalGbPerS;  // 0: none stated for this text
    };
    const Kind kinds[] = {
        {"ascii", "ASCII", Words(size, 'a', 26, 1u << 30), 2},
        {"ascii_heavy", "ASCII-heavy (1 letter in 100 beyond)", Words(size, 0xE0, 32, 100), 2},
        {"latin", "Latin (the display's text, 1 in 8 beyond)", DisplayDocumentAsUtf8(size), 0},
        {"cyrillic", "Cyrillic (2 bytes a letter)", Words(size, 0x430, 32, 1), 0.5},
        {"cjk", "CJK (3 bytes a character)", Words(size, 0x4E00, 20000, 1), 0.5},
    };
    std::string copy(size, '\0');
    volatile size_t sink = 0;  // the results are used, so no pass is left out
    for (const Kind& kind : kinds) {
        const std::string title = "4. UTF-8 check of " + label + " " + kind.name;
        Figure& memcpyFloor = AddFigure("utf8_check_" + std::string(kind.id), title + ": against memcpy", 0);
        Figure* goal = kind.goalGbPerS > 0 ? &AddFigure("utf8_check_goal_" + std::string(kind.id),
                                                        title + ": against " + GbPerS(kind.goalGbPerS) + " GB/s", 1)
                                           : nullptr;
        std::vector<double> checks;
        for (int r = 0; r < counts.utf8CheckRuns; ++r) {
            double start = Now();
            const auto units = text::Utf16LengthOfUtf8(kind.bytes);
            const double checked = Now() - start;
            start = Now();
            std::memcpy(copy.data(), kind.bytes.data(), size);
            const double copied = Now() - start;
            sink = sink + (units ? *units : 0) + static_cast<unsigned char>(copy[size / 2]);
            // A check that refused the text measured something else.
            memcpyFloor.program.push_back(units ? checked : -1);
            memcpyFloor.floor.push_back(copied);
            checks.push_back(units ? checked : -1);
            if (goal) {
                goal->program.push_back(units ? checked : -1);
                goal->floor.push_back(static_cast<double>(size) / (kind.goalGbPerS * 1e6));
            }
        }
        Note("utf8 check " + std::string(kind.id) + ": GB/s (median)",
             static_cast<double>(size) / (Median(checks) * 1e6));
        Note("utf8 check " + std::string(kind.id) + ": memcpy GB/s (median)",
             static_cast<double>(size) / (memcpyFloor.FloorMedian() * 1e6));
    }
}

}  // namespace bench
