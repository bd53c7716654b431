// Writes, reads, lists and deletes a value of its own under HKEY_CURRENT_USER through the installed accessor.
// Exit code 0 when every step answered what it should.
#include <cstdio>
#include <string>

#include "registry/cRegistry.h"

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok) ++failures;
}

}  // namespace

int main() {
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
