#include <vexa/imaging/LocalLaplacian.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace zaze {
namespace {

constexpr int kRefs = 10;
constexpr int kMaxLevels = 10;
constexpr float kSpacing = 0.11111111f;
constexpr int kTable = 5120, kCentre = 2560, kSteps = 256;
constexpr float kDarkLuminance = 1.0f / 255.0f;

// One float plane from the memory manager's pool, moved rather than copied; empty when released.
struct Plane {
    int width = 0, height = 0;
    vexa::ManagedBuffer<float> data;

    Plane() = default;
    Plane(int w, int h) : width(w), height(h), data(size_t(w) * size_t(h)) {}
    Plane copy() const {
        Plane c(width, height);
        std::copy(data.data(), data.data() + data.size(), c.data.data());
        return c;
    }
    void release() { *this = Plane(); }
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

// The interpolation position of a Gaussian value between the references: lower reference li
// (0..8) and the fraction f towards the next.
inline void bracket(float g, int& li, float& f) {
    const float t = g / kSpacing;
    li = 0;
    if (t > 0.0f) li = t >= 9.0f ? 8 : std::min(int(t), 8);
    f = t - float(li);
}

// The arguments both entries refuse, each refusal written once with the caller's name.
bool acceptable(const float* rgb, int width, int height, unsigned long stride, int levels,
                const std::source_location& where) {
    if (!rgb || width < 1 || height < 1 || stride < 3ul * static_cast<unsigned long>(width)) {
        vexa::writeDiagnosticf(where, "invalid image %dx%d with stride %lu", width, height, stride);
        return false;
    }
    if (levels < 2 || levels > kMaxLevels) {
        vexa::writeDiagnosticf(where, "levels %d outside 2..%d", levels, kMaxLevels);
        return false;
    }
    return true;
}

}  // namespace

void local_laplacian_ratio(const float* rgb, int width, int height, unsigned long stride, float alpha, float beta,
                           int levels, float scale, float* ratio) {
    if (!acceptable(ratio ? rgb : nullptr, width, height, stride, levels, std::source_location::current())) return;
    auto pixel = [&](int x, int y) { return rgb + size_t(y) * stride + 3 * size_t(x); };

    // G[0] is the luminance itself.
    std::array<Plane, kMaxLevels> G, L;
    G[0] = Plane(width, height);
    vexa::forEachRow(height, [&](int y) {
        float* o = G[0].row(y);
        for (int x = 0; x < width; ++x) {
            const float* p = pixel(x, y);
            o[x] = (p[0] + p[1] + p[2]) * 0.33333334f;
        }
    });
    const Plane& lum = G[0];
    for (int i = 0; i + 1 < levels; ++i) {
        G[i + 1] = pyramidDown(G[i]);
        L[i] = G[i].copy();
        subtractUp(L[i], G[i + 1]);
    }
    L[levels - 1] = G[levels - 1].copy();

    std::array<float, kTable> table;
    for (int n = 0; n < kTable; ++n) {
        const float d = float(n - kCentre) / float(kSteps);
        table[size_t(n)] = (alpha * kSpacing) * d * std::exp(-d * d / 2.0f);
    }

    // E[i]: the remapped Laplacian coefficient of level i interpolated between the two
    // references that bracket the Gaussian value. The references are taken in turn and each
    // pyramid is built a level at a time: a coefficient of reference k lands where k is the
    // lower bracket (kept as is) or the upper one (the interpolation finished with the lower
    // value kept), so no more than two levels of one reference are alive at once.
    std::array<Plane, kMaxLevels> E;
    for (int i = 0; i < levels; ++i) E[size_t(i)] = Plane(G[size_t(i)].width, G[size_t(i)].height);
    auto gather = [&](int i, int k, const Plane& coefficients) {
        const Plane& g = G[size_t(i)];
        Plane& e = E[size_t(i)];
        vexa::forEachRow(g.height, [&](int y) {
            const float* gRow = g.row(y);
            const float* c = coefficients.row(y);
            float* o = e.row(y);
            for (int x = 0; x < g.width; ++x) {
                int li;
                float f;
                bracket(gRow[x], li, f);
                if (li == k) o[x] = c[x];
                else if (li + 1 == k) o[x] = o[x] + (c[x] - o[x]) * f;
            }
        });
    };
    for (int k = 0; k < kRefs; ++k) {
        Plane finer(width, height);
        vexa::forEachRow(height, [&](int y) {
            const float* l = lum.row(y);
            float* o = finer.row(y);
            for (int x = 0; x < width; ++x) o[x] = l[x] + table[size_t(tableIndex(l[x], k))];
        });
        for (int i = 1; i < levels; ++i) {
            Plane coarser = pyramidDown(finer);
            subtractUp(finer, coarser);
            gather(i - 1, k, finer);
            finer = std::move(coarser);
        }
        gather(levels - 1, k, finer);
    }

    // The accumulator is never cropped: each expand makes it 2n + 1 wide, all samples read clamped.
    Plane acc;
    for (int X = levels - 1; X >= 0; --X) {
        const float p = float(X) / float(levels - 1);
        const float weight = (beta < 0.0f ? -(p * beta) : (1.0f - p) * beta) + (1.0f - std::fabs(beta));
        const bool top = X == levels - 1;
        acc = top ? L[size_t(X)].copy() : pyramidUp(acc);
        const Plane& g = G[size_t(X)];
        const Plane& l = L[size_t(X)];
        const Plane& e = E[size_t(X)];
        vexa::forEachRow(acc.height, [&](int y) {
            float* o = acc.row(y);
            const int ry = std::clamp(y, 0, g.height - 1);
            const float* lRow = l.row(ry);
            const float* eRow = e.row(ry);
            for (int x = 0; x < acc.width; ++x) {
                const int cx = g.clampedColumn(x);
                const float Gp = lRow[cx];
                const float K = Gp + (eRow[cx] - Gp) * weight;
                if (top) {
                    o[x] = K;
                } else {
                    const float N = o[x], O = (K + 1.0f) * N;
                    o[x] = O + (N + K - O) * scale;
                }
            }
        });
        // Finer levels of G stay: the luminance is G[0], needed for the ratio below.
        L[size_t(X)].release();
        E[size_t(X)].release();
        if (X > 0) G[size_t(X)].release();
    }

    vexa::forEachRow(height, [&](int y) {
        const float* a = acc.row(y);
        const float* g = lum.row(y);
        float* r = ratio + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) r[x] = (limited(a[x]) + 1e-6f) / (limited(g[x]) + 1e-6f);
    });
}

