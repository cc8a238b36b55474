/*
 * Recolours pixels near edges with the hue of flatter ground close by. The brightest channel of
 * each pixel is blurred and run through a 3 x 3 gradient kernel. The resulting edge map serves
 * twice: descend follows it downhill to a donor pixel, and its value at the pixel itself sets how
 * much of the donor's colour is mixed in. Colours are read from a copy, so a pixel already
 * rewritten is not used as a donor.
 */
#include <vexa/lens/LensDefringe.h>

#include <algorithm>
#include <cmath>

#include <vexa/color/IppFilters.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

namespace {

float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

// From (x, y), down the edge map to a local minimum in at most eight moves.
void descend(const float* E, int w, int h, int& x, int& y) {
    // Each move goes one pixel at most, so the donor lies within eight pixels on either axis.
    // Along edge values 5, 4, 3 the walk goes from 5 to 3 and stays there; where no neighbour is
    // lower it does not move.
    for (int move = 0; move < 8; ++move) {
        // Only a strictly lower neighbour moves the walk; the earlier of equal ones wins.
        int bx = x, by = y;
        float least = E[size_t(y) * size_t(w) + size_t(x)];
        for (int j = -1; j <= 1; ++j) {
            for (int i = -1; i <= 1; ++i) {
                const int nx = x + i, ny = y + j;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                const float e = E[size_t(ny) * size_t(w) + size_t(nx)];
                if (e < least) {
                    least = e;
                    bx = nx;
                    by = ny;
                }
            }
        }
        if (bx == x && by == y) return;
        x = bx;
        y = by;
    }
}

}  // namespace

void edgeKernelMagnitude(float* out, const float* B, int w, int h, float gain, float norm) {
    static const float Kx[3][3] = {{3, 0, -3}, {10, 0, -10}, {3, 0, -3}};
    static const float Ky[3][3] = {{3, 10, 3}, {0, 0, 0}, {-3, -10, -3}};
    forEachRow(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            float gx = 0, gy = 0;
            for (int j = -1; j <= 1; ++j) {
                // The coefficients sum to zero, so repeating the pixel's own row keeps a flat
                // plane at 0 along the border; reading zeros there would draw an edge around the
                // picture.
                const int r = y + j < 0 || y + j >= h ? y : y + j;
                for (int i = -1; i <= 1; ++i) {
                    const int c = x + i < 0 || x + i >= w ? x : x + i;
                    const float b = B[size_t(r) * size_t(w) + size_t(c)];
                    gx += gain * Kx[j + 1][i + 1] * b;
                    gy += gain * Ky[j + 1][i + 1] * b;
                }
            }
            // One side of the kernel sums to 16, so with gain 0.35 and norm 1/9 a vertical step
            // from 0 to 1 gives about 0.62.
            gx *= norm;
            gy *= norm;
            out[size_t(y) * size_t(w) + size_t(x)] = std::sqrt(gx * gx + gy * gy) * 1.0f;
        }
    });
}

void MakeEdgesMask(float* out, float* in, unsigned long width, unsigned long height, float gain, float norm) {
    const int w = int(width), h = int(height);
    if (w <= 0 || h <= 0) return;
    ManagedBuffer<float> blurred(size_t(width) * size_t(height));
    GaussianBlurF(blurred.data(), in, w, h, 5.0f);
    edgeKernelMagnitude(out, blurred.data(), w, h, gain, norm);
}

void defringe(const ImageDataPtr& image, float, const ImageMetadata* record) {
    if (!image || image->area() <= 0) return;
    const int w = image->width(), h = image->height();
    const size_t n = size_t(w) * size_t(h);
    PixelRGB<float>* px = image->data();
    const bool raw = record && record->exif.isRaw;
    const float* mul = record ? record->exif.wbMultipliers : nullptr;

    if (raw) {
        forEachPixel(w, h, [&](size_t i) {
            px[i].r = apply_gamma(px[i].r * mul[0]);
            px[i].g = apply_gamma(px[i].g * mul[1]);
            px[i].b = apply_gamma(px[i].b * mul[2]);
        });
    }
    // Taken after the encoding above, so the edge map, the donors and the current pixels are all
    // compared in the same encoded values.
    const ImageDataPtr copy = image->copy(Rect());
    if (!copy) return;
    const PixelRGB<float>* src = copy->data();

    ManagedBuffer<float> largest(n), edges(n);
    forEachPixel(w, h, [&](size_t i) { largest[i] = std::max({src[i].g, src[i].r, src[i].b}); });
    MakeEdgesMask(edges.data(), largest.data(), (unsigned long)w, (unsigned long)h, 0.35f, 1.0f / 9.0f);
    const float* E = edges.data();

    forEachRow(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            int fx = x, fy = y;
            descend(E, w, h, fx, fy);
            const PixelRGB<float>& flat = src[size_t(fy) * size_t(w) + size_t(fx)];
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            const PixelRGB<float> cur{clamp01(src[i].r), clamp01(src[i].g), clamp01(src[i].b)};
            float Hf, Sf, Vf, Hc, Sc, Vc;
            Rgb2Hsv(&Hf, &Sf, &Vf, clamp01(flat.r), clamp01(flat.g), clamp01(flat.b));
            Rgb2Hsv(&Hc, &Sc, &Vc, cur.r, cur.g, cur.b);
            float r, g, b;
            // The lower saturation lets a donor drain colour but not add it: a grey donor (Sf 0)
            // turns a purple fringe into a grey of the fringe's own value.
            Hsv2Rgb(&r, &g, &b, Hf, std::min(Sf, Sc), Vc);
            // Squaring spares weak edges: 0.05 gives 0.4 and a weight of 0.16, while from 0.125
            // upwards the weight is 1.
            const float e = 8.0f * E[i];
            const float weight = std::min(e * e, 1.0f);
            px[i] = {cur.r + weight * (r - cur.r), cur.g + weight * (g - cur.g), cur.b + weight * (b - cur.b)};
        }
    });

    if (raw) {
        // Undone in reverse order, the curve before the multipliers, because the multipliers were
        // applied to linear values.
        forEachPixel(w, h, [&](size_t i) {
            px[i].r = apply_inv_gamma(px[i].r) / mul[0];
            px[i].g = apply_inv_gamma(px[i].g) / mul[1];
            px[i].b = apply_inv_gamma(px[i].b) / mul[2];
        });
    }
}

}  // namespace vexa
