#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <vexa/core/Geometry.h>
#include <vexa/core/PixelTypes.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>
#include <vexa/camera_profiles/CamerasProfiles.h>

struct noiseprofile_t;

namespace vexa {

class ImageProcessingStatus;
template <typename T>
class _ImageData;
struct LensCorrectionData;
struct QuarnelExifData;

// The largest median over the windows of a width x height plane of bytes, each window 2r + 1
// samples a side around a sample with the plane's edges repeated (the median filter's windows):
// the largest of the clip levels' medians. 0 for an empty plane; throws std::invalid_argument
// for a radius outside 0..7.
int largestWindowMedian(const uint8_t* plane, int width, int height, int radius);

namespace raw_detail {
// The mean within `radius` of each sample of a width x height plane (the window cut at the
// edges), in place, summed in doubles along the rows and then the columns. With `skipZeros`, the
// leading zeros of each row and of each strip of columns are not summed and the rows go four at
// a time in double lanes where the processor has AVX2 (the same bits); without it, the plain
// form that sums every sample one row at a time.
void boxMean(float* plane, int width, int height, int radius, bool skipZeros = true);

// Raises the per-colour cell maxima (three planes of n bytes, colour c's at c * n) by the high
// bytes of one sensor row's samples, whose colours repeat `colours` every six; cell i holds the
// columns cellStart[i] to cellStart[i + 1] - 1. With `straight`, a row whose two colours
// alternate takes its even and odd columns apart (the same maxima).
void raiseCellMaxima(const uint16_t* row, const std::array<uint8_t, 6>& colours, const int* cellStart, int cells, size_t n,
                     uint8_t* maxima, bool straight = true);

// The clipped finish of one row: each pixel turned towards its luma by its red times three times
// its green's change in recovery (`before`), the fully clipped pixels' colours summed first.
struct ClipSums {
    double r = 0, g = 0, b = 0;
    long count = 0;
};
// With `lanes`, eight pixels at a time where the processor has AVX2 (the same bits).
void finishClippedRow(PixelRGB<float>* row, const float* before, const uint8_t* mask, int width, ClipSums& sums,
                      bool lanes = true);

// A row of 16-bit sensor samples as fractions of 65535 times the white-balance factor of their
// site, factor[x % 6] (of the row's six-site period).
void scaleSensorRow(const uint16_t* raw, float* out, int width, const float factor[6], bool lanes = true);
// The white balance taken off a row of pixels: each channel divided by its factor.
void whiteBalanceOffRow(PixelRGB<float>* row, int width, float red, float green, float blue, bool lanes = true);
}  // namespace raw_detail

// The decoded sensor samples of one raw file, in the container of its colour-filter layout
// (Bayer, X-Trans or full colour), with the clip mask found at open. Held by shared pointer by
// the raw image and the detection tasks. Two full renders of one container must not overlap.
class RawImageData {
public:
    // One byte per sample: bits 0..2 red, green, blue clipped within 3 samples; bit 3 this
    // sample clipped itself. Value & 15 == 15: fully clipped.
    using _masked_t = uint8_t;
    static constexpr _masked_t kRedNear = 1, kGreenNear = 2, kBlueNear = 4, kClipped = 8, kFullyClipped = 15;

    // Throws std::invalid_argument for a negative size.
    RawImageData(int width, int height, Rect visibleRect, std::shared_ptr<ImageProcessingStatus> status);
    virtual ~RawImageData();
    RawImageData(const RawImageData&) = delete;
    RawImageData& operator=(const RawImageData&) = delete;

    // Builds a new clip mask and sets clippedWhite: a sample counts as clipped from `factor`
    // times the white level measured on the data, where that level is near the sensor's white
    // (kLowestClip of it at least): the brightest area of a channel that never clipped is no
    // clipped white. Throws cancelException when cancelled.
    virtual void extractClippedWhitesMask(float factor) = 0;
    // Samples per side one output pixel must cover before the fast reduced render serves.
    virtual int reductionFactor() const { return 1; }

    // Renders `rect` of the sensor into `image` (any size; strongly reduced outputs of
    // colour-filter data take the fast reduced render) as linear camera RGB without white
    // balance. The white balance (none 0) is applied for demosaicing and highlight recovery and
    // taken off at the end; noiseLevel > 0 denoises. `profile` may be empty, `lens` null.
    // Throws std::runtime_error "getPixelsFromArea: incorrect area" for a rect past the data,
    // ImageProcessingStatus::cancelException when cancelled.
    virtual void render(Rect rect, _ImageData<PixelRGB<float>>* image, float wbRed, float wbGreen, float wbBlue,
                        bool enhanceDetails, float noiseLevel, const noiseprofile_t& noiseProfile,
                        std::shared_ptr<CamerasProfiles::profile_t> profile, LensCorrectionData* lens,
                        const QuarnelExifData& exif) = 0;
    // A quick demosaic of the whole sensor into width x height pixels, without white balance,
    // denoise or highlight handling (full-colour data: nothing).
    virtual void interpolateChannels(PixelRGB<float>* out) = 0;

