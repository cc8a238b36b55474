#include "Platform/VXServices/VXSLogger.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "Platform/Foundation/Path.h"

void VXSLog(const std::source_location& where, const char* format, ...) {
    char message[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    const std::string file = ns::path::lastPathComponent(where.file_name());
    // One write per line, so lines from several threads do not interleave.
    std::string line = file + ":" + std::to_string(where.line()) + " " + where.function_name() + ": " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
