#pragma once

#include <memory>

#include "Platform/Foundation/Geometry.h"
#include "Platform/VXClasses/VXTCropDescription.h"

inline constexpr const char* kVXCropModeSettingsCropDescriptionDidChange = "kVXCropModeSettingsCropDescriptionDidChange";

// The crop being edited in one document, and the one in force when the crop bar appeared
// (put back on cancel). Held by the document's app state; a description points back at the
// settings that hold it, weakly.
class VXCropModeSettings : public std::enable_shared_from_this<VXCropModeSettings> {
public:
    const std::shared_ptr<VXTCropDescription>& cropDescription() const { return cropDescription_; }
    // Another object is stored and announced; the one already held, even changed in place,
    // changes nothing.
    void setCropDescription(std::shared_ptr<VXTCropDescription> crop);
    const std::shared_ptr<VXTCropDescription>& initialCropDescription() const { return initialCropDescription_; }
    void setInitialCropDescription(std::shared_ptr<VXTCropDescription> crop) { initialCropDescription_ = std::move(crop); }

    // A crop of at least 50 by 50 pixels.
    static bool isValidCropDescription(const std::shared_ptr<VXTCropDescription>& crop) {
        return crop && crop->cropRect().size.width >= 50 && crop->cropRect().size.height >= 50;
    }
    // False only when the crop equals the one taken when the bar appeared.
    bool cropDescriptionHasChanges() const;
    // A new crop over the whole canvas, keeping the guides chosen before.
    void resetCropDescriptionToOriginalImageSize(ns::Size size);

private:
    std::shared_ptr<VXTCropDescription> initialCropDescription_;
    std::shared_ptr<VXTCropDescription> cropDescription_;
};
