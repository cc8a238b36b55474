#pragma once

#include <memory>

#include <vexa/raw/RawImageData.h>

namespace vexa {

// Full-colour samples (linear DNG): three floats per pixel, 1.0 = full scale.
class RawImageDataRGB : public RawImageData {
public:
    RawImageDataRGB(int width, int height, Rect visibleRect, std::shared_ptr<ImageProcessingStatus> status);
    ~RawImageDataRGB() override;

    void extractClippedWhitesMask(float factor) override;

    // No fast road; applies the exposure bias of the record's tone detection to developed
    // pixels when the record has one (camera colours take it in the profile's develop).
    void render(Rect rect, _ImageData<PixelRGB<float>>* image, float wbRed, float wbGreen, float wbBlue,
                bool enhanceDetails, float noiseLevel, const noiseprofile_t& noiseProfile,
                std::shared_ptr<CamerasProfiles::profile_t> profile, LensCorrectionData* lens,
                const QuarnelExifData& exif) override;
    void interpolateChannels(PixelRGB<float>*) override {}

    // width x height pixels, zero at construction.
    LargeArray<PixelRGB<float>> pixels;
    // The pixels are LibRaw's developed, gamma-encoded working-space colours, with no camera
    // profile to develop them; false: linear camera colours (a linear DNG with its profile).
    bool developed = true;
};

}  // namespace vexa
