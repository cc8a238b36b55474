#include "Classes/Service/Services/VXToolSettings.h"

#include <algorithm>
#include <cmath>

#include "Classes/Common/VXNotificationNames.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/VXObject.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"

// ---- free transform ----

void VXTransformSettings::setSize(ns::Size size) {
    if (size.width == size_.width && size.height == size_.height) return;
    size_ = size;
    ns::NotificationCenter::defaultCenter().post(kVXTransformSettingsDidChangeNotification, this);
}

void VXTransformSettings::setAngle(double degrees) {
    if (degrees == angle_) return;
    angle_ = degrees;
    ns::NotificationCenter::defaultCenter().post(kVXTransformSettingsDidChangeNotification, this);
}

void VXTransformSettings::setLocked(bool locked) {
    if (locked == locked_) return;
    locked_ = locked;
    // Without a height there is no ratio to take; a division would leave NaN or infinity for the
    // locked resize to spread into the layer's transform.
    if (size_.height != 0) aspectRatio_ = size_.width / size_.height;
    ns::NotificationCenter::defaultCenter().post(kVXTransformSettingsLockStatusDidChange, this);
}

// ---- clone and stamp ----

void VXCloneAndStampSettings::post(const char* name) { ns::NotificationCenter::defaultCenter().post(name, this); }

void VXCloneAndStampSettings::setEraseMode(bool erase) {
    if (erase == eraseMode_) return;
    eraseMode_ = erase;
    post(kVXCloneAndStampEraseModeDidChange);
}

void VXCloneAndStampSettings::setTemporaryHandMode(bool hand) {
    if (hand == handMode_) return;
    handMode_ = hand;
    post(kVXCloneAndStampHandModeDidChange);
}

// A request outside the range is held to it and still announced, so that a control showing the
// refused value snaps back.
void VXCloneAndStampSettings::setBrushRadius(double radius) {
    if (radius == brushRadius_) return;
    brushRadius_ = std::clamp(radius, kMinRadius, kMaxRadius);
    post(kVXCloneAndStampBrushRadiusDidChange);
}

void VXCloneAndStampSettings::setSoftness(double softness) {
    if (softness == softness_) return;
    softness_ = std::clamp(softness, kMinPercent, kMaxPercent);
    post(kVXCloneAndStampSoftnessDidChange);
}

void VXCloneAndStampSettings::setOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = std::clamp(opacity, kMinPercent, kMaxPercent);
    post(kVXCloneAndStampOpacityDidChange);
}

void VXCloneAndStampSettings::changeCloneBrushRadiusWithStep(int64_t step) {
    const float r = float(brushRadius_ + 6.0 * double(step));
    setBrushRadius(std::min(double(r), kMaxRadius));
}

void VXCloneAndStampSettings::changeCloneSoftnessWithStep(int64_t step) {
    const float s = float(softness_ + 10.0 * double(step));
    setSoftness(std::clamp(double(s), kMinPercent, kMaxPercent));
}

void VXCloneAndStampSettings::resetSettings() {
    setBrushRadius(kDefaultRadius);
    setOpacity(kMaxPercent);
    setSoftness(kMaxPercent);
}

void VXCloneAndStampSettings::apply() { post(kVXCloneAndStampDidApply); }

// ---- filter tools ----

void VXPipetSettings::setHotSpot(ns::Point point) {
    hotSpot_ = point;
    ns::NotificationCenter::defaultCenter().post(kVXPipetHotSpotNotification, vxIdentity(effect_.get()));
}

void VXVignetteSettings::setOffset(ns::Point offset) {
    offset_ = offset;
    ns::NotificationCenter::defaultCenter().post(kVXVignetteOffsetNotification, vxIdentity(effect_.get()));
}

// ---- erase ----

void VXEraseSettings::setDrawMode(int64_t mode) {
    if (mode == drawMode_) return;
    drawMode_ = mode;
    ns::NotificationCenter::defaultCenter().post(kVXEraseSettingsModeDidChangeNotification, vxIdentity(this));
}

void VXEraseSettings::setBrushRadius(double radius) {
    brushRadius_ = radius;
    ns::NotificationCenter::defaultCenter().post(VXCursorDidChangeNotification, vxIdentity(this));
}
