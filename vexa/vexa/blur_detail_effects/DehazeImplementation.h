#pragma once

// The working half of the dehaze effect: patch statistics, airlight, transmission, its
// regularisation and the radiance recovery. Internal to the library.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vexa/blur_detail_effects/DehazeEffect.h>
#include <vexa/image/ImageData/ImageData.h>

namespace vexa {

struct PatchData {
    float channels_min[3] = {1.0f, 1.0f, 1.0f};
    float dark_channel_value = 0.0f;  // reserved
    float transmission = 0.0f;
};

using PatchDataVector = std::vector<PatchData>;

class DehazeEffect::Implementation {
public:
    explicit Implementation(DehazeEffect* owner);

    void readSettings();
    std::shared_ptr<PatchDataVector> calculatePatchesData(std::shared_ptr<const ImageData> image, Size patchSize,
                                                          Size patchCount) const;
    PixelRGB<float> calculateAirlightVector(std::shared_ptr<const ImageData> image) const;
    std::shared_ptr<ImageDataF> calculateTransmission(Size imageSize, Size patchSize, Size patchCount,
                                                      std::shared_ptr<PatchDataVector> patches,
                                                      PixelRGB<float> airlight) const;
    std::shared_ptr<ImageDataF> regularizeTransmission(std::shared_ptr<ImageDataF> transmission,
                                                       std::shared_ptr<const ImageData> guideImage, float radius) const;
    void recoverSceneRadiance(std::shared_ptr<ImageData> output, std::shared_ptr<const ImageData> input,
                              const PixelRGB<float>& airlight, std::shared_ptr<const ImageDataF> transmission) const;

    // The patch grid for a W x H image: patch side and count, at least one patch of at least
    // one pixel on each axis (an empty image gives a side of 0).
    struct Grid {
        Size patchSize;
        Size patchCount;
    };
    Grid patchGrid(Size imageSize) const;
    // Guided-filter radius for the grid: the coefficient times the side of a mean patch.
    float regularizationRadius(Size imageSize, const Grid& grid) const;

    DehazeEffect* owner;
    bool dump_patches_data = false;
    std::string debug_output_dir;
    float granularity = 1.0f;
    bool dump_transmission_image = false;
    bool show_transmission_image = false;
    bool apply_transmission_regularization = true;
    float guided_filter_radius_coefficient = 11.1f;
    float guided_filter_eps = 0.05f;
    PixelRGB<float> airlight_vector;
    float dark_channel_transmission_correction_coefficient = 0.75f;
    float min_transmission = 0.2f;
    float max_amount = 1.0f;
    float brightness_compensation = 0.8f;
    uint32_t min_patch_size = 64;
    float image_part_for_airlight_calculation = 0.1f;

private:
    int verbosity() const;
};

// The largest patch count and the pixels per patch that "granularity" and "min_patch_size"
// allow, both at least 1.
int64_t dehazeMaxPatches(float granularity);
int64_t dehazeMinPatchSize(uint32_t minPatchSize);

}  // namespace vexa
