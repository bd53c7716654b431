#pragma once
// The one owner type for registry key handles: every member that opens a key holds it in one of these, so the
// key is closed on every path out, a raise included.
#include <windows.h>

#include "common/UniqueHandle.h"

struct RegKeyTraits {
    using handle_type = HKEY;
    static handle_type invalid() noexcept { return nullptr; }
    static void close(handle_type key) noexcept { RegCloseKey(key); }
};

using UniqueRegKey = UniqueHandle<RegKeyTraits>;
