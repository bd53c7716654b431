#include "registry/cRegistry.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>

#include "common/Process.h"
#include "common/Text.h"
#include "common/UniqueHandle.h"

namespace {

// The key-specific rights without the standard rights that KEY_ALL_ACCESS adds (0x3F).
constexpr REGSAM kKeyAccess =
    KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY | KEY_CREATE_LINK;
static_assert(kKeyAccess == 0x3F);
// The write's answer for a value it cannot store as the value type asks.
constexpr LONG kUnstoredType = ERROR_INVALID_DATA;
// The number and text a caller meets when it converts an array or the missing marker to text.
constexpr int32_t kErrTypeMismatch = 13;

HKEY const kClassesRoot = HKEY_CLASSES_ROOT;
HKEY const kLocalMachine = HKEY_LOCAL_MACHINE;
HKEY const kCurrentUser = HKEY_CURRENT_USER;

// Every error the class raises leaves through here. Its source is the class's, read at every raise so that a
// renamed executable reports its current name; systemCode is the answer of the call that failed, kept beside the
// accessor's own number.
[[noreturn]] void Raise(int32_t number, std::wstring description, LONG systemCode = ERROR_SUCCESS,
                        std::wstring source = process::ExecutableBaseName() + L".cRegistry") {
    throw RaisedError(number, std::move(source), std::move(description), static_cast<DWORD>(systemCode));
}

// The root's 32-bit value read as a signed integer, in decimal.
std::wstring RootText(HKEY root) {
    const auto bits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(root));
    return std::to_wstring(static_cast<int32_t>(bits));
}

// A value's text form for a text write and for error texts. Arrays and the missing marker have none: that is a
// type mismatch, as a caller converting them to text would meet it.
std::wstring TextOf(const Variant& value) {
    if (auto form = value.TextForm()) return std::move(*form);
    Raise(kErrTypeMismatch, L"Type mismatch", ERROR_SUCCESS, process::ExecutableBaseName());
}

// The longest text a registry call's counted string carries (0xFFFC bytes). The system cuts a longer key path
// short without a word, so that it would name another key: such a path or name is refused here instead.
constexpr size_t kLongestName = 0xFFFC / sizeof(wchar_t);
bool TooLong(const std::wstring& name) { return name.size() > kLongestName; }

LONG CreateOrOpen(HKEY root, const std::wstring& path, UniqueRegKey& key) {
    if (TooLong(path)) return ERROR_INVALID_PARAMETER;
    wchar_t emptyClass[] = L"";
    SECURITY_ATTRIBUTES security{};  // length 0, default security, not inheritable
    DWORD disposition = 0;
    return RegCreateKeyExW(root, path.c_str(), 0, emptyClass, REG_OPTION_NON_VOLATILE, kKeyAccess, &security, key.put(),
                           &disposition);
}

LONG Open(HKEY root, const std::wstring& path, REGSAM access, UniqueRegKey& key) {
    if (TooLong(path)) return ERROR_INVALID_PARAMETER;
    return RegOpenKeyExW(root, path.c_str(), 0, access, key.put());
}

// REG_EXPAND_SZ when the first and the last '%' stand two or more positions apart, else REG_SZ.
DWORD TextTypeFor(const std::wstring& value) {
    const size_t first = value.find(L'%');
    if (first == std::wstring::npos) return REG_SZ;
    const size_t last = value.rfind(L'%');
    return last >= first + 2 ? REG_EXPAND_SZ : REG_SZ;
}

// A text's stored bytes: its UTF-16 code units and one terminator.
DWORD StoredSize(const std::wstring& text) { return static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)); }

// Reads a value's type and data whole. The first query, with no room for data, tells whether the value exists
// (0 for a value without data, ERROR_MORE_DATA for one with data) and its size. Another writer may change the
// value before the read: one that grew answers ERROR_MORE_DATA, and the size is asked again; one that shrank
// reports the size it has. Anything else, the value deleted in between included, counts as missing.
LONG QueryWhole(HKEY key, const wchar_t* name, DWORD& type, std::vector<BYTE>& data) {
    constexpr int kAttempts = 100;  // a value rewritten without pause cannot keep the reader busy for ever
    LONG result = ERROR_MORE_DATA;
    for (int attempt = 0; attempt < kAttempts && result == ERROR_MORE_DATA; ++attempt) {
        BYTE probe = 0;
        DWORD size = 0;
        const LONG found = RegQueryValueExW(key, name, nullptr, &type, &probe, &size);
        if (found != ERROR_SUCCESS && found != ERROR_MORE_DATA) return found;
        data.assign(size, 0);
        result = RegQueryValueExW(key, name, nullptr, &type, size ? data.data() : &probe, &size);
        if (result == ERROR_SUCCESS) data.resize(std::min<size_t>(size, data.size()));
    }
    return result;
}

