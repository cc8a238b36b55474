#pragma once

// Vectorial total-variation (ROF) denoise of interleaved RGB floats by Chambolle's projection;
// `fidelity` weighs the data term (smaller smooths more) and must be above 0, else out is left
// untouched. The iteration ends when the dual variable moves less than 0.001, or after
// kTvMaxIterations passes. The float before `fidelity` is not used.
extern "C" void tv_denoise_rgb(const float* in, float* out, int width, int height, float unused, float fidelity);

inline constexpr int kTvMaxIterations = 10000;
