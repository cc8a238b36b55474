/*
 * Finds where each pixel row crosses two circles around one centre, the edge of the sharp disc and
 * the distance of full blur. fillBlurSegmentsMap stores four columns per row, and getBlurDistance
 * gives a single pixel's distance from the same centre.
 */
#include <vexa/blur_detail_effects/CircleGradientBlur.h>

#include <cmath>

#include <vexa/blur_detail_effects/GradientBlurSums.h>

namespace vexa {

using namespace gradient_blur_detail;

float CircleGradientBlur::getBlurDistance(int x, int y) {
    const float dx = float(x - params.centerX), dy = float(y - params.centerY);
    return std::sqrt(dx * dx + dy * dy);
}

// With centre column 100, distances 30 and 50 and a region 200 wide, the centre row gets 50, 70,
// 130, 150.
void CircleGradientBlur::fillBlurSegmentsMap(BlurSegmentsMap& map) {
    const int w = params.width;
    const long long cx = params.centerX, cy = params.centerY;
    // Squares in 64 bits: a centre far outside a region must not overflow.
    const long long d1 = params.innerDistance, d2 = params.outerDistance;
    const long long inner2 = d1 * d1, outer2 = d2 * d2;
    for (int y = 0; y < params.height; ++y) {
        const long long dy = y - cy, dy2 = dy * dy;
        // A row that misses the outer circle is not written, so it keeps what the map held on
        // entry.
        if (dy2 >= outer2) continue;
        const long long o = (long long)std::sqrt(double(outer2 - dy2));
        std::vector<int>& row = map[size_t(y)];
        row[0] = clampTo(cx - o, w);
        if (dy2 < inner2) {
            const long long i = (long long)std::sqrt(double(inner2 - dy2));
            row[1] = clampTo(cx - i, w);
            row[2] = clampTo(cx + i, w);
        } else {
            // This row misses the sharp disc, so its middle stretch is empty: 40 rows from that
            // centre it reads 70, 130, 130, 130.
            row[1] = row[2] = clampTo(cx + o, w);
        }
        row[3] = clampTo(cx + o, w);
    }
}

}  // namespace vexa
