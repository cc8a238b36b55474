#pragma once

#include <cstddef>
#include <memory>

#include <vexa/core/PixelTypes.h>

// Blur, edge and glow kernels on caller-owned arrays. Four-channel pixels are four floats
// A, R, G, B. The fast blurs, the RGB Gaussian blur and the edge masks may write over their
// source; the planar and four-channel Gaussian blurs and the glow need separate buffers.
namespace vexa::legacy {

// Integer box mean of one strided 8-bit channel (steps in bytes), edges clamped; columnSums
// holds width ints of scratch. Serial.
void fast_blur(const unsigned char* src, unsigned char* dst, int width, int height, int srcRowStep, int dstRowStep,
               int srcColumnStep, int dstColumnStep, int verticalRadius, int horizontalRadius, int* columnSums);
// Three box passes of half-width radius * 0.39 approximating a Gaussian.
void LGFX_FastGaussianBlur(PixelRGB<float>* dst, const PixelRGB<float>* src, int width, int height, int radius);
void LGFX_FastGaussianBlurPlanarF(float* dst, const float* src, int width, int height, int radius);
// The same blur of a source the caller no longer needs, which it takes as its scratch (the
// source's values are lost): no copy of it. dst and src must differ.
void LGFX_FastGaussianBlurPlanarFConsuming(float* dst, float* src, int width, int height, int radius);
// Gaussian of spread sigma / (e * sqrt 2) on a (2 max(1, ceil sigma) + 1)^2 kernel, edges
// repeated. A sigma that is not positive copies the source.
void LGFX_GaussianBlurARGBFFFF(float* dst, const float* src, int width, int height, float sigma);
void LGFX_GaussianBlurF(float* dst, const float* src, int width, int height, float sigma);
void LGFX_GaussianBlur(PixelRGB<float>* dst, const PixelRGB<float>* src, int width, int height, float sigma);
// Edge strength in [0, 1] from a Scharr gradient of the image blurred with sigma 5.
void LGFX_MakeEdgesMaskPlanarF(const float* src, float* mask, size_t width, size_t height, float strength, float gain);
// The same mask a row at a time, for a caller that takes each row where it uses it: the blur is
// made up front, each row of the mask from it with the same values. Nothing for unusable sizes.
class EdgesMaskRows {
public:
    EdgesMaskRows(const float* src, size_t width, size_t height, float strength, float gain);
    ~EdgesMaskRows();
    EdgesMaskRows(const EdgesMaskRows&) = delete;
    EdgesMaskRows& operator=(const EdgesMaskRows&) = delete;
    explicit operator bool() const { return state_ != nullptr; }
    // Row y of the mask, `width` floats, into out; rows may be asked for from several threads.
    void row(int y, float* out) const;

private:
    struct State;
    std::unique_ptr<const State> state_;
};
void LGFX_MakeEdgesMaskARGBFFFF(const float* src, float* mask, size_t width, size_t height, float strength, float gain);
// Highlights above threshold, blurred, tinted by saturation and warmth and screened over the source.
void LGFX_GlowPixels(const PixelRGB<float>* src, PixelRGB<float>* dst, int width, int height, float size, float amount,
                     float spread, float threshold, float warmth, float saturation);

}  // namespace vexa::legacy
