#pragma once

namespace vexa {

// AMaZE (Aliasing Minimization and Zipper Elimination) interpolation of a Bayer plane into
// three full planes, values on 0 .. 65535. All four planes have a row stride of `width`; the
// window is rows y0 .. y0 + height - 1 and columns x0 .. x0 + width - 1, so x0 must be 0. ex and
// ey are the column and row parity of a red site counted from the window origin (lowest bit
// only). Only the window of the three outputs is written. Windows narrower than 36 or lower
// than 33 (the border mirror reads that far in), with x0 != 0 or y0 < 0, are refused with a
// diagnostic and the outputs are left alone.
void amaze_demosaic(const float* raw, float* red, float* green, float* blue, int x0, int y0, int width, int height,
                    int ex, int ey);

}  // namespace vexa
