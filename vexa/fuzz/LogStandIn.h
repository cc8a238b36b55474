#pragma once

// The library log stands outside what these targets test: its entry points are defined here,
// once per target, and drop what they are given.
#include <vexa/utils/Log/Log.h>

namespace vexa {
void LogComment(const char*, ...) {}
void LogPerformance(const char*, ...) {}
void LogWarning(const char*, ...) {}
void LogError(const char*, ...) {}
void LogCriticalError(const char*, ...) {}
}  // namespace vexa
