#pragma once

#include <source_location>
#include <string>

// The services framework's log: one line on standard error, behind the prefix of source file,
// line and function ("file:line function: ").
[[gnu::format(printf, 2, 3)]] void VXSLog(const std::source_location& where, const char* format, ...);

// The services framework's logger: lines also go to the output file once one is set.
class VXLogger {
public:
    static VXLogger& instance();
    void setConfigPath(const std::string& path);
    void setOutputPath(const std::string& path);
    std::string configPath() const;
    std::string outputPath() const;
};

#define VXSLOG(...) VXSLog(std::source_location::current(), __VA_ARGS__)
