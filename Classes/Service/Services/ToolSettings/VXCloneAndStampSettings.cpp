#include "Classes/Service/Services/ToolSettings/VXCloneAndStampSettings.h"

#include <algorithm>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/VXObject.h"

VXCloneAndStampSettings::VXCloneAndStampSettings() {
    setOpacityValues({0, 100, 100});
    opacity_ = double(opacityValues_.def);
}

void VXCloneAndStampSettings::post(const char* name) {
    ns::NotificationCenter::defaultCenter().post(name, vxIdentity(this));
}

void VXCloneAndStampSettings::setEraseMode(bool erase) {
    if (erase == eraseMode_) return;
    eraseMode_ = erase;
    post(kVXCloneAndStampEraseModeDidChange);
}

void VXCloneAndStampSettings::setAdjustMode(bool adjust) {
    if (adjust == adjustMode_) return;
    adjustMode_ = adjust;
    post(kVXCloneAndStampAdjustModeModeDidChange);
}

void VXCloneAndStampSettings::setTemporaryHandMode(bool hand) {
    if (hand == handMode_) return;
    handMode_ = hand;
    post(kVXCloneAndStampHandModeDidChange);
}

void VXCloneAndStampSettings::setBrushRadius(double radius) {
    if (radius == brushRadius_) return;
    VXBaseSettings::setBrushRadius(radius);
    post(kVXCloneAndStampBrushRadiusDidChange);
}

void VXCloneAndStampSettings::setSoftness(double softness) {
    if (softness == softness_) return;
    VXBaseSettings::setSoftness(softness);
    post(kVXCloneAndStampSoftnessDidChange);
}

void VXCloneAndStampSettings::setOpacity(double opacity) {
    if (opacity == opacity_) return;
    VXBaseSettings::setOpacity(opacity);
    post(kVXCloneAndStampOpacityDidChange);
}

void VXCloneAndStampSettings::changeCloneBrushRadiusWithStep(int64_t step) {
    const float r = float(brushRadius_ + 6.0 * double(step));
    setBrushRadius(std::min(double(r), double(sizeValues_.max)));
}

void VXCloneAndStampSettings::changeCloneSoftnessWithStep(int64_t step) {
    const float s = float(softness_ + 10.0 * double(step));
    setSoftness(std::clamp(double(s), double(softnessValues_.min), double(softnessValues_.max)));
}

void VXCloneAndStampSettings::apply() { post(kVXCloneAndStampDidApply); }
