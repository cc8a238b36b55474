#pragma once

#include <string>

#include <Platform/ImageIO/Image.h>

namespace imageio::detail {

// One baseline JPEG file of a grey or RGB image of 8 or 16 bits (16-bit samples keep their high
// byte; alpha and padding are dropped); quality 0 to 1. False, with the file possibly partial,
// when the image cannot be encoded or written. A large picture is coded in `strips` (0: as many
// as the cores, for pictures of 4 MP and more) side by side, joined by restart markers: the
// pixels decoded are those of one stream.
bool writeJpeg(const std::string& path, const Image& image, double quality, unsigned strips = 0);

}  // namespace imageio::detail
