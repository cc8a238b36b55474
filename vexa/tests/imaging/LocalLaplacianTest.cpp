#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <vexa/imaging/LocalLaplacian.h>

namespace {

// Edges and gradients in 0..1 with colour, `pad` unused floats after each row.
std::vector<float> scene(int w, int h, int pad) {
    std::vector<float> v(size_t(3 * w + pad) * h, -5.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = v.data() + size_t(y) * (3 * w + pad) + 3 * x;
            const float base = (x < w / 2 ? 0.25f : 0.7f) + 0.1f * std::sin(0.7f * float(x) + 0.3f * float(y));
            p[0] = base;
            p[1] = base * 0.8f;
            p[2] = base * 0.6f + 0.05f;
        }
    return v;
}

float contrast(const std::vector<float>& v, int w, int h) {
    double s = 0, s2 = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2 - 4; ++x) {
            const double l = v[(size_t(y) * w + x) * 3];
            s += l;
            s2 += l * l;
        }
    const double n = double(h) * (w / 2 - 4);
    return float(std::sqrt(s2 / n - (s / n) * (s / n)));
}

// The filter as it was first written: all ten reference pyramids built whole, side by side,
// before the reconstruction reads them. The filter must give the very same floats.
namespace reference {
template <typename F>
void forRows(int height, F&& perRow) {
    for (int y = 0; y < height; ++y) perRow(y);
}

constexpr int kRefs = 10;
constexpr int kMaxLevels = 10;
constexpr float kSpacing = 0.11111111f;
constexpr int kTable = 5120, kCentre = 2560, kSteps = 256;

struct Plane {
    int width = 0, height = 0;
    std::vector<float> data;

    Plane() = default;
    Plane(int w, int h) : width(w), height(h), data(size_t(w) * size_t(h)) {}
    float* row(int y) { return data.data() + size_t(y) * size_t(width); }
    const float* row(int y) const { return data.data() + size_t(y) * size_t(width); }
    // Edge replication.
    const float* clampedRow(int y) const { return row(std::clamp(y, 0, height - 1)); }
    int clampedColumn(int x) const { return std::clamp(x, 0, width - 1); }
};

Plane pyramidDown(const Plane& in) {
    Plane out((in.width + 1) / 2, (in.height + 1) / 2);
    forRows(out.height, [&](int y) {
        float* o = out.row(y);
        const float* rows[4];
        for (int j = 0; j < 4; ++j) rows[j] = in.clampedRow(2 * y - 1 + j);
        for (int x = 0; x < out.width; ++x) {
            int cols[4];
            for (int i = 0; i < 4; ++i) cols[i] = in.clampedColumn(2 * x - 1 + i);
            float all = 0.0f;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) all += rows[j][cols[i]];
            const float inner = rows[1][cols[1]] + rows[1][cols[2]] + rows[2][cols[1]] + rows[2][cols[2]];
            o[x] = ((all - inner) + 3.0f * inner) * 0.041666668f;
        }
    });
    return out;
}

// Samples 2m and 2m + 1 share the centre m; the result is one sample larger than twice the input.
Plane pyramidUp(const Plane& in) {
    Plane out(2 * in.width + 1, 2 * in.height + 1);
    forRows(out.height, [&](int y) {
        float* o = out.row(y);
        const int cy = y / 2;
        const float* rows[3] = {in.clampedRow(cy - 1), in.clampedRow(cy), in.clampedRow(cy + 1)};
        for (int x = 0; x < out.width; ++x) {
            const int cx = x / 2;
            const int cols[3] = {in.clampedColumn(cx - 1), in.clampedColumn(cx), in.clampedColumn(cx + 1)};
            float ring = 0.0f;
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i)
                    if (i != 1 || j != 1) ring += rows[j][cols[i]];
            o[x] = (3.0f * rows[1][cols[1]] + ring) * 0.09090909f;
        }
    });
    return out;
}

// out = a - b over the size the three share; the rest of out keeps its values.
void pyramidDiff(Plane& out, const Plane& a, const Plane& b) {
    const int w = std::min({out.width, a.width, b.width}), h = std::min({out.height, a.height, b.height});
    forRows(h, [&](int y) {
        float* o = out.row(y);
        const float* pa = a.row(y);
        const float* pb = b.row(y);
        for (int x = 0; x < w; ++x) o[x] = pa[x] - pb[x];
    });
}

// Index into the remapping table for luminance v against reference k.
int tableIndex(float v, int k) {
    float t = v / kSpacing * float(kSteps);
    if (!(t > -1e9f)) t = -1e9f;  // NaN and huge values stay in int range, then clamp below
    if (t > 1e9f) t = 1e9f;
    const int n = int(t) - kSteps * k + kCentre;
    return std::clamp(n, 0, kTable - 1);
}

float limited(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 2.0f); }

