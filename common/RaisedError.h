#pragma once
// The error record raised to a caller: a 32-bit signed number, a source and a description. It is what the
// top-level error report shows when nothing handles it. Where a Win32 call failed, it also keeps that call's
// system error code, which the number does not always carry (the accessor's numbers are its own).
#include <windows.h>

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "common/Text.h"

class RaisedError : public std::exception {
public:
    RaisedError(int32_t number, std::wstring source, std::wstring description, DWORD systemCode = ERROR_SUCCESS)
        : number_(number),
          source_(std::move(source)),
          description_(std::move(description)),
          systemCode_(systemCode),
          what_(text::ToUtf8(description_)) {}

    int32_t Number() const noexcept { return number_; }
    const std::wstring& Source() const noexcept { return source_; }
    const std::wstring& Description() const noexcept { return description_; }
    // The failed call's GetLastError or LSTATUS; ERROR_SUCCESS when no system call failed.
    DWORD SystemCode() const noexcept { return systemCode_; }

    // The description, in UTF-8.
    const char* what() const noexcept override { return what_.c_str(); }

private:
    int32_t number_;
    std::wstring source_;
    std::wstring description_;
    DWORD systemCode_;
    std::string what_;
};
