#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Small pictures written on the fly for the image-input tests.
namespace iofix {

enum class JpegKind { Rgb, Grey, Cmyk };

// A w x h JPEG whose pixel (x, y) is pattern(x, y) in the kind's components (RGB: r, g, b
// from the gradient below; grey: one value; CMYK: the constant cmyk). Quality 95, no
// subsampling, so flat areas come back within a step or two.
std::vector<uint8_t> encodeJpeg(int w, int h, JpegKind kind = JpegKind::Rgb, const uint8_t cmyk[4] = nullptr);
// The gradient written by encodeJpeg for RGB: r = x * 255 / (w - 1), g = y * 255 / (h - 1), b = 64.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::string& path);

// Adds EXIF or XMP values to an existing file through exiv2: (key, value text) pairs, the
// value parsed by exiv2 according to the key's type.
void setExif(const std::string& path, const std::vector<std::pair<std::string, std::string>>& tags);
void setXmp(const std::string& path, const std::vector<std::pair<std::string, std::string>>& tags);

}  // namespace iofix
