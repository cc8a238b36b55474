/*
 * Moves the red and blue samples of a Bayer mosaic, before demosaicing, to where green says they
 * belong. The plane is worked in overlapping 128-cell tiles, each loaded with a mirrored border
 * and given an interpolated green at its red and blue cells. The automatic road first measures a
 * shift per tile and fits a smooth polynomial to those shifts over the tile grid; the manual road
 * derives each shift from two amounts and the tile's place. Corrected samples gather in a separate
 * plane and reach the caller's only after the last tile. Green samples are never changed, and a
 * failed estimate leaves the whole plane as it was.
 */
#include <vexa/demosaic/RawChromaticAberration.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <vexa/core/Diagnostics.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

namespace {

constexpr int TS = 128;      // tile side
// Tiles overlap by twice this, and only cells 8 or more from a tile's edge produce results, so the
// 112-cell cores abut without gaps. Border and step have to stay even: tile cell (r, c) then has
// the same colour parity as its frame cell.
constexpr int kBorder = 8;   // tile border
constexpr int kStep = TS - 2 * kBorder;
constexpr int kHalfPlane = TS * TS / 2;
constexpr float eps = 0.00001f;
// Keeps floor and ceil of a shift within -4 to 4, the reach of the loops that start 4 cells inside
// the tile.
constexpr float kMaxShift = 3.99f;

inline float sqr(float x) { return x * x; }

// Per block: one weight and the shifts [red, blue][vertical, horizontal].
struct Block {
    float weight;
    float shift[2][2];
};

// Gaussian elimination with partial pivoting of an n x n system; false on a zero or
// not-a-number pivot or a result that is not finite.
bool solve(int n, std::vector<std::vector<double>> m, std::vector<double> b, std::vector<double>& x) {
    // Takes the matrix and right side by value because elimination overwrites them. On failure x
    // may be untouched or partly filled, so callers must not use it.
    for (int k = 0; k < n - 1; ++k) {
        int pivot = k;
        for (int j = k + 1; j < n; ++j)
            if (std::fabs(m[j][k]) > std::fabs(m[pivot][k])) pivot = j;
        if (pivot != k) {
            for (int i = k; i < n; ++i) std::swap(m[k][i], m[pivot][i]);
            std::swap(b[k], b[pivot]);
        }
        if (m[k][k] == 0.0 || std::isnan(m[k][k])) return false;
        for (int j = k + 1; j < n; ++j) {
            const double f = -m[j][k] / m[k][k];
            for (int i = k; i < n; ++i) m[j][i] += f * m[k][i];
            b[j] += f * b[k];
        }
    }
    // The last pivot was never tested by the elimination; a singular system fails here.
    if (m[n - 1][n - 1] == 0.0 || std::isnan(m[n - 1][n - 1])) return false;
    x.assign(n, 0.0);
    for (int k = n - 1; k >= 0; --k) {
        double s = b[k];
        for (int i = k + 1; i < n; ++i) s -= m[k][i] * x[i];
        x[k] = s / m[k][k];
        if (!std::isfinite(x[k])) return false;
    }
    return true;
}

// Holds the state of one run. correct(true) needs a successful estimate() first, which supplies
// the coefficients, their order and the interim greens; correct(false) stands alone. writeBack()
// comes last.
class Corrector {
public:
    // Wp pads an odd width to even, so that a row holds exactly Wp / 2 red or blue cells and
    // halving a cell index gives each its own slot. P and Q count the tile blocks plus a ring
    // around them: a height of 4000 has 36 tile rows, and P = 4016 / 112 + 3 = 38.
    Corrector(float* plane, int w, int h, const std::array<std::array<int, 2>, 2>& pattern)
        : plane_(plane), W(w), H(h), Wp(w + (w & 1)), pattern_(pattern), P((h + 16) / kStep + 3),
          Q((Wp + 16) / kStep + 3), interim_(size_t(Wp) * H / 2, true), output_(size_t(Wp) * H / 2, true),
          work_(size_t(TS) * TS + 8 * size_t(kHalfPlane), true) {
        // One allocation is cut into a full green plane and eight half planes, and loadTile clears
        // it by the same size; a new plane has to be added in both places.
        float* p = work_.data();
        red_ = p, p += kHalfPlane;
        green_ = p, p += TS * TS;
        blue_ = p, p += kHalfPlane;
        HPh_ = p, p += kHalfPlane;
        HPv_ = p, p += kHalfPlane;
        LPh_ = p, p += kHalfPlane;
        LPv_ = p, p += kHalfPlane;
        SMh_ = p, p += kHalfPlane;
        SMv_ = p;
    }

