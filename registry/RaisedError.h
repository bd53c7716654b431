#pragma once
// The error record raised to a caller: a 32-bit signed number, a source and a description.
// It is what the top-level error report shows when nothing handles it.
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

class RaisedError : public std::exception {
public:
    RaisedError(int32_t number, std::wstring source, std::wstring description)
        : number_(number), source_(std::move(source)), description_(std::move(description)) {}

    int32_t Number() const noexcept { return number_; }
    const std::wstring& Source() const noexcept { return source_; }
    const std::wstring& Description() const noexcept { return description_; }

    const char* what() const noexcept override { return "RaisedError"; }

private:
    int32_t number_;
    std::wstring source_;
    std::wstring description_;
};
