#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>

namespace vexa {

// Writes "<name of the calling function> <message>\n" to standard error: the library's one
// form of diagnostic line. Callers report once, where the fault is found, and then return
// their empty result.
void writeDiagnostic(std::string_view message,
                     const std::source_location& where = std::source_location::current());

// The same line under a signature text that a caller pins (messages whose signature other
// programs or tests match, or a report made on behalf of another function). An empty
// signature writes the message alone: lines whose whole text others match.
void writeDiagnosticAs(std::string_view signature, std::string_view message);

// The qualified name inside a compiler's function signature, without return type, parameters
// or template arguments: "vexa::decodeJpegDirectly" of
// "vexa::DirectJpegOutcome vexa::decodeJpegDirectly(const std::string&, ...)".
std::string_view functionName(std::string_view signature);

// Running out of memory is the one failure the application words for the user ("not enough
// memory to merge these photos"): the library function that catches std::bad_alloc reports it
// and counts it here; a caller that compares the count before and after its call knows that its
// empty result (or a result with parts missing) came from there, whichever thread ran short.
void noteOutOfMemory();
uint64_t outOfMemoryCount();

// The same line, built printf-style.
[[gnu::format(printf, 2, 3)]] void writeDiagnosticf(const std::source_location& where, const char* format, ...);

}  // namespace vexa
