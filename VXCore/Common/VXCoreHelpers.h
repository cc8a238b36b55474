#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Size checks of image files and the tag text of a layer type. Class methods only.
class VXCoreHelpers {
public:
    // At least 50 × 50 pixels; an unreadable file is size zero.
    static bool validateMinSizeForImagePath(const std::string& path);
    // Fewer than two paths, or all of the first one's pixel size.
    static bool validateSizeForImagePaths(const std::vector<std::string>& paths);
    static std::string layerTagForLayerType(uint64_t layerType) { return std::to_string(layerType); }
};
