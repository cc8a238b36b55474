/*
 * Runs three box-blur passes in which the radius of each pixel depends on its place relative to
 * the subclass's shape. process() prepares the reference map and the row segments once; each pass
 * then builds a summed-area table with fillRows() and fillBoxSum(), and applyFocusBlur() writes
 * the destination from it. The table is complete before any pixel is written, so later passes can
 * read and write the same image. Fade and highlight lift belong to the first pass alone.
 */
#include <vexa/blur_detail_effects/GradientBlur.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <vexa/blur_detail_effects/GradientBlurSums.h>
#include <vexa/imaging/Exposure.h>
#include <vexa/imaging/FastBlur.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

using namespace gradient_blur_detail;

// The padding gives every window up to the full radius real table entries, and the extra one is
// the table's leading zero row and column. Width 100 with radius 8 makes 117.
GradientBlur::GradientBlur(const PixelRGB<float>* src, PixelRGB<float>* dst, Parameters p)
    : params(p), source(src), destination(dst) {
    params.radius = std::max(params.radius, 1);
    params.paddedHeight = params.height + 2 * params.radius + 1;
    params.paddedWidth = params.width + 2 * params.radius + 1;
}

void GradientBlur::process() {
    const int w = params.width, h = params.height;
    if (w <= 0 || h <= 0) return;
    ManagedBuffer<float> reference(size_t(w) * size_t(h), true);
    referenceMap = reference.data();
    if (params.highlights != 0.0f) fillReferenceMap();

    // Four bounds equal to the width put the whole row in the first full-blur segment, so a row
    // the subclass leaves alone is fully blurred.
    BlurSegmentsMap map(size_t(h), std::vector<int>(4, w));
    segments = &map;
    fillBlurSegmentsMap(map);

    // One buffer serves as row sums and, summed down its columns in place, as box sums.
    ManagedBuffer<BoxSumPixel> sums(size_t(params.paddedHeight) * size_t(params.paddedWidth), true);
    for (int pass = 0; pass < 3; ++pass) {
        fillRows(pass == 0 ? source : destination, sums.data());
        fillBoxSum(sums.data(), sums.data());
        applyFocusBlur(sums.data(), float(pass));
    }
    segments = nullptr;
    referenceMap = nullptr;
}

// Stores how far the darkest channel lies below 1, then blurs that: (0.9, 0.6, 0.2) gives 0.8. The
// blur size is an integer division, so a baseSize of 1080 gives 10 and one below 100 gives 0.
void GradientBlur::fillReferenceMap() {
    const int w = params.width, h = params.height;
    ManagedBuffer<float> darkness(size_t(w) * size_t(h));
    float* t = darkness.data();
    forEachPixel(w, h, [&](size_t i) {
        const PixelRGB<float>& p = source[i];
        t[i] = std::max({std::clamp(1.0f - p.r, 0.0f, 1.0f), std::clamp(1.0f - p.g, 0.0f, 1.0f),
                         std::clamp(1.0f - p.b, 0.0f, 1.0f)});
    });
    zaze_fast_blur_planar(referenceMap, t, w, h, params.baseSize / 100);
}

void GradientBlur::fillRows(const PixelRGB<float>* image, BoxSumPixel* rows) {
    fillPaddedRows(image, rows, params.width, params.height, params.radius, params.paddedWidth);
}

void GradientBlur::fillBoxSum(const BoxSumPixel* rows, BoxSumPixel* sums) {
    fillBoxSums(rows, sums, params.paddedWidth, params.paddedHeight);
}

