#include <vexa/blur_detail_effects/SuperStructureEffect.h>

#include <vexa/imaging/LocalLaplacian.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {
float valueOf(const std::vector<Parameter>& list, const char* name, float fallback) {
    const Parameter* p = Effect::Parameters::get(list, name);
    return p ? p->value : fallback;
}
}  // namespace

SuperStructureEffect::~SuperStructureEffect() = default;

const EffectDescription& SuperStructureEffect::description() {
    static const EffectDescription d{"VEXASuperStructureEffect",
                                     1,
                                     {{"Amount", 0, 100, 0},
                                      {"Alpha", -400, 400, 0},
                                      {"Beta", -400, 400, 0},
                                      {"Levels", 2, 10, 10},
                                      {"Scale", 0, 100, 50}}};
    return d;
}

bool SuperStructureEffect::processImage(EffectCallContext& ctx) {
    const float a = parameters.mapped("Amount", 0.0f, 1.0f, 0.5f);
    // The input may be the output: then a copy keeps what the mix needs.
    const ImageDataPtrConst input = inputApartFromOutput(ctx);
    const ImageData& I = *input;
    input->copyTo(ctx.output);
    const float alpha = valueOf(parameters, "Alpha", 0.0f) * 0.01f;
    const float beta = valueOf(parameters, "Beta", 0.0f) * 0.01f;
    const int levels = int(valueOf(parameters, "Levels", 10.0f));
    const float scale = valueOf(parameters, "Scale", 50.0f) * 0.01f;
    const int w = I.width(), h = I.height();
    if (w <= 0 || h <= 0) return true;
    zaze::local_laplacian_rgb(reinterpret_cast<float*>(ctx.output->data()), w, h, 3ul * unsigned(w), alpha, beta,
                              levels, scale);
    const PixelRGB<float>* in = I.data();
    PixelRGB<float>* out = ctx.output->data();
    forEachPixel(w, h, [&](size_t i) {
        const PixelRGB<float> x = in[i], L = out[i];
        out[i] = {x.r + a * (L.r - x.r), x.g + a * (L.g - x.g), x.b + a * (L.b - x.b)};
    });
    return true;
}

}  // namespace vexa