// A text value's characters: its whole UTF-16 code units (a stray odd byte is no character) but the last, which
// is the terminator; NULs inside stay.
std::wstring StoredText(const std::vector<BYTE>& data) {
    const size_t units = data.size() / sizeof(wchar_t);
    if (units == 0) return {};
    std::wstring text(units - 1, L'\0');
    std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    return text;
}

// The length of the key's longest value name, in characters without its terminator.
LONG LongestValueName(HKEY key, DWORD& length) {
    wchar_t emptyClass[] = L"";
    DWORD classSize = 0, subKeys = 0, longestSubKey = 0, longestClass = 0, values = 0, longestData = 0;
    DWORD securitySize = 0;
    FILETIME lastWrite{};
    return RegQueryInfoKeyW(key, emptyClass, &classSize, nullptr, &subKeys, &longestSubKey, &longestClass, &values,
                            &length, &longestData, &securitySize, &lastWrite);
}

// Whether the value already holds exactly this text, typed as a text write would type it. Read with the query
// right alone: a key the user may only read still answers it.
bool Holds(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& text) {
    UniqueRegKey key;
    DWORD type = 0;
    std::vector<BYTE> data;
    return !TooLong(name) && Open(root, path, KEY_QUERY_VALUE, key) == ERROR_SUCCESS &&
           QueryWhole(key.get(), name.c_str(), type, data) == ERROR_SUCCESS && type == TextTypeFor(text) &&
           data.size() == StoredSize(text) && std::memcmp(data.data(), text.c_str(), data.size()) == 0;
}

// Whether this user may set a value in root\path: the key's own security for setting values or, while the key is
// missing, its nearest existing parent's for creating subkeys. Writes nothing.
bool MayWrite(HKEY root, std::wstring path) {
    REGSAM access = KEY_SET_VALUE;
    for (;;) {
        UniqueRegKey key;
        const LONG opened = Open(root, path, access, key);
        if (opened != ERROR_FILE_NOT_FOUND || path.empty()) return opened == ERROR_SUCCESS;
        const size_t slash = path.rfind(L'\\');
        path.resize(slash == std::wstring::npos ? 0 : slash);
        access = KEY_CREATE_SUB_KEY;
    }
}

// Where the per-user classes are.
const std::wstring kUserClasses = L"Software\\Classes\\";
const std::wstring kMachineClasses = L"SOFTWARE\\Classes\\";

}  // namespace

bool cRegistry::KeyExists() const {
    UniqueRegKey key;
    return Open(classKey_, sectionKey_, KEY_QUERY_VALUE, key) == ERROR_SUCCESS;
}

bool cRegistry::CreateKey() {
    UniqueRegKey key;
    const LONG result = CreateOrOpen(classKey_, sectionKey_, key);
    if (result != ERROR_SUCCESS) Raise(kErrRegistry, L"Failed to create registry Key: '" + sectionKey_, result);
    return true;
}

bool cRegistry::DeleteKey() {
    const LONG result = TooLong(sectionKey_) ? ERROR_INVALID_PARAMETER : RegDeleteKeyW(classKey_, sectionKey_.c_str());
    if (result != ERROR_SUCCESS)
        Raise(kErrRegistry, L"Failed to delete registry Key: '" + RootText(classKey_) + L"',Section: '" + sectionKey_,
              result);
    return true;
}

bool cRegistry::DeleteValue() {
    UniqueRegKey key;
    const LONG opened = Open(classKey_, sectionKey_, kKeyAccess, key);
    if (opened != ERROR_SUCCESS)
        Raise(kErrRegistry,
              L"Failed to open key '" + RootText(classKey_) + L"',Section: '" + sectionKey_ + L"' for delete access",
              opened);
    const LONG result = TooLong(valueKey_) ? ERROR_INVALID_PARAMETER : RegDeleteValueW(key.get(), valueKey_.c_str());
    if (result != ERROR_SUCCESS)
        Raise(kErrRegistry,
              L"Failed to delete registry Key: '" + RootText(classKey_) + L"',Section: '" + sectionKey_ + L"',Key: '" +
                  valueKey_,
              result);
    return true;
}

