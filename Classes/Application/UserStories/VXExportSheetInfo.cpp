/*
 * Builds the export request for one source file, starting from the defaults.
 */
#include "Classes/Application/UserStories/VXExportSheetInfo.h"

#include "VXCore/Utils/VXImageUtils.h"

std::shared_ptr<VXExportSheetInfo> VXExportSheetInfo::exportSheetInfoWithPath(const std::string& path, ns::Size size) {
    auto info = defaultInfo();
    // If no properties are read, the dictionary stays empty.
    if (auto properties = VXImageUtils::imagePropertiesAtPath(path)) info->properties = std::move(*properties);
    info->size = size;
    info->filePath = path;
    return info;
}
