#pragma once

#include <memory>

#include <vexa/core/PixelTypes.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/camera_profiles/CamerasProfiles.h>

namespace vexa {

// The sharpening and structure a camera's tuning list entry asks for, applied to a developed
// image (values 0 .. 1): structure (detail boost over a self-guided base) first, then a luma
// unsharp mask damped near halos and limited to edges. A pass runs only when the profile holds
// its level.
class rawCameraProfileCorrection {
public:
    // In place; `profile` must not be null.
    static void apply(PixelRGB<float>* pixels, int width, int height, std::shared_ptr<CamerasProfiles::profile_t> profile);
    // The image's pixels change in place although the pointer is to const.
    static void apply(std::shared_ptr<const ImageData> image, std::shared_ptr<CamerasProfiles::profile_t> profile);

    // dst = base + (src - base) * gain with a guided base of radius width * 0.0102 * radius and
    // regularisation 0.04 * eps; gain 1 + 6 * amount for a positive amount, else 1 + amount.
    static void applyStructure(const PixelRGB<float>* src, PixelRGB<float>* dst, int width, int height, float amount,
                               float radius, float eps);
    // Luma unsharp mask of the given blur radius, weighted by an edge mask of the threshold.
    static void applySharpen(const PixelRGB<float>* src, PixelRGB<float>* dst, int width, int height, float amount,
                             float radius, float maskThreshold);
};

}  // namespace vexa
