#pragma once

#include <vexa/image/ImageData/ImageData.h>

namespace vexa {

class ImageMetadata;

// The lens correction's fringe removal: every pixel takes the hue (and at most the saturation)
// of the flat area found by walking down the edge map, keeping its own value, weighted by the
// edge strength at the pixel. Every channel ends clamped to [0, 1]; a raw picture is worked on
// white-balanced and gamma-encoded, and brought back afterwards. `amount` only switches it on.
void defringe(const ImageDataPtr& image, float amount, const ImageMetadata* record);

// Edge magnitude of `in` after a Gaussian blur of radius 5; the lens correction passes 0.35
// and 1/9 as the kernel's two scales.
void MakeEdgesMask(float* out, float* in, unsigned long width, unsigned long height, float gain, float norm);
// The same without the blur: the 3 x 3 edge kernel on `blurred`, a row or column outside the
// plane replaced by the pixel's own.
void edgeKernelMagnitude(float* out, const float* blurred, int width, int height, float gain, float norm);

}  // namespace vexa
