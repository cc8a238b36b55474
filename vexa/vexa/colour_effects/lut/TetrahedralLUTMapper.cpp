/*
 * Samples a colour function on a cubic lattice and answers look-ups by blending four lattice
 * points. resize must come first, since it allocates the grid that Update fills and MapPixelColor
 * reads. Look-ups only read the grid, so they can run side by side, but not during an Update or
 * resize.
 */
#include <vexa/colour_effects/lut/TetrahedralLUTMapper.h>

#include <algorithm>
#include <cmath>

#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

PixelRGB<float> operator*(float s, const PixelRGB<float>& p) { return {s * p.r, s * p.g, s * p.b}; }
PixelRGB<float> operator+(const PixelRGB<float>& a, const PixelRGB<float>& b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}

}  // namespace

void TetrahedralLUTMapper::resize(int size) {
    n = std::max(size, 0);
    grid.assign(size_t(n), std::vector<std::vector<PixelRGB<float>>>(
                               size_t(n), std::vector<PixelRGB<float>>(size_t(n), PixelRGB<float>{0.0f, 0.0f, 0.0f})));
}

PixelRGB<float> TetrahedralLUTMapper::MapPixelColor(const PixelRGB<float>& c) const {
    // An unsized mapper acts as the identity.
    if (n < 1 || grid.size() < size_t(n)) return c;
    const int last = n - 1;
    // Out-of-range and NaN channels are held to the lattice so a careless caller cannot read
    // past the grid.
    auto split = [last](float v, int& lo, int& hi, float& f) {
        // With n = 5, v = 0.6 gives t = 2.4, so lo = 2, hi = 3 and f = 0.4. At v = 1 both indices
        // are the last point and f is 0.
        float t = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f) * float(last);
        lo = std::min(int(t), last);
        hi = std::min(lo + 1, last);
        f = t - float(lo);
    };
    int r0, r1, g0, g1, b0, b1;
    float fr, fg, fb;
    split(c.r, r0, r1, fr);
    split(c.g, g0, g1, fg);
    split(c.b, b0, b1, fb);
    const auto& c000 = grid[r0][g0][b0];
    const auto& c111 = grid[r1][g1][b1];
    // The order of the three fractions picks one of six tetrahedra, and the path from c000 to c111
    // steps along the axis with the largest fraction first. For fr, fg, fb = 0.7, 0.5, 0.2 the
    // weights are 0.3, 0.2, 0.3, 0.2, which sum to 1. On a tie the corner that differs between
    // neighbouring tetrahedra has weight 0, so either branch gives the same colour.
    if (fr > fg) {
        if (fg > fb) {
            return (1 - fr) * c000 + (fr - fg) * grid[r1][g0][b0] + (fg - fb) * grid[r1][g1][b0] + fb * c111;
        } else if (fr > fb) {
            return (1 - fr) * c000 + (fr - fb) * grid[r1][g0][b0] + (fb - fg) * grid[r1][g0][b1] + fg * c111;
        }
        return (1 - fb) * c000 + (fb - fr) * grid[r0][g0][b1] + (fr - fg) * grid[r1][g0][b1] + fg * c111;
    }
    if (fb > fg) {
        return (1 - fb) * c000 + (fb - fg) * grid[r0][g0][b1] + (fg - fr) * grid[r0][g1][b1] + fr * c111;
    } else if (fb > fr) {
        return (1 - fg) * c000 + (fg - fb) * grid[r0][g1][b0] + (fb - fr) * grid[r0][g1][b1] + fr * c111;
    }
    return (1 - fg) * c000 + (fg - fr) * grid[r0][g1][b0] + (fr - fb) * grid[r1][g1][b0] + fb * c111;
}

void TetrahedralLUTMapper::Update(const std::function<PixelRGB<float>(const PixelRGB<float>&)>& f, int size) {
    if (!f) throw std::bad_function_call();
    // A grid that is too small is left as it was, without an error.
    if (size < 1 || grid.size() < size_t(size)) return;
    const float step = size > 1 ? 1.0f / float(size - 1) : 0.0f;
    // Each i writes its own slab of the grid, so no lock is needed here, but f must allow
    // concurrent calls.
    forEachIndex(size_t(size), [&](size_t i) {
        for (int j = 0; j < size; ++j)
            for (int k = 0; k < size; ++k) {
                const PixelRGB<float> v = f({float(i) * step, float(j) * step, float(k) * step});
                grid[i][j][k] = {minimum[0] + (maximum[0] - minimum[0]) * v.r,
                                 minimum[1] + (maximum[1] - minimum[1]) * v.g,
                                 minimum[2] + (maximum[2] - minimum[2]) * v.b};
            }
    });
}

}  // namespace vexa
