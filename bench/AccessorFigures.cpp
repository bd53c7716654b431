// Figure 5: the registry accessor, beside the raw calls it makes.
#include "bench/Common.h"

#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "registry/cRegistry.h"

namespace bench {
namespace {

// Times six single registry operations and one bulk listing through cRegistry, each beside the
// same work done with direct Win32 calls. Raw times go into a figure's floor and accessor times
// into its program, one of each per sample, so the two lists stay equal in length. One registry
// object serves the accessor side throughout, so its section key and value name are state that
// carries from step to step. The order of the operations matters: the writes create the key and
// the values that the later reads, KeyExists and CreateKey rely on. The work happens under
// HKEY_CURRENT_USER, and the tree is deleted at the end.
const wchar_t kBenchKey[] = L"Software\\KelvaneBench";
const wchar_t kEnumKey[] = L"Software\\KelvaneBench\\Many";

// The raw calls, exactly those the accessor makes: the W calls, with the names as they are.
HKEY RawCreate(const wchar_t* path) {
    // A writable array, because the class parameter of RegCreateKeyExW is a non-const pointer.
    wchar_t emptyClass[] = L"";
    SECURITY_ATTRIBUTES security{};
    HKEY key = nullptr;
    DWORD disposition = 0;
    // Opens the key when it exists and creates it otherwise, so repeated calls with one path are
    // fine.
    RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, emptyClass, REG_OPTION_NON_VOLATILE, 0x3F, &security, &key,
                    &disposition);
    // The caller owns the handle and must close it.
    return key;
}

}  // namespace

