/*
 * Demosaics a 6 x 6 X-Trans mosaic with overlapping tiles that interpolate each pixel in several
 * directions and average the most homogeneous results, with plain 3 x 3 means for the image border
 * and for very small images. The denoising entry point runs that demosaic first, saves its
 * brightness, and samples a Bayer-like mosaic from its result. This mosaic, denoised when the
 * noise level is above zero, is demosaiced again over the same `rgb`. Saved brightness and new
 * colour are then joined, so the brightness has to be taken before the second demosaic overwrites
 * `rgb`.
 */
#include <vexa/demosaic/XTransDemosaic.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include <tbb/parallel_invoke.h>

#include <Platform/DNG/DngMatrix.h>
#include <vexa/core/ChannelSteps.h>
#include <vexa/core/PixelTypes.h>
#include <vexa/demosaic/BayerDemosaic.h>
#include <vexa/demosaic/ChromaticAberration.h>
#include <vexa/demosaic/SubPlaneDenoise.h>
#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/noise/NoiseProfile.h>
#include <vexa/camera_profiles/DCPData.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace vexa {

namespace {

// Tile side in cells. Tiles start TS - 16 = 106 cells apart, and the 16 shared cells make up for
// the 8 that each tile cannot finish along a side.
constexpr int TS = 122;
// Four interpolation directions, each kept in two versions: tiles 0 to 3 after one pass, tiles 4
// to 7 after two further ones.
constexpr int kNdir = 8;
constexpr int kBorder = 8;

inline float clip(float v) { return std::clamp(v, 0.0f, 65535.0f); }

struct P3 {
    float c[3];
};

void poll(const std::shared_ptr<ImageProcessingStatus>& status) { ImageProcessingStatus::throwIfCancelled(status.get()); }

// Neighbour offsets for each cell of the 3 x 3 period, as steps in the full plane (`allhex[0]`,
// row stride `width`) and in a tile (`allhex[1]`, row stride TS). `sgrow` and `sgcol` locate,
// modulo 3, the solitary green, whose four direct neighbours are all non-green.
struct Hex {
    short allhex[2][3][3][8];
    int sgrow = 0, sgcol = 0;
};

Hex hexagonMaps(const unsigned char (*pattern)[6], int width) {
    static const short orth[12] = {1, 0, 0, 1, -1, 0, 0, -1, 1, 0, 0, 1};
    static const short patt[2][16] = {{0, 1, 0, -1, 2, 0, -1, 0, 1, 1, 1, -1, 0, 0, 0, 0},
                                      {0, 1, 0, -2, 1, 0, -2, 0, 1, 1, -2, -2, 1, -1, -1, 1}};
    Hex m{};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            // `g` selects the offset table: 0 for a red or blue cell, 1 for a green one. `ng`
            // counts consecutive non-green neighbours while `d` walks below, left, above, right
            // and below again; the repeated first step catches a run that crosses the starting
            // point.
            const int g = pattern[row][col] == 1;
            int ng = 0;
            for (int d = 0; d < 10; d += 2) {
                if (pattern[(row + orth[d] + 6) % 6][(col + orth[d + 2] + 6) % 6] == 1)
                    ng = 0;
                else
                    ++ng;
                if (ng == 4) m.sgrow = row, m.sgcol = col;
                if (ng == g + 1)
                    for (int c = 0; c < 8; ++c) {
                        const int v = orth[d] * patt[g][c * 2] + orth[d + 1] * patt[g][c * 2 + 1];
                        const int h = orth[d + 2] * patt[g][c * 2] + orth[d + 3] * patt[g][c * 2 + 1];
                        // For green cells the index is flipped by 2 when d is 2 or 6, so c = 0
                        // lands in slot 2. The turned pattern thus still leaves its horizontal and
                        // vertical pairs in the same slots, which step 4.4 matches to tile
                        // numbers.
                        m.allhex[0][row][col][c ^ (g * 2 & d)] = short(h + v * width);
                        m.allhex[1][row][col][c ^ (g * 2 & d)] = short(h + v * TS);
                    }
            }
        }
    return m;
}

// One tile of the Markesteijn demosaic; `work` holds kNdir RGB tiles, the green limits, the
// YPbPr tile, the derivatives and the homogeneity maps.
struct TileBuffers {
    ManagedBuffer<P3> rgb{size_t(kNdir) * TS * TS};
    ManagedBuffer<float> lim{size_t(TS) * TS * 2};
    ManagedBuffer<P3> ypp{size_t(TS) * TS};
    ManagedBuffer<float> drv{size_t(kNdir) * TS * TS};
    ManagedBuffer<uint8_t> homo{size_t(kNdir) * TS * TS};
};

