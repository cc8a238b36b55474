/*
 * Changes exposure by the brightness of the blurred surroundings, amplifies the detail of that
 * result, then mixes it with the original through a blurred shadow mask. The output buffer holds
 * the intermediate picture between the stages, while the original pixels must stay intact until
 * the last blend. The stages depend on this order. The first two scratch buffers live in blocks of
 * their own, so each is gone before the next one is allocated.
 */
#include <vexa/colour_effects/ShadowsEffect.h>

#include <algorithm>
#include <cstring>

#include <vexa/imaging/Exposure.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/LegacyBlur.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAShadowsEffect";
const char kShadows[] = "Shadows";

}  // namespace

const EffectDescription& ShadowsEffect::description() {
    static const EffectDescription d{kIdentifier, {{kShadows, -100, 100, 0}}};
    return d;
}

// Truncated, not rounded: width 4000 at scale 1 gives 17.7, so 17, and width 200 gives 0.
int ShadowsEffect::blurRadius(int width, float scale) { return int(0.0044247787f * float(width) * scale); }

bool ShadowsEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const Parameter* p = Parameters::get(parameters, kShadows);
    // The slider's ends become -0.2 and 0.2, the largest change of the exposure factor.
    const float s = (p ? p->value : 0.0f) * 0.002f;
    const int w = ctx.input->width(), h = ctx.input->height();
    const size_t n = size_t(std::max<int64_t>(ctx.input->area(), 0));
    // Zero has to leave early: the detail step below does not depend on s and would alter the
    // picture even without a change of exposure.
    if (s == 0.0f) {
        if (n && ctx.output->data() != ctx.input->data())
            std::memcpy(ctx.output->data(), ctx.input->data(), n * sizeof(PixelRGB<float>));
        return true;
    }
    if (n == 0) return true;
    const float scale = callScale(ctx);
    // The input is read to the end; a copy of it only when the output overwrites it.
    const ImageDataPtrConst input =
        ctx.output->data() == ctx.input->data() ? std::make_shared<const ImageData>(*ctx.input) : ctx.input;
    const PixelRGB<float>* B = input->data();
    const int r = blurRadius(w, scale);
    PixelRGB<float>* out = ctx.output->data();
    {
        ManagedBuffer<PixelRGB<float>> C(n);
        legacy::LGFX_FastGaussianBlur(C.data(), B, w, h, r);
        // Dark neighbourhoods get the largest change of exposure.
        forEachIndex(n, [&](size_t i) {
            // At s = 0.2 a black neighbourhood gives 1.2, a mid-grey one 1.1 and a white one 1.
            const float k = 1.0f + s * (1.0f - (C[i].r + C[i].g + C[i].b) * 0.33333334f);
            out[i] = {apply_exposure(B[i].r, k, 0.8f, 0.5f), apply_exposure(B[i].g, k, 0.8f, 0.5f),
                      apply_exposure(B[i].b, k, 0.8f, 0.5f)};
        });
    }
    {
        ManagedBuffer<PixelRGB<float>> A(n);
        // The filter takes plain floats, so the casts rely on a pixel being three packed floats.
        zaze_guided_filter_rgb(reinterpret_cast<const float*>(out), reinterpret_cast<float*>(A.data()), uint64_t(w),
                               uint64_t(h), float(w) * 0.020389382f * scale, 0.04f);
        forEachIndex(n, [&](size_t i) {
            // With smoothed value 0.3 and pixel 0.35 the result is 0.3 + 0.05 * 5.2 = 0.56.
            auto detail = [](float o, float a) { return std::clamp(a + (o - a) * 5.2000003f, 0.0f, 1.0f); };
            out[i] = {detail(out[i].r, A[i].r), detail(out[i].g, A[i].g), detail(out[i].b, A[i].b)};
        });
    }
    ManagedBuffer<float> D(n);
    // The mask is 1 at black and 0 from a channel sum of 0.75 upwards; grey 0.1 gets 0.6. It is
    // taken from the original, so the exposure change does not move it.
    forEachIndex(n, [&](size_t i) { D[i] = std::clamp(1.0f - 1.3333334f * (B[i].r + B[i].g + B[i].b), 0.0f, 1.0f); });
    legacy::LGFX_FastGaussianBlurPlanarF(D.data(), D.data(), w, h, r);
    // Where the mask is 0 the original value comes back unclamped.
    forEachIndex(n, [&](size_t i) {
        const float m = D[i];
        out[i] = {B[i].r + (out[i].r - B[i].r) * m, B[i].g + (out[i].g - B[i].g) * m, B[i].b + (out[i].b - B[i].b) * m};
    });
    return true;
}

}  // namespace vexa
