#pragma once

#include <string>

#include <Platform/ImageIO/Image.h>

namespace imageio::detail {

// One baseline JPEG file of a grey or RGB image of 8 or 16 bits (16-bit samples keep their high
// byte; alpha and padding are dropped); quality 0 to 1. False, with the file possibly partial,
// when the image cannot be encoded or written.
bool writeJpeg(const std::string& path, const Image& image, double quality);

}  // namespace imageio::detail