// Works on one tile whose corner is (top, left) and writes only the part of `out` that this tile
// owns. Corners start at 3 and the tile ends 3 cells before the image edge, because step 3 reads
// samples up to three cells away diagonally. `b` is scratch reused between tiles, so nothing in it
// may be assumed to be clear.
void xtransTile(const float* cfa, PixelRGB<float>* out, int width, int height, const unsigned char (*pattern)[6],
                const Hex& hx, int top, int left, TileBuffers& b) {
    auto fcol = [&](int row, int col) { return int(pattern[row % 6][col % 6]); };
    int mrow = std::min(top + TS, height - 3), mcol = std::min(left + TS, width - 3);
    P3* rgbBase = b.rgb.data();
    auto tile = [&](P3* set, int k) { return set + size_t(k) * TS * TS; };
    auto at = [&](P3* t, int row, int col) { return t + size_t(row - top) * TS + (col - left); };
    float* lim = b.lim.data();
    auto limAt = [&](int row, int col) { return lim + (size_t(row - top) * TS + (col - left)) * 2; };

    // 1. Samples in their own channels.
    for (int row = top; row < mrow; ++row)
        for (int col = left; col < mcol; ++col) {
            P3* p = at(rgbBase, row, col);
            *p = P3{{0, 0, 0}};
            p->c[fcol(row, col)] = cfa[size_t(row) * width + col];
            float* l = limAt(row, col);
            // Open limits: a cell that step 2 does not visit passes through limit() unchanged.
            l[0] = -FLT_MAX, l[1] = FLT_MAX;
        }
    // The directions start from the same samples and differ only from step 3 on.
    for (int k = 1; k < 4; ++k) std::memcpy(tile(rgbBase, k), rgbBase, sizeof(P3) * TS * TS);

    // 2. Green limits from the hexagon of greens around each non-green sample.
    for (int row = top; row < mrow; ++row) {
        float mn = FLT_MAX, mx = 0;
        for (int col = left; col < mcol; ++col) {
            if (fcol(row, col) == 1) {
                mn = FLT_MAX, mx = 0;
                continue;
            }
            const float* pix = cfa + size_t(row) * width + col;
            const short* hex = hx.allhex[0][row % 3][col % 3];
            // Two adjacent non-green cells share one hexagon of greens. `mx == 0` means that its
            // range is not gathered yet, so the second cell of a pair reuses the first one's
            // range.
            if (mx == 0)
                for (int c = 0; c < 6; ++c) {
                    const float v = pix[hex[c]];
                    mn = std::min(mn, v);
                    mx = std::max(mx, v);
                }
            float* l = limAt(row, col);
            l[0] = mn, l[1] = mx;
            // In a solitary-green row pairs lie side by side and the plain column loop meets both
            // cells. In the two rows between, pairs stand upright, so the walk zigzags: case 1
            // steps down in the same column, case 2 goes back up and on to the pair three columns
            // along. When the columns run out, `row` stays on the lower line, so the outer loop
            // does not repeat it.
            switch ((row - hx.sgrow) % 3) {
                case 1:
                    if (row < mrow - 1) ++row, --col;
                    break;
                case 2:
                    mn = FLT_MAX, mx = 0;
                    col += 2;
                    if (col < mcol - 1 && row > top + 1) --row;
                    break;
                default:
                    break;
            }
        }
    }
    auto limit = [&](float v, int row, int col) {
        const float* l = limAt(row, col);
        return std::max(std::min(v, l[1]), l[0]);
    };

    // 3. Green in four directions.
    for (int row = top; row < mrow; ++row)
        for (int col = left; col < mcol; ++col) {
            if (fcol(row, col) == 1) continue;
            const float* pix = cfa + size_t(row) * width + col;
            const short* hex = hx.allhex[0][row % 3][col % 3];
            float c4[4];
            // The weights on the green samples add up to 1, here 2 x 0.6796875 - 2 x 0.1796875,
            // and those on the cell's own colour to 0. Flat areas therefore keep their green, and
            // the own-colour terms only add curvature or slope.
            c4[0] = 0.6796875f * (pix[hex[1]] + pix[hex[0]]) - 0.1796875f * (pix[2 * hex[1]] + pix[2 * hex[0]]);
            c4[1] = 0.87109375f * pix[hex[3]] + 0.12890625f * pix[hex[2]] + 0.359375f * (pix[0] - pix[-hex[2]]);
            for (int c = 0; c < 2; ++c)
                c4[2 + c] = 0.640625f * pix[hex[4 + c]] + 0.359375f * pix[-2 * hex[4 + c]] +
                            0.12890625f * (2 * pix[0] - pix[3 * hex[4 + c]] - pix[-3 * hex[4 + c]]);
            // The hexagon is turned by a quarter in solitary-green rows. Exchanging tiles 0 with 1
            // and 2 with 3 there keeps one image direction per tile, as the derivatives in step 5
            // require.
            const int s = (row - hx.sgrow) % 3 == 0 ? 1 : 0;
            for (int k = 0; k < 4; ++k) at(tile(rgbBase, k ^ s), row, col)->c[1] = limit(c4[k], row, col);
        }

    P3* set = rgbBase;
    for (int pass = 0; pass < 3; ++pass) {
        // Pass 0 completes tiles 0 to 3. Pass 1 copies them to tiles 4 to 7 and refines the copy,
        // and pass 2 refines that copy again, so both versions survive for the comparison in step
        // 7.
        if (pass == 1) {
            set = tile(rgbBase, 4);
            std::memcpy(set, rgbBase, sizeof(P3) * 4 * TS * TS);
        }
        // 4.1 Green again from closer interpolated values.
        if (pass) {
            for (int row = top + 2; row < mrow - 2; ++row)
                for (int col = left + 2; col < mcol - 2; ++col) {
                    const int f = fcol(row, col);
                    if (f == 1) continue;
                    const short* hex = hx.allhex[1][row % 3][col % 3];
                    const int s = (row - hx.sgrow) % 3 == 0 ? 1 : 0;
                    for (int d = 3; d < 6; ++d) {
                        P3* x = at(tile(set, (d - 2) ^ s), row, col);
                        // Interpolates green minus own colour between a cell one step away and one
                        // two steps away on the other side, the nearer counting double.
                        // Differences of 30 and 60 give (2 x 30 + 60) / 3 = 40, which is added to
                        // the cell's own sample.
                        const float v = x[-2 * hex[d]].c[1] + 2 * x[hex[d]].c[1] - x[-2 * hex[d]].c[f] -
                                        2 * x[hex[d]].c[f] + 3 * x[0].c[f];
                        // The limits from step 2 still hold, so refinement cannot push green
                        // outside the range of the measured greens around it.
                        x[0].c[1] = limit(v * 0.33333334f, row, col);
                    }
                }
        }
        // 4.2 Red and blue at the solitary greens.
        for (int row = (top + 4) - ((top + 4 - hx.sgrow) % 3); row < mrow - 2; row += 3)
            for (int col = (left + 4) - ((left + 4 - hx.sgcol) % 3); col < mcol - 2; col += 3) {
                // The loops start on the last solitary green at or before top + 4, hence at least
                // two cells inside the tile: with top = 3 and sgrow = 0, row 7 - 1 = 6. The reads
                // below reach exactly two cells.
                P3* x = at(set, row, col);
                int h = fcol(row, col + 1);
                float diff[6] = {0, 0, 0, 0, 0, 0};
                float color[3][8];
                // `i` alternates between a horizontal and a vertical step. On either axis the
                // cells at one step hold one of red and blue and those at two steps the other,
                // which is why `h` flips with the distance and again with the axis.
                for (int i = 1, d = 0; d < 6; ++d, i ^= TS ^ 1, h ^= 2) {
                    for (int c = 0; c < 2; ++c, h ^= 2) {
                        const int o = i << c;
                        const float g = 2 * x[0].c[1] - x[o].c[1] - x[-o].c[1];
                        // Twice the wanted value: neighbouring colours plus the green correction.
                        // Greens of 90, 100, 94 with reds of 50 and 54 give 16 + 104 = 120, halved
                        // to 60 when stored.
                        color[h][d] = g + x[o].c[h] + x[-o].c[h];
                        if (d > 1) {
                            const float t = x[o].c[1] - x[-o].c[1] - x[o].c[h] + x[-o].c[h];
                            diff[d] += t * t + g * g;
                        }
                    }
                    // Tiles 2 and 3 are diagonal, where this cell has no direct estimate. Each
                    // tries horizontal (even d) and vertical (odd d) and keeps the one with the
                    // smaller squared error.
                    if (d > 1 && (d & 1) && diff[d - 1] < diff[d])
                        for (int c = 0; c < 2; ++c) color[c * 2][d] = color[c * 2][d - 1];
                    // `x` moves to the next tile only after a store, so d = 2 and 3 both read tile
                    // 2, and d = 4 and 5 both read tile 3.
                    if (d < 2 || (d & 1)) {
                        for (int c = 0; c < 2; ++c) x[0].c[c * 2] = clip(color[c * 2][d] * 0.5f);
                        x += TS * TS;
                    }
                }
            }
        // 4.3 Red at blue samples and blue at red ones.
        for (int row = top + 3; row < mrow - 3; ++row)
            for (int col = left + 3; col < mcol - 3; ++col) {
                const int f = 2 - fcol(row, col);
                if (f == 1) continue;
                P3* x = at(set, row, col);
                // `c` steps along the pair, where one neighbour is the solitary green that 4.2 has
                // just filled; this step must therefore come after it. `h` is three cells away on
                // the other axis.
                const int c = (row - hx.sgrow) % 3 ? TS : 1;
                const int h = 3 * (c ^ TS ^ 1);
                for (int d = 0; d < 4; ++d, x += TS * TS) {
                    const float g0 = x[0].c[1];
                    // Only the tile whose direction runs across `c` may choose the distant cells,
                    // and only when green varies at least twice as much along `c`. Sums of 30 near
                    // and 10 far choose `h`, since 30 < 20 fails.
                    const int i = (d > 1 || ((d ^ c) & 1) ||
                                   (std::fabs(g0 - x[c].c[1]) + std::fabs(g0 - x[-c].c[1]) <
                                    2 * (std::fabs(g0 - x[h].c[1]) + std::fabs(g0 - x[-h].c[1]))))
                                      ? c
                                      : h;
                    x[0].c[f] = clip((x[i].c[f] + x[-i].c[f] + 2 * g0 - x[i].c[1] - x[-i].c[1]) * 0.5f);
                }
            }
        // 4.4 Red and blue in the 2 x 2 green blocks.
        for (int row = top + 2; row < mrow - 2; ++row) {
            if ((row - hx.sgrow) % 3 == 0) continue;
            for (int col = left + 2; col < mcol - 2; ++col) {
                if ((col - hx.sgcol) % 3 == 0) continue;
                P3* x = at(set, row, col);
                const short* hex = hx.allhex[1][row % 3][col % 3];
                for (int d = 0; d < 8; d += 2, x += TS * TS) {
                    // Offsets that cancel lie at equal distances and weigh the same. Otherwise the
                    // first is one step away and the second two steps the other way, so the first
                    // counts double and the sum is divided by 3.
                    if (hex[d] + hex[d + 1]) {
                        const float g = 3 * x[0].c[1] - 2 * x[hex[d]].c[1] - x[hex[d + 1]].c[1];
                        for (int c = 0; c < 3; c += 2)
                            x[0].c[c] = clip((g + 2 * x[hex[d]].c[c] + x[hex[d + 1]].c[c]) * 0.33333334f);
                    } else {
                        const float g = 2 * x[0].c[1] - x[hex[d]].c[1] - x[hex[d + 1]].c[1];
                        for (int c = 0; c < 3; c += 2)
                            x[0].c[c] = clip((g + x[hex[d]].c[c] + x[hex[d + 1]].c[c]) * 0.5f);
                    }
                }
            }
        }
    }

    // 5. Tile positions from here on: YPbPr and the derivatives in every direction.
    mrow -= top;
    mcol -= left;
    // Steps for tiles 0 to 3 in order: horizontal, vertical and the two diagonals. Tiles 4 to 7
    // reuse them through `d & 3`.
    const int dir[4] = {1, TS, TS + 1, TS - 1};
    // One YPbPr tile serves all directions, so each derivative has to be taken before the next
    // direction overwrites it. The margins grow from 4 to 5 and then 6 because each stage reads
    // one cell beyond its own.
    P3* ypp = b.ypp.data();
    for (int d = 0; d < kNdir; ++d) {
        const P3* t = tile(rgbBase, d);
        for (int row = 4; row < mrow - 4; ++row)
            for (int col = 4; col < mcol - 4; ++col) {
                const P3& p = t[size_t(row) * TS + col];
                const float y = 0.2627f * p.c[0] + 0.678f * p.c[1] + 0.0593f * p.c[2];
                ypp[size_t(row) * TS + col] = P3{{y, (p.c[2] - y) * 0.56433f, (p.c[0] - y) * 0.67815f}};
            }
        const int f = dir[d & 3];
        float* dv = b.drv.data() + size_t(d) * TS * TS;
        for (int row = 5; row < mrow - 5; ++row)
            for (int col = 5; col < mcol - 5; ++col) {
                const P3* l = ypp + size_t(row) * TS + col;
                float s = 0;
                for (int c = 0; c < 3; ++c) {
                    // A second difference along the tile's own direction: a linear ramp gives 0,
                    // while a zipper or false colour gives a large value in any of the three
                    // components.
                    const float g = 2 * l[0].c[c] - l[f].c[c] - l[-f].c[c];
                    s += g * g;
                }
                dv[size_t(row) * TS + col] = s;
            }
    }
    // 6. Homogeneity.
    uint8_t* homo = b.homo.data();
    // Clearing is required: near the image edge the 5 x 5 sums in step 7 reach cells that the loop
    // below does not write, and these would still hold the previous tile's counts.
    std::memset(homo, 0, size_t(kNdir) * TS * TS);
    for (int row = 6; row < mrow - 6; ++row)
        for (int col = 6; col < mcol - 6; ++col) {
            float tr = FLT_MAX;
            for (int d = 0; d < kNdir; ++d) tr = std::min(tr, b.drv.data()[size_t(d) * TS * TS + size_t(row) * TS + col]);
            // The threshold comes from the smoothest direction at the centre cell. Each direction
            // then scores 0 to 9, the number of cells in its 3 x 3 window that stay within it.
            tr *= 8;
            for (int d = 0; d < kNdir; ++d) {
                const float* dv = b.drv.data() + size_t(d) * TS * TS;
                uint8_t n = 0;
                for (int v = -1; v <= 1; ++v)
                    for (int h = -1; h <= 1; ++h) n += dv[size_t(row + v) * TS + col + h] <= tr ? 1 : 0;
                homo[size_t(d) * TS * TS + size_t(row) * TS + col] = n;
            }
        }
    // 7. The most homogeneous directions averaged.
    if (height - top < TS + 4) mrow = height - top + 2;
    // The limit TS + 4 matches the tile loop: another tile follows only if left + 106 < width -
    // 19, that is, if width - left is at least 126. Exactly the tiles without a successor are
    // extended, up to the border band.
    if (width - left < TS + 4) mcol = width - left + 2;
    // The two rows and columns inside the 6-sample band are not fully interpolated in every
    // direction at the image edge; the border fill takes a band of kBorder instead.
    const int row0 = std::max(std::min(top, 8), kBorder - top), row1 = std::min(mrow - 8, height - kBorder - top);
    const int col0 = std::max(std::min(left, 8), kBorder - left), col1 = std::min(mcol - 8, width - kBorder - left);
    for (int row = row0; row < row1; ++row)
        for (int col = col0; col < col1; ++col) {
            int hm[kNdir];
            for (int d = 0; d < kNdir; ++d) {
                hm[d] = 0;
                for (int v = -2; v <= 2; ++v)
                    for (int h = -2; h <= 2; ++h) hm[d] += homo[size_t(d) * TS * TS + size_t(row + v) * TS + col + h];
            }
            // The once and twice refined versions of a direction compete, and the less homogeneous
            // one drops out; on a tie both stay.
            for (int d = 0; d < 4; ++d) {
                if (hm[d] < hm[d + 4])
                    hm[d] = 0;
                else if (hm[d] > hm[d + 4])
                    hm[d + 4] = 0;
            }
            int mx = hm[0];
            for (int d = 1; d < kNdir; ++d) mx = std::max(mx, hm[d]);
            // Accepts directions within an eighth of the best score: a maximum of 200 admits 175
            // and above. The best direction always passes, so `n` is at least 1 in the division
            // below.
            mx -= mx >> 3;
            float avg[3] = {0, 0, 0};
            int n = 0;
            for (int d = 0; d < kNdir; ++d)
                if (hm[d] >= mx) {
                    const P3& p = tile(rgbBase, d)[size_t(row) * TS + col];
                    for (int c = 0; c < 3; ++c) avg[c] += p.c[c];
                    ++n;
                }
            out[size_t(row + top) * width + col + left] = {avg[0] / n, avg[1] / n, avg[2] / n};
        }
}

}  // namespace

