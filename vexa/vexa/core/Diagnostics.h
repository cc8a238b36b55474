#pragma once

#include <source_location>
#include <string_view>

namespace vexa {

// Writes "<signature of the calling function> <message>\n" to standard error: the library's
// one form of diagnostic line. Callers report once, where the fault is found, and then
// return their empty result.
void writeDiagnostic(std::string_view message,
                     const std::source_location& where = std::source_location::current());

// The same line under a signature text that a caller pins (messages whose signature other
// programs or tests match, or a report made on behalf of another function). An empty
// signature writes the message alone: lines whose whole text others match.
void writeDiagnosticAs(std::string_view signature, std::string_view message);

// The same line, built printf-style.
[[gnu::format(printf, 2, 3)]] void writeDiagnosticf(const std::source_location& where, const char* format, ...);

}  // namespace vexa
