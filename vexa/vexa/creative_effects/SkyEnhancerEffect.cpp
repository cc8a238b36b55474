#include <vexa/creative_effects/SkyEnhancerEffect.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <boost/format.hpp>
#include <boost/timer/timer.hpp>

#include <vexa/colour_effects/ChannelsEffect.h>
#include <vexa/colour_effects/PolarizeEffect.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/MaskImage/MaskImage.h>
#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/tone_effects/ContrastEffect.h>
#include <vexa/tone_effects/HighlightsEffect.h>
#include <vexa/utils/Settings/TuningTree.h>

namespace vexa {

namespace {

EffectsArray<4>::Children skyChildren() {
    return {std::make_unique<HighlightsEffect>(), std::make_unique<PolarizeEffect>(),
            std::make_unique<ContrastEffect>(), std::make_unique<ChannelsEffect>()};
}

// Runs a child from `in` into `out`; a child that swapped in a buffer of its own still leaves
// its result in `out`. Failures were reported by the child's wrapper; the chain goes on.
void runChild(Effect& child, const EffectCallContext& ctx, const ImageDataPtrConst& in, const ImageDataPtr& out) {
    EffectCallContext c;
    c.input = in;
    c.output = out;
    c.reference = ctx.reference;
    c.roi = ctx.roi;
    c.image = ctx.image;
    child.processImageWrapper(c);
    if (c.output && c.output != out) {
        ImageDataPtr target = out;
        c.output->copyTo(target);
    }
}

}  // namespace

// The composite's constructor installs the children's joined list, then the described base the
// one slider.
SkyEnhancerEffect::SkyEnhancerEffect() : DescribedEffect(skyChildren()) {}

const EffectDescription& SkyEnhancerEffect::description() {
    static const EffectDescription d{"VEXASkyEnhancerEffect", {{"Amount", 0, 100, 0}}};
    return d;
}

int SkyEnhancerEffect::distributeParameters() {
    const Parameter* amount = findParameterByName(parameters, "Amount");
    const float a = (amount ? amount->value : 0.0f) * 0.01f;
    const struct {
        const char* name;
        const char* key;
        float coefficient;
    } driven[4] = {{"Highlights", "highlights_coefficient", -60.0f},
                   {"Amount", "polarize_coefficient", 70.0f},
                   {"Contrast", "contrast_coefficient", 40.0f},
                   {"sYellow", "saturation_yellow_coefficient", 40.0f}};
    for (size_t i = 0; i < 4; ++i)
        if (Parameter* p = childParameter(i, driven[i].name))
            p->setValue(settings.get<float>(driven[i].key, driven[i].coefficient) * a);
    return 0;
}

bool SkyEnhancerEffect::processImage(EffectCallContext& ctx) {
    const int verbose = settings.get<int>("verbose_level", vexa::settings().get<int>("verbose_level", 0));
    const int show = settings.get<int>("show_intermediate_result", 0);
    boost::timer::cpu_timer timer;
    distributeParameters();

    // The last pass reads the input after the children have written the output.
    const ImageDataPtrConst input = inputApartFromOutput(ctx);
    const int W = input->width(), H = input->height();
    if (W <= 0 || H <= 0) return true;
    const ImageDataPtr T = std::make_shared<ImageData>(input->size(), ImageDataColorProfileType(7));
    const PixelRGB<float>* in = input->data();
    PixelRGB<float>* t = T->data();

    runChild(*children[0], ctx, input, T);
    // Made once the highlights step has let its own scratch go: the mask is not held beside it.
    MaskImage M(input->size(), 1.0f);
    float* m = M.data();
    forEachPixel(W, H, [&](size_t i) {
        m[i] = std::fabs(in[i].r - t[i].r) + std::fabs(in[i].g - t[i].g) + std::fabs(in[i].b - t[i].b);
    });
    float k = *std::max_element(m, m + size_t(M.area())) / settings.get<float>("mask_coefficient", 1.0f);
    if (k == 0.0f) k = 1.0f;
    if (verbose > 0) zaze::cout << "  Mask normalization coefficient: " << k << "\n";

    runChild(*children[1], ctx, T, ctx.output);
    runChild(*children[2], ctx, ctx.output, T);
    PixelRGB<float>* out = ctx.output->data();
    forEachPixel(W, H, [&](size_t i) {
        const float w = m[i] / k;
        // The contrast curve holds 0..1; what a merged HDR has beyond that passes through it,
        // so the mask's blend does not mix clipped and unclipped light into spots.
        const PixelRGB<float> o = out[i];
        const PixelRGB<float> c{t[i].r + (o.r - std::clamp(o.r, 0.0f, 1.0f)), t[i].g + (o.g - std::clamp(o.g, 0.0f, 1.0f)),
                                t[i].b + (o.b - std::clamp(o.b, 0.0f, 1.0f))};
        t[i] = {o.r + w * (c.r - o.r), o.g + w * (c.g - o.g), o.b + w * (c.b - o.b)};
    });
    runChild(*children[3], ctx, T, ctx.output);

    // Where each output pixel lies on the picture's vertical axis, relative to its centre.
    static const ImageTransformSettings none{};
    const ImageTransformSettings& ts =
        additionalSettings && additionalSettings->transformSettings ? *additionalSettings->transformSettings : none;
    AffineTransform P;
    P.translate(ts.roi.x, ts.roi.y);
    P.scale(float(double(ts.roi.width) / double(W)), float(double(ts.roi.height) / double(H)));
    Size S;
    if (additionalSettings && additionalSettings->fromImageLayer) {
        if (ctx.image) S = ctx.image->size();
        AffineTransform A;
        if (ts.mode == 1) {
            A = ts.custom();
            A.append(ts.crop.getAffineTransform());
        }
        A.invert();
        P.append(A);
    } else {
        S = ts.crop.isNone() ? ts.size : Size{ts.crop.rect.width, ts.crop.rect.height};
        if (ts.orientation >= 5) std::swap(S.width, S.height);
        AffineTransform A = ts.transformForOrientation(S);
        A.invert();
        P.append(A);
    }
    AffineTransform centre;
    centre.translate(-0.5f * float(S.width), -0.5f * float(S.height));
    P.append(centre);

    constexpr float band = 0.33333334f;
    forEachRow(H, [&](int y) {
        for (int x = 0; x < W; ++x) {
            const PointF q = P.transformPoint({float(x), float(y)});
            const float e = q.y / float(S.height);
            // The top third gets it all, the middle third fades, the bottom third keeps the input;
            // a view without a picture height (0 / 0) counts as top.
            float f = (e < -band / 2 || std::isnan(e)) ? 1.0f : e > band / 2 ? 0.0f : 0.5f - e / band;
            f = std::clamp(f, 0.0f, 1.0f);
            const size_t i = size_t(y) * size_t(W) + size_t(x);
            if (show != 0) {
                out[i] = {f, f, f};
            } else {
                out[i] = {in[i].r + f * (out[i].r - in[i].r), in[i].g + f * (out[i].g - in[i].g),
                          in[i].b + f * (out[i].b - in[i].b)};
            }
        }
    });

    timer.stop();
    if (verbose > 0)
        zaze::cout << boost::format("Applying Sky Enhancer effect on %d x %d image done!\n") % W % H
                   << timer.format(6, " %ws wall, %us user + %ss system = %ts CPU (%p%)\n") << "\n";
    return true;
}

}  // namespace vexa
