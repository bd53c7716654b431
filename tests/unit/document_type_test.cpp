// mainwindow/DocumentType.h is generated from the CMake list of the document type's facts and rows, the one the
// MSIs' rows come from too. What it must hold is what the shell, the installers and older builds read: spelled out
// here, so that a fact or a row changed by mistake, or a quote or backslash lost on the way from CMake to C++, fails.
#include <gtest/gtest.h>

#include <iterator>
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

// The rows every first instance writes, in their order, with {EXE} for the quoted executable path: the class, its
// verbs and its icon as the shell reads them (a refusal turns the registration to the user's classes), then the
// Default apps rows (a refusal is skipped).
TEST(DocumentType, GeneratedRowsAreTheRegisteredOnes) {
    const struct {
        RegistrationTree tree;
        const wchar_t* key;
        const wchar_t* name;
        const wchar_t* data;
        OnRefusal refused;
    } rows[] = {
        {RegistrationTree::Classes, L".QRX", L"", L"KelvaneDemo.KelvaneFile", OnRefusal::Turn},
        {RegistrationTree::Classes, L"KelvaneDemo.KelvaneFile", L"", L"Tavemor Kelvane Demo", OnRefusal::Turn},
        {RegistrationTree::Classes, L"KelvaneDemo.KelvaneFile\\shell\\open", L"", L"&Open", OnRefusal::Turn},
        {RegistrationTree::Classes, L"KelvaneDemo.KelvaneFile\\shell\\open\\command", L"", L"{EXE} \"%1\"",
         OnRefusal::Turn},
        {RegistrationTree::Classes, L"KelvaneDemo.KelvaneFile\\DefaultIcon", L"", L"{EXE},1", OnRefusal::Turn},
        {RegistrationTree::Classes, L"KelvaneDemo.KelvaneFile\\shell\\Notepad", L"", L"Open with &Notepad",
         OnRefusal::Turn},
        {RegistrationTree::Classes, L"KelvaneDemo.KelvaneFile\\shell\\Notepad\\command", L"", L"NOTEPAD.EXE \"%1\"",
         OnRefusal::Turn},
        {RegistrationTree::Hive, L"Software\\RegisteredApplications", L"Kelvane",
         L"Software\\Tavemor\\Kelvane\\Capabilities", OnRefusal::Skip},
        {RegistrationTree::Hive, L"Software\\Tavemor\\Kelvane\\Capabilities", L"ApplicationName", L"Kelvane",
         OnRefusal::Skip},
        {RegistrationTree::Hive, L"Software\\Tavemor\\Kelvane\\Capabilities", L"ApplicationDescription",
         L"Kelvane document viewer", OnRefusal::Skip},
        {RegistrationTree::Hive, L"Software\\Tavemor\\Kelvane\\Capabilities\\FileAssociations", L".QRX",
         L"KelvaneDemo.KelvaneFile", OnRefusal::Skip},
        {RegistrationTree::Classes, L".QRX\\OpenWithProgids", L"KelvaneDemo.KelvaneFile", L"", OnRefusal::Skip},
    };
    ASSERT_EQ(std::size(document_type::kRows), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const document_type::Row& generated = document_type::kRows[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(generated.tree, rows[i].tree);
        EXPECT_EQ(std::wstring(generated.key), rows[i].key);
        EXPECT_EQ(std::wstring(generated.name), rows[i].name);
        EXPECT_EQ(generated.kind, 1u);  // REG_SZ
        EXPECT_EQ(std::wstring(generated.data), rows[i].data);
        EXPECT_EQ(generated.refused, rows[i].refused);
    }
}

}  // namespace
