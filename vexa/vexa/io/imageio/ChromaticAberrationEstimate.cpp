/*
 * Estimates the radial scales of red and blue by exhaustive search over edge points. Luminance
 * feeds an edge mask, mask pixels are picked evenly in scan order, and the search keeps the pair
 * of scales whose resampled points have the lowest mean saturation. When the best value lies on
 * the border of its window, that window moves outwards and another pass runs. The best pair
 * carries over between passes, while the border values are set anew by each one.
 */
#include <vexa/io/imageio/ChromaticAberrationEstimate.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include <vexa/core/PixelTypes.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/LegacyBlur.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace {

// Bounds the work: a 0.001 window has about 200 steps an axis, so a pass tries some 40,000 pairs,
// each over up to 128 points.
constexpr int kMaxPoints = 128;
constexpr float kStep = 5.0000003e-06f;

struct Point {
    int x, y;
};

class Search {
public:
    // The centre uses integer division: a width of 5 gives 2, the middle pixel, and a width of 4
    // also gives 2.
    Search(const float* image, int w, int h, std::vector<Point> points)
        : image_(image), w_(w), h_(h), points_(std::move(points)), cx_(float(w / 2)), cy_(float(h / 2)) {}

    void pass(float r0, float r1, float b0, float b1) {
        char line[160];
        std::snprintf(line, sizeof line, "search: %f %f %f %f\n", double(r0), double(r1), double(b0), double(b1));
        zaze::cout << line;
        firstR = lastR = r0;
        firstB = lastB = b0;
        for (float sR = r0; sR <= r1; sR += kStep) {
            lastR = sR;
            for (float sB = b0; sB <= b1; sB += kStep) {
                lastB = sB;
                const float c = cost(sR, sB);
                // On equal costs the earlier candidate stays. A NaN cost also passes this test,
                // which c < best would not let through.
                if (!(c >= best)) {
                    best = c;
                    bestR = sR;
                    bestB = sB;
                }
            }
        }
    }

    float best = FLT_MAX;
    float bestR = 0, bestB = 0;
    // The outermost candidates of the last pass. The repeated float additions seldom land on a
    // window's upper bound, so "on the border" means on one of these, not equal to the bound.
    float firstR = 0, lastR = 0, firstB = 0, lastB = 0;

private:
    // Channel c (1 R, 2 G, 3 B) at (px, py), bilinear; beyond the last cell it extrapolates.
    float sample(float px, float py, int c) const {
        px = std::clamp(px, 0.0f, float(w_));
        py = std::clamp(py, 0.0f, float(h_));
        // The cell index stops at w - 2 so that ix + 1 is still a column, which needs a width of
        // at least 2. With w = 100 and px = 100, ix is 98 and fx is 2, giving 2 * v(99) - v(98).
        const int ix = int(std::min(px, float(w_ - 2)));
        const int iy = int(std::min(py, float(h_ - 2)));
        const float fx = px - float(ix), fy = py - float(iy);
        auto v = [&](int x, int y) { return image_[4 * (size_t(y) * size_t(w_) + size_t(x)) + size_t(c)]; };
        return (v(ix, iy) * (1 - fx) + v(ix + 1, iy) * fx) * (1 - fy) + (v(ix, iy + 1) * (1 - fx) + v(ix + 1, iy + 1) * fx) * fy;
    }

    float cost(float sR, float sB) const {
        float sum = 0;
        for (const Point& p : points_) {
            // Offsets are taken from the centre, so the shift grows with distance: 1000 pixels
            // out, a scale of 0.0005 moves the sample by half a pixel.
            const float dx = float(p.x) - cx_, dy = float(p.y) - cy_;
            const float red = sample(dx * (1 + sR) + cx_, dy * (1 + sR) + cy_, 1);
            // Green is read at the point itself and serves as the fixed reference that red and
            // blue are moved to match.
            const float green = sample(float(p.x), float(p.y), 2);
            const float blue = sample(dx * (1 + sB) + cx_, dy * (1 + sB) + cy_, 3);
            float s = 0;
            Rgb2sat(&s, red, green, blue);
            sum += s;
        }
        return sum / float(points_.size());
    }