    bool estimate(double autoStrength);
    void correct(bool automatic, double redAmount, double blueAmount);
    void writeBack();

private:
    // Accepts tile and frame coordinates alike, since tiles start at even positions.
    int colour(int r, int c) const { return pattern_[r & 1][c & 1]; }
    // First red/blue column at or after k in row r (k of the same parity as the loops need).
    int firstRB(int r, int k) const { return k + (colour(r, k) == 1 ? 1 : 0); }
    float* rbPlane(int col) { return col == 0 ? red_ : blue_; }
    // Index into a half plane. Same-colour neighbours in a row differ by 1 here, and moving two
    // rows changes the index by TS.
    static int half(int r, int c) { return (r * TS + c) >> 1; }
    float& X(int r, int c) { return rbPlane(colour(r, c))[half(r, c)]; }
    float& G(int r, int c) { return green_[r * TS + c]; }
    // The padded column W of an odd-width plane takes column W - 2, which has its colour.
    float frame(int row, int col) const {
        if (col >= W) col -= 2;
        // Scales samples so that 65535 becomes 1; correct() multiplies by the same number on the
        // way out.
        return plane_[size_t(row) * W + col] / 65535.0f;
    }
    float& interimAt(int row, int col) { return interim_.data()[(size_t(row) * Wp + col) >> 1]; }

    struct TileGeometry {
        int top, left, Tr, Tc, r0, r1, c0, c1;
    };
    // Tr and Tc are the tile's size, and r0 to r1 and c0 to c1 the part that lies inside the
    // frame. For H = 1000 the tile at top = 888 has Tr = 1008 - 888 = 120 and r1 = 112, so its
    // last 8 rows are mirrored.
    TileGeometry geometry(int top, int left) const {
        TileGeometry g{top, left, 0, 0, 0, 0, 0, 0};
        g.Tr = std::min(top + TS, H + kBorder) - top;
        g.Tc = std::min(left + TS, Wp + kBorder) - left;
        g.r0 = top < 0 ? kBorder : 0;
        g.r1 = top + g.Tr > H ? H - top : g.Tr;
        g.c0 = left < 0 ? kBorder : 0;
        g.c1 = left + g.Tc > Wp ? Wp - left : g.Tc;
        return g;
    }
    void put(int r, int c, float v) {
        if (colour(r, c) == 1) G(r, c) = v;
        else X(r, c) = v;
    }
    // One tile cell from a frame cell; with `withGreen` a red/blue cell also takes its interim green.
    void fromFrame(const TileGeometry&, int r, int c, int row, int col, bool withGreen) {
        put(r, c, frame(row, col));
        if (withGreen && colour(r, c) != 1) G(r, c) = interimAt(row, col);
    }
    void fromTile(int r, int c, int sr, int sc, bool withGreen) {
        if (colour(r, c) == 1) {
            G(r, c) = G(sr, sc);
        } else {
            X(r, c) = X(sr, sc);
            if (withGreen) G(r, c) = G(sr, sc);
        }
    }
    void loadTile(const TileGeometry& g, bool withGreen);
    void interpolateGreen(const TileGeometry& g, bool keepInterim);

