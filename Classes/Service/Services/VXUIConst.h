#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Classes/Service/Services/VXModeService.h"

// A command's number. Every mark but −1 lies between 100 and 243.
using VXUIMark = int64_t;
inline constexpr VXUIMark VXUIMarkNotFound = -1;

// The commands by name (VXUICommands.def); a switch over a mark names its cases with these.
enum : VXUIMark {
#define VX_UI_COMMAND(identifier, mark) identifier = mark,
#include "Classes/Service/Services/VXUICommands.def"
#undef VX_UI_COMMAND
};

class VXUIConst {
public:
    // Mode number to the name the user-interface rules use as its column key; a new map on each
    // call.
    static std::map<VXMode, std::string> modeDict();
    // Mark to command identifier; −1 is the failed lookup and 203 has no command.
    static std::map<VXUIMark, std::string> uiIdDict();
    // Key code to (exact modifier flags to mark).
    static std::map<uint16_t, std::map<uint64_t, VXUIMark>> hotKeyDict();
};