// Fills a band `border` cells wide with means of the 3 x 3 neighbourhood, cut off at the image
// edge. A colour missing from the window falls back to the cell's own sample, and a green cell
// without red neighbours becomes grey.
void xtransborder_interpolate(const float* cfa, PixelRGB<float>* rgb, int border, int width, int height,
                              const unsigned char (*pattern)[6]) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Jumps over the interior once the left band is done. The max() matters for images
            // narrower than two bands: with width 10 and border 8, width - border would send x
            // back to 2 and the loop would never end.
            if (x == border && y >= border && y < height - border) x = std::max(border, width - border);
            if (x >= width) break;
            float sum[3] = {0, 0, 0};
            int count[3] = {0, 0, 0};
            for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, height - 1); ++yy)
                for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, width - 1); ++xx) {
                    const int c = pattern[yy % 6][xx % 6];
                    sum[c] += cfa[size_t(yy) * width + xx];
                    ++count[c];
                }
            const float s = cfa[size_t(y) * width + x];
            auto mean = [&](int c) { return count[c] ? sum[c] / count[c] : s; };
            PixelRGB<float>& p = rgb[size_t(y) * width + x];
            switch (pattern[y % 6][x % 6]) {
                case 0: p = {s, mean(1), mean(2)}; break;
                case 1: p = count[0] ? PixelRGB<float>{mean(0), s, mean(2)} : PixelRGB<float>{s, s, s}; break;
                default: p = {mean(0), mean(1), s}; break;
            }
        }
}

