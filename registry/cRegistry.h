#pragma once
// A registry accessor that holds a current location (root, key path, value name) and a value type, and works
// at that location: tests, creates and deletes keys, deletes values, reads and writes typed values, lists value
// and subkey names, and writes shell file-type associations. Every failure is raised as a RaisedError; no key
// stays open between calls. Key paths, value names and texts go to the registry as UTF-16, whole, through the
// system's W calls: what the ANSI code page can carry lands as it always did, and what it cannot is kept too.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/RaisedError.h"
#include "registry/Variant.h"

// A list of names whose positions run from 1 to Count(); a list with no names has no elements at all.
class RegistryNameList {
public:
    int32_t Count() const noexcept { return static_cast<int32_t>(names_.size()); }
    bool HasElements() const noexcept { return !names_.empty(); }
    // The name at a position from 1 to Count(); any other position throws std::out_of_range.
    const std::wstring& operator[](int32_t position) const { return names_.at(Index(position)); }

    std::vector<std::wstring>::const_iterator begin() const noexcept { return names_.begin(); }
    std::vector<std::wstring>::const_iterator end() const noexcept { return names_.end(); }

private:
    friend class cRegistry;
    static size_t Index(int32_t position) {
        // Position 0 and negatives map past the end, so at() refuses them.
        return position >= 1 ? static_cast<size_t>(position - 1) : static_cast<size_t>(-1);
    }
    void Clear() noexcept { names_.clear(); }
    void Append(std::wstring name) { names_.push_back(std::move(name)); }

    std::vector<std::wstring> names_;
};

// A document class as CreateEXEAssociation writes it: its twelve parameters, with the same defaults.
struct EXEAssociation {
    std::wstring sExePath;
    std::wstring sClassName;
    std::wstring sClassDescription;
    std::wstring sAssociation;  // the extension, without its dot
    std::wstring sOpenMenuText = L"&Open";
    bool bSupportPrint = false;
    std::wstring sPrintMenuText = L"&Print";
    bool bSupportNew = false;
    std::wstring sNewMenuText = L"&New";
    bool bSupportInstall = false;
    std::wstring sInstallMenuText = L"";
    int32_t lDefaultIconIndex = -1;
};

// Where a registration row's key lies: below a classes root (the machine's HKEY_CLASSES_ROOT and
// HKEY_LOCAL_MACHINE\SOFTWARE\Classes, or the user's HKEY_CURRENT_USER\Software\Classes), or below the hive's own
// root (HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER).
enum class RegistrationTree { Classes, Hive };

// What a refusal of a registration row does. Turn: the registration turns from the machine's to the user's and,
// refused there too, ends (the rows the shell needs to open a document). Skip: the row is left unwritten and the
// rest goes on, as a refused extra verb is (rows that only add to the registration, such as the Default apps rows).
enum class OnRefusal { Turn, Skip };

// One text value of a registration (the key's default value when the name is empty).
struct RegistrationRow {
    RegistrationTree tree = RegistrationTree::Classes;
    std::wstring sKey;
    std::wstring sName;
    std::wstring sText;
    OnRefusal refused = OnRefusal::Turn;
};

enum class RegistrationScope { Machine, User };

// What a registration came to: the classes it was written to, the machine's or the user's, and, when they
// refused it, the refusal that ended it (the user's, after a fall back from the machine's).
struct RegistrationResult {
    RegistrationScope scope = RegistrationScope::Machine;
    std::optional<RaisedError> refusal;
};

class cRegistry {
public:
    // Failure numbers, as signed 32-bit values.
    static constexpr int32_t kErrRegistry = 26001;
    static constexpr int32_t kErrSetValue = static_cast<int32_t>(0x800469A9u);
    static constexpr int32_t kErrEnumerateSections = static_cast<int32_t>(0x800469AAu);
    static constexpr int32_t kErrInvalidItems = static_cast<int32_t>(0x800469ACu);
    static constexpr int32_t kErrClassMissing = static_cast<int32_t>(0x800469ADu);

    bool KeyExists() const;
    bool CreateKey();
    bool DeleteKey();
    bool DeleteValue();

    Variant Value();
    void Value(Variant vValue);

    bool EnumerateValues(RegistryNameList& sKeyNames, int32_t& iKeyCount);
    bool EnumerateSections(RegistryNameList& sSect, int32_t& iSectCount);

    void CreateEXEAssociation(std::wstring sExePath, std::wstring sClassName, std::wstring sClassDescription,
                              std::wstring sAssociation, std::wstring sOpenMenuText = L"&Open",
                              bool bSupportPrint = false, std::wstring sPrintMenuText = L"&Print",
                              bool bSupportNew = false, std::wstring sNewMenuText = L"&New",
                              bool bSupportInstall = false, std::wstring sInstallMenuText = L"",
                              int32_t lDefaultIconIndex = -1);
    // vItems holds (Name, Text, Command) triples, from index 0.
    void CreateAdditionalEXEAssociations(std::wstring sClassName, const std::vector<Variant>& vItems);