    const float* image_;
    int w_, h_;
    std::vector<Point> points_;
    float cx_, cy_;
};

// Moves a window whose best value is its first or last candidate by 0.001 beyond that border.
bool moveWindow(float best, float first, float last, float& lo, float& hi) {
    // Exact float comparison works here because the best and border values are copies of the same
    // loop variables.
    if (best == first) {
        hi = best;
        lo = best - 0.001f;
        return true;
    }
    if (best == last) {
        lo = best;
        hi = best + 0.001f;
        return true;
    }
    return false;
}

}  // namespace

void chromaticAberrationEstimate(const float* image, int width, int height, float& red, float& green, float& blue) {
    red = green = blue = 0;
    if (!image || width < 2 || height < 2) return;
    const size_t n = size_t(width) * size_t(height);
    vexa::ManagedBuffer<float> luminance(n), edges(n);
    vexa::forEachRow(height, [&](int y) {
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            // Skips the first float, alpha; the colours are at 1 to 3, as in Search::sample.
            const float* p = image + 4 * i;
            luminance[i] = vexa::luma(p[1], p[2], p[3]);
        }
    });
    vexa::legacy::LGFX_MakeEdgesMaskPlanarF(luminance.data(), edges.data(), size_t(width), size_t(height), 0.2f, 10.0f);
    // The same as a mask value above 0.105.
    auto isEdge = [&](size_t i) { return 10.0f * edges[i] - 0.3f > 0.75f; };
    int64_t k = 0;
    for (size_t i = 0; i < n; ++i) k += isEdge(i) ? 1 : 0;
    const int64_t wanted = std::min<int64_t>(k, kMaxPoints);
    std::vector<Point> points;
    points.reserve(size_t(wanted));
    int64_t a = 0;
    for (size_t i = 0; i < n && k > 0; ++i) {
        if (!isEdge(i)) continue;
        // Keeps an edge pixel whenever the scaled count reaches a new whole number, which spreads
        // exactly `wanted` picks over all k. With k = 300 and 128 wanted, the first kept are a = 2
        // (384 / 300 reaches 1) and a = 4 (640 / 300 reaches 2). With k up to 128, each one is
        // kept.
        if ((a + 1) * wanted / k > a * wanted / k) points.push_back({int(i % size_t(width)), int(i / size_t(width))});
        ++a;
    }
    luminance.reset();
    edges.reset();

    Search search(image, width, height, std::move(points));
    float r0 = -0.0005f, r1 = 0.0005f, b0 = -0.0005f, b1 = 0.0005f;
    search.pass(r0, r1, b0, b1);
    bool rMoved = false, bMoved = false;
    // The first move uses fixed neighbouring windows, not the best value: a hit on the lower
    // border of -0.0005 to 0.0005 continues with -0.0015 to -0.0005.
    if (search.bestR == search.firstR) {
        r0 = -0.0015f, r1 = -0.0005f, rMoved = true;
    } else if (search.bestR == search.lastR) {
        r0 = 0.0005f, r1 = 0.0015f, rMoved = true;
    }
    if (search.bestB == search.firstB) {
        b0 = -0.0015f, b1 = -0.0005f, bMoved = true;
    } else if (search.bestB == search.lastB) {
        b0 = 0.0005f, b1 = 0.0015f, bMoved = true;
    }
    // Counting starts at 1 for the pass above, so four run at most. An axis that did not move
    // keeps its window but is scanned again, since the cost depends on both scales together.
    for (int passes = 1; passes < 4 && (rMoved || bMoved); ++passes) {
        search.pass(r0, r1, b0, b1);
        rMoved = moveWindow(search.bestR, search.firstR, search.lastR, r0, r1);
        bMoved = moveWindow(search.bestB, search.firstB, search.lastB, b0, b1);
    }
    char line[160];
    std::snprintf(line, sizeof line, "Chromatic Aberration Estimate: %f %f %f\n", double(search.bestR), 0.0,
                  double(search.bestB));
    zaze::cout << line;
    red = search.bestR;
    green = 0;
    blue = search.bestB;
}
