/*
 * Moves every pixel towards one colour by an opacity, or replaces it when opaque. A constructor
 * given a preset or a list stores it in ownDefaults before it sets the parameters, and
 * processImage reads only those parameters, by position.
 */
#include <vexa/colour_effects/FillColorEffect.h>

#include <lcms2.h>

#include <vexa/color/ColorTransform.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAFillColorEffect";

std::vector<Parameter> rgba(float r, float g, float b, float a) {
    return {Parameter("R", 0, 1, r, false), Parameter("G", 0, 1, g, false), Parameter("B", 0, 1, b, false),
            Parameter("A", 0, 1, a, false)};
}

// Indexed by the enum's value, so the order must follow the enum, with the transparent entry at 5.
const std::vector<std::vector<Parameter>> kPresets = {rgba(0, 0, 0, 1), rgba(1, 1, 1, 1), rgba(1, 0, 0, 1),
                                                      rgba(0, 1, 0, 1), rgba(0, 0, 1, 1), rgba(0, 0, 0, 0)};

std::vector<Parameter> presetInWorkingSpace(FillColorEffectDefaultParameters preset) {
    int32_t index = preset;
    // The enum can hold any int32_t, so the range is checked before it becomes an index.
    if (index < 0 || index >= int32_t(kPresets.size())) {
        writeDiagnosticAs("", "Warning! Unimplented parameter!!!");
        index = FillColorEffectDefaultParametersNone;
    }
    const std::vector<Parameter>& p = kPresets[size_t(index)];
    const float srgb[3] = {p[0].defaultValue, p[1].defaultValue, p[2].defaultValue};
    // Starts as the sRGB numbers, which stay in use if no transform can be created. Opacity is
    // never converted.
    float working[3] = {srgb[0], srgb[1], srgb[2]};
    if (cmsHTRANSFORM t = createSRgbKelvraTransformFloat()) {
        cmsDoTransform(t, srgb, working, 1);
        cmsDeleteTransform(t);
    }
    return rgba(working[0], working[1], working[2], p[3].defaultValue);
}

}  // namespace

const EffectDescription& FillColorEffect::description() {
    static const EffectDescription d{kIdentifier, 1, {{"R", 0, 1, 0}, {"G", 0, 1, 0}, {"B", 0, 1, 0}, {"A", 0, 1, 0}},
                                     OutputBound{.light = LightAboveOne::Bound}};
    return d;
}

FillColorEffect::FillColorEffect(FillColorEffectDefaultParameters preset) : ownDefaults(presetInWorkingSpace(preset)) {
    setParametersDefault();
}

FillColorEffect::FillColorEffect(std::vector<Parameter> list) : ownDefaults(std::move(list)) { setParametersDefault(); }

// The test is on the optional, not on the list: a given empty list is returned empty.
std::vector<Parameter> FillColorEffect::getDefaultParameters() const { return ownDefaults ? *ownDefaults : defaults(); }

bool FillColorEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    // A list that is too short reads as 0 from there on; with only R, G and B the opacity is 0 and
    // the picture stays as it is.
    auto at = [&](size_t i) { return i < parameters.size() ? parameters[i].value : 0.0f; };
    const float R = at(0), G = at(1), B = at(2), A = at(3);
    const PixelRGB<float>* in = ctx.input->data();
    PixelRGB<float>* out = ctx.output->data();
    // From opacity 1 up the colour is written directly, so it comes out exact, without the
    // rounding of x + (R - x).
    if (A < 1.0f) {
        forEachPixel(ctx.input->width(), ctx.input->height(), [&](size_t i) {
            const PixelRGB<float> x = in[i];
            out[i] = {x.r + (R - x.r) * A, x.g + (G - x.g) * A, x.b + (B - x.b) * A};
        });
    } else {
        forEachPixel(ctx.input->width(), ctx.input->height(), [&](size_t i) { out[i] = {R, G, B}; });
    }
    return true;
}

}  // namespace vexa
