/*
 * C-linkage entry points that run the header's box blur from one tightly packed float buffer into
 * another, one per pixel layout.
 */
#include <vexa/imaging/FastBlur.h>

extern "C" {

void zaze_fast_blur_argb(float* dst, const float* src, int width, int height, int radius) {
    // The running sums reread source rows to drop them, so dst must not overlap src.
    zaze::fast_blur<zaze::pixel_t>(dst, src, width, height, radius);
}

void zaze_fast_blur_rgb(float* dst, const float* src, int width, int height, int radius) {
    zaze::fast_blur<zaze::pixel_rgb_t>(dst, src, width, height, radius);
}

void zaze_fast_blur_planar(float* dst, const float* src, int width, int height, int radius) {
    zaze::fast_blur<zaze::pixel_gray_t>(dst, src, width, height, radius);
}

}
