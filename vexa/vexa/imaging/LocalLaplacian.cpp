#include <vexa/imaging/LocalLaplacian.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/PixelLoops.h>

namespace zaze {
namespace {

constexpr int kRefs = 10;
constexpr int kMaxLevels = 10;
constexpr float kSpacing = 0.11111111f;
constexpr int kTable = 5120, kCentre = 2560, kSteps = 256;
constexpr float kDarkLuminance = 1.0f / 255.0f;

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
    vexa::forEachRow(out.height, [&](int y) {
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

// Samples 2m and 2m + 1 share the centre m: the upsampled value at (x, y) of a finer row.
template <typename Put>
void upRow(const Plane& in, int y, int width, Put&& put) {
    const int cy = y / 2;
    const float* rows[3] = {in.clampedRow(cy - 1), in.clampedRow(cy), in.clampedRow(cy + 1)};
    for (int x = 0; x < width; ++x) {
        const int cx = x / 2;
        const int cols[3] = {in.clampedColumn(cx - 1), in.clampedColumn(cx), in.clampedColumn(cx + 1)};
        float ring = 0.0f;
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                if (i != 1 || j != 1) ring += rows[j][cols[i]];
        put(x, (3.0f * rows[1][cols[1]] + ring) * 0.09090909f);
    }
}

// The result is one sample larger than twice the input.
Plane pyramidUp(const Plane& in) {
    Plane out(2 * in.width + 1, 2 * in.height + 1);
    vexa::forEachRow(out.height, [&](int y) {
        float* o = out.row(y);
        upRow(in, y, out.width, [o](int x, float v) { o[x] = v; });
    });
    return out;
}

// finer - pyramidUp(coarse) in place over the size the two share, without the upsampled plane
// (ten references at once each held a full-size one: three frames of a 36-MP picture).
void subtractUp(Plane& finer, const Plane& coarse) {
    const int w = std::min(finer.width, 2 * coarse.width + 1), h = std::min(finer.height, 2 * coarse.height + 1);
    vexa::forEachRow(h, [&](int y) {
        float* o = finer.row(y);
        upRow(coarse, y, w, [o](int x, float v) { o[x] = o[x] - v; });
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

}  // namespace

void local_laplacian_rgb(float* rgb, int width, int height, unsigned long stride, float alpha, float beta, int levels,
                         float scale) {
    if (!rgb || width < 1 || height < 1 || stride < 3ul * static_cast<unsigned long>(width)) {
        vexa::writeDiagnosticf(std::source_location::current(), "invalid image %dx%d with stride %lu", width, height,
                               stride);
        return;
    }
    if (levels < 2 || levels > kMaxLevels) {
        vexa::writeDiagnosticf(std::source_location::current(), "levels %d outside 2..%d", levels, kMaxLevels);
        return;
    }
    auto pixel = [&](int x, int y) { return rgb + size_t(y) * stride + 3 * size_t(x); };

    Plane luminance(width, height);
    vexa::forEachRow(height, [&](int y) {
        float* o = luminance.row(y);
        for (int x = 0; x < width; ++x) {
            const float* p = pixel(x, y);
            o[x] = (p[0] + p[1] + p[2]) * 0.33333334f;
        }
    });

    std::array<Plane, kMaxLevels> G, L;
    // The finest Gaussian level is the luminance itself: one plane for both.
    G[0] = std::move(luminance);
    const Plane& lum = G[0];
    for (int i = 0; i + 1 < levels; ++i) {
        G[i + 1] = pyramidDown(G[i]);
        L[i] = G[i];
        subtractUp(L[i], G[i + 1]);
    }
    L[levels - 1] = G[levels - 1];

    std::array<float, kTable> table;
    for (int n = 0; n < kTable; ++n) {
        const float d = float(n - kCentre) / float(kSteps);
        table[size_t(n)] = (alpha * kSpacing) * d * std::exp(-d * d / 2.0f);
    }

    // refs[i][k]: Laplacian level i of reference k, its Gaussian residual at the top level.
    std::array<std::array<Plane, kRefs>, kMaxLevels> refs;
    vexa::forEachIndex(size_t(kRefs), [&](size_t reference) {
        const int k = int(reference);
        Plane& base = refs[0][size_t(k)];
        base = Plane(width, height);
        for (size_t i = 0; i < base.data.size(); ++i) {
            const float v = lum.data[i];
            base.data[i] = v + table[size_t(tableIndex(v, k))];
        }
        for (int i = 1; i < levels; ++i) {
            refs[size_t(i)][size_t(k)] = pyramidDown(refs[size_t(i - 1)][size_t(k)]);
            subtractUp(refs[size_t(i - 1)][size_t(k)], refs[size_t(i)][size_t(k)]);
        }
    });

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
        vexa::forEachRow(acc.height, [&](int y) {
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

    vexa::forEachRow(height, [&](int y) {
        const float* a = acc.row(y);
        const float* g = lum.row(y);
        for (int x = 0; x < width; ++x) {
            const float target = limited(a[x]), lit = limited(g[x]);
            float* p = pixel(x, y);
            // Within a step of 8 bits of black the ratio has no colour to scale: a working-space
            // pixel of luminance at or below 0 with channels of either sign was multiplied by up
            // to 2e6. There the change of luminance is added to each channel instead.
            if (lit < kDarkLuminance) {
                const float change = target - lit;
                p[0] += change;
                p[1] += change;
                p[2] += change;
                continue;
            }
            const float ratio = (target + 1e-6f) / (lit + 1e-6f);
            p[0] *= ratio;
            p[1] *= ratio;
            p[2] *= ratio;
        }
    });
}

}  // namespace zaze
