/*
 * Turns a command into a name, the name into one full path, and the file there into text; opening,
 * reading and telling the shell are separate calls.
 */
#include "document/Document.h"

#include <utility>

#include "common/CommandText.h"
#include "common/Process.h"
#include "document/RecentDocuments.h"
#include "document/Restart.h"

namespace document {

std::optional<std::wstring> Named(std::wstring_view command) {
    auto parsed = NameOfCommand(command);
    // The explicit length keeps the NUL: built from the literal alone, the view would be empty.
    if (!parsed || command == std::wstring_view(L"\0", 1)) return std::nullopt;
    return std::move(parsed->name);
}

Document::Document(std::wstring name) : name_(std::move(name)) {
    files::LookUp(name_);
    fullPath_ = process::FullPath(name_);
}

files::OpenFile Document::Open() const { return files::Open(fullPath_); }

text::FileText Document::Read(files::OpenFile file, std::optional<text::FileText::Choice> chosen,
                              const std::stop_token& stop) const {
    // An empty callback: ReadWhole then starts no watcher thread.
    if (chosen) return text::FileText(files::ReadWhole(std::move(file), {}, stop), *chosen);
    // Each piece is checked for the encoding as soon as it is read, while the cache still holds it.
    text::EncodingScan scan;
    files::Bytes bytes = files::ReadWhole(
        std::move(file), [&scan](std::string_view soFar) { scan.Advance(soFar); }, stop);
    // ReadWhole has joined its watcher thread by now, so scan can be moved without a lock.
    return text::FileText(std::move(bytes), std::move(scan));
}

void Document::Shown() const {
    RegisterRestart(fullPath_);
    AddRecentDocument(fullPath_);
}

}  // namespace document
