#pragma once

#include <string>

#include "Platform/Foundation/UserDefaults.h"

// The string stored under the user-default key; empty when none is.
inline std::string stored(const char* key) {
    const auto v = ns::UserDefaults::standardUserDefaults().objectForKey(key);
    return v && v->asString() ? *v->asString() : std::string();
}