void CFAXTransInterpolateFast(const float* cfa, PixelRGB<float>* rgb, int width, int height,
                              const unsigned char (*pattern)[6]) {
    xtransborder_interpolate(cfa, rgb, 1, width, height, pattern);
    // Such images have no interior; the border fill has already written every pixel.
    if (width < 3 || height < 3) return;
    for (int y = 1; y < height - 1; ++y)
        for (int x = 1; x < width - 1; ++x) {
            // Inside the image no counting is needed, as an X-Trans window has fixed shares:
            // around red or blue 5 greens and 3 of the opposite colour, around green 2 reds and 2
            // blues. Hence the factors 0.2, 1/3 and 0.5.
            float sum[3] = {0, 0, 0};
            for (int yy = y - 1; yy <= y + 1; ++yy)
                for (int xx = x - 1; xx <= x + 1; ++xx) sum[pattern[yy % 6][xx % 6]] += cfa[size_t(yy) * width + xx];
            const float s = cfa[size_t(y) * width + x];
            PixelRGB<float>& p = rgb[size_t(y) * width + x];
            switch (pattern[y % 6][x % 6]) {
                case 0: p = {s, sum[1] * 0.2f, sum[2] * 0.33333334f}; break;
                case 1: p = {sum[0] * 0.5f, s, sum[2] * 0.5f}; break;
                default: p = {sum[0] * 0.33333334f, sum[1] * 0.2f, s}; break;
            }
        }
}

