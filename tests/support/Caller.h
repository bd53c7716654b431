#pragma once
// Lets a checking helper's failures name the line that called it, not only the helper's own line: the helper
// takes `std::source_location caller = std::source_location::current()` as its last parameter and opens a
// `CallerTrace` first.
#include <gtest/gtest.h>

#include <source_location>

namespace testing_support {

class CallerTrace {
public:
    explicit CallerTrace(const std::source_location& caller)
        : trace_(caller.file_name(), static_cast<int>(caller.line()), "called from here") {}

private:
    ::testing::ScopedTrace trace_;
};

}  // namespace testing_support
