#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <Platform/ImageIO/Properties.h>

#include "Platform/Foundation/Geometry.h"

// One export request: the source, the options chosen for it and the writer's properties.
class VXExportSheetInfo {
public:
    std::string filePath;
    ns::Size size;
    ns::Size constrainingSize;
    uint64_t resizeType = 0;
    uint64_t depth = 16;
    uint64_t sharpenLevel = 0;
    int64_t colorspace = 0;
    imageio::Dictionary properties;
    std::string uti;

    static std::shared_ptr<VXExportSheetInfo> defaultInfo() { return std::make_shared<VXExportSheetInfo>(); }
    // From anything with a path and a size: the file's properties, without orientation.
    template <class ImageInfo>
    static std::shared_ptr<VXExportSheetInfo> exportSheetInfoFromImageInfo(const ImageInfo& info) {
        return exportSheetInfoWithPath(info.path(), info.size());
    }
    static std::shared_ptr<VXExportSheetInfo> exportSheetInfoWithPath(const std::string& path, ns::Size size);
};
