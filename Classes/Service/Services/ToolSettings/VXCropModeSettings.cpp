#include "Classes/Service/Services/ToolSettings/VXCropModeSettings.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/VXObject.h"

void VXCropModeSettings::setCropDescription(std::shared_ptr<VXTCropDescription> crop) {
    if (crop == cropDescription_) return;
    cropDescription_ = std::move(crop);
    // Empty when the settings are not held by a shared owner (a test's own object).
    if (cropDescription_) cropDescription_->setCropModeSettings(weak_from_this().lock());
    ns::NotificationCenter::defaultCenter().post(kVXCropModeSettingsCropDescriptionDidChange, vxIdentity(this));
}

bool VXCropModeSettings::cropDescriptionHasChanges() const {
    if (!initialCropDescription_ || !cropDescription_) return true;
    return !initialCropDescription_->isEqual(*cropDescription_);
}

void VXCropModeSettings::resetCropDescriptionToOriginalImageSize(ns::Size size) {
    auto crop = std::make_shared<VXTCropDescription>();
    crop->setImageSize(size);
    crop->setCropRect(ns::Rect{crop->cropRect().origin, size});
    if (cropDescription_) crop->setGuidesType(cropDescription_->guidesType());
    setCropDescription(std::move(crop));
}