void referenceFilter(float* rgb, int width, int height, unsigned long stride, float alpha, float beta, int levels,
                         float scale) {
    auto pixel = [&](int x, int y) { return rgb + size_t(y) * stride + 3 * size_t(x); };

    Plane lum(width, height);
    forRows(height, [&](int y) {
        float* o = lum.row(y);
        for (int x = 0; x < width; ++x) {
            const float* p = pixel(x, y);
            o[x] = (p[0] + p[1] + p[2]) * 0.33333334f;
        }
    });

    std::array<Plane, kMaxLevels> G, L;
    G[0] = lum;
    for (int i = 0; i + 1 < levels; ++i) {
        G[i + 1] = pyramidDown(G[i]);
        L[i] = G[i];
        pyramidDiff(L[i], G[i], pyramidUp(G[i + 1]));
    }
    L[levels - 1] = G[levels - 1];

    std::array<float, kTable> table;
    for (int n = 0; n < kTable; ++n) {
        const float d = float(n - kCentre) / float(kSteps);
        table[size_t(n)] = (alpha * kSpacing) * d * std::exp(-d * d / 2.0f);
    }

    // refs[i][k]: Laplacian level i of reference k, its Gaussian residual at the top level.
    std::array<std::array<Plane, kRefs>, kMaxLevels> refs;
    for (size_t reference = 0; reference < size_t(kRefs); ++reference) {
        const int k = int(reference);
        Plane& base = refs[0][size_t(k)];
        base = Plane(width, height);
        for (size_t i = 0; i < base.data.size(); ++i) {
            const float v = lum.data[i];
            base.data[i] = v + table[size_t(tableIndex(v, k))];
        }
        for (int i = 1; i < levels; ++i) {
            refs[size_t(i)][size_t(k)] = pyramidDown(refs[size_t(i - 1)][size_t(k)]);
            Plane& finer = refs[size_t(i - 1)][size_t(k)];
            pyramidDiff(finer, finer, pyramidUp(refs[size_t(i)][size_t(k)]));
        }
    }

    // The accumulator is never cropped: each expand makes it 2n + 1 wide, all samples read clamped.
    Plane acc;
    for (int X = levels - 1; X >= 0; --X) {
        const float p = float(X) / float(levels - 1);
        const float weight = (beta < 0.0f ? -(p * beta) : (1.0f - p) * beta) + (1.0f - std::fabs(beta));
        const bool top = X == levels - 1;
        acc = top ? L[size_t(X)] : pyramidUp(acc);
        const Plane& g = G[size_t(X)];
        const Plane& l = L[size_t(X)];
        const auto& level = refs[size_t(X)];
        // Every plane of a level has the same size, so one clamped position serves them all.
        forRows(acc.height, [&](int y) {
            float* o = acc.row(y);
            const int ry = std::clamp(y, 0, g.height - 1);
            const float* gRow = g.row(ry);
            const float* lRow = l.row(ry);
            for (int x = 0; x < acc.width; ++x) {
                const int cx = g.clampedColumn(x);
                const float t = gRow[cx] / kSpacing;
                int li = 0;
                if (t > 0.0f) li = t >= 9.0f ? 8 : std::min(int(t), 8);
                const float f = t - float(li);
                const float a = level[size_t(li)].row(ry)[cx], b = level[size_t(li + 1)].row(ry)[cx];
                const float E = a + (b - a) * f;
                const float Gp = lRow[cx];
                const float K = Gp + (E - Gp) * weight;
                if (top) {
                    o[x] = K;
                } else {
                    const float N = o[x], O = (K + 1.0f) * N;
                    o[x] = O + (N + K - O) * scale;
                }
            }
        });
    }

    forRows(height, [&](int y) {
        const float* a = acc.row(y);
        const float* g = lum.row(y);
        for (int x = 0; x < width; ++x) {
            const float ratio = (limited(a[x]) + 1e-6f) / (limited(g[x]) + 1e-6f);
            float* p = pixel(x, y);
            p[0] *= ratio;
            p[1] *= ratio;
            p[2] *= ratio;
        }
    });
}

}  // namespace reference

}  // namespace

