#include <vexa/core/Diagnostics.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace vexa {

void writeDiagnostic(std::string_view message, const std::source_location& where) {
    // One fputs per line so lines from several threads do not interleave.
    std::string line;
    line.reserve(256);
    line += where.function_name();
    line += ' ';
    line += message;
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

void writeDiagnosticf(const std::source_location& where, const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    writeDiagnostic(buffer, where);
}

}  // namespace vexa