Variant cRegistry::Value() {
    UniqueRegKey key;
    if (TooLong(valueKey_) || Open(classKey_, sectionKey_, KEY_QUERY_VALUE, key) != ERROR_SUCCESS) return default_;

    DWORD type = 0;
    std::vector<BYTE> data;
    if (QueryWhole(key.get(), valueKey_.c_str(), type, data) != ERROR_SUCCESS) return default_;
    const size_t size = data.size();

    valueType_ = static_cast<int32_t>(type);
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
        case REG_MULTI_SZ: {
            std::wstring value = StoredText(data);
            if (valueType_ == REG_EXPAND_SZ) value = ExpandEnvironmentText(value);
            return Variant(std::move(value));
        }
        case REG_DWORD:
        case REG_DWORD_BIG_ENDIAN: {
            // The integer is the first four bytes; data shorter than 4 bytes leaves the high-order bytes 0.
            int32_t number = 0;
            std::memcpy(&number, data.data(), std::min<size_t>(size, sizeof number));
            if (valueType_ == REG_DWORD_BIG_ENDIAN) number = SwapLongBytes(number);
            return Variant(number);
        }
        default: return Variant(std::vector<uint8_t>(data.begin(), data.end()));
    }
}

void cRegistry::Value(Variant vValue) { WriteValue(classKey_, sectionKey_, valueKey_, valueType_, vValue); }

void cRegistry::WriteValue(HKEY root, const std::wstring& path, const std::wstring& name, int32_t type,
                           const Variant& vValue) {
    const std::wstring place =
        L"Failed to set registry value Key: '" + RootText(root) + L"',Section: '" + path + L"',Key: '" + name + L"'";
    const auto failure = [&] { return place + L" to value: '" + TextOf(vValue) + L"'"; };

    UniqueRegKey key;
    const LONG opened = CreateOrOpen(root, path, key);
    if (opened != ERROR_SUCCESS) Raise(kErrRegistry, failure(), opened);

    // The registry refuses a name this long itself; the guard keeps the system from cutting it short first.
    const wchar_t* valueName = TooLong(name) ? nullptr : name.c_str();
    const auto store = [&](DWORD storedType, const BYTE* data, DWORD size) {
        return valueName ? RegSetValueExW(key.get(), valueName, 0, storedType, data, size) : ERROR_INVALID_PARAMETER;
    };
    LONG result = ERROR_SUCCESS;
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ: {
            const std::wstring value = TextOf(vValue);
            result = store(TextTypeFor(value), reinterpret_cast<const BYTE*>(value.c_str()), StoredSize(value));
            break;
        }
        case REG_BINARY: {
            // The accessor's contract for a value of the wrong kind: the number alone, no source and no description of
            // its own, as nothing failed in the system. The key it created is closed on the way out.
            if (vValue.GetKind() != Variant::Kind::Bytes) Raise(kErrRegistry, L"", ERROR_SUCCESS, L"");
            const std::vector<uint8_t>& bytes = vValue.AsBytes();
            const BYTE none = 0;
            result = store(REG_BINARY, bytes.empty() ? &none : bytes.data(), static_cast<DWORD>(bytes.size()));
            break;
        }
        case REG_DWORD:
        case REG_DWORD_BIG_ENDIAN: {
            // A value that is no integer cannot be stored as one: the write fails as any other unusable write.
            const std::optional<int32_t> number = vValue.IntegerValue();
            if (!number) {
                result = kUnstoredType;
                break;
            }
            const int32_t data = *number;
            result = store(REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
            break;
        }
        default: result = kUnstoredType; break;
    }
    if (result != ERROR_SUCCESS) Raise(kErrSetValue, failure(), result);
}

