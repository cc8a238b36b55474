/*
 * Renders grain from a cached plane of positional noise, so that a slider change repeats only the
 * work after the noise. processImage picks a slot by whether a reference image is set, has
 * generateGrainBuf fill it if the key differs, and goes on with a copy. That copy is blurred,
 * stretched to its own extremes, given contrast and applied to a blurred picture. With OpenCL on,
 * both the noise and its application go to the vx_ functions instead.
 */
#include <vexa/creative_effects/GrainNewEffect.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include <tbb/blocked_range.h>

#include <vexa/color/IppFilters.h>
#include <vexa/gpu/CLContextsManager.h>
#include <vexa/gpu/GrainNoise.h>
#include <vexa/gpu/HIFilterGrain.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/imaging/FastBlur.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/SampledCurve.h>
#include <vexa/utils/Log/Log.h>
#include <vexa/utils/Settings/Settings.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAGrainNewEffect";

}  // namespace

GrainNewEffect::GrainNewEffect() {
    // The setting is read once, here, and only when a context exists; a later change does not
    // reach this object.
    if (CLContextsManager::instance().contextsCount() > 0)
        useOpenCL = vexasettings()->get<bool>("OpenCLprocessing.enable", false);
    if (useOpenCL) LogComment("GrainEffect processing with OpenCL");
}

GrainNewEffect::~GrainNewEffect() = default;

const EffectDescription& GrainNewEffect::description() {
    // Its look on the sweep's pictures: 0.83 % specks (stlouis-merge).
    static const EffectDescription d{kIdentifier,
                                     {{"Amount", 0, 100, 0},
                                      {"Size", 0, 100, 20},
                                      {"Roughness", 0, 100, 30}},
                                     OutputBound{.specks = 0.013f}};
    return d;
}

// Amount, Size and Roughness are left out of the key because they act only on the copy
// processImage takes.
std::string GrainNewEffect::grainKey(Size out, Size full, Rect region) {
    auto n = [](int v) { return std::to_string(v); };
    return "(w:" + n(out.width) + " h:" + n(out.height) + ")(w:" + n(full.width) + " h:" + n(full.height) + ")(x:" +
           n(region.x) + " y:" + n(region.y) + " w:" + n(region.width) + " h:" + n(region.height) + ")";
}

void GrainNewEffect::generateGrainBuf(Size out, Size full, Rect region, bool noReference) {
    const std::string key = grainKey(out, full, region);
    Slot& s = slot(noReference);
    if (s.data.data() && s.key == key) return;

    const int w = std::max(out.width, 0), h = std::max(out.height, 0);
    const size_t n = size_t(w) * size_t(h);
    // The reduction below adds to cells and counts without setting them first, so both buffers
    // have to start at zero.
    ManagedBuffer<float> grain(std::max<size_t>(n, 1), true);
    const int FW = full.width, FH = full.height;
    const int x0 = region.x, y0 = region.y, W = region.width, H = region.height;
    auto N = [&](int gx, int gy) { return riri::grainPointValue(gx, gy, FW, FH); };

    if (n == 0) {
        // nothing to fill
    } else if (useOpenCL) {
        vx_generate_grain_buffer(grain.data(), out, full, region);
    } else if (W > w || H > h) {
        // Reduction: each cell is the mean of the noise of the region pixels that fall into it.
        // A task owns whole cell rows and walks the region rows that fall into them, so no two
        // tasks add to one cell.
        const float sx = float(w) / float(W), sy = float(h) / float(H);
        std::vector<int> column(size_t(std::max(W, 0)));
        // Reducing W = 4 to w = 2 gives sx = 0.5 and the columns 0, 0, 1, 1.
        for (int i = 0; i < W; ++i) column[size_t(i)] = std::min(int(float(i) * sx), w - 1);
        std::vector<int> firstRow(size_t(h) + 1, std::max(H, 0));
        // Walking backwards leaves each entry with the first region row of its cell row; the extra
        // last entry stays H as the end. Cell rows that got none still hold H, and the next loop
        // gives them the start of the following row, an empty range. For H = 2 and h = 4 the
        // result is 0, 1, 1, 2, 2.
        for (int c = H - 1; c >= 0; --c) firstRow[size_t(std::min(int(float(c) * sy), h - 1))] = c;
        for (int r = h - 1; r >= 0; --r) firstRow[size_t(r)] = std::min(firstRow[size_t(r)], firstRow[size_t(r) + 1]);
        ManagedBuffer<float> count(n, true);
        float* sum = grain.data();
        forEachRow(h, [&](int r) {
            float* cells = sum + size_t(r) * size_t(w);
            float* counts = count.data() + size_t(r) * size_t(w);
            for (int c = firstRow[size_t(r)]; c < firstRow[size_t(r) + 1]; ++c)
                for (int i = 0; i < W; ++i) {
                    cells[column[size_t(i)]] += N(x0 + i, y0 + c);
                    counts[column[size_t(i)]] += 1.0f;
                }
            // A cell no region pixel fell into (one axis enlarged, or a truncation below the last
            // cell) takes the noise of the pixel at its corner.
            const float fx = float(W) / float(w), fy = float(H) / float(h);
            for (int x = 0; x < w; ++x)
                cells[x] = counts[x] > 0.0f ? cells[x] / counts[x]
                                            : N(int(float(x0) + float(x) * fx), int(float(y0) + float(r) * fy));
        });
    } else {
        // No axis shrinks here, so an output pixel takes a single noise value: for W = 1000 and w
        // = 2000, x = 3 reads x0 + 1.
        const float sx = float(W) / float(w), sy = float(H) / float(h);
        float* g = grain.data();
        forEachRow(h, [&](int y) {
            const int gy = int(float(y0) + float(y) * sy);
            for (int x = 0; x < w; ++x) g[size_t(y) * size_t(w) + size_t(x)] = N(int(float(x0) + float(x) * sx), gy);
        });
    }
    // The slot changes only when the plane is complete, so an exception while filling leaves the
    // old key with its old noise.
    s.key = key;
    s.data = std::move(grain);
    ++grainBuilds_;
}

