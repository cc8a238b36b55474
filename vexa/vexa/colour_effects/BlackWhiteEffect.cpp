#include <vexa/colour_effects/BlackWhiteEffect.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include <vexa/imaging/LegacyTone.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXABlackWhiteEffect";
const char kWhites[] = "Whites";
const char kBlacks[] = "Blacks";

}  // namespace

const EffectDescription& BlackWhiteEffect::description() {
    // Its look on the sweep's pictures: up to 1.45 times the input's top (stlouis-merge at full size), 0.04 of it
    // below its bottom (1_StLouisArchMultExpEV-1.82.jpeg at full size).
    static const EffectDescription d{kIdentifier,
                                     1,
                                     {{kWhites, -100, 100, 0},
                                      {kBlacks, -100, 100, 0}},
                                     OutputBound{.headroom = 1.6f, .undershoot = 0.06f}};
    return d;
}

float BlackWhiteEffect::medianLuma(const PixelRGB<float>* pixels, size_t count) {
    std::array<int64_t, 256> bins{};
    for (size_t i = 0; i < count; ++i) {
        const PixelRGB<float>& p = pixels[i];
        const float y = luma(p);
        // A NaN luma has no bin of its own: it counts in the darkest.
        const float scaled = std::floor(y * 256.0f);
        const int bin = scaled >= 255.0f ? 255 : (scaled > 0.0f ? int(scaled) : 0);
        ++bins[size_t(bin)];
    }
    const int64_t half = int64_t(count / 2);
    int64_t sum = 0;
    int median = 0;
    for (; median < 255; ++median) {
        sum += bins[size_t(median)];
        if (sum >= half) break;
    }
    return float(median) / 256.0f;
}

bool BlackWhiteEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const float w = parameters.mapped(kWhites, -1.0f, 1.0f, 0.00001f);
    const float b = parameters.mapped(kBlacks, -1.0f, 1.0f, 0.00001f);
    const ImageDataPtrConst& source = ctx.reference ? ctx.reference : ctx.input;
    const size_t count = size_t(std::max(source->width(), 0)) * size_t(std::max(source->height(), 0));
    const float m = medianLuma(source->data(), count);
    legacy::LGFX_BlackWhiteClipping(ctx.output->data(), ctx.input->data(), ctx.input->width(), ctx.input->height(), b,
                                    w, m, true);
    return true;
}

}  // namespace vexa
