#include <vexa/blur_detail_effects/SuperStructureEffect.h>

#include <vexa/imaging/LocalLaplacian.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

#include <algorithm>

namespace vexa {

namespace {
float valueOf(const std::vector<Parameter>& list, const char* name, float fallback) {
    const Parameter* p = Effect::Parameters::get(list, name);
    return p ? p->value : fallback;
}
}  // namespace

SuperStructureEffect::~SuperStructureEffect() = default;

const EffectDescription& SuperStructureEffect::description() {
    // Its look on the sweep's pictures: 0.10 of it below its bottom (IMG_0960.JPG).
    static const EffectDescription d{"VEXASuperStructureEffect",
                                     1,
                                     {{"Amount", 0, 100, 0},
                                      {"Alpha", -400, 400, 0},
                                      {"Beta", -400, 400, 0},
                                      {"Levels", 2, 10, 10},
                                      {"Scale", 0, 100, 50}},
                                     OutputBound{.undershoot = 0.13f}};
    return d;
}

bool SuperStructureEffect::processImage(EffectCallContext& ctx) {
    const float a = parameters.mapped("Amount", 0.0f, 1.0f, 0.5f);
    const float alpha = valueOf(parameters, "Alpha", 0.0f) * 0.01f;
    const float beta = valueOf(parameters, "Beta", 0.0f) * 0.01f;
    const int levels = int(valueOf(parameters, "Levels", 10.0f));
    const float scale = valueOf(parameters, "Scale", 50.0f) * 0.01f;
    // The output takes the input's colour space and load state, as a copy of the input would.
    if (ctx.output && ctx.output.get() != ctx.input.get() &&
        ctx.output->colorProfileType() != ctx.input->colorProfileType())
        ctx.output = std::make_shared<ImageData>(ctx.input->size(), ctx.input->colorProfileType());
    outputAtInputSize(ctx);
    ctx.output->setLoadState(ctx.input->getLoadState());
    const int w = ctx.input->width(), h = ctx.input->height();
    if (w <= 0 || h <= 0) return true;
    // Only the luminance factor is kept, not a filtered copy of the picture, so the mix reads
    // the input even when the input is the output.
    ManagedBuffer<float> ratio(size_t(w) * size_t(h));
    std::fill(ratio.data(), ratio.data() + ratio.size(), 1.0f);
    zaze::local_laplacian_ratio(reinterpret_cast<const float*>(ctx.input->data()), w, h, 3ul * unsigned(w), alpha,
                                beta, levels, scale, ratio.data());
    const PixelRGB<float>* in = ctx.input->data();
    PixelRGB<float>* out = ctx.output->data();
    forEachRow(h, [&](int y) {
        const size_t row = size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const PixelRGB<float> p = in[row + size_t(x)];
            PixelRGB<float> L;
            zaze::apply_local_laplacian_ratio(&p.r, &L.r, ratio.data() + row + size_t(x), 1);
            out[row + size_t(x)] = {p.r + a * (L.r - p.r), p.g + a * (L.g - p.g), p.b + a * (L.b - p.b)};
        }
    });
    return true;
}

}  // namespace vexa
