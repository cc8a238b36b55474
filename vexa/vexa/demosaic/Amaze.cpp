/*
 * Turns a one-value-per-pixel Bayer mosaic into full red, green and blue planes, working through
 * the window in overlapping square tiles. Each tile is copied with mirrored margins, taken through
 * the numbered passes over shared scratch planes, and only its inner part is written out. Green
 * comes first, as a green-minus-colour difference estimated vertically and horizontally and
 * blended by a direction weight; red and blue follow by interpolating those differences. The
 * passes read what earlier ones left at neighbouring sites, so their order and their growing
 * distance from the tile edge belong together.
 */
#include <vexa/demosaic/Amaze.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <vexa/core/Diagnostics.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

namespace {

// TS has to stay even: a tile index then has the parity of its column, so i >> 1 joins columns 0
// and 1, 2 and 3 and so on, which the half planes depend on.
constexpr int TS = 160;       // tile side
constexpr int kBorder = 16;   // tile margin
// Tiles advance by 160 - 32 = 128, the size of the inner part that is written (16 to 143), so full
// tiles meet without gap or overlap. The step is even, which gives every tile the same filter
// phase as the window.
constexpr int kStep = TS - 2 * kBorder;
constexpr int kFull = TS * TS;
constexpr int kHalf = TS * TS / 2;

constexpr float eps = 1e-5f, epssq = 1e-10f;
constexpr float arthresh = 0.75f;  // ratio threshold
// Samples are scaled so that 65535 becomes 1.0. Above 0.8, about 52428, ratios are given up for
// plain differences, and estimates above 1.0 are pulled back between their neighbours.
constexpr float clip_pt = 1.0f, clip_pt8 = 0.8f;
constexpr float nyqthresh = 0.5f;
// In each smoothing table an entry is used for a whole ring of sites at equal distance. With the
// ring sizes counted in (here 1, 4, 4 and 4) the weights add up to about 1, so smoothing keeps the
// scale and the thresholds stay comparable.
constexpr float gaussodd[4] = {0.14659728f, 0.10359272f, 0.07320362f, 0.03655436f};
constexpr float gaussgrad[6] = {0.07384412f, 0.06207512f, 0.05218182f, 0.03687419f, 0.03099732f, 0.01841319f};
constexpr float gausseven[2] = {0.13719495f, 0.05640253f};
constexpr float gquinc[4] = {0.169917f, 0.108947f, 0.069855f, 0.0287182f};

inline float sqr(float x) { return x * x; }
// x clamped to the interval between a and b, whichever is lower.
inline float ulim(float x, float a, float b) { return a < b ? std::clamp(x, a, b) : std::clamp(x, b, a); }
// Nine times the variance of three values, without a division; good enough to compare two triples.
// For 1, 2, 3 it gives 3 * 14 - 36 = 6.
inline float spread3(float a, float b, float c) { return 3.0f * (a * a + b * b + c * c) - sqr(a + b + c); }

// The tile's planes, carved from one zero-filled pooled block, each 64-byte aligned.
struct Tile {
    // Full planes have a slot per tile pixel. vcd and hcd hold green minus the other colour at
    // every site, estimated vertically and horizontally; the alt pair holds the same from plain
    // differences, and dgintv and dginth tell how far the two opposite estimates disagree.
    float *cfa, *rgbgreen, *delhvsqsum, *dirwtsV, *dirwtsH, *vcd, *hcd, *vcdalt, *hcdalt, *cddiffsq, *dgintv,
        *dginth;
    // Half planes are indexed by i >> 1, so a pair shares one slot and a plane must be used either
    // for the green or for the non-green pixel of the pair. hvwt is the share of the vertical
    // estimate and pmwt the share of the rbp diagonal, both between 0 and 1.
    float *hvwt, *Dgrb0, *Dgrb1, *delp, *delm, *Dgrbsqp, *Dgrbsqm, *pmwt, *rbm, *rbp, *rbint, *curvH, *curvV;
    uint8_t* nyquist;
};

}  // namespace

