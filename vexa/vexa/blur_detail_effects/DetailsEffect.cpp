/*
 * Strengthens or weakens detail at three scales by changing the brightness of each pixel.
 * decompose splits the layer input into four grey planes, from fine to coarse, and derives an edge
 * mask from the finest; a cache keeps them. processImage weights the differences between
 * neighbouring planes with the sliders, turns the new grey value into a ratio and applies it to
 * the colours of the input. The layer is read by the input's pixel index, so both must have the
 * same size.
 */
#include <vexa/blur_detail_effects/DetailsEffect.h>

#include <algorithm>
#include <cstring>

#include <vexa/denoise/BaseDetailSplit.h>
#include <vexa/imaging/LegacyBlur.h>
#include <vexa/imaging/LegacyTone.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

namespace {

constexpr float kEpsilon = 1.5259022e-05f;  // 1 / 65535

struct Sigmas {
    float spatial[4];
    float range[4];
};

// The split fills the four plane pointers, and this function has to give the memory back through
// MemoryManager. The planes are copied into images first, so the result owns its pixels and can
// stay in the cache.
DetailsEffect::cached_t decompose(const ImageDataPtrConst& layer, Sigmas sigmas) {
    const int w = layer->width(), h = layer->height();
    const size_t n = size_t(w) * size_t(h);
    float* planes[4] = {nullptr, nullptr, nullptr, nullptr};
    auto* mm = MemoryManager::instance();
    // Runs on success and on failure alike. It skips planes that were not allocated, so a split
    // that throws halfway is covered.
    auto release = [&] {
        for (float*& p : planes)
            if (p) mm->free(reinterpret_cast<uint8_t*>(p)), p = nullptr;
    };
    DetailsEffect::cached_t result;
    try {
        split_color_image_to_gray_details_f(reinterpret_cast<const float*>(layer->data()), planes, sigmas.spatial,
                                            sigmas.range, 4, static_cast<unsigned long>(w), static_cast<unsigned long>(h), 1, 3);
        for (int k = 0; k < 4; ++k) {
            auto level = std::make_shared<ImageDataF>(Size{w, h}, ImageDataColorProfileType_Mask);
            std::memcpy(level->data(), planes[k], n * sizeof(float));
            result.levels[k] = level;
        }
    } catch (...) {
        release();
        throw;
    }
    release();
    auto mask = std::make_shared<ImageDataF>(Size{w, h}, ImageDataColorProfileType_Mask);
    legacy::LGFX_MakeEdgesMaskPlanarF(result.levels[0]->data(), mask->data(), size_t(w), size_t(h), 0.245f, 10.0f);
    result.edgeMask = mask;
    return result;
}

float grey(const PixelRGB<float>& p) { return luma(p); }

}  // namespace

DetailsEffect::DetailsEffect() : levelsCache(std::make_unique<LevelsCache>()) {}

DetailsEffect::~DetailsEffect() = default;

void DetailsEffect::clearCache() { levelsCache->clear(); }

const EffectDescription& DetailsEffect::description() {
    static const EffectDescription d{"VEXADetailsEffect",
                                     {{"Overall_Small_Detail", -100, 100, 0},
                                      {"Overall_Medium_Detail", -100, 100, 0},
                                      {"Overall_Large_Detail", -100, 100, 0},
                                      {"HighlightsProtection", 0, 100, 0},
                                      {"Masking", 0, 100, 50}}};
    return d;
}

