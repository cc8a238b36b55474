/*
 * Draws a polygon into a packed float image by scan conversion: each row gathers the columns where
 * edges cross it, sorts them and fills between successive pairs. The exported functions differ
 * just in floats per pixel and share the template. Pixels outside the pairs keep their values.
 */
#include <vexa/imaging/PolygonFill.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace {

template <size_t N>
void fillPolygon(float* image, int32_t width, int32_t height, const zaze_point_t* v, int32_t n,
                 const std::array<float, N>& pixel) {
    if (!image || !v || width <= 0 || height <= 0 || n <= 0) return;
    std::vector<int64_t> crossings(static_cast<size_t>(n));
    for (int32_t y = 0; y < height; ++y) {
        size_t count = 0;
        for (int32_t i = 0, j = n - 1; i < n; j = i++) {
            const int64_t yi = v[i].y, yj = v[j].y;
            // Half-open in y: a horizontal edge has equal bounds and never passes, so dy below is
            // not zero. A vertex joining edges over y 0..4 and 4..9 counts once on row 4, which
            // keeps the crossings paired.
            if (std::min(yi, yj) < y && y <= std::max(yi, yj)) {
                // Wide arithmetic: the crossing stays exact for any edge, truncated toward zero
                // from the edge's own vertex i.
                const int64_t dx = int64_t(v[j].x) - v[i].x, dy = yj - yi;
                crossings[count++] = v[i].x + dx * (int64_t(y) - yi) / dy;
            }
        }
        std::sort(crossings.begin(), crossings.begin() + std::ptrdiff_t(count));
        float* row = image + size_t(y) * size_t(width) * N;
        for (size_t k = 0; k + 1 < count; k += 2) {
            int64_t xa = crossings[k], xb = crossings[k + 1];
            // Crossings ascend, so later pairs also start past the right edge; one that ends left
            // of column 0 is merely skipped, since later pairs may still reach the image.
            if (xa >= width) break;
            if (xb <= 0) continue;
            xa = std::max<int64_t>(xa, 0);
            xb = std::min<int64_t>(xb, width);
            for (int64_t x = xa; x < xb; ++x) std::copy(pixel.begin(), pixel.end(), row + size_t(x) * N);
        }
    }
}

}  // namespace

extern "C" {
void zaze_fill_polygon_gray(float* image, int32_t width, int32_t height, const zaze_point_t* vertices, int32_t count,
                            float value) {
    fillPolygon<1>(image, width, height, vertices, count, {value});
}

void zaze_fill_polygon_argb(float* image, int32_t width, int32_t height, const zaze_point_t* vertices, int32_t count,
                            float a, float r, float g, float b) {
    fillPolygon<4>(image, width, height, vertices, count, {a, r, g, b});
}
}
