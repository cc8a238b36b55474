/*
 * Turns a colour filter mosaic, one value per pixel, into red, green and blue planes stored one
 * after the other. The plain method fills each missing colour with the mean of its nearest
 * neighbours. The refined one starts from that result, replaces inner green by an edge-directed
 * estimate, then rebuilds red and blue as green plus the interpolated difference between mosaic
 * and green. Within a pass, a row reads nothing that another row writes, so rows may run in any
 * order. SSE2 code takes most inner pixels four at a time and scalar code takes the rest.
 */
#include <vexa/imaging/CfaDemosaic.h>

#include <cmath>
#include <cstddef>

#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/SimdLanes.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace {

// A view of one plane that owns nothing and checks no bounds. The edge-aware means below rely on w
// and h being at least 2, which usable() ensures.
struct Plane {
    const float* p;
    int w, h;
    float at(int x, int y) const { return p[size_t(y) * size_t(w) + size_t(x)]; }
    // On the first and last row the one neighbour that exists stands for the mean; its parity, and
    // so its colour, is the same as that of the missing one.
    float vertical(int x, int y) const {
        if (y == 0) return at(x, 1);
        if (y == h - 1) return at(x, h - 2);
        return (at(x, y - 1) + at(x, y + 1)) * 0.5f;
    }
    float horizontal(int x, int y) const {
        if (x == 0) return at(1, y);
        if (x == w - 1) return at(w - 2, y);
        return (at(x - 1, y) + at(x + 1, y)) * 0.5f;
    }
    float cross(int x, int y) const {
        float s = 0.0f;
        int n = 0;
        if (y > 0) { s += at(x, y - 1); ++n; }
        if (y < h - 1) { s += at(x, y + 1); ++n; }
        if (x > 0) { s += at(x - 1, y); ++n; }
        if (x < w - 1) { s += at(x + 1, y); ++n; }
        // Four neighbours inside, three on an edge, two in a corner; with both sides at least 2
        // there are never fewer.
        return n == 4 ? s * 0.25f : n == 3 ? s * 0.33333334f : s * 0.5f;
    }
    float diagonal(int x, int y) const {
        float s = 0.0f;
        int n = 0;
        for (int dy : {-1, 1})
            for (int dx : {-1, 1})
                if (x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h) { s += at(x + dx, y + dy); ++n; }
        // Four neighbours inside, two on an edge; a corner has a single one, so the sum is already
        // the mean.
        return n == 4 ? s * 0.25f : n == 2 ? s * 0.5f : s;
    }
    // The same four away from the edges (0 < x < w - 1, 0 < y < h - 1), in the same order of
    // additions, the zero they start from included (it turns a -0 sum into +0).
    float verticalInside(const float* p, size_t i) const { return (p[i - size_t(w)] + p[i + size_t(w)]) * 0.5f; }
    float horizontalInside(const float* p, size_t i) const { return (p[i - 1] + p[i + 1]) * 0.5f; }
    float crossInside(const float* p, size_t i) const {
        float s = 0.0f;
        s += p[i - size_t(w)];
        s += p[i + size_t(w)];
        s += p[i - 1];
        s += p[i + 1];
        return s * 0.25f;
    }
    float diagonalInside(const float* p, size_t i) const {
        float s = 0.0f;
        s += p[i - size_t(w) - 1];
        s += p[i - size_t(w) + 1];
        s += p[i + size_t(w) - 1];
        s += p[i + size_t(w) + 1];
        return s * 0.25f;
    }
};

enum class Site { Green, Red, Blue };

