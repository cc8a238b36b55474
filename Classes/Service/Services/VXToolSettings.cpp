#include "Classes/Service/Services/VXToolSettings.h"

#include "Classes/Common/Categories/NSCursor+BrushCursor.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

QCursor VXBaseSettings::currentBrushCursorInAdjustMode(bool adjust) const {
    return VXBrushCursor::brushCursorWithDiameter(2 * brushRadius_, softness_, isEraseBrush(), adjust);
}

void VXBaseSettings::resetSettings() {
    setBrushRadius(double(sizeValues_.def));
    setOpacity(double(opacityValues_.def));
    setSoftness(double(softnessValues_.def));
}

std::shared_ptr<VXIPLayer> VXDodgeBurnSettings::dodgeBurnLayer() const {
    const auto owner = layer();
    if (!owner) return nullptr;
    const auto sub = owner->subLayers();
    return sub.empty() ? nullptr : sub.back();
}
