// Input: the bytes of a picture of any kind, opened as the platform's image sources open one
// (HEIF, raw, the raster decoders, tags only): its type, properties and, for pictures of a
// size the fuzzer's memory limit allows, its pixels.
#include <cstdint>
#include <vector>

#include <Platform/ImageIO/ImageSource.h>
#include <Platform/ImageIO/Properties.h>

#include "MagickUnwind.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 18)) return 0;
    const auto source = imageio::ImageSource::createWithData(std::vector<uint8_t>(data, data + size));
    if (!source) return 0;
    (void)source->type();
    (void)source->status();
    const auto properties = source->copyProperties(0);
    if (!properties) return 0;
    const double w = properties->number(imageio::key::PixelWidth), h = properties->number(imageio::key::PixelHeight);
    if (w > 0 && h > 0 && w * h <= 4e6) (void)source->createImage(0);
    return 0;
}
