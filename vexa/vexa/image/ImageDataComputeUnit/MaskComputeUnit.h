#pragma once

#include <memory>
#include <utility>

#include <vexa/image/ImageDataComputeUnit/ImageDataComputeUnit.h>
#include <vexa/image/MaskImage/MaskImage.h>

namespace vexa {

// The view cache of a mask: a layer's mask, the brush engine's masks, a process mask.
class MaskComputeUnit : public ImageDataComputeUnit<ImageDataF, ImageDataF> {
public:
    // A new mask of the size, every value 1.
    explicit MaskComputeUnit(Size size);
    // Shares the mask.
    explicit MaskComputeUnit(std::shared_ptr<MaskImage> mask);
    // Transform settings and the mask are shared; caches are not copied.
    MaskComputeUnit(const MaskComputeUnit& other);

    // Every image a mask unit holds is a MaskImage (the units adopt copies as masks too).
    std::shared_ptr<MaskImage> image() const { return std::static_pointer_cast<MaskImage>(_image); }

    // Slots a brush controller fills from outside: it installs its own working mask (shared,
    // so its painting shows at once) and drops or replaces the thumbnail on every change.
    void setWorkingImage(std::shared_ptr<ImageDataF> image) { _workingImage = std::move(image); }
    void setThumbnail(std::shared_ptr<ImageDataF> image) { _thumbnail = std::move(image); }
};

using MaskComputeUnitPtr = std::shared_ptr<MaskComputeUnit>;

}  // namespace vexa
