#pragma once

#include <functional>

namespace vexa {

// Lateral chromatic-aberration correction on a Bayer plane before demosaicing: red and blue
// cells are re-sampled at the position green records their scene at, through colour
// differences to green; green cells are never written. `plane` holds width x height values on
// 0 .. 65535; `colorAt(row, col)` gives 0 red, 1 green, 2 blue and must repeat every two rows and
// columns.
//
// Automatic mode measures a shift per 128-cell tile, fits a polynomial over the frame and
// corrects with it; `autoStrength` bounds how far a block's median shift may lie from zero
// against the spread of all tile shifts. Manual mode shifts linearly from the centre, scaled by
// the two amounts (clamped to +-3.99 cells). The plane is left as it was when the estimate
// cannot be made, for a fourth filter colour, and for planes under 17 rows or columns.
void CA_correct_RT(bool autoEstimate, double redAmount, double blueAmount, double autoStrength, float* plane,
                   int width, int height, std::function<int(int, int)> colorAt);

// The manual mode alone.
void CA_correct(double redAmount, double blueAmount, float* plane, int width, int height,
                std::function<int(int, int)> colorAt);

}  // namespace vexa
