#pragma once
// The one way a name becomes a shown document: the command's name, the file looked up and read whole, its text
// decoded in steps, and the shell told once it is shown. The window asks for the document, shows its name and
// hands the text to its box.
#include <optional>
#include <string>
#include <string_view>

#include "document/FileLayer.h"
#include "document/FileText.h"

namespace document {

// The name a command gives its document: spaces (U+0020 only) trimmed, then at most one double quote removed at
// each end. nullopt when the command names nothing: it is empty once trimmed, or it is the lone NUL that a later
// launch without a command line hands over only to have the window shown.
std::optional<std::wstring> Named(std::wstring_view command);

// A document by name. Every failure is a files::FileError with a description for the user, or std::bad_alloc.
class Document {
public:
    // Looks the name up as a directory listing would: a malformed name fails here, before anything is read. The
    // name's full path is resolved here, once, against the current folder: the file is opened by it, and the
    // shell is told of it.
    explicit Document(std::wstring name);

    // As the command gave it: what the window shows.
    const std::wstring& Name() const { return name_; }
    const std::wstring& FullPath() const { return fullPath_; }
    // The file's size in bytes, or 0 when it is no disk file that can be opened (the read then says what is
    // wrong).
    unsigned long long Size() const;
    // The file's bytes, read whole, as text whose encoding is decided and which is decoded in steps.
    text::FileText Read() const;
    // The file read again whole, in the encoding the user chose instead of the decision's.
    text::FileText Read(text::FileText::Choice chosen) const;
    // Tells the shell that the document is shown: a restart after an update reopens it, and it joins the recent
    // documents.
    void Shown() const;

private:
    std::wstring name_;
    std::wstring fullPath_;
};

}  // namespace document
