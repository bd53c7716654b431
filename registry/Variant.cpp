/*
 * Derives a Variant's automation number, integer and text from the kind it holds; a kind without
 * an integer or text form yields nullopt.
 */
#include "registry/Variant.h"

uint16_t Variant::VarType() const noexcept {
    switch (GetKind()) {
        case Kind::Empty: return kVtEmpty;
        case Kind::Int16: return kVtI2;
        case Kind::Int32: return kVtI4;
        case Kind::Text: return kVtBstr;
        case Kind::Bytes: return kVtByteArray;
        case Kind::Array: return kVtVariantArray;
        case Kind::Missing: return kVtError;
    }
    // Reached when no case matches, as for a variant left valueless by an exception.
    return kVtEmpty;
}

std::optional<int32_t> Variant::IntegerValue() const noexcept {
    if (GetKind() == Kind::Int16) return static_cast<int32_t>(AsInt16());
    if (GetKind() == Kind::Int32) return AsInt32();
    return std::nullopt;
}

std::optional<std::wstring> Variant::TextForm() const {
    if (GetKind() == Kind::Text) return AsText();
    if (GetKind() == Kind::Empty) return std::wstring();
    // This tests the optional, not the number, so a held 0 still gives "0".
    if (auto number = IntegerValue()) return std::to_wstring(*number);
    return std::nullopt;
}
