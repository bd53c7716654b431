#pragma once
// The shell's recent documents (the Recent folder, the type's jump list), told on a thread of their own.
#include <windows.h>

#include <string>

namespace document {

// Adds the document, by its full path, to the shell's recent documents.
void AddRecentDocument(const std::wstring& fullPath);
// Waits until the shell has been told of every document added (the telling runs on a thread of its own); answers
// false when the time ran out first. For a caller that counts the process's handles or objects.
bool WaitForRecentDocuments(DWORD timeoutMs);
// What tells the shell of one document (its full path), on the recent documents' own thread; nullptr (the
// default) is SHAddToRecentDocs. A seam for the tests: a stand-in can record the paths or be stuck.
using RecentDocumentAdder = void (*)(const wchar_t* fullPath);
void SetRecentDocumentAdder(RecentDocumentAdder adder);

}  // namespace document
