/*
 * Describes a Bayer frame by the parity of its red sites alone, from which the colour of every
 * sample follows.
 */
#pragma once

#include <vexa/raw/RawImageDataCFA.h>

namespace vexa {

// Bayer samples; the red photosites sit at column parity redX and row parity redY.
class RawImageDataCFABayer : public RawImageDataCFA {
public:
    RawImageDataCFABayer(int width, int height, Rect visibleRect, int redX, int redY,
                         std::shared_ptr<ImageProcessingStatus> status)
        : RawImageDataCFA(width, height, visibleRect, std::move(status)), redX(redX & 1), redY(redY & 1) {}

    // A 2 x 2 cell already holds all three colours, so renderCommon can take the reduced render
    // from half size down.
    int reductionFactor() const override { return 2; }
    // Counts the parities that differ from red's: with redX = 1 and redY = 0, (1, 0) gives 0, (0,
    // 0) gives 1 and (0, 1) gives 2.
    int filterColor(int x, int y) const override { return ((x ^ redX) & 1) + ((redY & 1) ^ (y & 1)); }

    void render(Rect rect, _ImageData<PixelRGB<float>>* image, float wbRed, float wbGreen, float wbBlue,
                bool enhanceDetails, float noiseLevel, const noiseprofile_t& noiseProfile,
                std::shared_ptr<CamerasProfiles::profile_t> profile, LensCorrectionData* lens,
                const QuarnelExifData& exif) override;
    void interpolateChannels(PixelRGB<float>* out) override;

    const int redX;
    const int redY;
};

}  // namespace vexa
