#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <Platform/ImageIO/ImageDestination.h>

// Small JPEG files with a camera record, for the tests that read shooting data.
namespace vxtest {

namespace exifjpeg {

inline void put16(std::string& s, uint16_t v) { s += char(v & 0xFF), s += char(v >> 8); }
inline void put32(std::string& s, uint32_t v) { put16(s, uint16_t(v & 0xFFFF)), put16(s, uint16_t(v >> 16)); }
inline void entry(std::string& s, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    put16(s, tag), put16(s, type), put32(s, count), put32(s, value);
}

}  // namespace exifjpeg

// A little-endian EXIF block: orientation in IFD 0; ISO speed, digitised date and owner name
// in the EXIF IFD.
inline std::string exifBlock(uint16_t orientation, const std::string& digitized) {
    using namespace exifjpeg;
    std::string t = "II*";
    t += '\0';
    put32(t, 8);
    put16(t, 2);                                   // IFD 0 at 8: 2 entries, 30 bytes
    entry(t, 0x0112, 3, 1, orientation);
    entry(t, 0x8769, 4, 1, 38);                    // EXIF IFD
    put32(t, 0);
    const uint32_t data = 38 + 2 + 3 * 12 + 4;     // after the EXIF IFD
    put16(t, 3);
    entry(t, 0x8827, 3, 1, 400);
    entry(t, 0x9004, 2, 20, data);
    entry(t, 0xA430, 2, 6, data + 20);
    put32(t, 0);
    t += digitized.substr(0, 19);
    t.resize(data + 19, ' ');
    t += '\0';
    t += "Owner";
    t += '\0';
    return "Exif" + std::string(2, '\0') + t;
}

// A 40 × 20 JPEG carrying the EXIF block.
inline std::string writeJpegWithExif(const std::filesystem::path& path, uint16_t orientation, const std::string& digitized) {
    auto image = std::make_shared<imageio::Image>();
    image->width = 40;
    image->height = 20;
    image->bytesPerRow = 120;
    image->pixels.assign(120 * 20, 100);
    const std::string plain = (path.string() + ".plain.jpg");
    auto destination = imageio::ImageDestination::createWithPath(plain, "public.jpeg", 1);
    destination->addImage(image);
    EXPECT_TRUE(destination->finalize());
    std::ifstream in(plain, std::ios::binary);
    std::string jpeg((std::istreambuf_iterator<char>(in)), {});
    const std::string block = exifBlock(orientation, digitized);
    std::string app1 = "\xFF\xE1";
    app1 += char((block.size() + 2) >> 8), app1 += char((block.size() + 2) & 0xFF);
    std::ofstream(path, std::ios::binary) << jpeg.substr(0, 2) << app1 << block << jpeg.substr(2);
    return path.string();
}

}  // namespace vxtest
