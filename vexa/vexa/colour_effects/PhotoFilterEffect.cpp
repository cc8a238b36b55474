#include <vexa/colour_effects/PhotoFilterEffect.h>

#include <algorithm>

#include <vexa/core/VexaContext.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAPhotoFilterEffect";
const char kAmount[] = "Amount";
const char kHue[] = "Hue";
const char kSaturation[] = "Saturation";
const char kPreserveLuminosity[] = "PreserveLuminosity";

float valueOf(const Parameter* p, float fallback) { return p ? p->value : fallback; }

}  // namespace

const EffectDescription& PhotoFilterEffect::description() {
    static const EffectDescription d{kIdentifier,
                                     {{kAmount, 0, 100, 0},
                                      {kHue, 0, 360, 0},
                                      {kSaturation, 0, 100, 100},
                                      {kPreserveLuminosity, 0, 100, 0, false, std::nullopt,
                                       HostDefault{ApplicationContextVelmora2018, 10}}}};
    return d;
}

bool PhotoFilterEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const float a = parameters.mapped(kAmount, 0.0f, 1.0f, 0.5f);
    const float H = valueOf(Parameters::get(parameters, kHue), 0.0f);
    const float s = valueOf(Parameters::get(parameters, kSaturation), 100.0f) * 0.01f;
    const float p = valueOf(Parameters::get(parameters, kPreserveLuminosity), 0.0f);
    if (a == 0.0f) {
        ctx.input->copyTo(ctx.output);
        return true;
    }
    // Weak filters keep the result in range; strong ones leave HDR values as they come.
    const bool clampOutput = !(double(s) > 0.1);
    const PixelRGB<float>* in = ctx.input->data();
    PixelRGB<float>* out = ctx.output->data();
    forEachPixel(ctx.input->width(), ctx.input->height(), [&](size_t i) {
        const PixelRGB<float> x = in[i];
        // HSL is defined on 0..1: a brighter pixel is filtered at its colour scaled into that
        // range and scaled back, so neither the filter's saturation nor the lightness step can
        // run away (a lightness above 1 has no HSL saturation to speak of).
        const float k = std::max({1.0f, x.r, x.g, x.b});
        const PixelRGB<float> u = k > 1.0f ? PixelRGB<float>{x.r / k, x.g / k, x.b / k} : x;
        float sf = s;
        if (p > 0.0f) {
            const float M = std::max({u.r, u.g, u.b});
            sf = (M * M * s + s) * 0.5f;
        }
        PixelRGB<float> f;
        Hsv2Rgb(&f.r, &f.g, &f.b, H, sf, 1.0f);
        float h0, s0, L0;
        Rgb2Hsl(&h0, &s0, &L0, u.r, u.g, u.b);
        PixelRGB<float> y = {f.r * L0, f.g * L0, f.b * L0};
        if (p > 0.0f) {
            float H1, S1, L1;
            Rgb2Hsl(&H1, &S1, &L1, y.r, y.g, y.b);
            // A light filter colour may measure above full saturation; HSL holds it at 1.
            Hsl2Rgb(&y.r, &y.g, &y.b, H1, std::min(S1, 1.0f), L0);
        }
        y = {y.r * k, y.g * k, y.b * k};
        PixelRGB<float> z = {x.r + a * (y.r - x.r), x.g + a * (y.g - x.g), x.b + a * (y.b - x.b)};
        if (clampOutput) z = {std::clamp(z.r, 0.0f, 1.0f), std::clamp(z.g, 0.0f, 1.0f), std::clamp(z.b, 0.0f, 1.0f)};
        out[i] = z;
    });
    return true;
}

}  // namespace vexa
