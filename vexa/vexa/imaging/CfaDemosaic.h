#pragma once

// Bayer mosaic to three planes (red, then green at width*height, then blue at 2*width*height).
// The red sample of every 2x2 cell sits at (redX, redY), each 0 or 1. Images smaller than
// 2 x 2 are left alone: the neighbour means need one neighbour in each direction.
void BilinearDemosaic(float* out, const float* mosaic, int width, int height, int redX, int redY);
// Fills red and blue from the colour-difference plane `diff` and the green plane already in `out`.
void BilinearDifference(float* out, const float* diff, int width, int height, int redX, int redY);
// Bilinear demosaic, Hamilton-Adams refinement of green, then red and blue interpolated as
// differences to green. Returns 1.
int CFADemosaic(float* out, const float* mosaic, int width, int height, int redX, int redY);
