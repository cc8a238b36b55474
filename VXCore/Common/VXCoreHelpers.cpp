/*
 * Checks pixel sizes read from image paths, one against a fixed minimum, several against the
 * first.
 */
#include "VXCore/Common/VXCoreHelpers.h"

#include "VXCore/Utils/VXImageUtils.h"

bool VXCoreHelpers::validateMinSizeForImagePath(const std::string& path) {
    const ns::Size size = VXImageUtils::sizeForImageWithPath(path);
    return size.width >= 50 && size.height >= 50;
}

// Unreadable files count as size zero, so two of them match each other.
bool VXCoreHelpers::validateSizeForImagePaths(const std::vector<std::string>& paths) {
    if (paths.size() < 2) return true;
    const ns::Size first = VXImageUtils::sizeForImageWithPath(paths.front());
    for (size_t i = 1; i < paths.size(); ++i)
        if (VXImageUtils::sizeForImageWithPath(paths[i]) != first) return false;
    return true;
}
