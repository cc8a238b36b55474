#pragma once

#include <cstdint>
#include <functional>

#include <vexa/utils/Timer/TimeMS.h>

// Legacy kernels of the C interface: 8-bit median, highlight estimate, half-resolution
// application of an operation, detail enhancement around a guided-filter base. The timing
// clock of the same interface lives with the timers (utils/Timer/TimeMS.h).

using LGFX_Processing = std::function<void(float* src, float* dst, int width, int height)>;

extern "C" {
// Square median of a (2 radius + 1)^2 window over an 8-bit plane (rows of `width` bytes),
// edges repeated, in at most 512 KiB of working memory.
void LGFX_MedianFilter8(unsigned char* dst, const unsigned char* src, uint64_t width, uint64_t height, uint64_t radius);

// How far the brightest highlights of an ARGB (or RGB) float image exceed white, judged from
// the dominant channel over 1 and the smoothed darkest channel around it; 0 when no channel
// reaches 1.
float LGFX_HighlightsEstimate(const float* argb, int width, int height, float amount);
float LGFX_HighlightsEstimateRGB(const float* rgb, int width, int height, float amount);

// plane = base + (amount + 1) * (plane - base), base the self-guided filter of the plane.
void applyDetailsGray(float* plane, uint64_t width, uint64_t height, float amount, float radiusScale,
                      float regularisationScale);
}

// Runs `process` in place on a half-width ARGB copy and carries its effect back to full size as
// a smoothly enlarged per-pixel gain. dst may be src. Images too small to halve are processed
// at full size.
void LGFX_FastApplying(const float* src, float* dst, int width, int height, const LGFX_Processing& process);
