/*
 * Supplies what the creative effect tests share: a fixture for the tuning tree, transform
 * settings, synthetic pictures, and helpers that run an effect or compare two pictures. A typical
 * test fills a picture, wraps it in a context or an Image, runs the effect and compares the
 * output. The two namespaces build pictures with different colour profiles, sRGB in textured and
 * KelvraRGB in picture.
 */
#pragma once

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <vexa/effects/Effect.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/utils/Settings/TuningTree.h>

#include "tone_effects/ToneTestSupport.h"

namespace creativetest {

using namespace vexa;
using namespace tonetest;

// Keeps the tuning tree as it was before the test.
class TuningTest : public ::testing::Test {
protected:
    // Copies the whole tree, so TearDown also removes keys that a test has added. A derived
    // fixture with its own SetUp must call this one, or TearDown would install an empty tree.
    void SetUp() override { saved_ = settings_mutable(); }
    void TearDown() override { settings_mutable() = saved_; }
    template <typename T>
    void put(const std::string& effectId, const std::string& key, const T& value) {
        // The dot separates levels, so an effect id that contains one would be split into deeper
        // nodes.
        settings_mutable().put(boost::property_tree::ptree::path_type(effectId + "." + key, '.'), value);
    }

private:
    boost::property_tree::ptree saved_;
};

// Additional settings carrying transform settings of an uncropped picture of `size`.
inline std::shared_ptr<const EffectAdditionalSettings> layerSettings(Size size, CropDescription crop = {},
                                                                     OrientationType orientation = 1) {
    auto ts = std::make_shared<ImageTransformSettings>();
    ts->size = size;
    // Both sizes agree and the region covers everything, so these settings describe a picture
    // shown whole and unscaled.
    ts->finalSize = size;
    ts->roi = RectF{0, 0, float(size.width), float(size.height)};
    ts->crop = crop;
    ts->orientation = orientation;
    auto extra = std::make_shared<EffectAdditionalSettings>();
    extra->transformSettings = ts;
    return extra;
}

// Fine texture over smooth gradients in 0..1.
inline ImageDataPtr textured(Size size) {
    auto img = std::make_shared<ImageData>(size, ImageDataColorProfileType_sRGB);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const float u = float(x) / float(size.width), v = float(y) / float(size.height);
            // Swings between 0 and 1 from pixel to pixel, while u and v change slowly across the
            // picture.
            const float t = 0.5f + 0.5f * std::sin(1.7f * float(x)) * std::cos(2.3f * float(y));
            // The weights keep red at or below 0.9, green at 0.8 and blue at 0.5, so nothing
            // starts out clipped.
            img->at(x, y) = {0.1f + 0.5f * u + 0.3f * t, 0.1f + 0.4f * v + 0.3f * t, 0.2f + 0.3f * t * v};
        }
    return img;
}

// Takes the caller's context so that it can be inspected afterwards. A failed run is recorded but
// doesn't stop the test.
inline ImageDataPtr wrapped(Effect& effect, EffectCallContext& ctx) {
    EXPECT_TRUE(effect.processImageWrapper(ctx));
    return ctx.output;
}

inline ImageDataPtr runWrapped(Effect& effect, const ImageDataPtrConst& input) {
    EffectCallContext ctx = callFor(input);
    return wrapped(effect, ctx);
}

}  // namespace creativetest

namespace vxtest {

using Fill = std::function<vexa::PixelRGB<float>(int x, int y)>;

inline vexa::ImageDataPtr picture(int w, int h, const Fill& fill) {
    auto img = std::make_shared<vexa::ImageData>(vexa::Size{w, h}, vexa::ImageDataColorProfileType_KelvraRGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img->at(x, y) = fill(x, y);
    return img;
}

// Red follows x, green follows y, blue a mix: a sample's position can be read from its colour.
inline vexa::PixelRGB<float> ramp(int x, int y) {
    // Red repeats after 200 columns and green after 200 rows, so a colour identifies one position
    // only within 200 x 200. Red and green run from 0.1 to 0.896.
    return {0.1f + 0.004f * float(x % 200), 0.1f + 0.004f * float(y % 200), 0.2f + 0.002f * float((x + y) % 300)};
}

inline std::shared_ptr<vexa::Image> imageOf(vexa::ImageDataPtr pixels) {
    return std::make_shared<vexa::Image>(
        std::make_shared<const vexa::ImageSource>(std::move(pixels), std::make_shared<vexa::ImageMetadata>()));
}

inline bool samePixels(const vexa::ImageData& a, const vexa::ImageData& b) {
    // Must come first: the loop indexes b by the area of a.
    if (a.size() != b.size()) return false;
    for (int64_t i = 0; i < a.area(); ++i) {
        const auto &p = a.data()[i], &q = b.data()[i];
        // Compares values, so 0 equals -0, and a single NaN makes even identical pictures differ.
        if (p.r != q.r || p.g != q.g || p.b != q.b) return false;
    }
    return true;
}

}  // namespace vxtest