void GradientBlur::pixelStep(int x, int y, int rho, float area, float factor, float gain, const BoxSumPixel* sums,
                             bool first) {
    const size_t i = size_t(y) * size_t(params.width) + size_t(x);
    PixelRGB<float> v = boxMean(sums, params.paddedWidth, params.radius, x, y, rho, area);
    // Lift and fade would add up if they were repeated on the results of later passes.
    if (first) {
        const float r = referenceMap[i];
        if (params.highlights != 0.0f && r > FLT_MIN) {
            // The lift is the amount by which the brightest channel exceeds the map, added equally
            // to all channels. A mean of (0.9, 0.8, 0.7) with r = 0.3 and gain 0.5 rises by 0.3.
            const float lift = std::clamp(std::max({v.r, v.g, v.b}) - r, 0.0f, 1.0f) * gain;
            v.r += lift;
            v.g += lift;
            v.b += lift;
        }
        if (params.fade != 1.0f) {
            v.r = apply_exposure(v.r, factor, 0.9f, 0.5f);
            v.g = apply_exposure(v.g, factor, 0.9f, 0.5f);
            v.b = apply_exposure(v.b, factor, 0.9f, 0.5f);
        }
    }
    destination[i] = v;
}

void GradientBlur::applyFocusBlur(const BoxSumPixel* sums, float pass) {
    const int w = params.width, R = params.radius;
    const float fullArea = float((2 * R + 1) * (2 * R + 1));
    // Ramp position at which the ramp radius reaches one pixel.
    const float t0 = std::acos(-2.0f / float(R) + 1.0f) * 0.31830987f;
    const bool first = pass == 0.0f;
    const float inner = float(params.innerDistance);
    const float span = float(params.outerDistance - params.innerDistance);

    auto full = [&](int x, int y) { pixelStep(x, y, R, fullArea, params.fade, params.highlights, sums, first); };
    auto transition = [&](int x, int y) {
        const float t = (getBlurDistance(x, y) - inner) / span;
        const float c = std::cos(3.1415927f * t);
        const float ramp = float(0.5 - 0.5 * double(c));
        // The three passes use radii one pixel apart: R = 20 halfway up the ramp gives 11, 10 and
        // 9. The cap at R below is needed because the padding reaches no further.
        const float rhoF = 1.0f - pass + float(R) * ramp;
        // NaN (no span) and values below one pixel give 1.
        const int rho = rhoF >= 1.0f ? (rhoF > float(R) ? R : int(rhoF)) : 1;
        // Runs from 1 at the sharp edge to exactly fade at the outer edge, where it meets the
        // value used by full(). A fade of 0.6 gives 0.8 halfway.
        const float m = float(0.5 + 0.5 * double(params.fade) + (1.0 - double(params.fade)) * 0.5 * double(c));
        pixelStep(x, y, rho, float((2 * rho + 1) * (2 * rho + 1)), m, ramp * params.highlights, sums, first);
        // The radius never drops below 1, so without this blend a 3 x 3 box would start abruptly
        // at the sharp edge. It mixes towards the original source in every pass, and t = 0 returns
        // the source pixel itself.
        if (t < t0) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            const PixelRGB<float>& s = source[i];
            PixelRGB<float>& v = destination[i];
            const float k = t / t0;
            v = {s.r + k * (v.r - s.r), s.g + k * (v.g - s.g), s.b + k * (v.b - s.b)};
        }
    };

    const BlurSegmentsMap& map = *segments;
    forEachRow(params.height, [&](int y) {
        const std::vector<int>& e = map[size_t(y)];
        // Each bound is clamped against the one before, so segments stay in the row and never
        // overlap. With w = 100, the bounds -5, 30, 20, 140 become 0, 30, 30, 100.
        const int x0 = std::clamp(e[0], 0, w), x1 = std::clamp(e[1], x0, w);
        const int x2 = std::clamp(e[2], x1, w), x3 = std::clamp(e[3], x2, w);
        for (int x = 0; x < x0; ++x) full(x, y);
        for (int x = x0; x < x1; ++x) transition(x, y);
        for (int x = x2; x < x3; ++x) transition(x, y);
        for (int x = x3; x < w; ++x) full(x, y);
    });
}

}  // namespace vexa
