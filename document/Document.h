#pragma once
// The one way a name becomes a shown document: the command's name, the file looked up and read whole, its text
// decoded in steps, and the shell told once it is shown. The window asks for the document, shows its name and
// hands the text to its box.
#include <optional>
#include <stop_token>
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
    // The file, opened for reading: every failure that comes before a byte is read (missing, a folder, a device,
    // no right to read it, larger than memory could hold) comes here.
    files::OpenFile Open() const;
    // The file's bytes, read whole, as text whose encoding is decided from them, or is the one the user chose
    // instead, and which is decoded in steps. Once stop is asked, the read ends within a piece of the file with
    // files::ReadStopped.
    text::FileText Read(files::OpenFile file, std::optional<text::FileText::Choice> chosen = std::nullopt,
                        const std::stop_token& stop = {}) const;
    text::FileText Read() const { return Read(Open()); }
    // Tells the shell that the document is shown: a restart after an update reopens it, and it joins the recent
    // documents.
    void Shown() const;

private:
    std::wstring name_;
    std::wstring fullPath_;
};

}  // namespace document
