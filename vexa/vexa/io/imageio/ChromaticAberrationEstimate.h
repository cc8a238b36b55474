#pragma once

// Lateral chromatic aberration of an ARGB float picture (four floats a pixel, rows top to
// bottom): the radial scales of red and blue about the centre that leave its strongest edges
// least coloured, found on a 5e-6 grid in at most four windows of 0.001. Green is 0. Progress
// goes to the library's console stream. Pictures smaller than 2 x 2 give 0, 0, 0.
void chromaticAberrationEstimate(const float* image, int width, int height, float& red, float& green, float& blue);
