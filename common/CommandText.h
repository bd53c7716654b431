#pragma once
// How a command text names a file: spaces (U+0020 only) trimmed, then at most one double quote removed at
// each end. Shared by the document (document::Named), which the window opens by this name, and by a later
// launch's hand-off, which resolves the name first: both sides of the hand-off must read a command alike.
#include <optional>
#include <string>
#include <string_view>

struct CommandName {
    std::wstring name;
    bool leadingQuote = false;   // a quote was removed at the start
    bool trailingQuote = false;  // a quote was removed at the end
};

// nullopt when the command is empty once trimmed.
inline std::optional<CommandName> NameOfCommand(std::wstring_view command) {
    const size_t first = command.find_first_not_of(L' ');
    if (first == std::wstring_view::npos) return std::nullopt;
    command = command.substr(first, command.find_last_not_of(L' ') - first + 1);
    CommandName result;
    if (!command.empty() && command.front() == L'"') {
        command.remove_prefix(1);
        result.leadingQuote = true;
    }
    if (!command.empty() && command.back() == L'"') {
        command.remove_suffix(1);
        result.trailingQuote = true;
    }
    result.name.assign(command);
    return result;
}
