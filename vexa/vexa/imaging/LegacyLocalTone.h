#pragma once

#include <vexa/core/PixelTypes.h>

// Local tone moves on width x height RGB pixels, steered by masks smoothed with the guided
// filter at radii that follow the image width. Clarity, shadows and the tonal map read the
// source after writing the destination, so they need separate buffers; highlights may run in
// place. Clarity takes the destination first, the others the source first.
namespace vexa::legacy {

void LGFX_Clarity(PixelRGB<float>* dst, const PixelRGB<float>* src, int width, int height, float amount, float smoothing,
                  float radiusScale);
void LGFX_Highlights(const PixelRGB<float>* src, PixelRGB<float>* dst, int width, int height, float amount,
                     float smoothing, float radiusScale, float level);
void LGFX_Shadows(const PixelRGB<float>* src, PixelRGB<float>* dst, int width, int height, float amount, float smoothing,
                  float radiusScale);
void LGFX_TonalMap(const PixelRGB<float>* src, PixelRGB<float>* dst, int width, int height, float highlights,
                   float shadows, float smoothing, float radiusScale);

}  // namespace vexa::legacy
