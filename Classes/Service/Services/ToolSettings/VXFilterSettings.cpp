/*
 * Looks up effect parameters by identifier and announces the vignette centre and pipette point.
 * Named lookups share a map built once, while cropMode walks the current effect's list on each
 * call.
 */
#include "Classes/Service/Services/ToolSettings/VXFilterSettings.h"

#include <cmath>

#include "Classes/Common/VXNotificationNames.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/VXObject.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"

const VXFilterSettings::ParamDict& VXFilterSettings::paramDict() const {
    if (paramDict_) return *paramDict_;
    ParamDict dict;
    if (auto e = effect(); e && e->parameters())
        for (const auto& p : *e->parameters())
            if (p && p->identifier()) dict[*p->identifier()] = p;
    // An empty map is kept too, so the effect has to be set before the first read; setEffect does
    // not clear the map.
    return paramDict_.emplace(std::move(dict));
}

std::shared_ptr<VXIPParameter> VXFilterSettings::parameter(const char* identifier) const {
    const ParamDict& dict = paramDict();
    const auto it = dict.find(identifier);
    return it == dict.end() ? nullptr : it->second;
}

int64_t VXVignetteSettings::cropMode() const {
    auto e = effect();
    if (!e || !e->parameters()) return kNotFound;
    for (const auto& p : *e->parameters()) {
        if (!p || p->identifier() != std::optional<std::string>("CropMode")) continue;
        // Drops the fraction, so 10.9 reads as 10. The limit below lies just under 2 to the 63rd,
        // about 9.22e18, where the cast would overflow.
        const double v = std::trunc(p->value());
        // A value no integer holds is as good as none.
        return std::isfinite(v) && std::fabs(v) < 9.2e18 ? int64_t(v) : kNotFound;
    }
    return kNotFound;
}

void VXVignetteSettings::setOffset(ns::Point offset) {
    // Stored before posting, so an observer that reads offset() gets the new point.
    offset_ = offset;
    ns::NotificationCenter::defaultCenter().post(kVXVignetteOffsetNotification, vxIdentity(effect().get()));
}

void VXPipetSettings::setHotSpot(ns::Point point) {
    hotSpot_ = point;
    ns::NotificationCenter::defaultCenter().post(kVXPipetHotSpotNotification, vxIdentity(effect().get()));
}

std::optional<QColor> VXPipetSettings::hotSpotColor() const {
    std::lock_guard lock(colorLock_);
    return hotSpotColor_;
}

void VXPipetSettings::setHotSpotColor(std::optional<QColor> color) {
    std::lock_guard lock(colorLock_);
    hotSpotColor_ = std::move(color);
}
