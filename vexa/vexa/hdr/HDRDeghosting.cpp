#include <vexa/hdr/HDRDeghosting.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/core/ChannelSteps.h>
#include <vexa/imaging/Exposure.h>
#include <vexa/imaging/FastBlur.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/Log/Log.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace vexa {

namespace {

using RGB = PixelRGB<float>;

constexpr int kMaskBlurRadius = 10;
constexpr int kGrowthPasses = 25;

inline float quantise(float x) { return float(int(x * 255.0f)) * kOneOver255; }
inline float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// Per-channel distance of an image from its edge-preserving smoothing: the local structure,
// written to `structure` (which may be the image itself).
void structureMagnitude(const RGB* image, RGB* smoothed, RGB* structure, int w, int h) {
    zaze_guided_filter_rgb_fast(reinterpret_cast<const float*>(image), reinterpret_cast<float*>(smoothed), size_t(w),
                                size_t(h), float(w / 30), 0.2f);
    forEachPixel(w, h, [&](size_t k) {
        structure[k] = {std::abs(image[k].r - smoothed[k].r), std::abs(image[k].g - smoothed[k].g),
                        std::abs(image[k].b - smoothed[k].b)};
    });
}

}  // namespace

void processDeghosting(std::vector<hdr_frame_t>& frames, DeghostAmount amount, int refIdx) {
    if (frames.empty() || !frames[0].data) return;
    const int w = frames[0].data->width(), h = frames[0].data->height();
    for (const hdr_frame_t& f : frames)
        if (!f.data || f.data->size() != Size(w, h)) {
            LogError("[HDR] [Deghosting] %s", "Frames differ in size; ghost reduction skipped.");
            return;
        }
    refIdx = std::clamp(refIdx, 0, int(frames.size()) - 1);
    LogComment("[HDR] [Deghosting] %ix%i refIdx: %i deghostAmount: %i", w, h, refIdx, int(amount));

    const float s = float(amount) * 0.4375f + 0.75f;
    const size_t n = size_t(w) * h;
    ManagedBuffer<float> marks(n, true), mask(n, false);  // the mask is first written whole by a blur
    std::vector<std::array<float, 4>> params(frames.size(), std::array<float, 4>{});
    const RGB* reference = frames[refIdx].data->data();
    // Every frame's exposure is matched to the reference, whose side of the fit is read once.
    const ExposureTarget target(reinterpret_cast<const float*>(reference), w, h);

    for (size_t i = 0; i < frames.size(); ++i) {
        if (n == 0) break;
        // Two full-size buffers: the reference's structure first (its smoothing then holds the
        // frame's), read straight from the frame rather than from a copy of it.
        const RGB* image = frames[i].data->data();
        // Neither needs zeroing: r is the reference brought to the frame's exposure, a the
        // smoothing's output.
        ManagedBuffer<RGB> r(n, false), a(n, false);
        target.estimate(reinterpret_cast<const float*>(image), params[i].data());
        {
            // Mapped on its way from the reference, as a copy mapped in place would be.
            const ExposureAdjustment toFrame(params[i].data());
            forEachRow(h, [&](int y) {
                const size_t first = size_t(y) * size_t(w);
                toFrame.apply(&reference[first].r, &r[first].r, size_t(w) * 3);
            });
        }
        structureMagnitude(r.data(), a.data(), r.data(), w, h);
        structureMagnitude(image, a.data(), a.data(), w, h);
        forEachPixel(w, h, [&](size_t k) {
            const RGB& o = reference[k];
            if ((o.r + o.g + o.b) * 85.0f >= 245.0f) return;  // blown-out in the reference
            const RGB& ca = a[k];
            const RGB& cr = r[k];
            const float d = std::abs((clampf(ca.r, 0, 1) + clampf(ca.g, 0, 1) + clampf(ca.b, 0, 1)) -
                                     (clampf(cr.r, 0, 1) + clampf(cr.g, 0, 1) + clampf(cr.b, 0, 1)));
            const float c1 = clampf(2.0f * d * s, 0.0f, 1.0f);
            const float v = clampf(s * 3.0f * (c1 - 0.5f) + 0.5f, 0.0f, 1.0f);
            if (v > 0.0f) marks[k] = 1.0f;
        });
    }

    // A soft mask around the marks, widened by repeated blurring; quantising to 1/255 makes
    // the faint tail fall to zero, which bounds the spread.
    if (n > 0) {
        ManagedBuffer<float> scratch(n, false);  // every pixel is written by the blur
        zaze_fast_blur_planar(mask.data(), marks.data(), w, h, kMaskBlurRadius);
        // A pass's closing quantisation and the next pass's opening step share one trip.
        auto quantiseAndGrow = [&](const float* from) {
            forEachPixel(w, h, [&](size_t k) {
                mask[k] = quantise(std::max(clampf(marks[k], 0.0f, 1.0f), quantise(from[k])));
            });
        };
        if (kGrowthPasses > 0) quantiseAndGrow(mask.data());
        else forEachPixel(w, h, [&](size_t k) { mask[k] = quantise(mask[k]); });
        for (int pass = 0; pass < kGrowthPasses; ++pass) {
            zaze_fast_blur_planar(scratch.data(), mask.data(), w, h, kMaskBlurRadius);
            if (pass + 1 < kGrowthPasses) quantiseAndGrow(scratch.data());
            else forEachPixel(w, h, [&](size_t k) { mask[k] = quantise(scratch[k]); });
        }
    }

    // Each frame takes the reference brought to its exposure where the mask reaches. Where it
    // does not (t = 0) the blend (q - f) t + f is f itself whenever q is finite and f a finite
    // number other than -0, so q need not be made there when it is known to be finite; elsewhere
    // each value is mapped on its own, as a whole-picture pass would map it.
    for (size_t i = 0; i < frames.size(); ++i) {
        if (int(i) == refIdx || n == 0) continue;
        RGB* frame = frames[i].data->data();
        // Prepared once per frame: its tables cost more than many rows' pixels.
        const ExposureAdjustment adjust(params[i].data());
        // Per row: the values whose q is needed are gathered and mapped in one run.
        loops::parallelFor(tbb::blocked_range<int>(0, h, 1), [&](const tbb::blocked_range<int>& rows) {
            std::vector<float> q;
            std::vector<uint32_t> at;  // float index in the row
            for (int y = rows.begin(); y != rows.end(); ++y) {
                const size_t first = size_t(y) * size_t(w);
                float* f = &frame[first].r;
                const float* o = &reference[first].r;
                q.clear();
                at.clear();
                for (int x = 0; x < w; ++x) {
                    const float t = clampf(1.2f * mask[first + size_t(x)], 0.0f, 1.0f);
                    for (int c = 0; c < 3; ++c) {
                        const uint32_t j = uint32_t(3 * x + c);
                        const bool plain = std::isfinite(f[j]) && !(f[j] == 0.0f && std::signbit(f[j]));
                        if (t == 0.0f && plain && adjust.mapsToFinite(o[j])) {
                            f[j] = clampf(f[j], 0.0f, 2.0f);
                        } else {
                            q.push_back(o[j]);
                            at.push_back(j);
                        }
                    }
                }
                adjust.apply(q.data(), q.size());
                for (size_t m = 0; m < at.size(); ++m) {
                    const uint32_t j = at[m];
                    const float t = clampf(1.2f * mask[first + j / 3], 0.0f, 1.0f);
                    f[j] = clampf((q[m] - f[j]) * t + f[j], 0.0f, 2.0f);
                }
            }
        });
    }
}

}  // namespace vexa
