#pragma once

#include <cstddef>

namespace vexa {

// out[i] = std::pow(x[i], y) for n floats, to the bit (out may be x). On a processor where
// glibc's powf takes its FMA road (AVX2 and FMA), the arguments in [kPowerLanesLow,
// kPowerLanesHigh) go four at a time through that road's own steps and tables in double
// precision; every other argument, every exponent outside (0, 4] and every other processor
// goes to std::pow itself. The lanes are also left alone if, asked once, they disagree with
// this process's libm on a sample of arguments (another C library, another algorithm).
void powerSpan(const float* x, float* out, size_t n, float y);

// The arguments the lanes take; the tests compare every float of the range with std::pow.
inline constexpr float kPowerLanesLow = 0x1p-20f;
inline constexpr float kPowerLanesHigh = 0x1p4f;

// Whether powerSpan takes the lanes for exponent y here.
bool powerLanesTaken(float y);

}  // namespace vexa
