#pragma once

#include <algorithm>
#include <cmath>
#include <memory>

#include "tone_effects/ToneTestSupport.h"

namespace detailtest {

using namespace vexa;
using namespace tonetest;

// Fine texture over smooth gradients, with values below 0 and above 1.
inline ImageDataPtr textured(Size size, float low = -0.2f, float high = 1.6f) {
    auto img = std::make_shared<ImageData>(size, ImageDataColorProfileType_sRGB);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const float u = float(x) / float(size.width), v = float(y) / float(size.height);
            const float t = 0.5f + 0.5f * std::sin(1.7f * x) * std::cos(2.3f * y);
            const float k = high - low;
            img->at(x, y) = {low + k * (0.6f * u + 0.4f * t), low + k * (0.3f * v + 0.5f * t * u),
                             low + k * (0.2f + 0.6f * t * v)};
        }
    return img;
}

// A call over the whole input as a view of a picture `scale` times as wide, so that radii
// measured on the picture come out at a useful size on a small test image.
inline EffectCallContext scaledCall(const ImageDataPtrConst& input, int scale) {
    EffectCallContext ctx = callFor(input);
    ctx.image = sourceOf(filled({input->width() * scale, 1}, {0.5f, 0.5f, 0.5f}));
    return ctx;
}

inline ImageDataPtr runScaled(Effect& effect, const ImageDataPtrConst& input, int scale) {
    EffectCallContext ctx = scaledCall(input, scale);
    EXPECT_TRUE(effect.processImage(ctx));
    return ctx.output;
}

// A call over the whole input with the layer input given, caching as asked.
inline EffectCallContext contextCall(Effect& effect, const ImageDataPtrConst& input, const ImageDataPtr& layer,
                                     bool useCache = true, bool exportMode = false, int scale = 1) {
    auto context = std::make_shared<EffectContext>();
    context->layerInput = layer;
    context->useCache = useCache;
    context->exportMode = exportMode;
    effect.setEffectContext(context);
    return scale == 1 ? callFor(input) : scaledCall(input, scale);
}

inline ImageDataPtr render(Effect& effect, const ImageDataPtrConst& input, const ImageDataPtr& layer,
                           bool useCache = true, bool exportMode = false, int scale = 1) {
    EffectCallContext ctx = contextCall(effect, input, layer, useCache, exportMode, scale);
    EXPECT_TRUE(effect.processImage(ctx));
    return ctx.output;
}

inline ImageDataPtr copyOf(const ImageDataPtrConst& img) { return std::make_shared<ImageData>(*img); }

inline float greyOf(const PixelRGB<float>& p) { return 0.299f * p.r + 0.587f * p.g + 0.114f * p.b; }

}  // namespace detailtest
