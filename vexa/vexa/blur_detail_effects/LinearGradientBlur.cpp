/*
 * Measures pixels against a tilted line and works out, row by row, where the blur ramps and the
 * sharp band begin and end. getBlurDistance answers for one pixel, while fillBlurSegmentsMap turns
 * the same geometry into column bounds for whole rows.
 */
#include <vexa/blur_detail_effects/LinearGradientBlur.h>

#include <algorithm>
#include <cmath>

#include <vexa/blur_detail_effects/GradientBlurSums.h>

namespace vexa {

using namespace gradient_blur_detail;

// The perpendicular distance to the line: multiplied out it is |cos(a) * (centerY - y) + sin(a) *
// (x - centerX)|, so at angle 0 just |centerY - y|.
float LinearGradientBlur::getBlurDistance(int x, int y) {
    const float a = params.angle;
    return std::fabs(std::cos(a) * (float(params.centerY) - float(y) + float(x - params.centerX) * std::tan(a)));
}

void LinearGradientBlur::fillBlurSegmentsMap(BlurSegmentsMap& map) {
    const int w = params.width, h = params.height;
    const long long cx = params.centerX, cy = params.centerY;
    const long long d1 = params.innerDistance, d2 = params.outerDistance;
    // Near level, 1 / sin and 1 / tan blow up, so whole rows are classed instead. With centerY 100
    // and distances 10 and 30, rows 70 to 89 and 110 to 129 are ramp and 90 to 109 sharp. Entries
    // not set here keep their values.
    if (params.angleDegrees < 1.0f || params.angleDegrees > 179.0f) {
        for (int y = clampTo(cy - d2, h), e = clampTo(cy - d1, h); y < e; ++y) map[size_t(y)][0] = 0;
        for (int y = clampTo(cy - d1, h), e = clampTo(cy + d1, h); y < e; ++y) map[size_t(y)][0] = map[size_t(y)][1] = 0;
        for (int y = clampTo(cy + d1, h), e = clampTo(cy + d2, h); y < e; ++y) map[size_t(y)][0] = 0;
        return;
    }
    const float a = params.angle;
    const float t = std::tan(a), sn = std::sin(a), cs = std::cos(a);
    // Near 90 degrees tan and 1 / cos are huge: every conversion saturates, so a vertical band
    // still covers all rows.
    const long long e = saturatingTrunc(std::fabs(float(d2) / cs));
    const long long y0 = saturatingTrunc(float(cy) - t * float(cx));
    const long long yW = saturatingTrunc((float(w) - float(cx)) * t + float(cy));
    const int first = clampTo(std::min(y0, yW) - e, h), last = clampTo(std::max(y0, yW) + e, h);
    // Dividing by the sine turns a distance across the line into one along the row: 10 at 45
    // degrees is 14.14, cut to 14.
    const long long in = saturatingTrunc(float(d1) * (1.0f / sn));
    const long long out = saturatingTrunc(float(d2) * (1.0f / sn));
    const float invT = 1.0f / t;
    const float offset = float(cx) - float(cy) / t;
    for (int y = first; y < last; ++y) {
        const long long xl = saturatingTrunc(float(y) * invT + offset);
        std::vector<int>& row = map[size_t(y)];
        row[0] = clampTo(xl - out, w);
        row[1] = clampTo(xl - in, w);
        row[2] = clampTo(xl + in, w);
        row[3] = clampTo(xl + out, w);
    }
}

}  // namespace vexa
