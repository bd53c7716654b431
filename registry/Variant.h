#pragma once
// A tagged value that owns its contents: copying a Variant copies its text or array.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class Variant {
public:
    enum class Kind { Empty, Int16, Int32, Text, Bytes, Array, Missing };

    // Automation kind numbers, as callers of the accessor know them.
    static constexpr uint16_t kVtEmpty = 0;
    static constexpr uint16_t kVtI2 = 2;
    static constexpr uint16_t kVtI4 = 3;
    static constexpr uint16_t kVtBstr = 8;
    static constexpr uint16_t kVtError = 10;  // the missing-argument marker
    static constexpr uint16_t kVtByteArray = 8209;
    static constexpr uint16_t kVtVariantArray = 8204;

    Variant() = default;
    Variant(int16_t value) : value_(value) {}
    Variant(int32_t value) : value_(value) {}
    Variant(std::wstring value) : value_(std::move(value)) {}
    Variant(const wchar_t* value) : value_(std::wstring(value)) {}
    Variant(std::vector<uint8_t> bytes) : value_(std::move(bytes)) {}
    Variant(std::vector<Variant> items) : value_(std::move(items)) {}

    static Variant MissingArgument() {
        Variant v;
        v.value_ = Missing{};
        return v;
    }

    Kind GetKind() const noexcept { return static_cast<Kind>(value_.index()); }
    uint16_t VarType() const noexcept;

    bool IsEmpty() const noexcept { return GetKind() == Kind::Empty; }
    bool IsInteger() const noexcept { return GetKind() == Kind::Int16 || GetKind() == Kind::Int32; }

    // Accessors for the held kind; calling one for another kind is a programming error (std::bad_variant_access).
    int16_t AsInt16() const { return std::get<int16_t>(value_); }
    int32_t AsInt32() const { return std::get<int32_t>(value_); }
    const std::wstring& AsText() const { return std::get<std::wstring>(value_); }
    const std::vector<uint8_t>& AsBytes() const { return std::get<std::vector<uint8_t>>(value_); }
    const std::vector<Variant>& AsArray() const { return std::get<std::vector<Variant>>(value_); }

    // The integer of an Int16 or Int32, widened with its sign.
    std::optional<int32_t> IntegerValue() const noexcept;

    // The text form: a text unchanged, an integer as decimal digits, empty as the empty text.
    // Arrays and the missing marker have none.
    std::optional<std::wstring> TextForm() const;

    friend bool operator==(const Variant&, const Variant&) = default;

private:
    struct Missing {
        friend bool operator==(const Missing&, const Missing&) = default;
    };
    std::variant<std::monostate, int16_t, int32_t, std::wstring, std::vector<uint8_t>, std::vector<Variant>, Missing>
        value_;
};