    float* plane_;
    const int W, H, Wp;
    const std::array<std::array<int, 2>, 2> pattern_;
    const int P, Q;
    ManagedBuffer<float> interim_, output_, work_;
    std::vector<Block> blocks_;
    std::vector<double> coeffs_[2][2];
    int order_ = 4;
    float *red_, *green_, *blue_, *HPh_, *HPv_, *LPh_, *LPv_, *SMh_, *SMv_;
};

// Fills the part inside the frame first, because the top and left strips copy from cells already
// in the tile. The other strips and the corners read the frame.
void Corrector::loadTile(const TileGeometry& g, bool withGreen) {
    std::memset(work_.data(), 0, (size_t(TS) * TS + 8 * size_t(kHalfPlane)) * sizeof(float));
    for (int r = g.r0; r < g.r1; ++r)
        for (int c = g.c0; c < g.c1; ++c) fromFrame(g, r, c, g.top + r, g.left + c, withGreen);
    const int bottomRows = g.Tr - g.r1, rightCols = g.Tc - g.c1;
    if (g.top < 0)
        for (int r = 0; r < kBorder; ++r)
            for (int c = g.c0; c < g.c1; ++c) fromTile(r, c, 16 - r, c, withGreen);
    // Frame row H + i mirrors about the last row to H - 2 - i. The distance is even, so a cell
    // always receives a sample of its own colour; a reflection that repeated the edge row would
    // swap colours.
    for (int i = 0; i < bottomRows; ++i)
        for (int c = g.c0; c < g.c1; ++c) fromFrame(g, g.r1 + i, c, H - 2 - i, g.left + c, withGreen);
    if (g.left < 0)
        for (int r = g.r0; r < g.r1; ++r)
            for (int c = 0; c < kBorder; ++c) fromTile(r, c, r, 16 - c, withGreen);
    for (int r = g.r0; r < g.r1; ++r)
        for (int j = 0; j < rightCols; ++j) fromFrame(g, r, g.c1 + j, g.top + r, Wp - 2 - j, withGreen);
    if (g.top < 0 && g.left < 0)
        for (int i = 0; i < kBorder; ++i)
            for (int j = 0; j < kBorder; ++j) fromFrame(g, i, j, 16 - i, 16 - j, withGreen);
    for (int i = 0; i < bottomRows; ++i)
        for (int j = 0; j < rightCols; ++j) fromFrame(g, g.r1 + i, g.c1 + j, H - 2 - i, Wp - 2 - j, withGreen);
    if (g.top < 0)
        for (int i = 0; i < kBorder; ++i)
            for (int j = 0; j < rightCols; ++j) fromFrame(g, i, g.c1 + j, 16 - i, Wp - 2 - j, withGreen);
    if (g.left < 0)
        for (int i = 0; i < bottomRows; ++i)
            for (int j = 0; j < kBorder; ++j) fromFrame(g, g.r1 + i, j, H - 2 - i, 16 - j, withGreen);
}

// Weighs the four green neighbours by the inverse square of the change in their direction, so
// green is averaged along an edge and not across it. A direction without change weighs 1 / eps^2 =
// 1e10, one with a total change of 0.1 only about 100. Only measured greens are read, at odd
// distances, so the order in which cells are filled does not matter.
void Corrector::interpolateGreen(const TileGeometry& g, bool keepInterim) {
    for (int r = 3; r < g.Tr - 3; ++r) {
        for (int c = firstRB(r, 3); c < g.Tc - 3; c += 2) {
            const float x = X(r, c);
            const float wu = 1.0f / sqr(eps + std::fabs(G(r + 1, c) - G(r - 1, c)) + std::fabs(x - X(r - 2, c)) +
                                        std::fabs(G(r - 1, c) - G(r - 3, c)));
            const float wd = 1.0f / sqr(eps + std::fabs(G(r - 1, c) - G(r + 1, c)) + std::fabs(x - X(r + 2, c)) +
                                        std::fabs(G(r + 1, c) - G(r + 3, c)));
            const float wl = 1.0f / sqr(eps + std::fabs(G(r, c + 1) - G(r, c - 1)) + std::fabs(x - X(r, c - 2)) +
                                        std::fabs(G(r, c - 1) - G(r, c - 3)));
            const float wr = 1.0f / sqr(eps + std::fabs(G(r, c - 1) - G(r, c + 1)) + std::fabs(x - X(r, c + 2)) +
                                        std::fabs(G(r, c + 1) - G(r, c + 3)));
            G(r, c) = (wu * G(r - 1, c) + wd * G(r + 1, c) + wl * G(r, c - 1) + wr * G(r, c + 1)) / (wu + wd + wl + wr);
        }
        const int row = g.top + r;
        if (!keepInterim || row < 0 || row >= H) continue;
        const int from = std::max(g.left + 3, 0), to = std::min(g.left + g.Tc - 3, Wp);
        // Tiles overlap, so a cell may be stored twice; the later tile's value stays.
        for (int col = from; col < to; ++col)
            if (colour(r, col - g.left) != 1) interimAt(row, col) = G(r, col - g.left);
    }
}

// Measures a shift per tile, drops outliers and fits the polynomials. False means that nothing
// usable was found, and the caller then leaves the picture alone.
bool Corrector::estimate(double autoStrength) {
    blocks_.assign(size_t(P) * Q, Block{0.0f, {{0.0f, 0.0f}, {0.0f, 0.0f}}});
    float sum[2][2] = {}, sumsq[2][2] = {}, count[2][2] = {};  // [direction][colour]
    for (int top = -kBorder; top < H; top += kStep)
        for (int left = -kBorder; left < Wp; left += kStep) {
            const TileGeometry g = geometry(top, left);
            loadTile(g, false);
            interpolateGreen(g, true);
            for (int r = 4; r < g.Tr - 4; ++r)
                for (int c = firstRB(r, 4); c < g.Tc - 4; c += 2) {
                    const int i = half(r, c);
                    auto D = [&](int rr, int cc) { return G(rr, cc) - X(rr, cc); };
                    // Responds where green minus colour peaks or dips along the column and
                    // vanishes where it runs steadily. Differences 0, 0.1, 0 give 0.1 + 0.1 - 0 =
                    // 0.2, while 0, 0.1, 0.2 give 0.1 + 0.1 - 0.2 = 0.
                    HPv_[i] = std::fabs(std::fabs(D(r, c) - D(r + 4, c)) + std::fabs(D(r - 4, c) - D(r, c)) -
                                        std::fabs(D(r - 4, c) - D(r + 4, c)));
                    HPh_[i] = std::fabs(std::fabs(D(r, c) - D(r, c + 4)) + std::fabs(D(r, c - 4) - D(r, c)) -
                                        std::fabs(D(r, c - 4) - D(r, c + 4)));
                    const float gv = 2.0f * G(r, c) + G(r - 2, c) + G(r + 2, c);
                    const float xv = 2.0f * X(r, c) + X(r - 2, c) + X(r + 2, c);
                    const float gh = 2.0f * G(r, c) + G(r, c - 2) + G(r, c + 2);
                    const float xh = 2.0f * X(r, c) + X(r, c - 2) + X(r, c + 2);
                    // LP is the smoothed gap between green and colour and SM their smoothed sum.
                    // The weights below divide by LP, so places where the two differ broadly,
                    // through the colour of the subject, count less.
                    LPv_[i] = 0.25f * std::fabs(gv - xv);
                    LPh_[i] = 0.25f * std::fabs(gh - xh);
                    SMv_[i] = 0.25f * (gv + xv);
                    SMh_[i] = 0.25f * (gh + xh);
                }
            float S[2][2][3] = {};  // [colour][direction][S0, S1, S2]
            // Starting 8 cells in lets each frame cell enter the sums of one tile only.
            for (int r = 8; r < g.Tr - 8; ++r)
                for (int c = firstRB(r, 8); c < g.Tc - 8; c += 2) {
                    const int ci = colour(r, c) / 2;
                    const int i = half(r, c);
                    // If colour is green displaced by a shift, this difference is about the shift
                    // times green's slope. The sums S0, S1 and S2 are those of a weighted
                    // least-squares fit of that relation, one for each direction.
                    const float d = X(r, c) - G(r, c);
                    // Spans two rows with column weights 1 + 0.3 + 0.3, so it is 3.2 times the
                    // slope per row.
                    const float gradv = (G(r + 1, c) - G(r - 1, c)) +
                                        0.3f * (G(r + 1, c + 1) - G(r - 1, c + 1) + G(r + 1, c - 1) - G(r - 1, c - 1));
                    const int u2 = half(r - 2, c), d2 = half(r + 2, c);
                    const float wv = (HPv_[i] + 0.5f * (HPv_[i - 1] + HPv_[i + 1])) * (SMv_[u2] + SMv_[d2]) /
                                     (LPv_[u2] + eps + 0.1f * (SMv_[u2] + SMv_[d2]) + LPv_[d2]);
                    S[ci][0][0] += wv * d * d;
                    S[ci][0][1] += wv * gradv * d;
                    S[ci][0][2] += wv * gradv * gradv;
                    const float gradh = (G(r, c + 1) - G(r, c - 1)) +
                                        0.3f * (G(r + 1, c + 1) - G(r + 1, c - 1) + G(r - 1, c + 1) - G(r - 1, c - 1));
                    const float wh = (HPh_[i] + 0.5f * (HPh_[u2] + HPh_[d2])) * (SMh_[i - 1] + SMh_[i + 1]) /
                                     (LPh_[i - 1] + eps + 0.1f * (SMh_[i - 1] + SMh_[i + 1]) + LPh_[i + 1]);
                    S[ci][1][0] += wh * d * d;
                    S[ci][1][1] += wh * gradh * d;
                    S[ci][1][2] += wh * gradh * gradh;
                }
            // Adding 1 leaves index 0 to the surrounding ring.
            Block& blk = blocks_[size_t((top + 8) / kStep + 1) * Q + (left + 8) / kStep + 1];
            for (int ci = 0; ci < 2; ++ci)
                for (int dir = 0; dir < 2; ++dir) {
                    // The factors carry the 1 / 3.2 = 0.3125 of the gradients: 0.25 * 0.3125 =
                    // 0.078125 and 0.25 * 0.3125^2 = 0.0244140625. This makes s1 / s2 a shift in
                    // cells: green rising 0.01 a row has a gradient of 0.032, and a difference of
                    // 0.01 then yields exactly 1.
                    const float s0 = S[ci][dir][0] * 0.25f, s1 = S[ci][dir][1] * 0.078125f,
                                s2 = S[ci][dir][2] * 0.0244140625f;
                    // Stays in place when the tile has too little gradient to divide by. It fails
                    // the test against 2 below and so keeps out of the mean and variance, though
                    // the medians still see it.
                    float shift = 17.0f;
                    blk.weight = 0.0f;
                    if (s2 > 1e-10f) {
                        shift = s1 / s2;
                        blk.weight = s2 / (s0 + eps);
                    }
                    blk.shift[ci][dir] = shift;
                    if (std::fabs(shift) < 2.0f) {
                        sum[dir][ci] += shift;
                        sumsq[dir][ci] += shift * shift;
                        count[dir][ci] += 1.0f;
                    }
                }
        }

    float variance[2][2] = {};
    bool vanished = false;
    for (int dir = 0; dir < 2; ++dir)
        for (int ci = 0; ci < 2; ++ci) {
            if (count[dir][ci] == 0.0f) {
                writeDiagnosticAs("", "blockdenom vanishes ");
                vanished = true;
                // Leaves the inner loop only, so the other direction is still examined and may
                // report as well.
                break;
            }
            // Mean of the squares less the square of the mean.
            variance[dir][ci] = sumsq[dir][ci] / count[dir][ci] - sqr(sum[dir][ci] / count[dir][ci]);
        }
    if (vanished) return false;

    auto at = [&](int p, int q) -> Block& { return blocks_[size_t(p) * Q + q]; };
    // The ring repeats the shifts two blocks further in, a mirror about the outermost tile, so
    // that every fitted block has a full 3 x 3 neighbourhood. Columns go first: the row copies
    // below then carry the corners along.
    for (int p = 1; p < P - 1; ++p) {
        std::memcpy(at(p, 0).shift, at(p, 2).shift, sizeof(Block::shift));
        std::memcpy(at(p, Q - 1).shift, at(p, Q - 3).shift, sizeof(Block::shift));
    }
    for (int q = 0; q < Q; ++q) {
        std::memcpy(at(0, q).shift, at(2, q).shift, sizeof(Block::shift));
        std::memcpy(at(P - 1, q).shift, at(P - 3, q).shift, sizeof(Block::shift));
    }

    // Weighted normal equations of a bicubic polynomial in the block indices, over the blocks
    // whose 3 x 3 median shifts lie within the spread of all tile shifts.
    std::vector<std::vector<double>> M[2][2];
    std::vector<double> b[2][2];
    for (auto& c : M)
        for (auto& m : c) m.assign(16, std::vector<double>(16, 0.0));
    for (auto& c : b)
        for (auto& v : c) v.assign(16, 0.0);
    int numblox[2] = {0, 0};
    for (int p = 1; p < P - 1; ++p)
        for (int q = 1; q < Q - 1; ++q)
            for (int ci = 0; ci < 2; ++ci) {
                float median[2];
                for (int dir = 0; dir < 2; ++dir) {
                    std::array<float, 9> v;
                    int k = 0;
                    for (int dp = -1; dp <= 1; ++dp)
                        for (int dq = -1; dq <= 1; ++dq) v[k++] = at(p + dp, q + dq).shift[ci][dir];
                    // The fifth smallest of nine is the median; one wild tile cannot move it far.
                    std::nth_element(v.begin(), v.begin() + 4, v.end());
                    median[dir] = v[4];
                }
                const float mv2 = median[0] * median[0], mh2 = median[1] * median[1];
                // Compares squares, so autoStrength = 4 admits medians up to two standard
                // deviations from zero. Both directions must pass. Written as a negation, the test
                // also drops a not-a-number median.
                if (!(double(mv2) <= autoStrength * double(variance[0][ci]) &&
                      double(mh2) <= autoStrength * double(variance[1][ci])))
                    continue;
                ++numblox[ci];
                const double w = at(p, q).weight;
                // Products of two basis terms reach the sixth power, hence seven entries.
                double pw[7], qw[7];
                pw[0] = qw[0] = 1.0;
                for (int e = 1; e < 7; ++e) pw[e] = pw[e - 1] * p, qw[e] = qw[e - 1] * q;
                for (int dir = 0; dir < 2; ++dir)
                    for (int i = 0; i < 4; ++i)
                        for (int j = 0; j < 4; ++j) {
                            // Unknown 4i + j is the coefficient of p^i q^j, the order in which
                            // correct() evaluates it.
                            for (int k = 0; k < 4; ++k)
                                for (int l = 0; l < 4; ++l) M[ci][dir][4 * i + j][4 * k + l] += pw[i + k] * qw[j + l] * w;
                            b[ci][dir][4 * i + j] += pw[i] * qw[j] * double(median[dir]) * w;
                        }
            }
    // The scarcer colour decides, because both share one order.
    const int n = std::min(numblox[0], numblox[1]);
    if (n <= 9) {
        writeDiagnosticAs("", "numblox = " + std::to_string(n) + " ");
        return false;
    }
    // 16 coefficients a polynomial from 32 blocks on; with 10 to 31 blocks only 4, which so few
    // points can still hold steady.
    order_ = n >= 32 ? 4 : 2;
    bool ok = true;
    for (int ci = 0; ci < 2; ++ci)
        for (int dir = 0; dir < 2; ++dir) {
            std::vector<std::vector<double>> m = M[ci][dir];
            std::vector<double> v = b[ci][dir];
            if (order_ == 2) {
                // The bilinear basis 1, q, p, pq is the subset 4i + j, i, j < 2, of the bicubic one.
                std::vector<std::vector<double>> m2(4, std::vector<double>(4));
                std::vector<double> v2(4);
                for (int i = 0; i < 2; ++i)
                    for (int j = 0; j < 2; ++j) {
                        v2[2 * i + j] = v[4 * i + j];
                        for (int k = 0; k < 2; ++k)
                            for (int l = 0; l < 2; ++l) m2[2 * i + j][2 * k + l] = m[4 * i + j][4 * k + l];
                    }
                m = std::move(m2), v = std::move(v2);
            }
            // The remaining systems are still tried after a failure, so each one that cannot be
            // solved gets its own diagnostic.
            if (!solve(order_ * order_, std::move(m), std::move(v), coeffs_[ci][dir])) {
                writeDiagnosticAs("", "CA correction pass failed -- can't solve linear equations for colour " +
                                          std::to_string(ci) + " direction " + std::to_string(dir) + "...");
                ok = false;
            }
        }
    return ok;
}

// Gives each tile one shift per colour and direction, then rebuilds its red and blue samples from
// green. The amounts matter only when `automatic` is false, and the coefficients only when it is
// true.
void Corrector::correct(bool automatic, double redAmount, double blueAmount) {
    for (int top = -kBorder; top < H; top += kStep)
        for (int left = -kBorder; left < Wp; left += kStep) {
            const TileGeometry g = geometry(top, left);
            loadTile(g, true);
            const int p = (top + 8) / kStep + 1, q = (left + 8) / kStep + 1;
            float shift[2][2];  // [colour][direction]
            if (automatic) {
                for (int ci = 0; ci < 2; ++ci)
                    for (int dir = 0; dir < 2; ++dir) {
                        float s = 0.0f;
                        const std::vector<double>& a = coeffs_[ci][dir];
                        double pi = 1.0;
                        for (int i = 0; i < order_; ++i, pi *= p) {
                            double qj = 1.0;
                            // For order 2 at p = 3, q = 5 this sums a0 + 5 a1 + 3 a2 + 15 a3.
                            for (int j = 0; j < order_; ++j, qj *= q) s += float(pi * qj * a[size_t(order_ * i + j)]);
                        }
                        // Far from the fitted blocks a polynomial can run away, so the result is
                        // bounded, and one that is not finite means no shift.
                        shift[ci][dir] = std::isfinite(s) ? std::clamp(s, -kMaxShift, kMaxShift) : 0.0f;
                    }
            } else {
                // No estimate has filled the interim greens on this road, so the tile computes its
                // own.
                interpolateGreen(g, false);
                // Runs from nearly +1 at the first tile through 0 in the middle to nearly -1 at
                // the last, and the vertical part is scaled by the aspect ratio so that a shift
                // grows with the distance from the centre. With Q = 38, an amount of 2 gives 1.94
                // cells at the left tile and -1.94 at the right.
                const double fv = -2.0 * ((p - 0.5) / (P - 2) - 0.5) * double(H) / double(Wp);
                const double fh = -2.0 * ((q - 0.5) / (Q - 2) - 0.5);
                const double amount[2] = {redAmount, blueAmount};
                // Shifts past four cells would read outside the tile.
                for (int ci = 0; ci < 2; ++ci) {
                    shift[ci][0] = std::clamp(float(fv * amount[ci]), -kMaxShift, kMaxShift);
                    shift[ci][1] = std::clamp(float(fh * amount[ci]), -kMaxShift, kMaxShift);
                    for (float& s : shift[ci])
                        if (!std::isfinite(s)) s = 0.0f;
                }
            }
            int lo[2][2], hi[2][2], step[2][2];
            float frac[2][2];
            for (int ci = 0; ci < 2; ++ci)
                for (int dir = 0; dir < 2; ++dir) {
                    // The shifted position lies between lo and hi, frac of the way up from lo. A
                    // shift of 1.3 gives 1, 2, 0.3 and a step of 2; -0.4 gives -1, 0, 0.6 and a
                    // step of -2. A whole number makes lo equal hi, with frac 0.
                    const float s = shift[ci][dir];
                    lo[ci][dir] = int(std::floor(s));
                    hi[ci][dir] = int(std::ceil(s));
                    frac[ci][dir] = s - std::floor(s);
                    step[ci][dir] = s > 0.0f ? 2 : -2;
                }
            // Borrows two planes that only estimate() uses, and loadTile has just cleared them. DF
            // holds the difference between shifted green and colour, GS the shifted green.
            float* DF = HPh_;
            float* GS = HPv_;
            for (int r = 4; r < g.Tr - 4; ++r)
                for (int c = firstRB(r, 4); c < g.Tc - 4; c += 2) {
                    const int ci = colour(r, c) / 2;
                    const int lov = lo[ci][0], hiv = hi[ci][0], loh = lo[ci][1], hih = hi[ci][1];
                    const float fv = frac[ci][0], fh = frac[ci][1];
                    // Bilinear green at the shifted position. Its corners can be red or blue
                    // cells, which is why green must already be complete there.
                    const float g1 = G(r + lov, c + loh) + fh * (G(r + lov, c + hih) - G(r + lov, c + loh));
                    const float g2 = G(r + hiv, c + loh) + fh * (G(r + hiv, c + hih) - G(r + hiv, c + loh));
                    const float gv = g1 + fv * (g2 - g1);
                    DF[half(r, c)] = gv - X(r, c);
                    GS[half(r, c)] = gv;
                }
            // Cells of one colour lie two apart, so a fraction of one cell is half as much between
            // them. The halving has to wait until the loop above has used the full fractions.
            for (auto& f : frac)
                for (float& v : f) v *= 0.5f;
            for (int r = 8; r < g.Tr - 8; ++r)
                for (int c = firstRB(r, 8); c < g.Tc - 8; c += 2) {
                    const int ci = colour(r, c) / 2;
                    const float fv = frac[ci][0], fh = frac[ci][1];
                    const int ev = step[ci][0], eh = step[ci][1];
                    const int i0 = half(r, c), i1 = half(r, c - eh), i2 = half(r - ev, c), i3 = half(r - ev, c - eh);
                    float& x = X(r, c);
                    const float gc = G(r, c);
                    // `old` is the present gap between green and the sample, `now` the gap taken
                    // from the shifted neighbours. A sample is replaced only if its gap shrinks,
                    // so the correction does not add colour.
                    const float old = gc - x;
                    const float a1 = DF[i0] + fh * (DF[i1] - DF[i0]);
                    const float a2 = DF[i2] + fh * (DF[i3] - DF[i2]);
                    float now = a1 + fv * (a2 - a1);
                    const float t = gc - now;
                    // Accepts the interpolated value when it lies within about 0.6 to 1.67 times
                    // the old sample. For x = 0.4 and t = 0.5, 0.1 < 0.225 holds; for x = 0.1 the
                    // test is 0.4 < 0.15 and the other branch is taken.
                    if (std::fabs(t - x) < 0.25f * (t + x)) {
                        if (std::fabs(old) > std::fabs(now)) x = t;
                    } else {
                        // Near a hard edge the plain interpolation is unreliable, so the four gaps
                        // are weighed by how closely their shifted green matches the green here;
                        // eps avoids a division by zero.
                        const float w0 = 1.0f / (eps + std::fabs(gc - GS[i0]));
                        const float w1 = 1.0f / (eps + std::fabs(gc - GS[i1]));
                        const float w2 = 1.0f / (eps + std::fabs(gc - GS[i2]));
                        const float w3 = 1.0f / (eps + std::fabs(gc - GS[i3]));
                        now = (w0 * DF[i0] + w1 * DF[i1] + w2 * DF[i2] + w3 * DF[i3]) / (w0 + w1 + w2 + w3);
                        if (std::fabs(old) > std::fabs(now)) x = gc - now;
                    }
                    // A change of sign means the correction overshot green, so the two gaps are
                    // averaged, whatever was chosen above. With gc = 0.5, old = 0.04 and now =
                    // -0.02 the sample becomes 0.49.
                    if (old * now < 0.0f) x = gc - 0.5f * (old + now);
                    // Kept apart from the plane because later tiles still read the original
                    // samples in their overlap.
                    output_.data()[(size_t(top + r) * Wp + size_t(left + c)) >> 1] = 65535.0f * x;
                }
        }
}

// Starts at column 1 in rows that begin with green and at 0 in the others, then steps over the
// greens. Stopping at W drops the padded column.
void Corrector::writeBack() {
    for (int row = 0; row < H; ++row)
        for (int col = colour(row, 0) & 1; col < W; col += 2)
            plane_[size_t(row) * W + col] = output_.data()[(size_t(row) * Wp + col) >> 1];
}

// Reads the 2 x 2 pattern once, with colorAt called as (row, column), and turns down layouts that
// the half planes cannot hold.
bool guardPattern(const std::function<int(int, int)>& colorAt, std::array<std::array<int, 2>, 2>& pattern) {
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            pattern[r][c] = colorAt(r, c);
            if (pattern[r][c] == 3) {
                writeDiagnosticAs("", "CA correction supports only RGB Colour filter arrays");
                return false;
            }
        }
    // Each row must alternate green with red or blue, or green cells would be re-sampled.
    for (int r = 0; r < 2; ++r) {
        const int a = pattern[r][0], b = pattern[r][1];
        if (!((a == 1) != (b == 1) && (a == 0 || a == 1 || a == 2) && (b == 0 || b == 1 || b == 2))) {
            writeDiagnosticAs("", "CA correction needs a Bayer colour filter array");
            return false;
        }
    }
    return true;
}

