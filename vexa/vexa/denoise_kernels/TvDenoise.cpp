/*
 * Denoises three colour planes together by iterating on a dual vector field, px and py, and
 * deriving the result from its divergence at the end. tv_denoise_rgb splits the pixels into planes
 * and scales them to 0..255, chambolle iterates with gradient and divergence, and the result is
 * scaled back and interleaved.
 */
#include <vexa/denoise_kernels/TvDenoise.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <vexa/core/ChannelSteps.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/PixelLoops.h>

namespace {

using Plane = std::vector<float>;

// Forward differences, with 0 across the right and bottom edges so that nothing flows over the
// border.
void gradient(const Plane& t, Plane& gx, Plane& gy, int W, int H) {
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const size_t i = size_t(y) * W + x;
            gx[i] = x < W - 1 ? t[i + 1] - t[i] : 0.f;
            gy[i] = y < H - 1 ? t[i + W] - t[i] : 0.f;
        }
}

// The negative adjoint of gradient, as the projection requires; the two must change together. Each
// px and py entry is added to one pixel and subtracted from its neighbour, so the sum over the
// plane is 0 and the channel's mean is kept.
void divergence(const Plane& px, const Plane& py, Plane& d, int W, int H) {
    std::fill(d.begin(), d.end(), 0.f);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const size_t i = size_t(y) * W + x;
            if (x < W - 1) {
                d[i] += px[i];
                d[i + 1] -= px[i];
            }
            if (y < H - 1) {
                d[i] += py[i];
                d[i + W] -= py[i];
            }
        }
}

void chambolle(const Plane (&f)[3], Plane (&u)[3], int W, int H, float mu) {
    const size_t n = size_t(W) * H;
    Plane px[3], py[3], nx[3], ny[3], gx[3], gy[3], div[3], t[3];
    vexa::forEachIndex(3, [&](size_t c) {
        for (Plane* p : {&px[c], &py[c], &nx[c], &ny[c], &gx[c], &gy[c], &div[c], &t[c]}) p->assign(n, 0.f);
    });
    // The step stays under 0.25, the bound up to which this iteration is known to converge in
    // practice.
    constexpr float tau = 0.248f;
    for (int iteration = 0; iteration < kTvMaxIterations; iteration++) {
        vexa::forEachIndex(3, [&](size_t c) {
            for (size_t i = 0; i < n; i++) t[c][i] = div[c][i] - mu * f[c][i];
            gradient(t[c], gx[c], gy[c], W, H);
        });
        float delta = 0.f;
        for (size_t i = 0; i < n; i++) {
            float s = 0.f;
            // One gradient length is shared by all three channels, so they are limited together
            // and edges stay aligned across colours.
            for (int c = 0; c < 3; c++) s += gx[c][i] * gx[c][i] + gy[c][i] * gy[c][i];
            const float N = s == 0.f ? 0.f : std::sqrt(s);
            // Keeps the joint length of the dual vector at or below 1: from 0, a single gradient
            // component of 10 gives 2.48 / 3.48 = 0.71.
            const float r = 1.f / (1.f + tau * N);
            for (int c = 0; c < 3; c++) {
                nx[c][i] = (px[c][i] + tau * gx[c][i]) * r;
                ny[c][i] = (py[c][i] + tau * gy[c][i]) * r;
                delta = std::max({delta, std::fabs(nx[c][i] - px[c][i]), std::fabs(ny[c][i] - py[c][i])});
                // std::max can drop a NaN, so it is set explicitly; the negated test below then
                // ends the loop.
                if (std::isnan(nx[c][i]) || std::isnan(ny[c][i])) delta = NAN;
            }
        }
        vexa::forEachIndex(3, [&](size_t c) {
            px[c].swap(nx[c]);
            py[c].swap(ny[c]);
            // Runs before the exit test, so the final result uses the newest dual field.
            divergence(px[c], py[c], div[c], W, H);
        });
        if (!(delta >= 0.001f)) break;
    }
    const float inv = 1.f / mu;
    vexa::forEachIndex(3, [&](size_t c) {
        u[c].resize(n);
        for (size_t i = 0; i < n; i++) u[c][i] = f[c][i] - div[c][i] * inv;
    });
}

}  // namespace

extern "C" void tv_denoise_rgb(const float* in, float* out, int width, int height, float, float fidelity) {
    if (width <= 0 || height <= 0) return;
    if (!(fidelity > 0.f)) {
        vexa::writeDiagnosticf(std::source_location::current(), "fidelity %g is not above 0", fidelity);
        return;
    }
    const size_t n = size_t(width) * height;
    Plane f[3], u[3];
    for (int c = 0; c < 3; c++) {
        f[c].resize(n);
        // Fidelity therefore acts on values in 0..255, not 0..1.
        for (size_t i = 0; i < n; i++) f[c][i] = 255.f * in[i * 3 + c];
    }
    chambolle(f, u, width, height, fidelity);
    for (size_t i = 0; i < n; i++)
        for (int c = 0; c < 3; c++) out[i * 3 + c] = u[c][i] * vexa::kOneOver255;
}