// Rows are counted from the start of the buffers, not from y0, so all four must reach down to row
// y0 + height - 1 with a stride of width. The output must not overlap raw: a later tile reads
// again, as its margin, pixels that an earlier tile has already written. ex and ey shift the
// filter pattern relative to the window's first column and row.
void amaze_demosaic(const float* raw, float* red, float* green, float* blue, int x0, int y0, int width, int height,
                    int ex, int ey) {
    // The minimum sizes come from the corner fills, which read up to column x0 + 35 and row y0 +
    // 32. A refused window leaves the output planes untouched.
    if (!raw || !red || !green || !blue || x0 != 0 || y0 < 0 || width < 36 || height < 33) {
        writeDiagnosticf(std::source_location::current(), "amaze_demosaic: window %d,%d %dx%d cannot be processed",
                         x0, y0, width, height);
        return;
    }
    // Only the parity of the phase matters. With ex = ey = 0 the window starts on a red pixel,
    // with green to its right and below.
    ex &= 1;
    ey &= 1;

    constexpr size_t kAlign = 64;
    constexpr size_t fullBytes = kFull * sizeof(float) + kAlign;
    constexpr size_t halfBytes = kHalf * sizeof(float) + kAlign;
    // Twelve full and thirteen half planes plus one byte per pair for the flags. The two extra
    // alignment units cover the up to 63 bytes skipped at the start. Adding a plane means changing
    // these counts along with the lists below.
    constexpr size_t blockBytes = 12 * fullBytes + 13 * halfBytes + kHalf + 2 * kAlign;
    ManagedBuffer<uint8_t> block(blockBytes, true);
    uint8_t* p = block.data();
    p += (kAlign - reinterpret_cast<uintptr_t>(p) % kAlign) % kAlign;
    // Both plane sizes are multiples of 64 bytes, and so is the gap added here, so aligning the
    // first plane aligns the ones after it.
    auto take = [&](size_t floats) {
        float* f = reinterpret_cast<float*>(p);
        p += floats * sizeof(float) + kAlign;
        return f;
    };
    Tile t;
    for (float** f : {&t.cfa, &t.rgbgreen, &t.delhvsqsum, &t.dirwtsV, &t.dirwtsH, &t.vcd, &t.hcd, &t.vcdalt,
                      &t.hcdalt, &t.cddiffsq, &t.dgintv, &t.dginth})
        *f = take(kFull);
    for (float** f : {&t.hvwt, &t.Dgrb0, &t.Dgrb1, &t.delp, &t.delm, &t.Dgrbsqp, &t.Dgrbsqm, &t.pmwt, &t.rbm,
                      &t.rbp, &t.rbint, &t.curvH, &t.curvV})
        *f = take(kHalf);
    t.nyquist = p;

    float* cfa = t.cfa;
    float* rgbgreen = t.rgbgreen;
    // Half planes hold one value a horizontal pair of pixels.
    auto H = [](float* plane, int i) -> float& { return plane[i >> 1]; };

    // Tile coordinates serve here in place of image coordinates because top - y0 and left - x0 are
    // multiples of 16. Green is where the shifted row and column add up to an odd number.
    auto isGreen = [&](int r, int c) { return ((r + ey + c + ex) & 1) != 0; };
    // Blue needs both shifted coordinates odd; the remaining non-green sites, with both even, are
    // red.
    auto isBlue = [&](int r, int c) { return ((r + ey) & 1) && ((c + ex) & 1); };
    // First non-green column at or after k in tile row r.
    auto firstNonGreen = [&](int r, int k) { return k + ((k + r + ey + ex) & 1); };

    const int winBottom = y0 + height, winRight = x0 + width;
    constexpr int v1 = TS, v2 = 2 * TS, v3 = 3 * TS;
    constexpr int p1 = -TS + 1, p2 = -2 * TS + 2;
    constexpr int m1 = TS + 1, m2 = 2 * TS + 2;

    for (int top = y0 - kBorder; top < winBottom; top += kStep)
        for (int left = x0 - kBorder; left < winRight; left += kStep) {
            // rr1 and cc1 are the used size of the tile including the margin past the window's
            // end. For y0 = 0 and height 200 the tops are -16 and 112: the first tile uses 160
            // rows, the second 216 - 112 = 104, of which rows 88 to 103 are mirrored.
            const int rr1 = std::min(TS, winBottom + kBorder - top);
            const int cc1 = std::min(TS, winRight + kBorder - left);
            const int rrmin = top < y0 ? kBorder : 0;
            const int ccmin = left < x0 ? kBorder : 0;
            const int rrmax = top + rr1 > winBottom ? winBottom - top : rr1;
            const int ccmax = left + cc1 > winRight ? winRight - left : cc1;

            // The planes are reused from tile to tile, and step 8 looks up to six rows and columns
            // away, beyond the area step 6 writes. A flag left from the preceding tile would be
            // counted there.
            std::memset(t.nyquist, 0, kHalf);
            std::memset(t.rbint, 0, kHalf * sizeof(float));

            auto load = [&](int r, int c, int row, int col) {
                const int i = r * TS + c;
                const float v = raw[size_t(row) * size_t(width) + size_t(col)] / 65535.0f;
                cfa[i] = v;
                // The non-green slots of rgbgreen stay stale until step 9 fills them; before that
                // only its green slots may be read.
                if (isGreen(r, c)) rgbgreen[i] = v;
            };
            for (int r = rrmin; r < rrmax; ++r)
                for (int c = ccmin; c < ccmax; ++c) load(r, c, top + r, left + c);

            // Margins mirror window pixels of the same filter colour; fills stay inside the tile.
            const int bottomRows = std::min(kBorder, rr1 - rrmax);
            const int rightCols = std::min(kBorder, cc1 - ccmax);
            // Tile row 16 is window row y0, so row r takes y0 + 16 - r: row 15 gets y0 + 1, row 14
            // gets y0 + 2. The edge row itself is not repeated, since that would move the filter
            // colours by one row.
            if (rrmin > 0)
                for (int r = 0; r < kBorder; ++r)
                    for (int c = ccmin; c < ccmax; ++c) load(r, c, y0 + kBorder - r, left + c);
            // The last window row, winBottom - 1, is the mirror axis here, so the first margin row
            // repeats winBottom - 2. Source and target lie an even number of rows apart, which
            // keeps the colour.
            for (int r = 0; r < bottomRows; ++r)
                for (int c = ccmin; c < ccmax; ++c) load(rrmax + r, c, winBottom - 2 - r, left + c);
            if (ccmin > 0)
                for (int r = rrmin; r < rrmax; ++r)
                    for (int c = 0; c < kBorder; ++c) load(r, c, top + r, x0 + kBorder - c);
            for (int r = rrmin; r < rrmax; ++r)
                for (int c = 0; c < rightCols; ++c) load(r, ccmax + c, top + r, winRight - 2 - c);
            // Columns are taken in groups of four that run forwards: c = 0 to 3 read x0 + 32 to x0
            // + 35, c = 4 to 7 read x0 + 28 to x0 + 31. Source and target columns keep the same
            // parity, so the filter colour still matches.
            if (rrmin > 0 && ccmin > 0)
                for (int r = 0; r < kBorder; ++r)
                    for (int c = 0; c < kBorder; ++c) load(r, c, y0 + 32 - r, x0 + 32 - 4 * (c / 4) + (c % 4));
            if (rrmin > 0)
                for (int r = 0; r < kBorder; ++r)
                    for (int c = 0; c < rightCols; ++c) load(r, ccmax + c, y0 + 32 - r, winRight - 2 - c);
            if (ccmin > 0)
                for (int r = 0; r < bottomRows; ++r)
                    for (int c = 0; c < kBorder; ++c) load(rrmax + r, c, winBottom - 2 - r, x0 + 32 - c);
            for (int r = 0; r < bottomRows; ++r)
                for (int c = 0; c < rightCols; ++c) load(rrmax + r, ccmax + c, winBottom - 2 - r, winRight - 2 - c);

            // 1. Gradients.
            for (int rr = 2; rr < rr1 - 2; ++rr)
                for (int cc = 0, i = rr * TS; cc < cc1; ++cc, ++i) {
                    // In columns 0 and 1 the horizontal reads reach into the row before, which
                    // stays inside the plane because rr starts at 2. Step 3 starts at column 4 and
                    // looks back no further than column 2, so those values are not used.
                    const float dh = std::fabs(cfa[i + 1] - cfa[i - 1]);
                    const float dv = std::fabs(cfa[i + v1] - cfa[i - v1]);
                    // Each difference is between pixels of one filter colour, so a plain colour
                    // cast does not count as an edge. These sums end up in denominators, and eps
                    // keeps them above zero in flat areas.
                    t.dirwtsV[i] = eps + std::fabs(cfa[i + v2] - cfa[i]) + std::fabs(cfa[i] - cfa[i - v2]) + dv;
                    t.dirwtsH[i] = eps + std::fabs(cfa[i + 2] - cfa[i]) + std::fabs(cfa[i] - cfa[i - 2]) + dh;
                    t.delhvsqsum[i] = dh * dh + dv * dv;
                }

            // 2. Diagonal gradients at the non-green pixel of a pair, variances at its green one.
            for (int rr = 6; rr < rr1 - 6; ++rr)
                for (int cc = 6; cc < cc1 - 6; cc += 2) {
                    const int pair = rr * TS + cc;
                    // cc and TS are even, so pair is the left pixel of a slot, and exactly one of
                    // its two pixels is green.
                    const int n = isGreen(rr, cc) ? pair + 1 : pair;
                    const int g = isGreen(rr, cc) ? pair : pair + 1;
                    H(t.delp, pair) = std::fabs(cfa[n + p1] - cfa[n - p1]);
                    H(t.delm, pair) = std::fabs(cfa[n - m1] - cfa[n + m1]);
                    H(t.Dgrbsqp, pair) = sqr(cfa[g] - cfa[g + p1]) + sqr(cfa[g] - cfa[g - p1]);
                    H(t.Dgrbsqm, pair) = sqr(cfa[g] - cfa[g - m1]) + sqr(cfa[g] - cfa[g + m1]);
                }

            // 3. Cardinal green estimates: adaptive ratios, Hamilton-Adams near clipping.
            for (int rr = 4; rr < rr1 - 4; ++rr)
                for (int g0 = 4; g0 < cc1 - 7; g0 += 4)
                    for (int cc = g0; cc < g0 + 4; ++cc) {
                        const int i = rr * TS + cc;
                        // At a green site the neighbours give the other colour instead of green.
                        // The sign turns both cases into green minus colour, so later passes can
                        // sum vcd and hcd along a line without asking what each site is.
                        const float s = isGreen(rr, cc) ? -1.0f : 1.0f;
                        const float c = cfa[i];
                        const float* Wv = t.dirwtsV;
                        const float* Wh = t.dirwtsH;
                        // The neighbour divided by a weighted mean of the centre and the
                        // like-coloured pixel two steps away, each weighted by the other's
                        // gradient so that the smoother one counts more. eps keeps a black
                        // neighbourhood finite: the ratio becomes 0 and the plain difference is
                        // taken below.
                        const float cru = cfa[i - v1] * (Wv[i - v2] + Wv[i]) /
                                          (Wv[i - v2] * (eps + c) + Wv[i] * (eps + cfa[i - v2]));
                        const float crd = cfa[i + v1] * (Wv[i + v2] + Wv[i]) /
                                          (Wv[i + v2] * (eps + c) + Wv[i] * (eps + cfa[i + v2]));
                        const float crl = cfa[i - 1] * (Wh[i - 2] + Wh[i]) /
                                          (Wh[i - 2] * (eps + c) + Wh[i] * (eps + cfa[i - 2]));
                        const float crr = cfa[i + 1] * (Wh[i + 2] + Wh[i]) /
                                          (Wh[i + 2] * (eps + c) + Wh[i] * (eps + cfa[i + 2]));
                        const float guha = cfa[i - v1] + 0.5f * (c - cfa[i - v2]);
                        const float gdha = cfa[i + v1] + 0.5f * (c - cfa[i + v2]);
                        const float glha = cfa[i - 1] + 0.5f * (c - cfa[i - 2]);
                        const float grha = cfa[i + 1] + 0.5f * (c - cfa[i + 2]);
                        // Ratios strictly between 0.25 and 1.75 are accepted. With centre and far
                        // pixel at 0.4 and the neighbour at 0.5 the ratio is about 1.25 and gu
                        // about 0.5; with 0.1, 0.1 and 0.2 it is about 2, so guha is used.
                        float gu = std::fabs(1.0f - cru) < arthresh ? c * cru : guha;
                        float gd = std::fabs(1.0f - crd) < arthresh ? c * crd : gdha;
                        float gl = std::fabs(1.0f - crl) < arthresh ? c * crl : glha;
                        float gr = std::fabs(1.0f - crr) < arthresh ? c * crr : grha;
                        // The gradient above becomes the weight of the estimate from below, so the
                        // smoother side wins. With 0.3 above and 0.1 below, wv is 0.75 and the
                        // lower estimate gets three quarters.
                        const float wv = Wv[i - v1] / (Wv[i - v1] + Wv[i + v1]);
                        const float wh = Wh[i - 1] / (Wh[i - 1] + Wh[i + 1]);
                        const float gvha = wv * gdha + (1.0f - wv) * guha;
                        const float ghha = wh * grha + (1.0f - wh) * glha;
                        t.vcdalt[i] = s * (gvha - c);
                        t.hcdalt[i] = s * (ghha - c);
                        // A clipped sample breaks the proportion between colours that the ratios
                        // assume. Replacing gu to gr as well makes the disagreement measured below
                        // refer to the estimates really used.
                        if (c > clip_pt8 || gvha > clip_pt8 || ghha > clip_pt8) {
                            gu = guha, gd = gdha, gl = glha, gr = grha;
                            t.vcd[i] = t.vcdalt[i];
                            t.hcd[i] = t.hcdalt[i];
                        } else {
                            t.vcd[i] = s * (wv * gd + (1.0f - wv) * gu - c);
                            t.hcd[i] = s * (wh * gr + (1.0f - wh) * gl - c);
                        }
                        t.dgintv[i] = std::min(sqr(gu - gd), sqr(guha - gdha));
                        t.dginth[i] = std::min(sqr(gl - gr), sqr(glha - grha));
                    }

            // 4. The smoother of the two estimates, bounded near saturation; a group of four reads
            // before it writes.
            for (int rr = 4; rr < rr1 - 4; ++rr)
                for (int g0 = 4; g0 < cc1 - 4; g0 += 4) {
                    // The group size is part of the result. For k = 0 and 1 the value two columns
                    // to the left has already been replaced by the preceding group, for k = 2 and
                    // 3 it is still the one from step 3, so regrouping the loop changes the
                    // output.
                    float newV[4], newH[4];
                    for (int k = 0; k < 4; ++k) {
                        const int cc = g0 + k, i = rr * TS + cc;
                        const float s = isGreen(rr, cc) ? -1.0f : 1.0f;
                        const float c = cfa[i];
                        float hcd = t.hcd[i], vcd = t.vcd[i];
                        // Along one direction the colour difference should change slowly, so
                        // whichever estimate varies less over three like-coloured sites is kept.
                        if (spread3(t.hcdalt[i - 2], t.hcdalt[i], t.hcdalt[i + 2]) <
                            spread3(t.hcd[i - 2], t.hcd[i], t.hcd[i + 2]))
                            hcd = t.hcdalt[i];
                        if (spread3(t.vcdalt[i - v2], t.vcdalt[i], t.vcdalt[i + v2]) <
                            spread3(t.vcd[i - v2], t.vcd[i], t.vcd[i + v2]))
                            vcd = t.vcdalt[i];
                        // gint is the interpolated colour itself, with the sign from step 3
                        // undone, and lo and hi are the two measured neighbours of that colour.
                        // The result goes back to being a green-minus-colour difference.
                        auto bound = [&](float cd, float lo, float hi) {
                            const float gint = s * cd + c;
                            const float bounded = s * (ulim(gint, lo, hi) - c);
                            if (gint > clip_pt) return bounded;
                            if (s * cd < 0.0f) {
                                // True when the estimate is below half the centre value, where it
                                // is clamped outright. From there up to the centre value w rises
                                // from 0 to 1, so the clamp fades out without a jump: for c = 0.6
                                // and gint = 0.45, w is about 1 - 0.45 / 1.05 = 0.57.
                                if (3.0f * s * cd < -(c + gint)) return bounded;
                                const float w = 1.0f + 3.0f * s * cd / (eps + gint + c);
                                return w * cd + (1.0f - w) * bounded;
                            }
                            return cd;
                        };
                        newH[k] = bound(hcd, cfa[i - 1], cfa[i + 1]);
                        newV[k] = bound(vcd, cfa[i - v1], cfa[i + v1]);
                    }
                    for (int k = 0; k < 4; ++k) {
                        const int i = rr * TS + g0 + k;
                        t.hcd[i] = newH[k];
                        t.vcd[i] = newV[k];
                        t.cddiffsq[i] = sqr(newV[k] - newH[k]);
                    }
                }

            // 5. Direction weight at non-green sites.
            for (int rr = 6; rr < rr1 - 6; ++rr)
                for (int cc = firstNonGreen(rr, 6); cc < cc1 - 6; cc += 2) {
                    const int i = rr * TS + cc;
                    const float* V = t.vcd;
                    const float* Hc = t.hcd;
                    const float su = V[i] + V[i - v1] + V[i - v2] + V[i - v3];
                    const float sd = V[i] + V[i + v1] + V[i + v2] + V[i + v3];
                    const float sl = Hc[i] + Hc[i - 1] + Hc[i - 2] + Hc[i - 3];
                    const float sr = Hc[i] + Hc[i + 1] + Hc[i + 2] + Hc[i + 3];
                    const float qu = sqr(V[i] - su) + sqr(V[i - v1] - su) + sqr(V[i - v2] - su) + sqr(V[i - v3] - su);
                    const float qd = sqr(V[i] - sd) + sqr(V[i + v1] - sd) + sqr(V[i + v2] - sd) + sqr(V[i + v3] - sd);
                    const float ql = sqr(Hc[i] - sl) + sqr(Hc[i - 1] - sl) + sqr(Hc[i - 2] - sl) + sqr(Hc[i - 3] - sl);
                    const float qr = sqr(Hc[i] - sr) + sqr(Hc[i + 1] - sr) + sqr(Hc[i + 2] - sr) + sqr(Hc[i + 3] - sr);
                    // As in step 3, the side with the smaller gradient gets the larger share, here
                    // of the variation measured up, down, left and right.
                    const float wv = t.dirwtsV[i - v1] / (t.dirwtsV[i - v1] + t.dirwtsV[i + v1]);
                    const float wh = t.dirwtsH[i - 1] / (t.dirwtsH[i - 1] + t.dirwtsH[i + 1]);
                    const float varV = epssq + wv * qd + (1.0f - wv) * qu;
                    const float varH = epssq + wh * qr + (1.0f - wh) * ql;
                    const float* FV = t.dgintv;
                    const float* FH = t.dginth;
                    const float varV1 = epssq + wv * (FV[i] + FV[i + v1] + FV[i + v2]) +
                                        (1.0f - wv) * (FV[i] + FV[i - v1] + FV[i - v2]);
                    const float varH1 = epssq + wh * (FH[i] + FH[i + 1] + FH[i + 2]) +
                                        (1.0f - wh) * (FH[i] + FH[i - 1] + FH[i - 2]);
                    // More variation along the row raises the vertical share: varH = 3 and varV =
                    // 1 give 0.75. epssq gives 0.5 instead of 0 / 0 when nothing varies.
                    const float varwt = varH / (varV + varH);
                    const float diffwt = varH1 / (varV1 + varH1);
                    // The first weight is used only if both lean the same way and it is the more
                    // decided one. 0.9 against 0.6 gives 0.9; 0.9 against 0.4 disagrees about the
                    // direction, so 0.4 is taken.
                    H(t.hvwt, i) = ((0.5f - varwt) * (0.5f - diffwt) > 0.0f &&
                                    std::fabs(0.5f - diffwt) < std::fabs(0.5f - varwt))
                                       ? varwt
                                       : diffwt;
                }

            // 6. Nyquist texture test.
            for (int rr = 6; rr < rr1 - 6; ++rr)
                for (int cc = firstNonGreen(rr, 6); cc < cc1 - 6; cc += 2) {
                    const int i = rr * TS + cc;
                    const float* D = t.cddiffsq;
                    const float* E = t.delhvsqsum;
                    // A site is flagged when the smoothed squared gap between the vertical and
                    // horizontal estimates exceeds half the smoothed gradient energy. That happens
                    // where detail is so fine that the two directions contradict each other. A
                    // flat area gives 0 and is not flagged.
                    const float nyq =
                        gaussodd[0] * D[i] + gaussodd[1] * (D[i - m1] + D[i + p1] + D[i - p1] + D[i + m1]) +
                        gaussodd[2] * (D[i - 2] + D[i + 2] + D[i - v2] + D[i + v2]) +
                        gaussodd[3] * (D[i - m2] + D[i + p2] + D[i - p2] + D[i + m2]) -
                        nyqthresh * (gaussgrad[0] * E[i] + gaussgrad[1] * (E[i - v1] + E[i + 1] + E[i - 1] + E[i + v1]) +
                                     gaussgrad[2] * (E[i - m1] + E[i + p1] + E[i - p1] + E[i + m1]) +
                                     gaussgrad[3] * (E[i - v2] + E[i - 2] + E[i + 2] + E[i + v2]) +
                                     gaussgrad[4] * (E[i - v2 - 1] + E[i - v2 + 1] + E[i - TS - 2] + E[i - TS + 2] +
                                                     E[i + TS - 2] + E[i + TS + 2] + E[i + v2 - 1] + E[i + v2 + 1]) +
                                     gaussgrad[5] * (E[i - m2] + E[i + p2] + E[i - p2] + E[i + m2]));
                    t.nyquist[i >> 1] = nyq > 0.0f ? 1 : 0;
                }

            // 7. Clean-up of the flags by majority, in scan order.
            for (int rr = 8; rr < rr1 - 8; ++rr)
                for (int cc = firstNonGreen(rr, 8); cc < cc1 - 8; cc += 2) {
                    const int i = rr * TS + cc;
                    uint8_t* n = t.nyquist;
                    const int count = n[i >> 1] + n[(i - m1) >> 1] + n[(i + p1) >> 1] + n[(i - p1) >> 1] +
                                      n[(i + m1) >> 1] + n[(i - 2) >> 1] + n[(i + 2) >> 1] + n[(i - v2) >> 1] +
                                      n[(i + v2) >> 1];
                    // The count covers nine sites including this one. Five or more set the flag,
                    // three or fewer clear it, and exactly four leave it as it was.
                    if (count > 4) n[i >> 1] = 1;
                    else if (count < 4) n[i >> 1] = 0;
                }

            // 8. Area interpolation of the direction weight in Nyquist texture.
            for (int rr = 8; rr < rr1 - 8; ++rr)
                for (int cc = firstNonGreen(rr, 8); cc < cc1 - 8; cc += 2) {
                    const int i = rr * TS + cc;
                    if (!t.nyquist[i >> 1]) continue;
                    // Gathers statistics over up to 49 sites of the same colour, spaced two apart,
                    // using only flagged ones. The centre is flagged itself, so areawt is at least
                    // 1.
                    float sumh = 0, sumv = 0, sumsqh = 0, sumsqv = 0, areawt = 0;
                    for (int dr = -6; dr <= 6; dr += 2)
                        for (int dc = -6; dc <= 6; dc += 2) {
                            const int j = i + dr * TS + dc;
                            if (!t.nyquist[j >> 1]) continue;
                            const float c = cfa[j];
                            sumh += c - 0.5f * (cfa[j - 1] + cfa[j + 1]);
                            sumv += c - 0.5f * (cfa[j - v1] + cfa[j + v1]);
                            sumsqh += 0.5f * (sqr(c - cfa[j - 1]) + sqr(c - cfa[j + 1]));
                            sumsqv += 0.5f * (sqr(c - cfa[j - v1]) + sqr(c - cfa[j + v1]));
                            areawt += 1.0f;
                        }
                    // The count times the sum of squares minus the squared sum acts as a variance
                    // of the horizontal deviations. The result replaces the weight from step 5,
                    // which is unreliable where the pattern is as fine as the pixel grid.
                    const float varH = std::fabs(areawt * sumsqh - sumh * sumh) + epssq;
                    const float varV = std::fabs(areawt * sumsqv - sumv * sumv) + epssq;
                    H(t.hvwt, i) = varH / (varV + varH);
                }

            // 9. Green at non-green sites.
            for (int rr = 8; rr < rr1 - 8; ++rr)
                for (int cc = firstNonGreen(rr, 8); cc < cc1 - 8; cc += 2) {
                    const int i = rr * TS + cc;
                    // A reference, so the refined weight stays in the plane for steps 13 and 16.
                    // The two neighbours in the row above have already been refined and the two
                    // below have not, which makes the scan order part of the result.
                    float& hv = H(t.hvwt, i);
                    const float alt =
                        0.25f * (H(t.hvwt, i - m1) + H(t.hvwt, i + p1) + H(t.hvwt, i - p1) + H(t.hvwt, i + m1));
                    // The diagonal neighbours decide when they are clearer about the direction:
                    // 0.55 with a neighbour mean of 0.8 becomes 0.8.
                    if (std::fabs(0.5f - hv) < std::fabs(0.5f - alt)) hv = alt;
                    const float d0 = hv * t.vcd[i] + (1.0f - hv) * t.hcd[i];
                    H(t.Dgrb0, i) = d0;
                    rgbgreen[i] = cfa[i] + d0;
                    // Curvature is how far the new green lies from the mean of the two measured
                    // greens beside it. Unflagged sites store zero so that the smoothing in step
                    // 10, which reads them too, gets no values from an earlier tile.
                    if (t.nyquist[i >> 1]) {
                        H(t.curvH, i) = sqr(rgbgreen[i] - 0.5f * (rgbgreen[i - 1] + rgbgreen[i + 1]));
                        H(t.curvV, i) = sqr(rgbgreen[i] - 0.5f * (rgbgreen[i - v1] + rgbgreen[i + v1]));
                    } else {
                        H(t.curvH, i) = 0.0f;
                        H(t.curvV, i) = 0.0f;
                    }
                }

            // 10. Nyquist refinement by curvature.
            for (int rr = 8; rr < rr1 - 8; ++rr)
                for (int cc = firstNonGreen(rr, 8); cc < cc1 - 8; cc += 2) {
                    const int i = rr * TS + cc;
                    if (!t.nyquist[i >> 1]) continue;
                    auto smooth = [&](float* K) {
                        return epssq + gquinc[0] * H(K, i) +
                               gquinc[1] * (H(K, i - m1) + H(K, i + p1) + H(K, i - p1) + H(K, i + m1)) +
                               gquinc[2] * (H(K, i - 2) + H(K, i + 2) + H(K, i - v2) + H(K, i + v2)) +
                               gquinc[3] * (H(K, i - m2) + H(K, i + p2) + H(K, i - p2) + H(K, i + m2));
                    };
                    const float ch = smooth(t.curvH), cv = smooth(t.curvV);
                    // Strong horizontal curvature means the row crosses the pattern, so it raises
                    // the share of the vertical estimate: ch three times cv gives vcd 0.75. This
                    // needs a pass of its own because the smoothing reads curvatures in rows
                    // below.
                    const float d0 = (ch * t.vcd[i] + cv * t.hcd[i]) / (ch + cv);
                    H(t.Dgrb0, i) = d0;
                    rgbgreen[i] = cfa[i] + d0;
                }

            // 11. Diagonal red-plus-blue estimates.
            for (int rr = 8; rr < rr1 - 8; ++rr)
                for (int cc = firstNonGreen(rr, 8); cc < cc1 - 8; cc += 2) {
                    const int i = rr * TS + cc;
                    const float c = cfa[i];
                    // At a red site the diagonal neighbour is blue and the pixel two diagonal
                    // steps away is red, and the other way round at a blue one. So this estimates
                    // the colour the site lacks, by the same ratio-or-difference choice as in step
                    // 3.
                    auto est = [&](int off1, int off2) {
                        const float ratio = 2.0f * cfa[i + off1] / (eps + c + cfa[i + off2]);
                        return std::fabs(1.0f - ratio) < arthresh ? ratio * c
                                                                  : cfa[i + off1] + 0.5f * (c - cfa[i + off2]);
                    };
                    const float bnw = est(-m1, -m2), bse = est(m1, m2), bne = est(p1, p2), bsw = est(-p1, -p2);
                    const float wse = eps + H(t.delm, i) + H(t.delm, i + m2) + H(t.delm, i + m1);
                    const float wnw = eps + H(t.delm, i) + H(t.delm, i - m2) + H(t.delm, i - m1);
                    const float wne = eps + H(t.delp, i) + H(t.delp, i + p2) + H(t.delp, i + p1);
                    const float wsw = eps + H(t.delp, i) + H(t.delp, i - p2) + H(t.delp, i - p1);
                    // The weights are crossed: gradients towards the lower right scale the
                    // estimate from the upper left, so the smoother side prevails.
                    float rbm = (wse * bnw + wnw * bse) / (wse + wnw);
                    float rbp = (wne * bsw + wsw * bne) / (wne + wsw);
                    auto var = [&](float* S) {
                        return epssq +
                               gausseven[0] * (H(S, i - v1) + H(S, i - 1) + H(S, i + 1) + H(S, i + v1)) +
                               gausseven[1] * (H(S, i - v2 - 1) + H(S, i - v2 + 1) + H(S, i - TS - 2) +
                                               H(S, i - TS + 2) + H(S, i + TS - 2) + H(S, i + TS + 2) +
                                               H(S, i + v2 - 1) + H(S, i + v2 + 1));
                    };
                    const float vm = var(t.Dgrbsqm), vp = var(t.Dgrbsqp);
                    // The green variance along the rbm diagonal becomes the share of rbp, so the
                    // calmer diagonal gets more weight: vm = 3 and vp = 1 give 0.75.
                    H(t.pmwt, i) = vm / (vp + vm);
                    // Estimates from the centre value up to 1.0 pass unchanged. One below half the
                    // centre is clamped between the two measured neighbours: c = 0.8, rb = 0.3 and
                    // neighbours 0.35 and 0.5 give 0.35.
                    auto bound = [&](float rb, float a, float b) {
                        if (rb < c) {
                            if (2.0f * rb < c) rb = ulim(rb, a, b);
                            else {
                                const float w = 2.0f * (c - rb) / (eps + rb + c);
                                rb = w * rb + (1.0f - w) * ulim(rb, a, b);
                            }
                        }
                        if (rb > clip_pt) rb = ulim(rb, a, b);
                        return rb;
                    };
                    rbp = bound(rbp, cfa[i + p1], cfa[i - p1]);
                    rbm = bound(rbm, cfa[i - m1], cfa[i + m1]);
                    H(t.rbp, i) = rbp;
                    H(t.rbm, i) = rbm;
                }

            // 12. Combined red-plus-blue.
            for (int rr = 10; rr < rr1 - 10; ++rr)
                for (int cc = firstNonGreen(rr, 10); cc < cc1 - 10; cc += 2) {
                    const int i = rr * TS + cc;
                    float& pm = H(t.pmwt, i);
                    const float alt =
                        0.25f * (H(t.pmwt, i - m1) + H(t.pmwt, i + p1) + H(t.pmwt, i - p1) + H(t.pmwt, i + m1));
                    if (std::fabs(0.5f - pm) < std::fabs(0.5f - alt)) pm = alt;
                    // The site's own sample and the blended estimate of its missing colour are
                    // averaged, so rbint is the mean of red and blue and can be compared between
                    // red and blue sites.
                    H(t.rbint, i) = 0.5f * (cfa[i] + H(t.rbm, i) * (1.0f - pm) + H(t.rbp, i) * pm);
                }

            // 13. Green refined from red-plus-blue where the diagonal is the surer direction.
            for (int rr = 12; rr < rr1 - 12; ++rr)
                for (int cc = firstNonGreen(rr, 12); cc < cc1 - 12; cc += 2) {
                    const int i = rr * TS + cc;
                    const float hv = H(t.hvwt, i);
                    // The weight further from 0.5 is the more certain one. With pmwt = 0.6 and hv
                    // = 0.8 the cardinal direction is clearer, so the green from steps 9 and 10
                    // stays.
                    if (std::fabs(0.5f - H(t.pmwt, i)) < std::fabs(0.5f - hv)) continue;
                    const float rb = H(t.rbint, i);
                    // Works like the ratios of step 3, but with the red-blue mean as the reference
                    // colour. It reads rbint two pixels away, which is why this pass stays two
                    // pixels further inside than step 12.
                    auto est = [&](int off) {
                        const float rbOther = H(t.rbint, i + 2 * off);
                        const float ratio =
                            float(2.0 * double(cfa[i + off]) / (double(eps) + double(rb) + double(rbOther)));
                        return std::fabs(1.0f - ratio) < arthresh ? ratio * rb : cfa[i + off] + 0.5f * (rb - rbOther);
                    };
                    const float gu = est(-v1), gd = est(v1), gl = est(-1), gr = est(1);
                    const float* Wv = t.dirwtsV;
                    const float* Wh = t.dirwtsH;
                    float gvert = (Wv[i - v1] * gd + Wv[i + v1] * gu) / (Wv[i - v1] + Wv[i + v1]);
                    float ghor = (Wh[i - 1] * gr + Wh[i + 1] * gl) / (Wh[i - 1] + Wh[i + 1]);
                    auto bound = [&](float g, float a, float b) {
                        if (g < rb) {
                            if (2.0f * g < rb) return ulim(g, a, b);
                            const float w = float(2.0 * (double(rb) - g) / (double(eps) + rb + g));
                            return w * g + (1.0f - w) * ulim(g, a, b);
                        }
                        return g;
                    };
                    gvert = bound(gvert, cfa[i - v1], cfa[i + v1]);
                    ghor = bound(ghor, cfa[i - 1], cfa[i + 1]);
                    if (ghor > clip_pt) ghor = ulim(ghor, cfa[i - 1], cfa[i + 1]);
                    if (gvert > clip_pt) gvert = ulim(gvert, cfa[i - v1], cfa[i + v1]);
                    rgbgreen[i] = hv * gvert + (1.0f - hv) * ghor;
                    // The difference must follow the new green: step 16 gets red and blue by
                    // subtracting it from green, and only a matching pair gives back the measured
                    // sample.
                    H(t.Dgrb0, i) = rgbgreen[i] - cfa[i];
                }

            // 14. D0 keeps green - red, D1 green - blue.
            for (int rr = 13 - ey; rr < rr1 - 12; rr += 2)
                for (int cc = 13 - ex; cc < cc1 - 12; cc += 2) {
                    const int i = rr * TS + cc;
                    H(t.Dgrb1, i) = H(t.Dgrb0, i);
                    H(t.Dgrb0, i) = 0.0f;
                }

            // 15. The colour difference a site lacks, from its diagonal neighbours.
            for (int rr = 14; rr < rr1 - 14; ++rr)
                for (int cc = firstNonGreen(rr, 14); cc < cc1 - 14; cc += 2) {
                    const int i = rr * TS + cc;
                    // A blue site lacks green minus red, a red site green minus blue. The reads
                    // lie at odd row and column offsets, on sites of the opposite colour that this
                    // pass does not write in the same plane, so working in place is independent of
                    // the scan order.
                    float* X = isBlue(rr, cc) ? t.Dgrb0 : t.Dgrb1;
                    auto x = [&](int dr, int dc) { return X[(i + dr * TS + dc) >> 1]; };
                    const float a = x(-1, -1), b = x(1, 1), d = x(-1, 1), e = x(1, -1);
                    // Each weight is the inverse of the differences seen around its diagonal, so
                    // corners across a colour edge count little. eps limits the weight where there
                    // are no differences.
                    const float wnw = 1.0f / (eps + std::fabs(a - b) + std::fabs(a - x(-3, -3)) + std::fabs(b - x(-3, -3)));
                    const float wne = 1.0f / (eps + std::fabs(d - e) + std::fabs(d - x(-3, 3)) + std::fabs(e - x(-3, 3)));
                    const float wsw = 1.0f / (eps + std::fabs(e - d) + std::fabs(e - x(3, 3)) + std::fabs(d - x(3, -3)));
                    const float wse = 1.0f / (eps + std::fabs(b - a) + std::fabs(a - x(3, 3)) + std::fabs(b - x(3, -3)));
                    // The coefficients add up to 1.325 - 0.175 - 2 * 0.075 = 1, so a uniform
                    // colour difference is reproduced unchanged, while the outer sites are
                    // subtracted to sharpen the nearest one.
                    const float tnw = 1.325f * a - 0.175f * x(-3, -3) - 0.075f * (x(-1, -3) + x(-3, -1));
                    const float tne = 1.325f * d - 0.175f * x(-3, 3) - 0.075f * (x(-1, 3) + x(1, 1));
                    const float tsw = 1.325f * e - 0.175f * x(3, -3) - 0.075f * (x(1, -3) + x(-1, -1));
                    const float tse = 1.325f * b - 0.175f * x(3, 3) - 0.075f * (x(1, 3) + x(3, 1));
                    X[i >> 1] = (wnw * tnw + wne * tne + wsw * tsw + wse * tse) / (wnw + wne + wsw + wse);
                }

            // 16. Output of the tile's inner part.
            if (rr1 < 33) continue;
            // The limits leave out 16 pixels on every side, which the passes above did not fill
            // fully or reached only through mirrored input. A last tile of at most 32 rows has
            // nothing new to write, since the tile above it already ended at the window's last
            // row; narrow tiles drop out through an empty column loop.
            for (int rr = kBorder; rr <= rr1 - 17; ++rr)
                for (int cc = kBorder; cc <= cc1 - 17; ++cc) {
                    const int i = rr * TS + cc;
                    const size_t o = size_t(top + rr) * size_t(width) + size_t(left + cc);
                    const float g = rgbgreen[i];
                    float r, b;
                    if (!isGreen(rr, cc)) {
                        // One of these two differences came from the site's own sample, so that
                        // colour returns its measured value up to rounding.
                        r = g - H(t.Dgrb0, i);
                        b = g - H(t.Dgrb1, i);
                    } else {
                        // A green pixel has no differences of its own and takes them from its four
                        // neighbours, each of which has both after step 15. Vertical neighbours
                        // count with their vertical share, horizontal ones with the rest.
                        const float hu = H(t.hvwt, i - v1), hd = H(t.hvwt, i + v1);
                        const float hl = H(t.hvwt, i - 1), hr = H(t.hvwt, i + 1);
                        // Normalises the four weights. With every hvwt at 0.5 each neighbour gets
                        // a quarter; with every one at 0.9 the vertical ones get 0.45 each and the
                        // horizontal ones 0.05.
                        const float w = 1.0f / (hu + hd + 2.0f - hl - hr);
                        auto diff = [&](float* D) {
                            return (hu * H(D, i - v1) + hd * H(D, i + v1) + (1.0f - hl) * H(D, i - 1) +
                                    (1.0f - hr) * H(D, i + 1)) *
                                   w;
                        };
                        r = g - diff(t.Dgrb0);
                        b = g - diff(t.Dgrb1);
                    }
                    // Back to the scale of the input. The values are not clamped, so a caller has
                    // to expect results slightly below 0 or above 65535.
                    red[o] = 65535.0f * r;
                    green[o] = 65535.0f * g;
                    blue[o] = 65535.0f * b;
                }
        }
}

}  // namespace vexa
