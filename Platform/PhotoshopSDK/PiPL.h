#pragma once

// The plug-in property list of a filter bundle, written as the resource file the bundle keeps
// under "Contents/Resources": a resource-fork layout holding one 'PiPL' resource whose
// properties are big-endian records (vendor "8BIM", key, id 0, length, data padded to 4 bytes).

#include <cstdint>
#include <string>
#include <vector>

namespace pisdk {

struct PiPLProperty {
    std::string key;  // four characters
    std::vector<uint8_t> data;
};

// Property data helpers.
std::vector<uint8_t> piplFourCC(const std::string& code);
std::vector<uint8_t> piplPascalString(const std::string& text);  // at most 255 bytes kept
std::vector<uint8_t> piplInt32(uint32_t value);

// The "kind", "name", "mi64" (entry point), "vers" and "catg" properties of a filter.
std::vector<PiPLProperty> filterProperties(const std::string& name, const std::string& category,
                                           const std::string& entryPoint, uint32_t version);
// The whole resource file.
std::vector<uint8_t> makeResourceFile(const std::vector<PiPLProperty>& properties);

}  // namespace pisdk
