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

    // width x height pixels, zero at construction.
    std::unique_ptr<PixelRGB<float>[]> pixels;
};

}  // namespace vexa
