#include <vexa/core/Diagnostics.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace vexa {

void writeDiagnosticAs(std::string_view signature, std::string_view message) {
    // One fputs per line so lines from several threads do not interleave.
    std::string line;
    line.reserve(signature.size() + message.size() + 2);
    if (!signature.empty()) {
        line += signature;
        line += ' ';
    }
    line += message;
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

void writeDiagnostic(std::string_view message, const std::source_location& where) {
    writeDiagnosticAs(where.function_name(), message);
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
