/*
 * Builds small synthetic pictures, runs an effect over them and compares the results, so a tone
 * test needs no image files. The usual path takes a picture from filled, greys or scene into run,
 * which wraps it with callFor, lets the effect process it and returns the output for sameBytes or
 * maxAbsDiff. The helpers keep no state between calls.
 */
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/effects/Effect.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>

#include "support/EffectParameters.h"

namespace tonetest {

using namespace vexa;

inline ImageDataPtr filled(Size size, PixelRGB<float> value) {
    return std::make_shared<ImageData>(size, value, ImageDataColorProfileType_sRGB);
}

// One grey pixel per value, in a row.
inline ImageDataPtr greys(const std::vector<float>& values) {
    auto img = std::make_shared<ImageData>(Size{int(values.size()), 1}, ImageDataColorProfileType_sRGB);
    for (size_t i = 0; i < values.size(); ++i) img->data()[i] = {values[i], values[i], values[i]};
    return img;
}

// Smooth colour gradients with a bright corner above 1: enough structure for local tone steps.
inline ImageDataPtr scene(Size size, float gain = 1.0f) {
    auto img = std::make_shared<ImageData>(size, ImageDataColorProfileType_sRGB);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            // Dividing by the full width and height keeps u and v below 1. At gain 1 a 100 x 100
            // scene has its largest red at (99, 99): 0.05 + 1.2 * 0.99 * 0.99 = 1.226.
            const float u = float(x) / float(size.width), v = float(y) / float(size.height);
            img->at(x, y) = {gain * (0.05f + 1.2f * u * v), gain * (0.1f + 0.6f * u), gain * (0.02f + 0.5f * v * v)};
        }
    return img;
}

inline std::shared_ptr<Image> sourceOf(const ImageDataPtrConst& data) {
    auto metadata = std::make_shared<ImageMetadata>(QuarnelExifData{}, nullptr);
    return std::make_shared<Image>(
        std::make_shared<const ImageSource>(std::make_shared<ImageData>(*data), std::move(metadata)));
}

// A call over the whole input as the whole picture, with an output of the input's size.
inline EffectCallContext callFor(const ImageDataPtrConst& input) {
    EffectCallContext ctx;
    ctx.input = input;
    // The output starts at -7 in each channel, so a pixel the effect never writes stands out in a
    // comparison.
    ctx.output = std::make_shared<ImageData>(input->size(), PixelRGB<float>{-7.0f, -7.0f, -7.0f},
                                             ImageDataColorProfileType_sRGB);
    ctx.roi = input->rect();
    ctx.image = sourceOf(input);
    return ctx;
}

inline ImageDataPtr run(Effect& effect, const ImageDataPtrConst& input) {
    EffectCallContext ctx = callFor(input);
    // A failed call is recorded but does not end the test, so the caller still receives the output
    // buffer.
    EXPECT_TRUE(effect.processImage(ctx));
    return ctx.output;
}

using vxtest::setValue;

inline std::shared_ptr<EffectContext> cachingContext(const ImageDataPtr& working) {
    auto context = std::make_shared<EffectContext>();
    context->layerInput = working;
    context->useCache = true;
    return context;
}

// Stricter than comparing floats, since 0.0 and -0.0 differ here. The sizes are checked first so
// that memcmp runs over equal lengths.
inline bool sameBytes(const ImageData& a, const ImageData& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), size_t(a.sizeInBytes())) == 0;
}

inline float maxAbsDiff(const ImageData& a, const ImageData& b) {
    // Pictures of different size count as hugely different, which fails a normal tolerance without
    // indexing past the smaller one.
    if (a.size() != b.size()) return 1e30f;
    float d = 0.0f;
    for (int64_t i = 0; i < a.area(); ++i) {
        const auto &p = a.data()[i], &q = b.data()[i];
        d = std::max({d, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
    }
    return d;
}

}  // namespace tonetest
