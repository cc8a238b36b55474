#pragma once

#include <cstdint>

// Fills a closed polygon of integer vertices with one value, whole pixels by the even-odd rule
// along scan lines. Row y is the scan line itself: a convex outline covers min y < y <= max y,
// columns from the left crossing (inclusive) to the right one (exclusive).
extern "C" {
struct zaze_point_t {
    int32_t x;
    int32_t y;
};

void zaze_fill_polygon_gray(float* image, int32_t width, int32_t height, const zaze_point_t* vertices, int32_t count,
                            float value);
void zaze_fill_polygon_argb(float* image, int32_t width, int32_t height, const zaze_point_t* vertices, int32_t count,
                            float a, float r, float g, float b);
}
