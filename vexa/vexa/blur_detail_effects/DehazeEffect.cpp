/*
 * Removes haze by estimating the colour of the airlight and how much of the scene's light gets
 * through, then recovering the scene and mixing it with the input. processImage runs these steps
 * in order through Implementation: patches, airlight, transmission, optional regularization,
 * recovery. Each step needs the result of the one before. getInRectForOutRect repeats the patch
 * arithmetic without pixels to tell how far around a region the result depends on its
 * surroundings.
 */
#include <vexa/blur_detail_effects/DehazeEffect.h>

#include <cmath>

#include <vexa/blur_detail_effects/DehazeImplementation.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/ZazeCout.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXADehazeEffect";
const char kAmount[] = "Amount";

}  // namespace

DehazeEffect::DehazeEffect() : impl(std::make_unique<Implementation>(this)) {}

// Delegating first means that impl exists by the time setParameters runs.
DehazeEffect::DehazeEffect(const std::vector<Parameter>& list) : DehazeEffect() { setParameters(list); }

DehazeEffect::~DehazeEffect() = default;

const EffectDescription& DehazeEffect::description() {
    // Its look on the sweep's pictures: up to 1.013 times the input's top (stlouis-merge at full size, Amount 100).
    static const EffectDescription d{kIdentifier, {{kAmount, 0, 100, 0}}, OutputBound{.headroom = 1.1f}};
    return d;
}

bool DehazeEffect::processImage(EffectCallContext& ctx) {
    // The output is not resized here: the caller must supply one of the input's size, and anything
    // else is refused before a pixel is touched.
    if (!ctx.input || !ctx.output || ctx.input->size() != ctx.output->size()) {
        writeDiagnostic("Input and output must be two images of one size");
        return false;
    }
    Implementation& d = *impl;
    // The settings are read on each call, ahead of max_amount and the other fields of d used
    // below.
    d.readSettings();
    const Parameter* amountParameter = Parameters::get(parameters, kAmount);
    // Amount 50 with a max_amount of 0.8 gives a mixing share of 0.4.
    const float amount = (amountParameter ? amountParameter->value : 0.0f) * 0.01f * d.max_amount;
    const ImageDataPtrConst input = ctx.input;
    const ImageDataPtr output = ctx.output;
    const int W = input->width(), H = input->height();
    if (verboseLevel > 0)
        zaze::cout << "Dehazing " << W << " x " << H << " image with DehazeEffect instance " << this << std::endl;
    if (W <= 0 || H <= 0) return true;

    const Implementation::Grid grid = d.patchGrid(input->size());
    const int p = grid.patchSize.width;
    if (verboseLevel > 0) zaze::cout << "patch size: " << "(w:" << p << " h:" << p << ")" << std::endl;
    auto patches = d.calculatePatchesData(input, grid.patchSize, grid.patchCount);

    PixelRGB<float> airlight = d.airlight_vector;
    // An airlight of exactly zero in all three channels means that none was set, so it is
    // estimated. The reference image comes first: regions rendered with the same reference then
    // share one airlight, whereas an estimate from the input depends on the region's own pixels.
    if (airlight.r == 0.0f && airlight.g == 0.0f && airlight.b == 0.0f) {
        if (ctx.reference && ctx.reference->area() > 0) {
            if (verboseLevel > 0)
                zaze::cout << "Using thumbnail " << ctx.reference->width() << " x " << ctx.reference->height()
                           << " for airlight vector calculation!\n";
            airlight = d.calculateAirlightVector(ctx.reference);
        } else {
            airlight = d.calculateAirlightVector(input);
        }
    }

    auto T = d.calculateTransmission(input->size(), grid.patchSize, grid.patchCount, patches, airlight);
    if (d.apply_transmission_regularization) {
        // The input is passed along as well as T, and the radius follows from the patch grid, so
        // the grid must be the one the patches were computed with.
        T = d.regularizeTransmission(T, input, d.regularizationRadius(input->size(), grid));
    }
    const float* t = T->data();
    PixelRGB<float>* out = output->data();
    if (d.show_transmission_image) {
        // The transmission is shown in green with the amount as exposure: 0.5 gives a gain of 1,
        // and 0.6 gives about 2.72. This view replaces the picture, so the recovery is skipped.
        const float gain = std::exp((amount - 0.5f) * 10.0f);
        forEachPixel(W, H, [&](size_t i) { out[i] = {0.0f, t[i] * gain, 0.0f}; });
        return true;
    }
    // The recovered scene gets its own image because the mix below still needs the untouched
    // input.
    auto J = std::make_shared<ImageData>(input->size(), ImageDataColorProfileType_Mask);
    d.recoverSceneRadiance(J, input, airlight, T);
    const PixelRGB<float>* j = J->data();
    const PixelRGB<float>* in = input->data();
    forEachPixel(W, H, [&](size_t i) {
        // A linear mix without a clamp: with amount 0.4, a recovered 0.2 over an input of 0.5
        // gives 0.38. An amount of 0 gives back the input.
        out[i] = {amount * j[i].r + (1.0f - amount) * in[i].r, amount * j[i].g + (1.0f - amount) * in[i].g,
                  amount * j[i].b + (1.0f - amount) * in[i].b};
    });
    return true;
}