    // The per-user forms: the same rows, with the same arguments and errors, written once under the user's own
    // classes, HKEY_CURRENT_USER\Software\Classes, which Windows merges into HKEY_CLASSES_ROOT ahead of the
    // machine's. They serve a user who may not write the machine's classes. The extension's row comes last, so that
    // a refused row leaves the user's extension naming what it named before. The additional verbs check for their
    // class there. Afterwards ClassKey is HKEY_CURRENT_USER and SectionKey "Software\Classes\" followed by the key
    // of the last row written or refused.
    void CreateUserEXEAssociation(std::wstring sExePath, std::wstring sClassName, std::wstring sClassDescription,
                                  std::wstring sAssociation, std::wstring sOpenMenuText = L"&Open",
                                  bool bSupportPrint = false, std::wstring sPrintMenuText = L"&Print",
                                  bool bSupportNew = false, std::wstring sNewMenuText = L"&New",
                                  bool bSupportInstall = false, std::wstring sInstallMenuText = L"",
                                  int32_t lDefaultIconIndex = -1);
    void CreateUserAdditionalEXEAssociations(std::wstring sClassName, const std::vector<Variant>& vItems);

    // Every association member reads a row before it writes it, and leaves a value that already holds exactly that
    // text alone: a registration that stands as it should writes nothing, so it meets no refusal either.
    // The additional verbs skip a write the registry refuses, without a report; the first such refusal of the
    // last call of either form, or of the last RegisterDocumentType, is kept here (none after a call that skipped
    // nothing), for a caller that must know.
    const std::optional<RaisedError>& SkippedRefusal() const noexcept { return skippedRefusal_; }

    // A whole registration in one call, its rows in order: machine-wide first, each classes row under both class
    // roots and each hive row under HKEY_LOCAL_MACHINE. When the machine refuses a Turn row, the same rows go to
    // the user's classes and HKEY_CURRENT_USER, where the extensions' default values (of a classes key one level
    // deep whose name starts with ".") come last. A refused Skip row is left unwritten in either place, and the
    // first such refusal is kept in SkippedRefusal(). Nothing is deleted. A Turn refusal in the user's is
    // answered in the result, not raised; errors of another kind (no memory) still raise. Afterwards the location
    // names the last value written or refused. Given RegistrationScope::User, the machine's are neither asked nor
    // written: the rows go to the user's at once, as after a refusal (a copy that only its user may reach).
    RegistrationResult RegisterDocumentType(const std::vector<RegistrationRow>& rows,
                                            RegistrationScope first = RegistrationScope::Machine);

    int32_t ValueType() const { return valueType_; }
    void ValueType(int32_t eValueType) { valueType_ = eValueType; }

    HKEY ClassKey() const { return classKey_; }
    void ClassKey(HKEY eKey) { classKey_ = eKey; }

    std::wstring SectionKey() const { return sectionKey_; }
    void SectionKey(std::wstring sSectionKey) { sectionKey_ = std::move(sSectionKey); }

    std::wstring ValueKey() const { return valueKey_; }
    void ValueKey(std::wstring sValueKey) { valueKey_ = std::move(sValueKey); }

    Variant Default() const { return default_; }
    void Default(Variant vDefault) { default_ = std::move(vDefault); }

private:
    using Tree = RegistrationTree;
    // One row of a registration: a value in a key (the key's default value when the name is empty) and its text;
    // none for an item without a text form: the location still moves to the key, and nothing is written.
    struct Row {
        Tree tree;
        std::wstring key;
        std::wstring name;
        std::optional<std::wstring> text;
        OnRefusal refused = OnRefusal::Turn;
    };
    // A write's place as the location names it.
    struct Place {
        HKEY root;
        std::wstring section;
        std::wstring name;
    };

    static std::vector<Row> EXEAssociationRows(const EXEAssociation& association);
    // The rows in order, each where the scope keeps it; the first refusal of a Turn row raises, a Skip row's is
    // kept in skippedRefusal_ (the first only) and passed over. The location is set once, at the end, to the last
    // row written or refused.
    void WriteRows(RegistrationScope scope, const std::vector<Row>& rows);
    void WriteAdditionalEXEAssociations(RegistrationScope scope, const std::wstring& sClassName,
                                        const std::vector<Variant>& vItems);
    // One row, to each of the scope's roots in turn (the machine's classes: HKEY_CLASSES_ROOT, then
    // HKEY_LOCAL_MACHINE\SOFTWARE\Classes); a refusal raises at once. `at` is left naming the write refused, or
    // once the row is written, the row as the location names it after a whole write.
    static void WriteClassesValue(RegistrationScope scope, const Row& row, Place& at);
    // The location, set once: the place given, ValueType REG_SZ.
    void Settle(const Place& at);
    // Whether the machine's classes and HKEY_LOCAL_MACHINE take every Turn row that must change, asked of the keys'
    // security without writing.
    static bool MachineTakes(const std::vector<Row>& rows);

    // The core: a value written at the place it is given, not the object's location.
    static void WriteValue(HKEY root, const std::wstring& path, const std::wstring& name, int32_t type,
                           const Variant& vValue);
    // Writes the text to the value unless it already holds exactly that text, typed as the write would type it.
    static void WriteText(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& text);

    static int32_t SwapLongBytes(int32_t lValue);
    static std::wstring ExpandEnvironmentText(const std::wstring& sText);

    HKEY classKey_ = nullptr;
    std::wstring sectionKey_;
    std::wstring valueKey_;
    Variant default_;
    int32_t valueType_ = 0;
    std::optional<RaisedError> skippedRefusal_;
};
