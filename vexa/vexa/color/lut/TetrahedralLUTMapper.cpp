/*
 * Interpolates in a cube of colours indexed table[r][g][b]. A lookup finds the cell around the
 * colour, then ranks the three fractions within it to pick one of six tetrahedra and blends that
 * one's four corners. The cube is filled either from outside or by Update, which samples a
 * function but does not allocate, so resize or an equivalent has to come first.
 */
#include <vexa/color/lut/TetrahedralLUTMapper.h>

#include <algorithm>
#include <cmath>

#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

// Summed in the written order per channel so results do not depend on how the compiler pairs
// the terms.
PixelRGB<float> blend(float w0, const PixelRGB<float>& a, float w1, const PixelRGB<float>& b, float w2,
                      const PixelRGB<float>& c, float w3, const PixelRGB<float>& d) {
    return {w0 * a.r + w1 * b.r + w2 * c.r + w3 * d.r, w0 * a.g + w1 * b.g + w2 * c.g + w3 * d.g,
            w0 * a.b + w1 * b.b + w2 * c.b + w3 * d.b};
}

}  // namespace

void TetrahedralLUTMapper::resize(int32_t n) {
    // A negative count becomes 0, which leaves an empty table that MapPixelColor answers with the
    // input colour. Earlier contents are replaced by black.
    size = std::max(n, 0);
    table.assign(size_t(size), std::vector<std::vector<PixelRGB<float>>>(
                                   size_t(size), std::vector<PixelRGB<float>>(size_t(size), PixelRGB<float>{0, 0, 0})));
}

PixelRGB<float> TetrahedralLUTMapper::MapPixelColor(const PixelRGB<float>& c) const {
    // Only the outer axis is checked here; the inner vectors must hold `size` entries as well.
    if (size < 1 || table.size() < size_t(size)) return c;
    // NaN passes through clamp, and converting it to an int index is undefined, so it has to stop
    // here.
    if (std::isnan(c.r) || std::isnan(c.g) || std::isnan(c.b)) return {0.0f, 0.0f, 0.0f};
    const int last = size - 1;
    const float s = float(last);
    auto split = [last, s](float v, int& lo, int& hi, float& f) {
        const float t = std::clamp(v, 0.0f, 1.0f) * s;
        // With 33 points, 0.7 gives t = 22.4, so lo = 22, hi = 23 and f = 0.4. At 1.0 both indices
        // are the last point and f is 0, which keeps the read inside the table.
        lo = std::min(int(t), last);
        hi = std::min(lo + 1, last);
        f = t - float(lo);
    };
    int i, i1, j, j1, k, k1;
    float fr, fg, fb;
    split(c.r, i, i1, fr);
    split(c.g, j, j1, fg);
    split(c.b, k, k1, fb);
    const auto& T = table;
    // Every tetrahedron runs from c000 to c111, stepping along one axis at a time with the largest
    // fraction first. The weights are the differences between successive fractions, so they are
    // not negative and add up to 1.
    const auto& c000 = T[i][j][k];
    const auto& c111 = T[i1][j1][k1];
    // The first matching case wins, so ties always resolve to the same tetrahedron.
    if (fg >= fb && fb >= fr) return blend(1 - fg, c000, fg - fb, T[i][j1][k], fb - fr, T[i][j1][k1], fr, c111);
    if (fb > fr && fr > fg) return blend(1 - fb, c000, fb - fr, T[i][j][k1], fr - fg, T[i1][j][k1], fg, c111);
    // Fractions of red 0.2, green 0.5 and blue 0.7 end here with weights 0.3, 0.2, 0.3 and 0.2,
    // stepping along blue, then green, then red.
    if (fb > fg && fg >= fr) return blend(1 - fb, c000, fb - fg, T[i][j][k1], fg - fr, T[i][j1][k1], fr, c111);
    if (fr >= fg && fg > fb) return blend(1 - fr, c000, fr - fg, T[i1][j][k], fg - fb, T[i1][j1][k], fb, c111);
    if (fg > fr && fr >= fb) return blend(1 - fg, c000, fg - fr, T[i][j1][k], fr - fb, T[i1][j1][k], fb, c111);
    // What remains is fr >= fb >= fg, including red and blue tied above green.
    return blend(1 - fr, c000, fr - fb, T[i1][j][k], fb - fg, T[i1][j][k1], fg, c111);
}

void TetrahedralLUTMapper::Update(const ColourFunction& f, int32_t n) {
    if (n <= 0) return;
    if (!f) throw std::bad_function_call();
    // Every row that will be written is measured beforehand, so a table that is too small is
    // reported and left untouched rather than partly filled.
    bool fits = table.size() >= size_t(n);
    for (int32_t r = 0; fits && r < n; ++r) {
        fits = table[size_t(r)].size() >= size_t(n);
        for (int32_t g = 0; fits && g < n; ++g) fits = table[size_t(r)][size_t(g)].size() >= size_t(n);
    }
    if (!fits) {
        writeDiagnosticf(std::source_location::current(), "table does not hold %d points along each axis", n);
        return;
    }
    // A single point samples the origin rather than 0 x infinity.
    const float step = n > 1 ? 1.0f / (float(n) - 1.0f) : 0.0f;
    // Each index writes only to its own table[r], so the order in which they run does not matter
    // to the table.
    forEachIndex(size_t(n), [&](size_t r) {
        for (int32_t g = 0; g < n; ++g)
            for (int32_t b = 0; b < n; ++b) {
                const PixelRGB<float> p = f({float(r) * step, float(g) * step, float(b) * step});
                // Stretches the function's 0..1 result over the domain: with -1..3, a result of
                // 0.5 is stored as 1.
                table[r][size_t(g)][size_t(b)] = {(domainMax[0] - domainMin[0]) * p.r + domainMin[0],
                                                  (domainMax[1] - domainMin[1]) * p.g + domainMin[1],
                                                  (domainMax[2] - domainMin[2]) * p.b + domainMin[2]};
            }
    });
}

}  // namespace vexa