// Grows the rectangle by the reach of the patches and the guided filter. Without transform
// settings there is nothing to measure that reach by, and the rectangle is returned as it came.
Rect DehazeEffect::getInRectForOutRect(Rect rect) const {
    const ImageTransformSettings* transform = additionalSettings ? additionalSettings->transformSettings.get() : nullptr;
    if (!transform) return rect;
    const Size S = transform->crop.isNone() ? transform->size : transform->crop.rect.size();
    const int64_t minPatch = dehazeMinPatchSize(settings.get<unsigned>("min_patch_size", 64u));
    const int64_t maxPatches = dehazeMaxPatches(settings.get<float>("granularity", 1.0f));
    // The patch count comes from the cropped picture, or the whole one if there is no crop, and is
    // at least 1 so that the division below is valid.
    const int64_t n = std::clamp<int64_t>(S.area() / minPatch, 1, maxPatches);
    const Size work = transform->finalSize;
    // The side is measured at the working size: 1500 x 1000 pixels in 1000 patches are 1500 each,
    // which gives a side of 38.
    const int64_t side = int64_t(std::sqrt(double(work.area() / n)));
    const float scale = transform->roi.width > 0.0f ? float(work.width) / transform->roi.width : 1.0f;
    const float coefficient = settings.get<float>("guided_filter_radius_coefficient", 11.1f);
    // One filter radius plus one patch: with coefficient 11.1, side 38 and scale 1 this is 459.8,
    // cut to 459.
    const double m = double((coefficient * float(side) + float(side)) * scale);
    // A negative or NaN margin becomes 0, and a huge one is capped before the cast, so the 64-bit
    // sums below cannot overflow.
    const int64_t margin = m >= 0.0 ? (m < 1e9 ? int64_t(m) : int64_t(1e9)) : 0;
    const int64_t left = std::max<int64_t>(int64_t(rect.x) - margin, 0);
    const int64_t top = std::max<int64_t>(int64_t(rect.y) - margin, 0);
    const int64_t right = std::min<int64_t>(int64_t(rect.x) + rect.width + margin, work.width);
    const int64_t bottom = std::min<int64_t>(int64_t(rect.y) + rect.height + margin, work.height);
    // A rectangle that lies outside the working frame even with its margin gives an empty one
    // rather than a negative size.
    if (right <= left || bottom <= top) return {0, 0, 0, 0};
    return {int(left), int(top), int(right - left), int(bottom - top)};
}

// The reach is the same both ways: a pixel affects others as far away as those that affect it.
Rect DehazeEffect::getOutRectForInRect(Rect rect) const { return getInRectForOutRect(rect); }

}  // namespace vexa