void local_laplacian_rgb(float* rgb, int width, int height, unsigned long stride, float alpha, float beta, int levels,
                         float scale) {
    if (!acceptable(rgb, width, height, stride, levels, std::source_location::current())) return;
    vexa::ManagedBuffer<float> ratio(size_t(width) * size_t(height));
    local_laplacian_ratio(rgb, width, height, stride, alpha, beta, levels, scale, ratio.data());
    vexa::forEachRow(height, [&](int y) {
        float* p = rgb + size_t(y) * stride;
        apply_local_laplacian_ratio(p, p, ratio.data() + size_t(y) * size_t(width), size_t(width));
    });
}

void apply_local_laplacian_ratio(const float* in, float* out, const float* ratio, size_t count) {
    for (size_t x = 0; x < count; ++x, in += 3, out += 3) {
        const float r = ratio[x];
        const float lit = limited((in[0] + in[1] + in[2]) * 0.33333334f);
        // Within a step of 8 bits of black the ratio has no colour to scale: a working-space pixel
        // of luminance at or below 0 with channels of either sign was multiplied by up to 2e6.
        // There the change of luminance (the ratio undone) is added to each channel instead.
        if (lit < kDarkLuminance) {
            const float change = (r - 1.0f) * (lit + 1e-6f);
            out[0] = in[0] + change;
            out[1] = in[1] + change;
            out[2] = in[2] + change;
        } else {
            out[0] = in[0] * r;
            out[1] = in[1] * r;
            out[2] = in[2] * r;
        }
    }
}

}  // namespace zaze
