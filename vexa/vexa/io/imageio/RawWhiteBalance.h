#pragma once

// White-balance arithmetic of the platform reading path, exported with the library.

// Temperature (kelvin) and tint of an RGB white in linear sRGB, normalised to its largest
// channel first. No guards: a black white gives NaN.
void RGB_to_Temperature(const float rgb[3], float* temperature, float* tint);
// The linear sRGB white of a Planckian temperature (Kim et al.'s cubic fit), normalised so
// that its largest channel of G, B and max(0, R) is 1; R itself is not clamped.
void Temperature_to_RGB(double temperature, double rgb[3]);
// For an n x 3 matrix A (rows `in`): each output row is (AᵀA)⁻¹ applied to the input row, the
// transpose of A's Moore–Penrose pseudoinverse. Gauss–Jordan without pivoting; nothing for n <= 0.
void pseudoinverse(const double (*in)[3], double (*out)[3], int n);
