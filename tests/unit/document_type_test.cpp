// mainwindow/DocumentType.h is generated from the CMake list of the document type's facts, the one the MSIs' rows
// come from too. What it must hold is what the shell, the installers and older builds read: spelled out here, so
// that a fact changed by mistake, or a quote or backslash lost on the way from CMake to C++, fails.
#include <gtest/gtest.h>

#include <string>

#include "mainwindow/DocumentType.h"

namespace {

TEST(DocumentType, GeneratedFactsAreTheRegisteredOnes) {
    const struct {
        const wchar_t* generated;
        const wchar_t* expected;
    } facts[] = {
        {document_type::kClass, L"KelvaneDemo.KelvaneFile"},
        {document_type::kDescription, L"Tavemor Kelvane Demo"},
        {document_type::kExtension, L"QRX"},
        {document_type::kOpenMenuText, L"&Open"},
        {document_type::kExtraVerbName, L"Notepad"},
        {document_type::kExtraVerbText, L"Open with &Notepad"},
        {document_type::kExtraVerbCommand, L"NOTEPAD.EXE \"%1\""},
        {document_type::kApplicationName, L"Kelvane"},
        {document_type::kApplicationDescription, L"Kelvane document viewer"},
        {document_type::kCapabilitiesKey, L"Software\\Tavemor\\Kelvane\\Capabilities"},
    };
    for (const auto& fact : facts) EXPECT_EQ(std::wstring(fact.generated), fact.expected);
    EXPECT_EQ(document_type::kIconIndex, 1);  // the second icon group: the document icon
}

}  // namespace
