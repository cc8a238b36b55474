#include <vexa/creative_effects/CloneAndStampEffect.h>

#include <algorithm>

#include <vexa/core/CropDescription.h>
#include <vexa/denoise/PixelSampling.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXACloneAndStampEffect";

float value(const std::vector<Parameter>& list, const char* name) {
    const Parameter* p = Effect::Parameters::get(list, name);
    return p ? p->value : 0.0f;
}

}  // namespace

CloneAndStampEffect::CloneAndStampEffect() : Effect(kIdentifier) { setParametersDefault(); }

std::vector<Parameter> CloneAndStampEffect::getDefaultParameters() const {
    return {Parameter("cpx", 0, 100, 0, false), Parameter("cpy", 0, 100, 0, false), Parameter("spx", 0, 100, 0, false),
            Parameter("spy", 0, 100, 0, false)};
}

bool CloneAndStampEffect::processImage(EffectCallContext& ctx) {
    if (!ctx.output && ctx.input)
        ctx.output = std::make_shared<ImageData>(ctx.input->size(), ctx.input->colorProfileType());
    const ImageDataPtr source = ctx.image ? ctx.image->imageData(SizeZero, RectZero, false) : nullptr;
    if (!ctx.output) return true;
    ImageData& output = *ctx.output;
    // Without a source picture there is nothing to clone from: the input passes unchanged.
    if (!source || source->area() <= 0) {
        if (ctx.input && ctx.input->size() == output.size() && ctx.input->data() != output.data())
            std::copy_n(ctx.input->data(), size_t(output.area()), output.data());
        return true;
    }

    const float dx = (value(parameters, "spx") - value(parameters, "cpx")) * 0.01f;
    const float dy = (value(parameters, "spy") - value(parameters, "cpy")) * 0.01f;
    const int FW = source->width(), FH = source->height();
    const Rect region = ctx.roi.width > 0 && ctx.roi.height > 0 ? ctx.roi : Rect(0, 0, FW, FH);
    const int ow = output.width(), oh = output.height();
    const PixelRGB<float>* pixels = source->data();
    forEachRow(oh, [&](int c) {
        const float v = (float(region.y) + float(region.height) * (float(c) / float(oh))) / float(FH);
        const float sv = v - dy;
        PixelRGB<float>* row = output.row(c);
        for (int i = 0; i < ow; ++i) {
            const float u = (float(region.x) + float(region.width) * (float(i) / float(ow))) / float(FW);
            const float su = u - dx;
            const bool inside = su >= 0.0f && su <= 1.0f && sv >= 0.0f && sv <= 1.0f;
            row[i] = inside ? getPixelBilinear(su, sv, FW, FH, pixels) : getPixelBilinear(u, v, FW, FH, pixels);
        }
    });
    return true;
}

}  // namespace vexa