// alpha 0 and scale 1 give the luminance back, so the pixels come back; for levels of 3 or
// more a band along the right and bottom borders may differ (the enlarged expand).
TEST(LocalLaplacian, IdentityAcrossLevels) {
    struct Case { int w, h, levels; float beta; };
    const Case cases[] = {{33, 20, 2, 0.0f}, {32, 32, 2, 0.7f}, {40, 24, 3, -0.5f}, {64, 48, 5, 1.0f},
                          {70, 70, 10, -1.0f}, {1, 1, 4, 0.3f}, {9, 1, 3, 0.0f}};
    for (const Case& c : cases) {
        const int pad = 2;
        const auto src = scene(c.w, c.h, pad);
        auto out = src;
        zaze::local_laplacian_rgb(out.data(), c.w, c.h, 3ul * c.w + pad, 0.0f, c.beta, c.levels, 1.0f);
        const int band = c.levels == 2 ? 0 : (1 << (c.levels - 1));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const size_t i = size_t(y) * (3 * c.w + pad) + 3 * x;
                if (x >= c.w - band || y >= c.h - band) continue;
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(out[i + k], src[i + k], 2e-5f) << c.w << "x" << c.h << " L" << c.levels << " at " << x << "," << y;
            }
        for (int y = 0; y < c.h; ++y)  // the stride padding is neither read nor written
            for (int k = 0; k < pad; ++k) ASSERT_EQ(out[size_t(y) * (3 * c.w + pad) + 3 * c.w + k], -5.0f);
    }
}

TEST(LocalLaplacian, DetailAndColour) {
    const int w = 48, h = 32;
    const auto src = scene(w, h, 0);
    auto more = src, less = src;
    zaze::local_laplacian_rgb(more.data(), w, h, 3ul * w, 2.0f, 0.0f, 5, 0.5f);
    zaze::local_laplacian_rgb(less.data(), w, h, 3ul * w, -2.0f, 0.0f, 5, 0.5f);
    EXPECT_GT(contrast(more, w, h), contrast(src, w, h) * 1.05f);
    EXPECT_LT(contrast(less, w, h), contrast(src, w, h) * 0.95f);
    for (size_t i = 0; i < more.size(); i += 3) {  // one ratio per pixel keeps the channel proportions
        ASSERT_TRUE(std::isfinite(more[i]));
        ASSERT_NEAR(more[i + 1] / more[i], src[i + 1] / src[i], 1e-4f);
    }
    std::vector<float> black(3 * 8 * 8, 0.0f);
    zaze::local_laplacian_rgb(black.data(), 8, 8, 24, 3.0f, 0.5f, 3, 0.0f);
    for (float v : black) EXPECT_EQ(v, 0.0f);
}

TEST(LocalLaplacian, RefusesBadArguments) {
    auto img = scene(8, 8, 0);
    const auto before = img;
    struct Case { int w, h; unsigned long stride; int levels; };
    const Case cases[] = {{8, 8, 24, 1}, {8, 8, 24, 11}, {8, 8, 24, -3}, {0, 8, 24, 4}, {8, 0, 24, 4}, {8, 8, 23, 4}};
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        zaze::local_laplacian_rgb(img.data(), c.w, c.h, c.stride, 1.0f, 0.0f, c.levels, 0.5f);
        EXPECT_NE(testing::internal::GetCapturedStderr(), "") << c.levels;
        EXPECT_EQ(img, before);
    }
    zaze::local_laplacian_rgb(nullptr, 8, 8, 24, 1.0f, 0.0f, 4, 0.5f);
}

// The filter folds each reference into the interpolated pyramid as it is built instead of
// keeping all of them: the floats are those of the whole-pyramid form, and the ratio entry
// gives the factor the in-place entry multiplies by.
TEST(LocalLaplacian, SameFloatsAsWholePyramids) {
    struct Case { int w, h, levels; float alpha, beta, scale; };
    const Case cases[] = {{97, 61, 10, 2.0f, 0.0f, 0.5f},  {64, 64, 5, -1.5f, 0.7f, 0.0f}, {33, 20, 2, 0.8f, -0.4f, 1.0f},
                          {1, 1, 4, 3.0f, 0.3f, 0.5f},     {9, 1, 3, -4.0f, 1.0f, 0.2f},   {120, 45, 7, 4.0f, -1.0f, 0.5f}};
    for (const Case& c : cases) {
        auto src = scene(c.w, c.h, 0);
        src[0] = 2.5f;  // values past white and below black take the table's ends
        if (src.size() > 4) src[4] = -0.3f;
        auto expected = src, actual = src;
        reference::referenceFilter(expected.data(), c.w, c.h, 3ul * c.w, c.alpha, c.beta, c.levels, c.scale);
        zaze::local_laplacian_rgb(actual.data(), c.w, c.h, 3ul * c.w, c.alpha, c.beta, c.levels, c.scale);
        ASSERT_EQ(actual, expected) << c.w << "x" << c.h << " L" << c.levels;
        std::vector<float> ratio(size_t(c.w) * c.h, -1.0f);
        zaze::local_laplacian_ratio(src.data(), c.w, c.h, 3ul * c.w, c.alpha, c.beta, c.levels, c.scale, ratio.data());
        for (size_t i = 0; i < ratio.size(); ++i)
            for (int k = 0; k < 3; ++k) ASSERT_EQ(src[3 * i + k] * ratio[i], expected[3 * i + k]) << i;
    }
}
