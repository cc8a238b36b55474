#pragma once

#include <string>

#include "Platform/Foundation/Error.h"

// Reads the engine's JSON configuration ("VexaFlags") once at start-up and sets the flags of the
// shared image reader and of the effects provider.
class VXVexaProcessorConfigManager {
public:
    // False, with a log line and the error when asked for, when the file cannot be read or is
    // not a JSON object; nothing is applied then.
    static bool loadFromFile(const std::string& path, ns::Error* error = nullptr);
};
