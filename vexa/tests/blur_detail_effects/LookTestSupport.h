#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <vexa/effects/Effect.h>
#include <vexa/image/model/ImageTransformSettings.h>

#include "BlurTestSupport.h"
#include "DetailTestSupport.h"

namespace looktest {

using namespace detailtest;
using vxtest::noiseImage;

// A picture that reports a full-resolution size without holding its pixels.
class SizedSource : public ImageSource {
public:
    explicit SizedSource(Size size)
        : ImageSource(std::make_shared<ImageData>(Size{1, 1}, PixelRGB<float>{0.5f, 0.5f, 0.5f},
                                                  ImageDataColorProfileType_sRGB),
                      std::make_shared<ImageMetadata>(QuarnelExifData{}, nullptr)),
          size_(size) {}
    Size size() const override { return size_; }

private:
    Size size_;
};

inline std::shared_ptr<Image> pictureOfSize(Size size) {
    return std::make_shared<Image>(std::make_shared<const SizedSource>(size));
}

// A call over the input as the region rect of a picture of the given full size.
inline EffectCallContext regionCall(const ImageDataPtrConst& input, Rect rect, Size picture) {
    EffectCallContext ctx = callFor(input);
    ctx.roi = rect;
    ctx.image = pictureOfSize(picture);
    return ctx;
}

// The whole input as a region of a picture of the given size.
inline ImageDataPtr runOnPicture(Effect& effect, const ImageDataPtrConst& input, Size picture) {
    EffectCallContext ctx = regionCall(input, input->rect(), picture);
    EXPECT_TRUE(effect.processImage(ctx));
    return ctx.output;
}

// Runs the effect and returns its result and what it wrote on standard error.
inline std::pair<bool, std::string> runCapturingErrors(Effect& effect, EffectCallContext& ctx) {
    testing::internal::CaptureStderr();
    const bool ok = effect.processImage(ctx);
    return {ok, testing::internal::GetCapturedStderr()};
}

// The view of a layer: a working image of `work` pixels showing a source region of `shown`.
inline std::shared_ptr<EffectAdditionalSettings> view(Size work, SizeF shown, Size image = {}, CropDescription crop = {}) {
    auto transform = std::make_shared<ImageTransformSettings>();
    transform->finalSize = work;
    transform->roi = {0.0f, 0.0f, shown.width, shown.height};
    transform->size = image;
    transform->crop = crop;
    auto settings = std::make_shared<EffectAdditionalSettings>();
    settings->transformSettings = transform;
    return settings;
}

// Values above 1 and below 0 beside ordinary ones, for the exact-copy checks.
inline ImageDataPtr wideRange(Size size) { return textured(size, -0.3f, 1.8f); }

}  // namespace looktest
