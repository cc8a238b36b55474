// Input: a JPEG for the fast codec: header and thumbnail comments, a reduced decode into a
// window partly outside the picture (frames), and the thumbnail encoder over that decode.
// The last byte picks the size and colour space. The pixel budget is cut so a forged frame
// header stays small.
#include <cstdlib>

#include <vexa/io/Epeg.h>
#include <vexa/io/PixelBudget.h>

#include "LogStandIn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool budget = (vexa::setPixelBudget(uint64_t(1) << 22), true);
    (void)budget;
    if (size < 2 || size > (1 << 20)) return 0;
    Epeg_Image* im = epeg_memory_open(data, int(size));
    if (!im) return 0;
    int w = 0, h = 0, space = 0;
    epeg_size_get(im, &w, &h);
    epeg_colorspace_get(im, &space);
    Epeg_Thumbnail_Info info;
    epeg_thumbnail_comments_get(im, &info);
    (void)epeg_comment_get(im);

    const uint8_t pick = data[size - 1];
    const int side = 1 + pick % 48;
    epeg_decode_size_set(im, side, side + pick % 5);
    epeg_decode_colorspace_set(im, Epeg_Colorspace(pick >> 5));
    const void* px = epeg_pixels_get(im, -2, -1, side + 3, side + 2);
    epeg_pixels_free(im, px);
    const void* rgb = epeg_pixels_get_as_RGB8(im, 0, 0, side, side);
    epeg_pixels_free(im, rgb);

    unsigned char* out = nullptr;
    int outSize = 0;
    epeg_memory_output_set(im, &out, &outSize);
    epeg_thumbnail_comments_enable(im, pick & 1);
    epeg_comment_set(im, "fuzz");
    epeg_quality_set(im, 10 + pick % 90);
    epeg_encode(im);
    free(out);
    epeg_close(im);
    return 0;
}