#if defined(__SSE2__)
// Four neighbouring pixels' means of Plane's *Inside forms, in their orders of additions.
struct Means4 {
    __m128 centre, vertical, horizontal, cross, diagonal;
    // Reads from p[i - w - 1] to p[i + w + 4], so the caller must keep a row above and below, a
    // column to the left of the first lane and one to the right of the fourth.
    Means4(const float* p, size_t i, size_t w) {
        const __m128 up = _mm_loadu_ps(p + i - w), down = _mm_loadu_ps(p + i + w);
        const __m128 left = _mm_loadu_ps(p + i - 1), right = _mm_loadu_ps(p + i + 1);
        const __m128 half = _mm_set1_ps(0.5f), quarter = _mm_set1_ps(0.25f), zero = _mm_setzero_ps();
        centre = _mm_loadu_ps(p + i);
        vertical = _mm_mul_ps(_mm_add_ps(up, down), half);
        horizontal = _mm_mul_ps(_mm_add_ps(left, right), half);
        cross = _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(zero, up), down), left), right), quarter);
        diagonal = _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(zero, _mm_loadu_ps(p + i - w - 1)),
                                                                 _mm_loadu_ps(p + i - w + 1)),
                                                      _mm_loadu_ps(p + i + w - 1)),
                                           _mm_loadu_ps(p + i + w + 1)),
                              quarter);
    }
};

// All ones in the lanes of green sites, for four pixels from x on row y.
inline __m128 greenLanes(int x, int y, int rx, int ry) {
    // An int of -1 has all bits set and ~first flips it, so the lanes alternate as sites do along
    // a row. Stepping x by 4 keeps its parity, which is why one mask serves a whole row.
    const int first = ((x + y + rx + ry) & 1) != 0 ? -1 : 0;
    return _mm_castsi128_ps(_mm_setr_epi32(first, ~first, first, ~first));
}
#endif

// rx and ry are the parities, 0 or 1, of a red site's column and row. With both 0, (0, 0) is red,
// (1, 0) and (0, 1) are green as their sums are odd, and (1, 1) is blue: its sum is even and its
// row's parity differs from ry.
struct Layout {
    int rx, ry;
    bool blueRow(int y) const { return (y & 1) != ry; }
    Site site(int x, int y) const {
        if (((x + y + rx + ry) & 1) != 0) return Site::Green;
        return blueRow(y) ? Site::Blue : Site::Red;
    }
};

bool usable(const float* out, const float* in, int width, int height) {
    return out && in && width >= 2 && height >= 2;
}

// Fills red and blue of one row from the green plane already in out and the differences in e.
// Green is only read, and it must be the same green that was subtracted to make e.
void differenceRow(float* out, const Plane& e, const Layout& cfa, int y) {
    const size_t n = size_t(e.w) * size_t(e.h);
    float* red = out;
    const float* green = out + n;
    float* blue = out + 2 * n;
    auto edge = [&](int x) {
        const size_t i = size_t(y) * size_t(e.w) + size_t(x);
        const float g = green[i];
        switch (cfa.site(x, y)) {
        case Site::Green:
            // In a blue row a green site has blue to its left and right and red above and below;
            // in a red row it is the other way round.
            if (cfa.blueRow(y)) { red[i] = g + e.vertical(x, y); blue[i] = g + e.horizontal(x, y); }
            else { red[i] = g + e.horizontal(x, y); blue[i] = g + e.vertical(x, y); }
            break;
        case Site::Red: red[i] = g + e.at(x, y); blue[i] = g + e.diagonal(x, y); break;
        case Site::Blue: red[i] = g + e.diagonal(x, y); blue[i] = g + e.at(x, y); break;
        }
    };
    // These rows lack a neighbour above or below, so each pixel takes the bounds-checked forms.
    if (y == 0 || y == e.h - 1 || e.w < 3) {
        for (int x = 0; x < e.w; ++x) edge(x);
        return;
    }
    edge(0);
    // Inside, the row's sites alternate between green and its one other colour.
    const bool blueRow = cfa.blueRow(y);
    const float* p = e.p;
    const size_t row = size_t(y) * size_t(e.w);
    int x = 1;
#if defined(__SSE2__)
    // Four pixels a step, each lane taking its site's sum.
    for (const __m128 greens = greenLanes(x, y, cfa.rx, cfa.ry); x + 4 < e.w; x += 4) {
        const size_t i = row + size_t(x);
        const Means4 m(p, i, size_t(e.w));
        const __m128 g = _mm_loadu_ps(green + i);
        const __m128 r = blueRow ? vexa::lanes::select(greens, m.vertical, m.diagonal)
                                 : vexa::lanes::select(greens, m.horizontal, m.centre);
        const __m128 b = blueRow ? vexa::lanes::select(greens, m.horizontal, m.centre)
                                 : vexa::lanes::select(greens, m.vertical, m.diagonal);
        _mm_storeu_ps(red + i, _mm_add_ps(g, r));
        _mm_storeu_ps(blue + i, _mm_add_ps(g, b));
    }
#endif
    for (; x < e.w - 1; ++x) {
        const size_t i = row + size_t(x);
        const float g = green[i];
        if (((x + y + cfa.rx + cfa.ry) & 1) != 0) {
            if (blueRow) { red[i] = g + e.verticalInside(p, i); blue[i] = g + e.horizontalInside(p, i); }
            else { red[i] = g + e.horizontalInside(p, i); blue[i] = g + e.verticalInside(p, i); }
        } else if (blueRow) {
            red[i] = g + e.diagonalInside(p, i);
            blue[i] = g + p[i];
        } else {
            red[i] = g + p[i];
            blue[i] = g + e.diagonalInside(p, i);
        }
    }
    // The last column has no right neighbour, so it stays out of both loops above.
    edge(e.w - 1);
}