    // Rebuilds green where it was clipped in a width x height demosaiced image of this data,
    // from red + blue and the levels around each clipped area; red and blue are kept. Needs the
    // clip mask (nothing happens without one).
    void highlightsRecovery(PixelRGB<float>* image);
    // The same green rebuilding on any width x height image with a mask of these bits, for
    // pictures that have no container (the decoder's own rendering).
    static void restoreGreen(PixelRGB<float>* image, const _masked_t* mask, int width, int height,
                             const std::shared_ptr<ImageProcessingStatus>& status);
    // After highlight recovery, on a white-balanced width x height image: a pixel within reach
    // of a clipped sample (mask bits 0..2) has every channel held to the white of the channel
    // that clips first, where every colour clipped nearby a channel a hair short of it taken as
    // that white, so a clipped area renders an even white no brighter than that white and a
    // light whose colour is known below it keeps that colour; inside a rim of saturated colour
    // the clipped area takes the rim's hue. Every other pixel is left as it is. `clipLevels` are
    // the white-balanced levels at which red, green and blue clip (0: the channel never clips);
    // `clipFactor` is the share of the sensor's white at which they were set: the channels are
    // known up to the white itself.
    static void neutraliseClipped(PixelRGB<float>* image, const _masked_t* mask, int width, int height,
                                  const std::array<float, 3>& clipLevels,
                                  const std::shared_ptr<ImageProcessingStatus>& status, float clipFactor = 1.0f);
    // After highlight recovery: softens the colour of the pixels recovery changed (against
    // `greenBeforeRecovery`, the white-balanced green of each pixel just before it: recovery
    // changes nothing else) and sets clippedWhite to the mean colour of the fully clipped pixels
    // with the white balance taken off (0 without any).
    void finishClippedHighlights(PixelRGB<float>* image, const float* greenBeforeRecovery, float wbRed, float wbGreen,
                                 float wbBlue, bool checkCancel);
    // The green plane of a width x height image, for finishClippedHighlights.
    static ManagedBuffer<float> greenPlane(const PixelRGB<float>* image, int width, int height);

    // Clip levels (after mask extraction, a fraction of full scale) or the mean clipped
    // colour (after a full render), red, green, blue; the triple is read and replaced whole.
    std::array<float, 3> clippedWhite() const;
    void setClippedWhite(const std::array<float, 3>& white);

    bool fineDenoise = true;
    // The sensor's white level as a fraction of the samples' full scale. LibRaw takes the
    // brightest sample for the white when it lies within a quarter of the camera's nominal
    // white, so full scale may sit below the white (the G2's chart: 79 %, nothing clipped).
    float sensorWhite = 1.0f;
    // The factor of the last extractClippedWhitesMask: the clip levels lie that far below the
    // white measured on the data.
    float clipFactor = 1.0f;
    // A channel whose brightest area stays below this share of the sensor's white never clipped
    // (cameras saturate a little below their nominal white: a D30 at 94 %).
    static constexpr float kLowestClip = 0.8f;
    const int width;
    const int height;
    Rect visibleRect;
    std::shared_ptr<ImageProcessingStatus> status;
    // width x height bytes; null until the first extractClippedWhitesMask.
    LargeArray<_masked_t> clipMask;

protected:
    size_t sampleCount() const { return size_t(width) * size_t(height); }
    void throwIfCancelled() const;
    // The shared end of mask extraction: the 7 x 7 median of each colour plane of the
    // per-cell maxima (dw x dh cells, plane c at c * dw * dh) and its largest value per plane.
    std::array<int, 3> medianWhites(const std::vector<uint8_t>& maxima, int dw, int dh) const;
    // Three passes OR each sample's colour bits into its 3 x 3 neighbours (edges clamped), so
    // each bit covers the 7 x 7 window around every sample marked with that colour.
    void spreadClipColours();

private:
    mutable std::mutex whiteMutex_;
    std::array<float, 3> clippedWhite_{0.0f, 0.0f, 0.0f};
};

}  // namespace vexa
