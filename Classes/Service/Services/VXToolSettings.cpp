/*
 * Setters for the free-transform settings that store a value and then post a notification, and the
 * lookup of the parameter behind the denoise presets. An unchanged value returns early, which
 * keeps a canvas that writes back the same size or angle from causing another round of
 * notifications.
 */
#include "Classes/Service/Services/VXToolSettings.h"

#include <algorithm>
#include <cmath>

#include "Classes/Common/VXNotificationNames.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/VXObject.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"

// ---- free transform ----

void VXTransformSettings::setSize(ns::Size size) {
    if (size.width == size_.width && size.height == size_.height) return;
    // A resize leaves aspectRatio_ alone, so the ratio taken at the last lock change stays in
    // force.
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
    // Posted even when no ratio could be taken. A 300 by 200 size gives 1.5 before observers hear
    // of the lock.
    ns::NotificationCenter::defaultCenter().post(kVXTransformSettingsLockStatusDidChange, this);
}

// ---- denoise ----

std::shared_ptr<VXIPParameter> VXDenoiseSettings::denoiseEffectParameter() const {
    // Both the layer and its effect list may be absent.
    if (!denoiseEffectLayer_ || !denoiseEffectLayer_->effects()) return nullptr;
    for (const auto& effect : *denoiseEffectLayer_->effects()) {
        if (!effect || effect->identifier() != "VEXAHushlenEffect") continue;
        if (effect->parameters())
            for (const auto& p : *effect->parameters())
                if (p && p->identifier() == std::optional<std::string>("DullParameter")) return p;
        // Ends the search at the first matching effect, even when it lacks the parameter.
        return nullptr;
    }
    return nullptr;
}