// Writes all three colours of one row straight from the mosaic; the colour a site samples is
// copied unchanged.
void demosaicRow(float* out, const Plane& m, const Layout& cfa, int y) {
    const size_t n = size_t(m.w) * size_t(m.h);
    // The planes lie n floats apart, so pixel i has its colours at i, n + i and 2n + i.
    auto put = [&](size_t i, float r, float g, float b) {
        out[i] = r;
        out[n + i] = g;
        out[2 * n + i] = b;
    };
    auto edge = [&](int x) {
        const size_t i = size_t(y) * size_t(m.w) + size_t(x);
        float r, g, b;
        switch (cfa.site(x, y)) {
        case Site::Green:
            g = m.at(x, y);
            if (cfa.blueRow(y)) { r = m.vertical(x, y); b = m.horizontal(x, y); }
            else { r = m.horizontal(x, y); b = m.vertical(x, y); }
            break;
        case Site::Red: r = m.at(x, y); g = m.cross(x, y); b = m.diagonal(x, y); break;
        // Blue is handled as the default so that r, g and b are set on every path.
        default: b = m.at(x, y); g = m.cross(x, y); r = m.diagonal(x, y); break;
        }
        put(i, r, g, b);
    };
    if (y == 0 || y == m.h - 1 || m.w < 3) {
        for (int x = 0; x < m.w; ++x) edge(x);
        return;
    }
    edge(0);
    const bool blueRow = cfa.blueRow(y);
    const float* p = m.p;
    const size_t row = size_t(y) * size_t(m.w);
    int x = 1;
#if defined(__SSE2__)
    // The bound keeps the fourth lane's right neighbour, x + 4, inside the row. Width 10 takes
    // steps at x = 1 and 5 and leaves the scalar loop nothing; width 9 takes only x = 1 and leaves
    // columns 5 to 7.
    for (const __m128 greens = greenLanes(x, y, cfa.rx, cfa.ry); x + 4 < m.w; x += 4) {
        const size_t i = row + size_t(x);
        const Means4 q(p, i, size_t(m.w));
        const __m128 r = blueRow ? vexa::lanes::select(greens, q.vertical, q.diagonal)
                                 : vexa::lanes::select(greens, q.horizontal, q.centre);
        const __m128 b = blueRow ? vexa::lanes::select(greens, q.horizontal, q.centre)
                                 : vexa::lanes::select(greens, q.vertical, q.diagonal);
        _mm_storeu_ps(out + i, r);
        // Green sites keep their own sample; the others take the mean of the four green
        // neighbours.
        _mm_storeu_ps(out + n + i, vexa::lanes::select(greens, q.centre, q.cross));
        _mm_storeu_ps(out + 2 * n + i, b);
    }
#endif
    for (; x < m.w - 1; ++x) {
        const size_t i = row + size_t(x);
        if (((x + y + cfa.rx + cfa.ry) & 1) != 0) {
            if (blueRow) put(i, m.verticalInside(p, i), p[i], m.horizontalInside(p, i));
            else put(i, m.horizontalInside(p, i), p[i], m.verticalInside(p, i));
        } else if (blueRow) {
            put(i, m.diagonalInside(p, i), m.crossInside(p, i), p[i]);
        } else {
            put(i, p[i], m.crossInside(p, i), m.diagonalInside(p, i));
        }
    }
    edge(m.w - 1);
}

}  // namespace

