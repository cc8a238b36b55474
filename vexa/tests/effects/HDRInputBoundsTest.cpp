#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include <vexa/effects/EffectFactory.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>

#include "support/EffectParameters.h"

namespace {

using namespace vexa;

// A merged-HDR stand-in: smooth light from 0 to 8 across the frame, coloured, with a fine
// texture and a bright window with hard edges, where detail passes find the most to do.
ImageDataPtr hdrScene(int w, int h) {
    auto image = std::make_shared<ImageData>(Size{w, h}, ImageDataColorProfileType_KelvraRGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float light = 8.0f * float(x) / float(w - 1);
            // Grain of 10 % of the light, as a real scene's texture scales with it.
            const float texture = 1.0f + 0.05f * float((x * 7 + y * 3) % 5 - 2);
            const bool window = x > w / 3 && x < w / 2 && y > h / 4 && y < h / 2;
            const float v = (window ? 8.0f : light * (0.3f + 0.7f * float(y) / float(h - 1))) * texture;
            image->at(x, y) = {v, 0.8f * v, std::max(0.0f, 0.6f * v - 0.1f)};
        }
    return image;
}

// An ordinary photograph's range: 0..1 with the same shapes.
ImageDataPtr ldrScene(int w, int h) {
    auto image = hdrScene(w, h);
    for (int64_t i = 0; i < image->area(); ++i) {
        PixelRGB<float>& p = image->data()[i];
        p = {p.r / 8.8f, p.g / 8.8f, p.b / 8.8f};  // the grain reaches 8.8
    }
    return image;
}

std::shared_ptr<Image> sourceOf(const ImageDataPtrConst& data) {
    auto metadata = std::make_shared<ImageMetadata>(QuarnelExifData{}, nullptr);
    return std::make_shared<Image>(
        std::make_shared<const ImageSource>(std::make_shared<ImageData>(*data), std::move(metadata)));
}

ImageDataPtr render(const char* id, const std::map<std::string, float>& values, const ImageDataPtr& in) {
    auto effect = EffectFactory::instance().makeEffectWithID(id, nullptr);
    EXPECT_TRUE(effect) << id;
    if (!effect) return nullptr;
    vxtest::setValues(*effect, values);
    EffectCallContext ctx;
    ctx.input = in;
    ctx.output = std::make_shared<ImageData>(in->size(), in->colorProfileType());
    ctx.image = sourceOf(in);
    ctx.roi = Rect(0, 0, in->width(), in->height());
    EXPECT_TRUE(effect->processImageWrapper(ctx)) << id;
    return ctx.output;
}

struct Bounds {
    float lowest, highest;
    // How far the furthest pixel lies outside the range of its eight neighbours.
    float spike;
};

Bounds measure(const ImageData& out) {
    Bounds b{1e9f, -1e9f, 0.0f};
    const int w = out.width(), h = out.height();
    auto channel = [](const PixelRGB<float>& p, int c) { return c == 0 ? p.r : c == 1 ? p.g : p.b; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const float v = channel(out.at(x, y), c);
                if (!std::isfinite(v)) return {-INFINITY, INFINITY, INFINITY};
                b.lowest = std::min(b.lowest, v);
                b.highest = std::max(b.highest, v);
                if (x == 0 || y == 0 || x == w - 1 || y == h - 1) continue;
                float lo = INFINITY, hi = -INFINITY;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (dx || dy) {
                            const float n = channel(out.at(x + dx, y + dy), c);
                            lo = std::min(lo, n);
                            hi = std::max(hi, n);
                        }
                b.spike = std::max({b.spike, v - hi, lo - v});
            }
    return b;
}

struct Case {
    const char* name;
    const char* id;
    std::map<std::string, float> values;
};

const Case kCases[] = {
    {"PhotoFilter", "VEXAPhotoFilterEffect", {{"Amount", 100}, {"Hue", 30}, {"Saturation", 80}}},
    {"PhotoFilterPreserving", "VEXAPhotoFilterEffect", {{"Amount", 100}, {"Hue", 200}, {"Saturation", 100}, {"PreserveLuminosity", 100}}},
    {"SkyEnhancer", "VEXASkyEnhancerEffect", {{"Amount", 100}}},
    {"StructureHDR", "VEXAStructureHDREffect", {{"Amount", 100}, {"Boost", 100}}},
    {"Structure", "VEXAStructureEffect", {{"Amount", 100}, {"Boost", 100}}},
};

class HDRInputBounds : public ::testing::TestWithParam<Case> {};

// Values above 1 are picture: they may stay above 1, but no step may run away with them. The
// bound: nothing below -0.05, nothing above twice the brightest input (8.8), and no pixel more
// than 1 (an eighth of the brightest input) outside the range of its neighbours.
TEST_P(HDRInputBounds, MergedHDRStaysWithinBounds) {
    const Case& c = GetParam();
    const auto in = hdrScene(96, 64);
    const auto out = render(c.id, c.values, in);
    ASSERT_TRUE(out);
    const Bounds b = measure(*out);
    EXPECT_GE(b.lowest, -0.05f) << c.name;
    EXPECT_LE(b.highest, 17.6f) << c.name;
    EXPECT_LE(b.spike, 1.0f) << c.name;
}

// On an ordinary photograph the same settings stay in its range, without the final clip.
TEST_P(HDRInputBounds, OrdinaryPictureStaysInRange) {
    const Case& c = GetParam();
    const auto in = ldrScene(96, 64);
    const auto out = render(c.id, c.values, in);
    ASSERT_TRUE(out);
    const Bounds b = measure(*out);
    EXPECT_GE(b.lowest, -0.02f) << c.name;
    EXPECT_LE(b.highest, 1.02f) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Effects, HDRInputBounds, ::testing::ValuesIn(kCases),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
