#pragma once

#include <map>
#include <string>

#include "Classes/Service/Services/VXModeService.h"

class VXUIConst {
public:
    // Mode number to the name the user-interface rules use as its column key; a new map on each
    // call.
    static std::map<VXMode, std::string> modeDict();
};