bool GrainNewEffect::processImage(EffectCallContext& ctx) {
    const ImageDataPtrConst input = inputApartFromOutput(ctx);
    const float A = parameters.mapped("Amount", 0.0f, 1.0f, 0.5f);
    const float Sz = parameters.mapped("Size", 0.1f, 0.4f, 0.25f);
    const float Rg = parameters.mapped("Roughness", 0.0f, 2.0f, 1.0f);
    ImageData& output = *ctx.output;
    const int w = input->width(), h = input->height();
    if (!(A != 0.0f) || w <= 0 || h <= 0) {
        if (output.data() != input->data()) std::copy_n(input->data(), size_t(input->area()), output.data());
        return true;
    }

    const Size full = ctx.image ? Size(ctx.image->width(), ctx.image->height()) : input->size();
    const Rect region = ctx.roi.width > 0 && ctx.roi.height > 0 ? ctx.roi : Rect(0, 0, full.width, full.height);
    const float ratio = float(full.width) / float(region.width);
    // For Sz = 0.25, w = 1000 and a region a quarter of the image wide, m is 0.98 * 4 = 3.9, so
    // the grain keeps its size relative to the picture when zooming in.
    const float m = grainRadius(Sz, w, ratio);

    generateGrainBuf(input->size(), full, region, !ctx.reference);
    const size_t n = size_t(w) * size_t(h);
    ManagedBuffer<float> G(n);
    // Blur and contrast change G in place, while the slot must keep the raw noise for the next
    // render.
    std::copy_n(slot(!ctx.reference).data.data(), n, G.data());
    const float* in = reinterpret_cast<const float*>(input->data());
    float* out = reinterpret_cast<float*>(output.data());

    if (useOpenCL) {
        vx_apply_grain_to_image(in, out, G.data(), input->size(), A, Sz, Rg, ratio, m, A * m);
        return true;
    }

    GaussianBlurF(G.data(), G.data(), w, h, m);
    const auto range = loops::extremes(G.data(), n);
    const float gmin = range.first, span = range.second - range.first;
    if (span > 0.0f && std::isfinite(span)) {
        // Blurring narrows the noise by an amount that depends on m; stretching it to 0..1 gives
        // the curve the same input range at each grain size. With extremes 0.3 and 0.7, 0.4
        // becomes 0.25.
        const zaze::curve_ext_t curve([&](float v) { return riri::nonDestructiveContrast((v - gmin) / span, Rg); });
        forEachRun(0, n, [&](size_t first, size_t last) {
            for (size_t i = first; i != last; ++i) G[i] = std::clamp(curve(G[i]), 0.0f, 1.0f);
        });
    } else {
        // A constant plane (a one-pixel input, say) has no range to stretch: neutral grain.
        std::fill_n(G.data(), n, 0.5f);
    }

    // The radius is cut to a whole number: m = 3.9 and A = 0.5 give 1. This call fills out, which
    // the grain loop then changes in place, so it has to come first.
    zaze_fast_blur_rgb(out, in, w, h, int(m * A));
    forEachRun(0, n, [&](size_t first, size_t last) {
        for (size_t i = first; i != last; ++i) riri::applyGrainToPixel(out + 3 * i, G[i], A);
    });
    return true;
}

}  // namespace vexa
