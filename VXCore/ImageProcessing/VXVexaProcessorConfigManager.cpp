/*
 * Parses a JSON file and pushes the switches in its "VexaFlags" object into the shared image
 * reader and into a static setting of the effects provider. Reading and parsing finish before the
 * first setter runs, so a failure there leaves the flags as they were. Nothing is reset
 * beforehand: a flag that the file does not mention keeps its present value.
 */
#include "VXCore/ImageProcessing/VXVexaProcessorConfigManager.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXImageReader.h"

namespace {
const char* const kDomain = "VXVexaProcessorConfigManager";
}

bool VXVexaProcessorConfigManager::loadFromFile(const std::string& path, ns::Error* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        VXSLOG("Couldn't read the processor configuration at path: %s", path.c_str());
        ns::setError(error, ns::CocoaErrorDomain, 260, "The configuration file could not be read.");
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    // The last argument turns parse exceptions off, so malformed or empty text comes back as a
    // discarded value, which the next test turns into an error.
    const auto root = nlohmann::json::parse(text.str(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        VXSLOG("The processor configuration is not a JSON object: %s", path.c_str());
        ns::setError(error, kDomain, 1, "The configuration file is not valid JSON.");
        return false;
    }
    const auto flags = root.find("VexaFlags");
    // A configuration without flags is valid: the call succeeds and changes nothing.
    if (flags == root.end() || !flags->is_object()) return true;
    auto& reader = VXImageReader::sharedReader();
    for (const auto& [key, value] : flags->items()) {
        bool on;
        // Numbers work as switches too: 0 and 0.0 mean off, 1, -1 or 0.5 mean on. A string such as
        // "true", or null, is skipped and leaves its flag unchanged.
        if (value.is_boolean())
            on = value.get<bool>();
        else if (value.is_number())
            on = value.get<double>() != 0.0;
        else
            continue;
        if (key == "ImageReaderAppliesRAWDevelop")
            reader.setApplyRawDevelop(on);
        else if (key == "ReplaceEffectIDIntoRawID")
            VXIPEffectsProvider::setReplaceEffectIDIntoRawID(on);
        else if (key == "ImageReaderNewOpenMethod")
            reader.setUseNewOpenMethod(on);
        else if (key == "ImageReaderFineDenoise")
            reader.setFineDenoise(on);
        else if (key == "ImageReaderFastRawPreview")
            reader.setFastRawPreview(on);
    }
    return true;
}
