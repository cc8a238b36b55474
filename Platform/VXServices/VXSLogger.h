#pragma once

#include <source_location>

// The services framework's log: one line on standard error, behind the prefix of source file,
// line and function ("file:line function: ").
[[gnu::format(printf, 2, 3)]] void VXSLog(const std::source_location& where, const char* format, ...);

#define VXSLOG(...) VXSLog(std::source_location::current(), __VA_ARGS__)
