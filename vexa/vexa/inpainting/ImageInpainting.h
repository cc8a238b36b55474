#pragma once

#include <cstdint>

#include <vexa/inpainting/InpaintTypes.h>
#include <vexa/core/Geometry.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/MaskImage/MaskImage.h>

namespace vexa {

// Fills the pixels of `input` where `mask` is at least 0.5 from the rest of the picture and
// writes the result into `output` (the input's size): the mask's bounding box with margins is
// cut out, filled by the exemplar engine (method 0) or PatchMatch (any other method; 2 with the
// wider pyramid filter) and written back, clamped to [0, 1]; the rest is a copy of the input.
// `quality` (0..1, clamped) widens the window and the work. `progress` gets the percentage and
// `userData` on the calling thread; a non-zero `*cancel`, set from any thread, stops the run
// with status 1. Status 2: missing or mismatched arguments, a mask of half the image or more,
// or nothing to copy from; the output is then not written. `status` is not used.
//
// The engines' progress, cancel and random state is process-wide: one run at a time.
EImageInpaintStatus inpaint_image(ImageDataPtrConst input, ImageDataPtr output, MaskImagePtrConst mask,
                                  EImageInpaintMethod method, float quality, uint8_t* cancel,
                                  inpaint_progress_f progress, EImageInpaintStatus* status, void* userData);

// The working window around the bounding box `box` of the mask pixels in an image
// of `imageSize`, for a quality already clamped to [0, 1].
Rect inpaintWindow(Size imageSize, Rect box, float quality);

}  // namespace vexa