// Every early return leaves the plane unchanged, since only writeBack() stores into it.
void run(bool autoEstimate, double redAmount, double blueAmount, double autoStrength, float* plane, int width,
         int height, const std::function<int(int, int)>& colorAt) {
    std::array<std::array<int, 2>, 2> pattern{};
    if (!guardPattern(colorAt, pattern)) return;
    // The border mirror reads frame rows and columns up to 16.
    if (!plane || width < 17 || height < 17) return;
    Corrector corrector(plane, width, height, pattern);
    if (autoEstimate && !corrector.estimate(autoStrength)) return;
    corrector.correct(autoEstimate, redAmount, blueAmount);
    corrector.writeBack();
}

}  // namespace

// With autoEstimate the amounts are ignored; without it autoStrength is.
void CA_correct_RT(bool autoEstimate, double redAmount, double blueAmount, double autoStrength, float* plane,
                   int width, int height, std::function<int(int, int)> colorAt) {
    run(autoEstimate, redAmount, blueAmount, autoStrength, plane, width, height, colorAt);
}

// The manual road alone; the strength passed on is not used there.
void CA_correct(double redAmount, double blueAmount, float* plane, int width, int height,
                std::function<int(int, int)> colorAt) {
    run(false, redAmount, blueAmount, 0.0, plane, width, height, colorAt);
}

}  // namespace vexa
