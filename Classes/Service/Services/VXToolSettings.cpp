#include "Classes/Service/Services/VXToolSettings.h"

#include <algorithm>
#include <cmath>

#include "Classes/Common/Categories/NSCursor+BrushCursor.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/VXObject.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

namespace {
void post(const char* name, const void* settings) { ns::NotificationCenter::defaultCenter().post(name, settings); }
}  // namespace

QCursor VXBaseSettings::currentBrushCursorInAdjustMode(bool adjust) const {
    return VXBrushCursor::brushCursorWithDiameter(2 * brushRadius_, softness_, isEraseBrush(), adjust);
}

void VXBaseSettings::resetSettings() {
    setBrushRadius(double(sizeValues_.def));
    setOpacity(double(opacityValues_.def));
    setSoftness(double(softnessValues_.def));
}

void VXCloneAndStampSettings::setEraseMode(bool erase) {
    if (erase == eraseMode_) return;
    eraseMode_ = erase;
    post(kVXCloneAndStampEraseModeDidChange, vxIdentity(this));
}

void VXCloneAndStampSettings::setBrushRadius(double radius) {
    const double before = brushRadius();
    VXBaseSettings::setBrushRadius(radius);
    if (brushRadius() != before) post(kVXCloneAndStampBrushRadiusDidChange, vxIdentity(this));
}

void VXEraseSettings::setDrawMode(int64_t mode) {
    if (mode == drawMode_) return;
    drawMode_ = mode;
    post(kVXEraseSettingsModeDidChangeNotification, vxIdentity(this));
}

void VXEraseSettings::setBrushRadius(double radius) {
    brushRadius_ = radius;
    post(VXCursorDidChangeNotification, vxIdentity(this));
}

void VXEraseSettings::changeEraseBrushRadiusWithStep(double step) {
    float radius = float(brushRadius_ + step * 12 * 0.5);
    if (std::isnan(radius)) radius = 100;
    setBrushRadius(double(std::clamp(radius, 10.0f, 100.0f)));
}

std::shared_ptr<VXIPLayer> VXDodgeBurnSettings::dodgeBurnLayer() const {
    const auto owner = layer();
    if (!owner) return nullptr;
    const auto sub = owner->subLayers();
    return sub.empty() ? nullptr : sub.back();
}
