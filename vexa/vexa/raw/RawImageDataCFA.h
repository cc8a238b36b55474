#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <vexa/image/ImageData/ImageData.h>
#include <vexa/raw/RawImageData.h>

namespace vexa {

namespace raw_detail {
// What the reduced render reads of a colour-filter frame: its samples (width to a row), the
// colours of the 6 x 6 period, each colour's clip level (a sample at or above it clipped) and
// white balance.
struct ReducedFrame {
    const uint16_t* samples;
    int width;
    std::array<std::array<uint8_t, 6>, 6> pattern;
    int clip[3];
    float wb[3];
};
// One output row of the reduced render: w cells, cell i over columns columns[i] to
// columns[i + 1] - 1 and rows y0 to y1 - 1. With `straight`, cells of 2 x 2 samples of a Bayer
// layout take a path of their own (eight at a time in AVX2 lanes where the processor has them):
// the same bits.
void reducedRow(const ReducedFrame& frame, const int* columns, int w, int y0, int y1, PixelRGB<float>* out,
                bool straight = true);
}  // namespace raw_detail

// Colour-filter samples: one 16-bit value per photosite (65535 = full scale) and the colour of
// each site by position.
class RawImageDataCFA : public RawImageData {
public:
    RawImageDataCFA(int width, int height, Rect visibleRect, std::shared_ptr<ImageProcessingStatus> status);
    ~RawImageDataCFA() override;

    void extractClippedWhitesMask(float factor) override;
    int reductionFactor() const override { return 3; }
    // 0 red, 1 green, 2 blue for the sample at column x, row y (both non-negative).
    virtual int filterColor(int x, int y) const = 0;

    // Writes every pixel of `image` as the white-balanced mean of its cell of `rect`, each
    // colour on its own; a cell holding a sample at or above its colour's clip level becomes
    // neutral at the largest of its three means. `noiseLevel` is not used. Throws
    // std::runtime_error "getPixelsFromArea: incorrect area" for a rect outside the data.
    void renderDownsampledFast(Rect rect, _ImageData<PixelRGB<float>>* image, float wbRed, float wbGreen,
                               float wbBlue, float noiseLevel, std::shared_ptr<CamerasProfiles::profile_t> profile);

    // Demosaics a width x height white-balanced plane into width x height pixels; the plane is
    // the render's scratch, which the demosaic may overwrite.
    using DemosaicFunction = std::function<void(float* plane, PixelRGB<float>* out, int width, int height, float noiseLevel)>;
    // The road shared by both layouts: fast reduced render, or white-balanced plane, demosaic,
    // detail pass, highlight recovery and the output stage; the white balance comes off last.
    void renderCommon(Rect rect, _ImageData<PixelRGB<float>>* image, float wbRed, float wbGreen, float wbBlue,
                      float noiseLevel, std::shared_ptr<CamerasProfiles::profile_t> profile, LensCorrectionData* lens,
                      const QuarnelExifData& exif, const DemosaicFunction& demosaic, bool enhanceDetails);

    // The multipliers that make the scene's mean grey (red, green, blue, 1 / channel mean), from
    // the 8 x 8 blocks that hold no sample near the sensor's top: the balance dcraw measures for
    // a camera that recorded none. Empty when every block saw a clipped sample or a colour is
    // missing. With `straight`, the 8 x 8 blocks of a Bayer layout take sixteen bytes a row in
    // SSE lanes (the same multipliers).
    std::optional<std::array<float, 3>> greyWorldMultipliers(bool straight = true) const;

    // Evens out the two green phases of Bayer data, leaving a 6-sample border alone.
    void greenEquilibrateGlobal();

    // The colours of the 6 x 6 period (Bayer repeats every 2, X-Trans every 6 samples).
    std::array<std::array<uint8_t, 6>, 6> filterPattern() const;

    // width x height samples, row by row, zero at construction.
    LargeArray<uint16_t> rawValues;
    // The demosaiced image of the last full render into a smaller or cut output (a render of
    // the whole frame at full size fills the output itself and leaves this empty).
    std::shared_ptr<_ImageData<PixelRGB<float>>> fullImage;
};

}  // namespace vexa