void RegistryFigures(const Counts& counts) {
    Progress("Registry accessor...");
    const std::wstring textValue = L"C:\\Program Files\\Kelvane\\Kelvane.exe \"%1\"";
    const int32_t number = 0x12345678;

    cRegistry registry;
    registry.ClassKey(HKEY_CURRENT_USER);
    registry.SectionKey(kBenchKey);

    // One operation done two ways. The lambdas capture the locals above by reference, so ops must
    // not outlive them.
    struct Op {
        const char* id;
        const char* title;
        std::function<void()> accessor;
        std::function<void()> raw;
    };
    std::vector<Op> ops = {
        {"reg_write_text", "5. Accessor: Value write, text, against the raw calls",
         [&] {
             // Each lambda names its value again, because the operations share one registry
             // object.
             registry.ValueKey(L"Text");
             registry.ValueType(REG_SZ);
             registry.Value(Variant(textValue));
         },
         [&] {
             HKEY key = RawCreate(kBenchKey);
             // REG_SZ data is counted in bytes with its terminator: the 41 characters here give
             // (41 + 1) * 2 = 84 bytes.
             RegSetValueExW(key, L"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(textValue.c_str()),
                            static_cast<DWORD>((textValue.size() + 1) * sizeof(wchar_t)));
             RegCloseKey(key);
         }},
        {"reg_read_text", "5. Accessor: Value read, text, against the raw calls",
         [&] {
             registry.ValueKey(L"Text");
             (void)registry.Value();
         },
         [&] {
             HKEY key = nullptr;
             RegOpenKeyExW(HKEY_CURRENT_USER, kBenchKey, 0, KEY_QUERY_VALUE, &key);
             DWORD type = 0, size = 0;
             BYTE probe = 0;
             // The size is 0 on entry, so this call fetches no text but sets size to the bytes
             // needed, 84 for the text written above.
             RegQueryValueExW(key, L"Text", nullptr, &type, &probe, &size);
             // 256 wide characters are 512 bytes, ample for the 84 of the text; a longer textValue
             // needs this checked again.
             wchar_t buffer[256];
             DWORD bufferSize = size;
             RegQueryValueExW(key, L"Text", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bufferSize);
             RegCloseKey(key);
         }},
        {"reg_write_dword", "5. Accessor: Value write, DWORD, against the raw calls",
         [&] {
             registry.ValueKey(L"Number");
             registry.ValueType(REG_DWORD);
             registry.Value(Variant(number));
         },
         [&] {
             HKEY key = RawCreate(kBenchKey);
             RegSetValueExW(key, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
             RegCloseKey(key);
         }},
        {"reg_read_dword", "5. Accessor: Value read, DWORD, against the raw calls",
         [&] {
             registry.ValueKey(L"Number");
             (void)registry.Value();
         },
         [&] {
             HKEY key = nullptr;
             RegOpenKeyExW(HKEY_CURRENT_USER, kBenchKey, 0, KEY_QUERY_VALUE, &key);
             DWORD type = 0, size = 0;
             BYTE probe = 0;
             RegQueryValueExW(key, L"Number", nullptr, &type, &probe, &size);
             // The probe above is still part of the cost being compared, though a DWORD's size is
             // known beforehand.
             DWORD data = 0, dataSize = sizeof data;
             RegQueryValueExW(key, L"Number", nullptr, &type, reinterpret_cast<BYTE*>(&data), &dataSize);
             RegCloseKey(key);
         }},
        {"reg_key_exists", "5. Accessor: KeyExists, against the raw calls", [&] { (void)registry.KeyExists(); },
         [&] {
             HKEY key = nullptr;
             // Only a successful open yields a handle to close.
             if (RegOpenKeyExW(HKEY_CURRENT_USER, kBenchKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS)
                 RegCloseKey(key);
         }},
        {"reg_create_key", "5. Accessor: CreateKey (existing key), against the raw calls",
         [&] { registry.CreateKey(); }, [&] { RegCloseKey(RawCreate(kBenchKey)); }},
    };

    // Both sides run through the same std::function loop, so the call overhead is equal. Now()
    // counts milliseconds: 2000 loops taking 3 ms give 3 * 1000 / 2000 = 1.5 microseconds per
    // operation.
    const auto timeLoop = [&](const std::function<void()>& op, int loops) {
        const double start = Now();
        for (int i = 0; i < loops; ++i) op();
        return (Now() - start) * 1000.0 / loops;  // microseconds per operation
    };
    for (const Op& op : ops) {
        Figure& figure = AddFigure(op.id, op.title, 1.1, "us");
        // One untimed call of each side comes first, so the first sample does not carry first-use
        // costs. For the writes it also puts the value in place.
        op.accessor();
        op.raw();
        // Raw and accessor alternate within a sample, so a slow spell of the machine tends to
        // touch both.
        for (int s = 0; s < counts.registrySamples; ++s) {
            figure.floor.push_back(timeLoop(op.raw, counts.registryLoops));
            figure.program.push_back(timeLoop(op.accessor, counts.registryLoops));
        }
    }

    // A key with many values, made once.
    {
        // Creating this key also creates any missing parent on its path.
        HKEY key = RawCreate(kEnumKey);
        const DWORD zero = 0;
        for (int i = 0; i < counts.enumerationValues; ++i) {
            wchar_t name[32];
            // Zero padding gives names of equal length, Value00000 to Value09999 for 10000 values,
            // ten characters each.
            std::swprintf(name, 32, L"Value%05d", i);
            RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
        }
        RegCloseKey(key);
    }
    Figure& enumeration = AddFigure("reg_enumerate_values",
                                    "5. Accessor: EnumerateValues of " + std::to_string(counts.enumerationValues) +
                                        " values, against the raw calls",
                                    1.1);
    registry.SectionKey(kEnumKey);
    int32_t listed = 0;
    // One pass more than the samples wanted, since the first is dropped: 7 samples take 8 passes.
    for (int s = 0; s < counts.registrySamples + 1; ++s) {
        double start = Now();
        {
            HKEY key = nullptr;
            RegOpenKeyExW(HKEY_CURRENT_USER, kEnumKey, 0, KEY_QUERY_VALUE, &key);
            wchar_t emptyClass[] = L"";
            DWORD classSize = 0, subKeys = 0, longestSubKey = 0, longestClass = 0, values = 0, longestName = 0;
            DWORD longestData = 0, securitySize = 0;
            FILETIME lastWrite{};
            // The longest name length comes back without room for a terminator, hence the + 1
            // below: 10 becomes 11.
            RegQueryInfoKeyW(key, emptyClass, &classSize, nullptr, &subKeys, &longestSubKey, &longestClass, &values,
                             &longestName, &longestData, &securitySize, &lastWrite);
            std::wstring buffer(longestName + 1, L'\0');
            for (DWORD index = 0;; ++index) {
                // RegEnumValueW overwrites length with the name's length, so it is reset for each
                // value. Left at 10 after a ten-character name, it would be too small for the next
                // such name and its terminator, and the loop would end early.
                DWORD length = longestName + 1;
                if (RegEnumValueW(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
                    ERROR_SUCCESS)
                    break;
            }
            RegCloseKey(key);
        }
        const double raw = Now() - start;
        start = Now();
        // A fresh list per pass, built within the timed span; it is destroyed only after the time
        // is taken.
        RegistryNameList names;
        registry.EnumerateValues(names, listed);
        const double accessor = Now() - start;
        if (s == 0) continue;  // warm-up
        enumeration.floor.push_back(raw);
        enumeration.program.push_back(accessor);
    }
    Note("registry: names EnumerateValues listed", listed);
    // The accessor's own share: storing the names as texts, without the registry.
    {
        std::vector<double> own;
        for (int s = 0; s < counts.registrySamples; ++s) {
            const double start = Now();
            std::vector<std::wstring> names;
            for (int i = 0; i < counts.enumerationValues; ++i) {
                wchar_t name[32];
                // The returned length lets the string be built without scanning for its end. The
                // formatting counts towards this time too.
                const int length = std::swprintf(name, 32, L"Value%05d", i);
                names.emplace_back(name, static_cast<size_t>(length));
            }
            own.push_back(Now() - start);
        }
        Note("registry: storing the names alone, ms (median)", Median(own));
    }
    // Checks the last pass's count and, if it is wrong, marks the runs of all passes as failed
    // with -1.
    if (listed != counts.enumerationValues)
        for (double& run : enumeration.program) run = -1;  // a wrong listing measured something else

    // The enumeration key lies below kBenchKey, so this one call removes both.
    RegDeleteTreeW(HKEY_CURRENT_USER, kBenchKey);
}

}  // namespace bench