// out needs room for 3 * width * height floats and must not overlap the mosaic, whose neighbouring
// rows are still read while out is written. Any red site's position will do, since only its parity
// counts: redX = 3 works like 1. Unusable input leaves out untouched.
void BilinearDemosaic(float* out, const float* mosaic, int width, int height, int redX, int redY) {
    if (!usable(out, mosaic, width, height)) return;
    const Plane m{mosaic, width, height};
    const Layout cfa{redX & 1, redY & 1};
    vexa::forEachRow(height, [&](int y) { demosaicRow(out, m, cfa, y); });
}

// The green plane of out, the second of the three, is an input here and must be filled before the
// call.
void BilinearDifference(float* out, const float* diff, int width, int height, int redX, int redY) {
    if (!usable(out, diff, width, height)) return;
    const Plane e{diff, width, height};
    const Layout cfa{redX & 1, redY & 1};
    vexa::forEachRow(height, [&](int y) { differenceRow(out, e, cfa, y); });
}

int CFADemosaic(float* out, const float* mosaic, int width, int height, int redX, int redY) {
    if (!usable(out, mosaic, width, height)) return 1;
    // Supplies green at green sites, which is the sample itself, and in the two-pixel border that
    // the refinement leaves alone. The red and blue written here are all replaced by the last
    // step.
    BilinearDemosaic(out, mosaic, width, height, redX, redY);
    const Plane m{mosaic, width, height};
    const Layout cfa{redX & 1, redY & 1};
    const size_t n = size_t(width) * size_t(height);
    float* green = out + n;
    // The refinement looks two pixels out in each direction, so it needs a margin of two; a
    // picture with a side of 4 or less keeps its bilinear green.
    if (height > 4 && width > 4) {
        vexa::forEachRowOf(vexa::Rect(2, 2, width - 4, height - 4), [&](int y) {
            int x = 2;
#if defined(__SSE2__)
            // Four of the row's red or blue sites (every other column) a step, each neighbour
            // taken as the even lanes of eight floats; the same sums, and the same choice made
            // by masks.
            if (cfa.site(x, y) == Site::Green) ++x;
            const float* row = mosaic + size_t(y) * size_t(width);
            // Loads p[0] to p[7] and keeps p[0], p[2], p[4] and p[6]: the same neighbour of four
            // sites two columns apart.
            auto every2 = [](const float* p) {
                return _mm_shuffle_ps(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _MM_SHUFFLE(2, 0, 2, 0));
            };
            const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
            auto fabs4 = [&](__m128 v) { return _mm_and_ps(v, absMask); };
            const __m128 two = _mm_set1_ps(2.0f), four = _mm_set1_ps(4.0f), quarter = _mm_set1_ps(0.25f),
                         eighth = _mm_set1_ps(0.125f), apart = _mm_set1_ps(0.007843138f);
            const size_t w = size_t(width);
            // The last site is x + 6 and its farthest neighbour x + 8, which the bound keeps
            // inside the row. The load at at + 2 runs on to x + 9, which may be the next row's
            // first float; it is still within the mosaic, because two rows follow, and the shuffle
            // drops it.
            for (; x + 6 < width - 2; x += 8) {
                const float* at = row + x;
                const __m128 c = every2(at), we = every2(at - 1), e = every2(at + 1), w2 = every2(at - 2),
                             e2 = every2(at + 2), no = every2(at - w), so = every2(at + w), n2 = every2(at - 2 * w),
                             s2 = every2(at + 2 * w);
                const __m128 twiceC = _mm_mul_ps(two, c);
                const __m128 dh = _mm_add_ps(fabs4(_mm_sub_ps(we, e)), fabs4(_mm_sub_ps(_mm_add_ps(w2, e2), twiceC)));
                const __m128 dv = _mm_add_ps(fabs4(_mm_sub_ps(no, so)), fabs4(_mm_sub_ps(_mm_add_ps(n2, s2), twiceC)));
                const __m128 vertical =
                    _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(_mm_mul_ps(two, _mm_add_ps(_mm_add_ps(no, c), so)), n2), s2), quarter);
                const __m128 horizontal =
                    _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(_mm_mul_ps(two, _mm_add_ps(_mm_add_ps(we, c), e)), w2), e2), quarter);
                const __m128 both = _mm_mul_ps(
                    _mm_add_ps(_mm_sub_ps(_mm_sub_ps(_mm_sub_ps(_mm_sub_ps(_mm_mul_ps(four, c), w2), e2), n2), s2),
                               _mm_mul_ps(two, _mm_add_ps(_mm_add_ps(_mm_add_ps(we, e), no), so))),
                    eighth);
                // A larger change along the row means the row crosses an edge, so green is taken
                // along the column; a tie also goes to the column.
                const __m128 directed = vexa::lanes::select(_mm_cmpge_ps(dh, dv), vertical, horizontal);
                const __m128 g = vexa::lanes::select(_mm_cmpge_ps(fabs4(_mm_sub_ps(dh, dv)), apart), directed, both);
                // This out hides the function's output pointer inside the loop, so the planes are
                // reached through green.
                alignas(16) float out[4];
                _mm_store_ps(out, g);
                float* dst = green + size_t(y) * w + size_t(x);
                // Every other float is written, since the green sites between must keep their
                // samples.
                for (int j = 0; j < 4; ++j) dst[2 * j] = out[j];
            }
