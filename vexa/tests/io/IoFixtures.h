#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <vexa/image/ImageData/ImageData.h>

// Small pictures written on the fly for the image-input tests.
namespace iofix {

enum class JpegKind { Rgb, Grey, Cmyk };

// A w x h JPEG whose pixel (x, y) is pattern(x, y) in the kind's components (RGB: r, g, b
// from the gradient below; grey: one value; CMYK: the constant cmyk). Quality 95, no
// subsampling, so flat areas come back within a step or two.
std::vector<uint8_t> encodeJpeg(int w, int h, JpegKind kind = JpegKind::Rgb, const uint8_t cmyk[4] = nullptr);
// Any JPEG: `pixel(x, y, samples)` fills each pixel's 1 (grey), 3 (RGB) or 4 (CMYK) samples;
// without `fullChroma` libjpeg's default 2x2 chroma subsampling; each `app2` payload becomes an
// APP2 marker after the header.
std::vector<uint8_t> encodeJpegWith(int w, int h, int components, int quality, bool fullChroma,
                                    const std::vector<std::vector<uint8_t>>& app2,
                                    const std::function<void(int, int, uint8_t*)>& pixel);
// The gradient written by encodeJpeg for RGB: r = x * 255 / (w - 1), g = y * 255 / (h - 1), b = 64.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::string& path);

// The full development of a raw on the classic road, as an HDR bracket's full open makes it;
// empty when the raw does not open.
vexa::ImageDataPtrConst developedOnTheRawRoad(const std::string& path);

// Adds EXIF or XMP values to an existing file through exiv2: (key, value text) pairs, the
// value parsed by exiv2 according to the key's type.
void setExif(const std::string& path, const std::vector<std::pair<std::string, std::string>>& tags);
void setXmp(const std::string& path, const std::vector<std::pair<std::string, std::string>>& tags);

// A little-endian TIFF put together tag by tag: directory 0 is the first directory, the others
// its sub-directories. Enough to make DNG containers of any shape for the DNG reader.
class TiffBuilder {
public:
    // Adds a directory and returns its index.
    int directory();
    void shorts(int dir, uint16_t tag, const std::vector<uint16_t>& v);
    void longs(int dir, uint16_t tag, const std::vector<uint32_t>& v);
    void bytes(int dir, uint16_t tag, const std::vector<uint8_t>& v);
    void ascii(int dir, uint16_t tag, const std::string& s);
    void srationals(int dir, uint16_t tag, const std::vector<double>& v);
    void rationals(int dir, uint16_t tag, const std::vector<double>& v);
    void floats(int dir, uint16_t tag, const std::vector<float>& v);
    // One uncompressed strip of pixel data, with its offset and byte-count tags.
    void strip(int dir, const std::vector<uint8_t>& pixels);
    std::vector<uint8_t> build() const;

private:
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        std::vector<uint8_t> value;
        int blob = -1;  // the value is the offset of this blob
    };
    std::vector<std::vector<Entry>> dirs_;
    std::vector<std::vector<uint8_t>> blobs_;
};

// A DNG container with a w x h 8-bit grey raw image in a sub-directory. `profile` adds a
// colour matrix (and a second one, calibration illuminants and the camera model); `mask` adds a
// transparency mask of the raw size; `crop` adds a default crop (x, y, w, h); `orientation` the
// first directory's orientation; a `baselineExposure` other than 0 its BaselineExposure tag.
struct MiniDng {
    int width = 16, height = 12;
    bool dngVersion = true;
    bool profile = true;
    std::vector<uint8_t> mask;
    bool maskDeflated = false;  // the mask's strip deflated (compression 8) instead of stored
    // The size the mask's directory declares, the raw size when 0; a forged file declares more
    // than `mask` holds.
    uint32_t maskWidth = 0, maskHeight = 0;
    std::vector<double> crop;
    std::vector<double> neutral = {0.5, 1.0, 0.6};
    int orientation = 1;
    double baselineExposure = 0;
    // Non-empty: the raw image is linear camera RGB instead (LinearRaw, 16 bits, width x height
    // pixels of r, g, b), every pixel this one.
    std::vector<uint16_t> linearRgb;
    // Non-empty: the raw image is an RGGB colour-filter mosaic instead (16 bits, width x height
    // samples, row by row), with its black and white levels.
    std::vector<uint16_t> cfa;
    uint16_t blackLevel = 0, whiteLevel = 65535;
    // Profile tags beyond the colour matrices: a forward matrix (9 values), a hue/sat map and a
    // look table ({hue, sat, val divisions} and their deltas), a tone curve (x0, y0, x1, ...).
    std::vector<double> forwardMatrix;
    std::vector<uint32_t> hueSatDims, lookDims;
    std::vector<float> hueSatDeltas, lookDeltas, toneCurve;
    std::vector<uint8_t> build() const;
};

}  // namespace iofix
