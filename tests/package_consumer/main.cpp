// Writes, reads, lists and deletes a value of its own under HKEY_CURRENT_USER through the installed accessor, and
// checks what the docs' example (run before it) stored, through the system's own call, then removes it.
// `registry_consumer clean` only removes the example's value, so that a value left from an earlier run proves
// nothing; `registry_consumer example` only checks (and removes) it. Exit code 0 when every step answered what it
// should.
#include <cstdio>
#include <cstring>
#include <string>

#include "registry/cRegistry.h"

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok) ++failures;
}

// The docs' example: HKEY_CURRENT_USER\Software\Tavemor\Kelvane, LastFile = C:\Docs\note.qrx (REG_SZ).
constexpr wchar_t kExampleKey[] = L"Software\\Tavemor\\Kelvane";

void RemoveExampleValue() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kExampleKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, L"LastFile");
        RegCloseKey(key);
    }
    // Each key only once it is empty: a registration of Kelvane's may stand there.
    for (const wchar_t* path : {kExampleKey, L"Software\\Tavemor"}) {
        DWORD subkeys = 1, values = 1;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) continue;
        const bool empty = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                            nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                           subkeys == 0 && values == 0;
        RegCloseKey(key);
        if (empty) RegDeleteKeyW(HKEY_CURRENT_USER, path);
    }
}

void CheckExampleValue() {
    wchar_t data[64] = {};
    DWORD size = sizeof(data);
    DWORD type = 0;
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, kExampleKey, L"LastFile", RRF_RT_ANY | RRF_NOEXPAND, &type, data, &size);
    Check(status == ERROR_SUCCESS && type == REG_SZ && std::wcscmp(data, L"C:\\Docs\\note.qrx") == 0,
          "the docs' example stored LastFile = C:\\Docs\\note.qrx as REG_SZ");
    RemoveExampleValue();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "clean") == 0) {
        RemoveExampleValue();
        return 0;
    }
    CheckExampleValue();
    if (argc > 1 && std::strcmp(argv[1], "example") == 0) return failures == 0 ? 0 : 1;
    const std::wstring section = L"Software\\KelvaneTests\\PackageConsumer";
    try {
        cRegistry reg;
        reg.ClassKey(HKEY_CURRENT_USER);
        reg.SectionKey(section);
        reg.ValueKey(L"Greeting");
        reg.ValueType(REG_SZ);
        reg.Value(Variant(L"installed"));
        Check(reg.Value() == Variant(L"installed"), "a text written is read back");

        RegistryNameList names;
        int32_t count = 0;
        reg.EnumerateValues(names, count);
        Check(count == 1 && names[1] == L"Greeting", "the value is listed");

        reg.DeleteValue();
        reg.Default(Variant(L"gone"));
        Check(reg.Value() == Variant(L"gone"), "a deleted value reads as the default");
        reg.DeleteKey();
        Check(!reg.KeyExists(), "the key is gone");

        // A failure is raised with the accessor's number and source.
        try {
            reg.DeleteKey();
            Check(false, "deleting a missing key raises");
        } catch (const RaisedError& error) {
            Check(error.Number() == 26001 && error.Source() == L"registry_consumer.cRegistry",
                  "deleting a missing key raises 26001 from registry_consumer.cRegistry");
        }
    } catch (const RaisedError& error) {
        std::printf("FAILED: raised %ld\n", static_cast<long>(error.Number()));
        return 1;
    }
    cRegistry parent;
    parent.ClassKey(HKEY_CURRENT_USER);
    parent.SectionKey(L"Software\\KelvaneTests");
    try {
        parent.DeleteKey();  // only when empty; another test may still use it
    } catch (const RaisedError&) {
    }
    return failures == 0 ? 0 : 1;
}