#endif
            for (; x < width - 2; ++x) {
                if (cfa.site(x, y) == Site::Green) continue;
                const float c = m.at(x, y);
                const float w = m.at(x - 1, y), e = m.at(x + 1, y), no = m.at(x, y - 1), s = m.at(x, y + 1);
                const float w2 = m.at(x - 2, y), e2 = m.at(x + 2, y), n2 = m.at(x, y - 2), s2 = m.at(x, y + 2);
                // Each measure adds the step between the two green neighbours to the second
                // difference of the site's own colour, so both a slope and a thin line count as
                // change.
                const float dh = std::fabs(w - e) + std::fabs(w2 + e2 - 2.0f * c);
                const float dv = std::fabs(no - s) + std::fabs(n2 + s2 - 2.0f * c);
                float g;
                // Each directed form is the mean of two green neighbours plus a quarter of 2c less
                // the two samples beyond them. With c = 0.5, no = s = 0.4, n2 = s2 = 0.4, w = 0.2,
                // e = 0.6 and w2 = e2 = 0.5, dh is 0.4 and dv 0.2, so the column is used: (2 * 1.3
                // - 0.8) / 4 = 0.45. When the measures nearly agree, the last form gives the
                // average of both directions.
                if (std::fabs(dh - dv) >= 0.007843138f)
                    g = dh >= dv ? (2.0f * (no + c + s) - n2 - s2) * 0.25f : (2.0f * (w + c + e) - w2 - e2) * 0.25f;
                else
                    g = (4.0f * c - w2 - e2 - n2 - s2 + 2.0f * (w + e + no + s)) * 0.125f;
                green[size_t(y) * size_t(width) + size_t(x)] = g;
            }
        });
    }
    vexa::ManagedBuffer<float> diff(n);
    float* d = diff.data();
    // Must follow the whole green pass. The difference is 0 at green sites, and the next step
    // reads it only at red and blue ones.
    vexa::forEachPixel(width, height, [&](size_t i) { d[i] = mosaic[i] - green[i]; });
    // Adding green back returns a red or blue sample at its own site, up to rounding. Elsewhere
    // the differences are averaged: 0.15 and 0.05 on either side of a green site of 0.5 give 0.5 +
    // 0.1 = 0.6.
    BilinearDifference(out, d, width, height, redX, redY);
    return 1;
}
