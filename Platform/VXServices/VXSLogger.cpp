/*
 * Formats a log message behind its source position, writes it to standard error and, when an
 * output path is set, appends it to that file. The paths are process-wide state behind one mutex,
 * shared by the logger object and the free logging function.
 */
#include "Platform/VXServices/VXSLogger.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include <vexa/core/Diagnostics.h>

#include "Platform/Foundation/Path.h"

namespace {
// Guards both paths and the append to the output file. It is not recursive, so code that holds it
// must not log or call the path accessors.
std::mutex gLoggerMutex;
std::string gConfigPath, gOutputPath;
}  // namespace

VXLogger& VXLogger::instance() {
    static VXLogger logger;
    return logger;
}

void VXLogger::setConfigPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(gLoggerMutex);
    gConfigPath = path;
}

void VXLogger::setOutputPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(gLoggerMutex);
    gOutputPath = path;
}

std::string VXLogger::configPath() const {
    std::lock_guard<std::mutex> lock(gLoggerMutex);
    return gConfigPath;
}

std::string VXLogger::outputPath() const {
    std::lock_guard<std::mutex> lock(gLoggerMutex);
    return gOutputPath;
}

void VXSLog(const std::source_location& where, const char* format, ...) {
    char message[2048];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 2047 characters plus the terminating null.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    const std::string file = ns::path::lastPathComponent(where.file_name());
    // One write per line, so lines from several threads do not interleave.
    // The function's name alone, as the library's diagnostics give it: a whole signature buries the message.
    std::string line = file + ":" + std::to_string(where.line()) + " " + std::string(vexa::functionName(where.function_name())) +
                       ": " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::lock_guard<std::mutex> lock(gLoggerMutex);
    if (gOutputPath.empty()) return;
    // Opened and closed for each line, so a changed path takes effect with the next one; a file
    // that cannot be opened is skipped silently.
    if (std::FILE* f = std::fopen(gOutputPath.c_str(), "a")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
}