void CFAXTransInterpolate(const float* cfa, PixelRGB<float>* rgb, int width, int height,
                          const unsigned char (*pattern)[6]) {
    // The first tile starts at 3 and needs 3 < height - 19, so 23 is the smallest side for which a
    // tile runs at all.
    if (width < 23 || height < 23) return CFAXTransInterpolateFast(cfa, rgb, width, height, pattern);
    xtransborder_interpolate(cfa, rgb, kBorder, width, height, pattern);
    const Hex hx = hexagonMaps(pattern, width);
    std::vector<int> tops;
    for (int top = 3; top < height - 19; top += TS - 16) tops.push_back(top);
    // Tasks take whole rows of tiles. Each has its own buffers and the tiles write disjoint
    // pixels, so no locking is needed.
    loops::parallelFor(tbb::blocked_range<size_t>(0, tops.size(), 1), [&](const tbb::blocked_range<size_t>& r) {
        TileBuffers buffers;
        for (size_t t = r.begin(); t != r.end(); ++t)
            for (int left = 3; left < width - 19; left += TS - 16)
                xtransTile(cfa, rgb, width, height, pattern, hx, tops[t], left, buffers);
    });
}

namespace {

// The colour the denoising road takes from a Bayer-like mosaic of the Markesteijn result (red,
// the two greens and blue of each 2 x 2 cell; an odd last row or column repeats the one two
// before it, as the sub-planes' half sizes do) into `mosaic`, undenoised.
void xtransCellMosaic(const PixelRGB<float>* rgb, float* mosaic, int width, int height) {
    const int hw = width / 2, hh = height / 2;
    forEachRow(height, [&](int y) {
        // With height 5, hh is 2 and row 4 is taken from row 2, which keeps its parity and so its
        // place in the colour pattern. This needs at least two rows and columns.
        const int j = std::min(y / 2, hh - 1), sy = 2 * j + (y & 1);
        const PixelRGB<float>* src = rgb + size_t(sy) * width;
        float* out = mosaic + size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            const int sx = 2 * std::min(x / 2, hw - 1) + (x & 1);
            const PixelRGB<float>& p = src[sx];
            out[x] = (x & 1) == (y & 1) ? ((y & 1) ? p.b : p.r) : p.g;
        }
    });
}

}  // namespace

