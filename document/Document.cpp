#include "document/Document.h"

#include <utility>

#include "common/CommandText.h"
#include "common/Process.h"
#include "document/RecentDocuments.h"
#include "document/Restart.h"

namespace document {

std::optional<std::wstring> Named(std::wstring_view command) {
    auto parsed = NameOfCommand(command);
    if (!parsed || command == std::wstring_view(L"\0", 1)) return std::nullopt;
    return std::move(parsed->name);
}

Document::Document(std::wstring name) : name_(std::move(name)) {
    files::LookUp(name_);
    fullPath_ = process::FullPath(name_);
}

unsigned long long Document::Size() const { return files::SizeOf(fullPath_); }

text::FileText Document::Read() const {
    // Each piece is checked for the encoding as soon as it is read, while the cache still holds it.
    text::EncodingScan scan;
    files::Bytes bytes = files::ReadWhole(fullPath_, [&scan](std::string_view soFar) { scan.Advance(soFar); });
    return text::FileText(std::move(bytes), std::move(scan));
}

text::FileText Document::Read(text::FileText::Choice chosen) const {
    return text::FileText(files::ReadWhole(fullPath_), chosen);
}

void Document::Shown() const {
    RegisterRestart(fullPath_);
    AddRecentDocument(fullPath_);
}

}  // namespace document
