#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <Platform/ImageIO/Image.h>

namespace imageio {

// A colour space made from an ICC profile.
struct ColorSpace {
    ColorModel model = ColorModel::RGB;
    std::vector<uint8_t> iccProfile;
};

using ColorSpaceRef = std::shared_ptr<const ColorSpace>;

// Null when the bytes are no ICC profile of a grey, RGB or CMYK space.
ColorSpaceRef createColorSpaceWithICCProfile(const void* bytes, size_t size);

}  // namespace imageio