bool cRegistry::EnumerateValues(RegistryNameList& sKeyNames, int32_t& iKeyCount) {
    iKeyCount = 0;
    sKeyNames.Clear();

    UniqueRegKey key;
    if (Open(classKey_, sectionKey_, KEY_QUERY_VALUE, key) != ERROR_SUCCESS) return true;

    DWORD longestName = 0;
    if (LongestValueName(key.get(), longestName) != ERROR_SUCCESS) return true;

    constexpr int kRetries = 100;  // a key that keeps gaining longer names cannot keep the listing busy for ever
    int retries = 0;
    for (DWORD index = 0;;) {
        std::wstring buffer(longestName + 1, L'\0');
        DWORD length = longestName + 1;
        const LONG result = RegEnumValueW(key.get(), index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
        // A name longer than the key reported was added since it was asked: ask again and take this index anew.
        if (result == ERROR_MORE_DATA && retries++ < kRetries) {
            const DWORD before = longestName;
            if (LongestValueName(key.get(), longestName) == ERROR_SUCCESS && longestName > before) continue;
        }
        if (result != ERROR_SUCCESS) break;
        ++index;
        ++iKeyCount;
        buffer.resize(std::min<size_t>(length, buffer.size()));
        sKeyNames.Append(std::move(buffer));
    }
    return true;
}

bool cRegistry::EnumerateSections(RegistryNameList& sSect, int32_t& iSectCount) {
    // A key name has up to 255 characters; the buffer holds them and the terminator.
    constexpr DWORD kNameBuffer = 256;
    try {
        UniqueRegKey key;
        iSectCount = 0;
        sSect.Clear();
        LONG result = Open(classKey_, sectionKey_, KEY_ENUMERATE_SUB_KEYS, key);
        for (DWORD index = 0; result == ERROR_SUCCESS; ++index) {
            std::wstring buffer(kNameBuffer, L'\0');
            DWORD length = kNameBuffer;
            result = RegEnumKeyExW(key.get(), index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
            if (result == ERROR_SUCCESS) {
                ++iSectCount;
                buffer.resize(std::min(buffer.find(L'\0'), buffer.size()));
                sSect.Append(std::move(buffer));
            }
        }
        return true;
    } catch (const RaisedError& error) {
        Raise(kErrEnumerateSections, error.Description());
    } catch (const std::exception& error) {
        Raise(kErrEnumerateSections, text::FromAnsi(error.what()));
    }
}

std::vector<cRegistry::Row> cRegistry::EXEAssociationRows(const EXEAssociation& a) {
    // The shell splits an unquoted path at its first space: quote it, completing a quote given at one end only.
    std::wstring path = text::TrimSpaces(a.sExePath);
    if (path.empty() || path.front() != L'"') path.insert(path.begin(), L'"');
    if (path.back() != L'"') path.push_back(L'"');
    const std::wstring placeholder = L"\"%1\"";
    const auto orDefault = [](const std::wstring& given, std::wstring fallback) {
        return given.empty() ? std::move(fallback) : given;
    };
    const std::wstring& cls = a.sClassName;
    const auto row = [](std::wstring key, std::wstring data) {
        return Row{Tree::Classes, std::move(key), L"", std::move(data)};
    };

    // The extension and the class first, then the verbs open, print, install, new, then the icon.
    std::vector<Row> rows = {
        row(L"." + a.sAssociation, cls),
        row(cls, a.sClassDescription),
        row(cls + L"\\shell\\open", orDefault(a.sOpenMenuText, L"&Open")),
        row(cls + L"\\shell\\open\\command", path + L" " + placeholder),
    };
    if (a.bSupportPrint) {
        rows.push_back(row(cls + L"\\shell\\print", orDefault(a.sPrintMenuText, L"&Print")));
        rows.push_back(row(cls + L"\\shell\\print\\command", path + L" /p " + placeholder));
    }
    if (a.bSupportInstall) {
        rows.push_back(row(cls + L"\\shell\\add", orDefault(a.sInstallMenuText, L"&Install " + a.sAssociation)));
        rows.push_back(row(cls + L"\\shell\\add\\command", path + L" /a " + placeholder));
    }
    if (a.bSupportNew) {
        rows.push_back(row(cls + L"\\shell\\new", orDefault(a.sNewMenuText, L"&New")));
        rows.push_back(row(cls + L"\\shell\\new\\command", path + L" /n " + placeholder));
    }
    if (a.lDefaultIconIndex > -1)
        rows.push_back(row(cls + L"\\DefaultIcon", path + L"," + std::to_wstring(a.lDefaultIconIndex)));
    return rows;
}

void cRegistry::CreateEXEAssociation(std::wstring sExePath, std::wstring sClassName, std::wstring sClassDescription,
                                     std::wstring sAssociation, std::wstring sOpenMenuText, bool bSupportPrint,
                                     std::wstring sPrintMenuText, bool bSupportNew, std::wstring sNewMenuText,
                                     bool bSupportInstall, std::wstring sInstallMenuText, int32_t lDefaultIconIndex) {
    WriteRows(RegistrationScope::Machine,
              EXEAssociationRows({sExePath, sClassName, sClassDescription, sAssociation, sOpenMenuText, bSupportPrint,
                                  sPrintMenuText, bSupportNew, sNewMenuText, bSupportInstall, sInstallMenuText,
                                  lDefaultIconIndex}));
}

void cRegistry::CreateUserEXEAssociation(std::wstring sExePath, std::wstring sClassName, std::wstring sClassDescription,
                                         std::wstring sAssociation, std::wstring sOpenMenuText, bool bSupportPrint,
                                         std::wstring sPrintMenuText, bool bSupportNew, std::wstring sNewMenuText,
                                         bool bSupportInstall, std::wstring sInstallMenuText,
                                         int32_t lDefaultIconIndex) {
    std::vector<Row> rows = EXEAssociationRows({sExePath, sClassName, sClassDescription, sAssociation, sOpenMenuText,
                                                bSupportPrint, sPrintMenuText, bSupportNew, sNewMenuText,
                                                bSupportInstall, sInstallMenuText, lDefaultIconIndex});
    // In the user's classes the extension's row goes last: until it is written, the extension names what it did.
    std::rotate(rows.begin(), rows.begin() + 1, rows.end());
    WriteRows(RegistrationScope::User, rows);
}

void cRegistry::CreateAdditionalEXEAssociations(std::wstring sClassName, const std::vector<Variant>& vItems) {
    WriteAdditionalEXEAssociations(RegistrationScope::Machine, sClassName, vItems);
}

void cRegistry::CreateUserAdditionalEXEAssociations(std::wstring sClassName, const std::vector<Variant>& vItems) {
    WriteAdditionalEXEAssociations(RegistrationScope::User, sClassName, vItems);
}

RegistrationResult cRegistry::RegisterDocumentType(const std::vector<RegistrationRow>& registration,
                                                   RegistrationScope first) {
    std::vector<Row> rows;
    rows.reserve(registration.size());
    for (const RegistrationRow& row : registration)
        rows.push_back({row.tree, row.sKey, row.sName, row.sText, row.refused});

    // On Windows a write through HKEY_CLASSES_ROOT to a key the user's classes hold lands in the user's classes:
    // were the machine's to refuse a later row, the user's extension would already name this class. So the rows
    // the machine's must change are first asked for write access, writing nothing; a row they would refuse turns
    // the registration to the user's classes before anything is written.
    skippedRefusal_.reset();
    if (first == RegistrationScope::Machine && MachineTakes(rows)) {
        try {
            WriteRows(RegistrationScope::Machine, rows);
            return {RegistrationScope::Machine, std::nullopt};
        } catch (const RaisedError&) {
            // The user's classes take it; the machine's refusal is no longer what ends the launch.
            skippedRefusal_.reset();
        }
    }
    // In the user's classes the extensions' default values go last: should anything before them be refused, the
    // user's extension still names what it named before, and documents of that type still open.
    const auto extensionDefault = [](const Row& row) {
        return row.tree == Tree::Classes && row.name.empty() && row.key.size() > 1 && row.key.front() == L'.' &&
               row.key.find(L'\\') == std::wstring::npos;
    };
    std::stable_partition(rows.begin(), rows.end(), [&](const Row& row) { return !extensionDefault(row); });
    try {
        WriteRows(RegistrationScope::User, rows);
    } catch (const RaisedError& refusal) {
        return {RegistrationScope::User, refusal};
    }
    return {RegistrationScope::User, std::nullopt};
}

void cRegistry::WriteAdditionalEXEAssociations(RegistrationScope scope, const std::wstring& sClassName,
                                               const std::vector<Variant>& vItems) {
    skippedRefusal_.reset();
    const size_t count = vItems.size();
    if (count == 0 || count % 3 != 0)
        Raise(kErrInvalidItems,
              L"Invalid parameter list passed to CreateAdditionalEXEAssociations - expected Name/Text/Command");

    // The class is looked for where this form writes it.
    Place at = scope == RegistrationScope::Machine ? Place{kClassesRoot, sClassName, L""}
                                                   : Place{kCurrentUser, kUserClasses + sClassName, L""};
    {
        UniqueRegKey key;
        if (Open(at.root, at.section, KEY_QUERY_VALUE, key) != ERROR_SUCCESS) {
            ClassKey(at.root);
            SectionKey(at.section);
            Raise(kErrClassMissing, L"Error - attempt to create additional associations before class defined.");
        }
    }

    // Each write stands alone: one the registry refuses is dropped, and the rest are still written.
    const auto write = [&](const std::wstring& key, const Variant& item) {
        try {
            WriteClassesValue(scope, {Tree::Classes, key, L"", item.TextForm()}, at);
        } catch (const RaisedError& refusal) {
            if (!skippedRefusal_) skippedRefusal_ = refusal;
        }
    };
    try {
        for (size_t i = 0; i + 2 < count; i += 3) {
            // A name without a text form gives no key path; none of its triple is written, so nothing lands under
            // the key the location still names.
            const std::optional<std::wstring> name = vItems[i].TextForm();
            if (!name) continue;
            write(sClassName + L"\\shell\\" + *name, vItems[i + 1]);
            write(sClassName + L"\\shell\\" + *name + L"\\command", vItems[i + 2]);
        }
    } catch (...) {
        Settle(at);
        throw;
    }
    Settle(at);
}

void cRegistry::WriteRows(RegistrationScope scope, const std::vector<Row>& rows) {
    Place at{classKey_, sectionKey_, L""};
    try {
        for (const Row& row : rows) {
            if (row.refused == OnRefusal::Turn) {
                WriteClassesValue(scope, row, at);
                continue;
            }
            try {
                WriteClassesValue(scope, row, at);
            } catch (const RaisedError& refusal) {
                if (!skippedRefusal_) skippedRefusal_ = refusal;
            }
        }
    } catch (...) {
        Settle(at);
        throw;
    }
    Settle(at);
}

void cRegistry::WriteClassesValue(RegistrationScope scope, const Row& row, Place& at) {
    const bool machine = scope == RegistrationScope::Machine;
    std::vector<Place> places;
    if (row.tree == Tree::Hive)
        places.push_back({machine ? kLocalMachine : kCurrentUser, row.key, row.name});
    else if (machine)
        places = {{kClassesRoot, row.key, row.name}, {kLocalMachine, kMachineClasses + row.key, row.name}};
    else
        places.push_back({kCurrentUser, kUserClasses + row.key, row.name});

    if (!row.text) {
        // Nothing to write: the location moves to the key alone, its root as it was.
        at.section = places.front().section;
        at.name = row.name;
        return;
    }
    for (const Place& place : places) {
        at = place;
        WriteText(place.root, place.section, place.name, *row.text);
    }
    // A whole write in the machine's classes leaves the key as HKEY_CLASSES_ROOT names it, with the last root.
    if (machine && row.tree == Tree::Classes) at.section = row.key;
}

void cRegistry::Settle(const Place& at) {
    ClassKey(at.root);
    SectionKey(at.section);
    ValueKey(at.name);
    ValueType(REG_SZ);
}

void cRegistry::WriteText(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& text) {
    if (!Holds(root, path, name, text)) WriteValue(root, path, name, REG_SZ, Variant(text));
}

bool cRegistry::MachineTakes(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        if (!row.text || row.refused == OnRefusal::Skip) continue;
        const std::wstring path = row.tree == Tree::Classes ? kMachineClasses + row.key : row.key;
        if (!Holds(kLocalMachine, path, row.name, *row.text) && !MayWrite(kLocalMachine, path)) return false;
    }
    return true;
}

int32_t cRegistry::SwapLongBytes(int32_t lValue) {
    const auto in = static_cast<uint32_t>(lValue);
    uint32_t out = 0;
    out |= (in & 0xFFu) << 24;
    out |= ((in >> 8) & 0xFFu) << 16;
    out |= ((in >> 16) & 0xFFu) << 8;
    out |= (in >> 24) & 0xFFu;
    return static_cast<int32_t>(out);
}

std::wstring cRegistry::ExpandEnvironmentText(const std::wstring& sText) {
    wchar_t empty[] = L"";
    const DWORD needed = ExpandEnvironmentStringsW(sText.c_str(), empty, 0);
    if (needed == 0) return sText;       // the expansion failed: keep the text as stored
    std::wstring buffer(needed, L'\0');  // needed - 1 characters and the terminator
    ExpandEnvironmentStringsW(sText.c_str(), buffer.data(), needed);
    buffer.resize(needed - 1);
    return buffer;
}