void CFAXTransDenoiseAndInterpolate(const float* cfa, PixelRGB<float>* rgb, int width, int height,
                                    const unsigned char (*pattern)[6], float noiseLevel, const noiseprofile_t& profile,
                                    std::shared_ptr<ImageProcessingStatus> status, bool denoiseLuminance,
                                    LensCorrectionData* lensData, const QuarnelExifData& exif) {
    CFAXTransDenoiseAndInterpolate(cfa, nullptr, rgb, width, height, pattern, noiseLevel, profile, std::move(status),
                                   denoiseLuminance, lensData, exif);
}

// `rgb` is both the result and working storage. `scratch`, if given, must hold width x height
// floats and is overwritten when the noise level is not above zero.
void CFAXTransDenoiseAndInterpolate(const float* cfa, float* scratch, PixelRGB<float>* rgb, int width, int height,
                                    const unsigned char (*pattern)[6], float noiseLevel, const noiseprofile_t&,
                                    std::shared_ptr<ImageProcessingStatus> status, bool denoiseLuminance,
                                    LensCorrectionData* lensData, const QuarnelExifData& exif) {
    // Negative sizes count as 0 instead of wrapping round to a huge size_t.
    const size_t n = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    CFAXTransInterpolate(cfa, rgb, width, height, pattern);
    poll(status);
    // Tiny images keep the plain demosaic and skip the lens detection too.
    if (width < 4 || height < 4) return;

    // Without a camera profile the camera space itself is the working space.
    dng::Matrix M = dng::Matrix::identity(3), Mi = dng::Matrix::identity(3);
    if (exif.dcpData && exif.dcpData->cameraToProPhoto.rows() == 3 && exif.dcpData->cameraToProPhoto.cols() == 3) {
        try {
            // Inverting before `M` is assigned means that a singular matrix leaves both at
            // identity, so they remain inverses of each other.
            Mi = dng::invert(exif.dcpData->cameraToProPhoto);
            M = exif.dcpData->cameraToProPhoto;
        } catch (const std::exception&) {
            Mi = dng::Matrix::identity(3);
        }
    }
    float m[9], mi[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r * 3 + c] = float(M(r, c)), mi[r * 3 + c] = float(Mi(r, c));
    const float wb[3] = {exif.wbMultipliers[0], exif.wbMultipliers[1], exif.wbMultipliers[2]};
    auto toWork = [&](const PixelRGB<float>& p, float& r, float& g, float& b) {
        // The white balance is divided out here and multiplied back in by recombine(), so no
        // multiplier may be zero.
        const float x = p.r / wb[0], y = p.g / wb[1], z = p.b / wb[2];
        r = m[0] * x + m[1] * y + m[2] * z;
        g = m[3] * x + m[4] * y + m[5] * z;
        b = m[6] * x + m[7] * y + m[8] * z;
    };
    // Markesteijn's brightness, the Bayer demosaic's colour, taken back to the camera space.
    auto recombine = [&](const float* bright, const float* y1, float keep) {
        forEachRow(height, [&](int y) {
            for (int x = 0; x < width; ++x) {
                const size_t i = size_t(y) * width + x;
                float r, g, b;
                toWork(rgb[i], r, g, b);
                const float y0 = bright[i];
                // `keep` is the share of the denoised brightness: 0.40 undenoised and 0.50
                // denoised with 0.65 give 0.465.
                const float Y = y1 ? y0 + keep * (y1[i] - y0) : y0;
                // The weights of `cb` and of `cr` each add up to 0, so a grey pixel has no chroma
                // and returns as Y in all three working channels.
                const float cb = -0.169f * r - 0.331f * g + 0.5f * b;
                const float cr = 0.5f * r - 0.419f * g - 0.081f * b;
                const float r2 = Y + 1.402f * cr, g2 = Y - 0.344f * cb - 0.714f * cr, b2 = Y + 1.772f * cb;
                rgb[i] = {(mi[0] * r2 + mi[1] * g2 + mi[2] * b2) * wb[0], (mi[3] * r2 + mi[4] * g2 + mi[5] * b2) * wb[1],
                          (mi[6] * r2 + mi[7] * g2 + mi[8] * b2) * wb[2]};
            }
            poll(status);
        });
    };
    auto brightness = [&](float* bright) {
        forEachRow(height, [&](int y) {
            for (int x = 0; x < width; ++x) {
                float r, g, b;
                toWork(rgb[size_t(y) * width + x], r, g, b);
                bright[size_t(y) * width + x] = luma(r, g, b);
            }
            poll(status);
        });
    };

    // Written as a negation so that a NaN level takes this road as well.
    if (!(noiseLevel > 0)) {
        // At noise level 0 the group denoise is the identity (its threshold keeps every
        // coefficient) and cost two fifths of an X-Trans development: the undenoised mosaic
        // takes its place, in the caller's scratch plane when there is one.
        ManagedBuffer<float> own;
        float* mosaic = scratch;
        if (!mosaic) {
            own = ManagedBuffer<float>(n);
            mosaic = own.data();
        }
        ManagedBuffer<float> bright(n);
        // Brightness and mosaic both read the first demosaic from `rgb`, so they must be complete
        // before the Bayer call replaces it.
        brightness(bright.data());
        xtransCellMosaic(rgb, mosaic, width, height);
        poll(status);
        CFABayerInterpolateInPlace(mosaic, rgb, width, height, 0, 0, false, status);
        recombine(bright.data(), nullptr, 0.0f);
        if (lensData)
            startAutoLensCADetection(rgb, width, height, status, *lensData, exif, "CFAXTransDenoiseAndInterpolate");
        return;
    }

    demosaic_detail::SubPlaneDenoise planes(width, height, denoiseLuminance);
    const int hw = planes.hw, hh = planes.hh;
    auto& src = planes.src;
    auto& den = planes.den;
    ManagedBuffer<float>& mosaic = planes.mosaic;
    ManagedBuffer<float>& bright = planes.bright;

    // Fourth root of the 16-bit value plus 1000, scaled down. The max() keeps values below about
    // -0.0153 from becoming NaN in the square root.
    auto forward = [](float v) { return std::sqrt(std::sqrt(std::max(65535.0f * v + 1000.0f, 0.0f))) * kOneOver255; };
    forEachRow(hh, [&](int j) {
        for (int i = 0; i < hw; ++i) {
            const size_t o = size_t(j) * hw + i;
            src[0].data()[o] = forward(rgb[size_t(2 * j) * width + 2 * i].r);
            src[1].data()[o] = forward(rgb[size_t(2 * j) * width + 2 * i + 1].g);
            src[2].data()[o] = forward(rgb[size_t(2 * j + 1) * width + 2 * i].g);
            src[3].data()[o] = forward(rgb[size_t(2 * j + 1) * width + 2 * i + 1].b);
        }
        poll(status);
    });
    // The two jobs may run together: one works on the sub-planes, the other only reads `rgb` and
    // writes `bright`. Both must finish before `rgb` is overwritten below.
    loops::parallelInvoke([&] { planes.denoisePlanes(noiseLevel, status); }, [&] { brightness(bright.data()); });

    for (int y = 0; y < height; ++y) {
        const int j = std::min(y / 2, hh - 1);
        for (int x = 0; x < width; ++x) {
            const float d = 255.0f * den[(x & 1) + 2 * (y & 1)].data()[size_t(j) * hw + std::min(x / 2, hw - 1)];
            // Inverts forward(): the fourth power undoes the roots, 1000 is subtracted, and
            // 1.5259022e-05 is 1 / 65535. The plane index (x & 1) + 2 * (y & 1) matches the order
            // in which `src` was filled.
            mosaic.data()[size_t(y) * width + x] = (d * d * d * d - 1000.0f) * 1.5259022e-05f;
        }
        poll(status);
    }
    CFABayerInterpolateInPlace(mosaic.data(), rgb, width, height, 0, 0, false, status);
    planes.releasePlanes();

    const float* y1 = planes.developBrightness(noiseLevel, status);
    // Without denoiseLuminance `y1` is `bright` itself and the blend changes nothing. `y1` points
    // into `planes`, so release() has to wait until this is done.
    recombine(bright.data(), y1, 0.65f);
    planes.release();

    if (lensData) startAutoLensCADetection(rgb, width, height, status, *lensData, exif, "CFAXTransDenoiseAndInterpolate");
}

}  // namespace vexa