bool DetailsEffect::processImage(EffectCallContext& ctx) {
    auto detail = [&](const char* name) {
        return parameters.mapped(name, 0.0f, 1.0f, 0.25f);
    };
    const float s = detail("Overall_Small_Detail"), m = detail("Overall_Medium_Detail"),
                l = detail("Overall_Large_Detail");
    const float p = parameters.mapped("HighlightsProtection", 0.0f, 1.0f, 0.5f);
    const float k = parameters.mapped("Masking", -1.0f, 0.6f, -0.9f);
    const int w = ctx.input->width(), h = ctx.input->height();
    outputAtInputSize(ctx);
    if (w <= 0 || h <= 0) return true;

    // The input clipped to 1 and its excess are taken pixel by pixel where they are used rather
    // than kept as two pictures; each pixel is read before its output is written, so the input
    // may be the output.
    const PixelRGB<float>* I = ctx.input->data();

    const float Wk = float(w) * callScale(ctx);
    // The three wider blurs grow with the picture: a Wk of 4000 gives spatial sigmas of about
    // 0.55, 1.12 and 3.28, while the first stays at 1.
    const Sigmas sigmas{{1.0f, 0.00013779529f * Wk, 0.00027887139f * Wk, 0.00082020997f * Wk}, {1.0f, 0.1f, 0.1f, 0.1f}};
    const ImageDataPtrConst layer = workingImage(ctx);
    // A stand-in layer input is the input itself, whose pixels a key does not name.
    levelsCache->setEnabled(cachingAllowed() && hasLayerInput(ctx));
    // The sliders play no part in decompose, so moving them does not call for new planes.
    const ImageCacheKey key{ctx.roi, w, h, {}, 0};
    const auto result = levelsCache->get(
        key, [sigmas](ImageDataPtrConst src) { return decompose(src, sigmas); }, layer);
    const cached_t& planes = result.get();

    const float gs = 4.0f * s, gm = 4.0f * m, gl = 4.0f * l;
    // Gains for highlights, pulled towards the neutral 1 by p: with s = 0.75 and p = 0.5, gs is 3
    // and hs is 2. At p = 1 all three are 1.
    const float hs = 4.0f * (s + p * (0.25f - s)), hm = 4.0f * (m + p * (0.25f - m)), hl = 4.0f * (l + p * (0.25f - l));
    const float* c0 = planes.levels[0]->data();
    const float* c1 = planes.levels[1]->data();
    const float* c2 = planes.levels[2]->data();
    const float* c3 = planes.levels[3]->data();
    const float* e = planes.edgeMask->data();
    const PixelRGB<float>* L = layer->data();
    PixelRGB<float>* out = ctx.output->data();
    forEachRow(h, [&](int y) {
        for (size_t i = size_t(y) * w, end = i + size_t(w); i != end; ++i) {
            // Highlight weight from the coarsest plane: 0 up to a grey of 1/3, 1 from 2/3 upwards,
            // and linear between.
            const float F = std::clamp(3.0f * (c3[i] - 0.5f) + 0.5f, 0.0f, 1.0f);
            const float Gs = gs + F * (hs - gs), Gm = gm + F * (hm - gm), Gl = gl + F * (hl - gl);
            // With all gains at 1 the differences cancel out and Y equals c0, which leaves the
            // pixel unchanged.
            const float Y = c3[i] + Gs * (c0[i] - c1[i]) + Gm * (c1[i] - c2[i]) + Gl * (c2[i] - c3[i]);
            // kEpsilon keeps the ratio defined where the plane is black.
            const float ratio = (std::max(Y, 0.0f) + kEpsilon) / (std::max(c0[i], 0.0f) + kEpsilon);
            // A negative k lifts the mask towards 1, so flat areas change too: k = -0.9 with e = 0
            // gives 0.9. A positive k weakens the whole mask: 0.6 leaves 0.4 of it.
            const float q = k < 0.0f ? e[i] + -k * (1.0f - e[i]) : e[i] * (1.0f - k);
            const float K = 1.0f + q * (ratio - 1.0f);
            const PixelRGB<float> in = I[i];
            const PixelRGB<float> c{legacy::clippedHighlight(in.r, 1.0f), legacy::clippedHighlight(in.g, 1.0f),
                                    legacy::clippedHighlight(in.b, 1.0f)};
            // Carries over the change the layer pixel would get, even if the input has another
            // brightness. With greys of 0.6 in the layer and 0.3 in the input, t is about 2, so K
            // = 1.1 turns 0.3 into 0.36: a step of 0.06, as for 0.6.
            const float t = (std::clamp(grey(L[i]), 0.0f, 1.0f) + kEpsilon) / (std::clamp(grey(c), 0.0f, 1.0f) + kEpsilon);
            auto apply = [&](float x, float source) {
                return legacy::unclippedHighlight(std::clamp(x + t * (K * x - x), 0.0f, 1.0f),
                                                  legacy::highlightExcess(source), 1.0f);
            };
            out[i] = {apply(c.r, in.r), apply(c.g, in.g), apply(c.b, in.b)};
        }
    });
    return true;
}

}  // namespace vexa
