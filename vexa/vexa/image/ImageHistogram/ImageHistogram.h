#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImageData/ImageData.h>

namespace vexa {

// Channel selection: the float chart reads it as bits (15 shows all four); the 8-bit chart
// knows the four single values and draws red, green and blue together for anything else.
enum HistogramTypeEnum : int32_t {
    HistogramType_Red = 1,
    HistogramType_Green = 2,
    HistogramType_Blue = 4,
    HistogramType_Luminance = 8,
};

// Colours of the 8-bit chart, components 0..255.
struct HistogramColors {
    struct Color {
        int r = 0, g = 0, b = 0;
    };
    Color red, green, blue, luminance, background, single;
};

// Red, green, blue and BT.709 luminance counts of an RGB float image in 256 bins each, drawn as
// bar charts. Counts above 2.5 % of the pixels are clipped so that one bin does not flatten
// the rest.
class ImageHistogram {
public:
    static constexpr int kBinCount = 256;
    static constexpr int kChannelCount = 4;

    ImageHistogram() = default;
    ImageHistogram(const ImageHistogram&) = delete;
    ImageHistogram& operator=(const ImageHistogram&) = delete;

    void calculateHistogram(ImageDataPtrConst image);
    // Counter of bin b (0..255) in channel c (0 red, 1 green, 2 blue, 3 luminance); 0 before a count.
    uint64_t count(int bin, int channel) const;

    // The chart as an image, fixed channel colours added up on black; empty on failure.
    ImagePtr getImageHistogram(HistogramTypeEnum type, Size size) const;
    // The chart as 8-bit RGB with the caller's colours; empty on failure.
    std::shared_ptr<_ImageData<PixelRGB_8>> getImageHistogram(HistogramTypeEnum type, Size size,
                                                               std::shared_ptr<HistogramColors> colors,
                                                               bool singleColor) const;

private:
    struct Bars;
    bool bars(Size size, Bars& out) const;

    std::vector<uint64_t> _bins;  // bin-major: bin b, channel c at b * 4 + c
    ImageDataPtrConst _source;
};

}  // namespace vexa
