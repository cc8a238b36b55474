/*
 * Holds the erase tool's mode, brush radius and modifier flags; the mode, radius and hand setters
 * post only on a real change. Keyboard and pen events are ignored outside the brush and eraser
 * modes. Option swaps the mode itself, while the pen's eraser end sets a flag that isEraseBrush
 * combines with the mode.
 */
#include "Classes/Service/Services/ToolSettings/VXEraseSettings.h"

#include <QGuiApplication>
#include <algorithm>
#include <cmath>

#include "Classes/Common/Categories/NSCursor+BrushCursor.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

namespace {

void post(const char* name, const void* object) { ns::NotificationCenter::defaultCenter().post(name, object); }

}  // namespace

VXEraseSettings::VXEraseSettings(VXAppStateService* appState) : appState_(appState) {
    setDrawMode(kNone);
    setBrushRadius(kMinRadius);
}

void VXEraseSettings::setDrawMode(int64_t mode) {
    if (mode == drawMode_) return;
    drawMode_ = mode;
    post(kVXEraseSettingsModeDidChangeNotification, vxIdentity(this));
}

void VXEraseSettings::setBrushRadius(double radius) {
    if (radius == brushRadius_) return;
    brushRadius_ = radius;
    post(VXCursorDidChangeNotification, vxIdentity(this));
}

void VXEraseSettings::setHandMode(bool hand) {
    if (hand == handMode_) return;
    handMode_ = hand;
    post(kVXEraseSettingsHandModeDidChangeNotification, vxIdentity(this));
}

void VXEraseSettings::setAltPressed(bool pressed) {
    if (pressed == altPressed_) return;
    altPressed_ = pressed;
    // Press and release each swap once: the brush becomes the eraser and then the brush again. The
    // check above keeps repeated events with the key still down from swapping back. Any mode other
    // than the brush goes to the brush.
    setDrawMode(drawMode_ == kBrush ? kEraser : kBrush);
}

ns::Rect VXEraseSettings::polygonRect() const {
    // One mutex guards both rectangles, but each call locks on its own, so reading the two in turn
    // can give values from different updates.
    std::lock_guard lock(rectsMutex_);
    return polygonRect_;
}

void VXEraseSettings::setPolygonRect(ns::Rect rect) {
    std::lock_guard lock(rectsMutex_);
    polygonRect_ = rect;
}

ns::Rect VXEraseSettings::visibleRegion() const {
    std::lock_guard lock(rectsMutex_);
    return visibleRegion_;
}

void VXEraseSettings::setVisibleRegion(ns::Rect rect) {
    std::lock_guard lock(rectsMutex_);
    visibleRegion_ = rect;
}

// Posts nothing for a value already at its default.
void VXEraseSettings::resetSettings() {
    setDrawMode(kNone);
    setBrushRadius(kMinRadius);
}

void VXEraseSettings::invalidateCursor() { post(kVXEraseSettingsModeNeedInvalidateCursorNotification, vxIdentity(this)); }

bool VXEraseSettings::optionKeyPressed() {
    // Asks for the keyboard's state at this moment, independently of altPressed_.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}

QCursor VXEraseSettings::eraseCursorInEraseModeForAdjustMode(bool adjust) const {
    if (drawMode_ == kBrush || drawMode_ == kEraser)
        return VXBrushCursor::brushCursorWithDiameter(2 * brushRadius_, 0, isEraseBrush(), adjust);
    if (drawMode_ == kPolygon) return VXBrushCursor::polygonalCursor();
    return QCursor(Qt::ArrowCursor);
}

void VXEraseSettings::prepareMaskOfLayer(VXIPLayer* layer) const {
    if (drawMode_ == kEraser && layer && !layer->hasMask()) layer->createMask();
}

void VXEraseSettings::flagsChanged(const ns::Event& event) {
    if (drawMode_ != kBrush && drawMode_ != kEraser) return;
    if (event.modifierFlags & VXBaseSettings::kOptionKeyMask)
        setAltPressed(true);
    else if (altPressed_)
        setAltPressed(false);
}

void VXEraseSettings::proximityChanged(const ns::Event& event) {
    if (drawMode_ != kBrush && drawMode_ != kEraser) return;
    if (event.pointingDeviceType != VXBaseSettings::kTabletEraserDevice) return;
    tabletEraserActivated_ = event.enteringProximity;
    post(VXCursorDidChangeNotification, nullptr);
}

void VXEraseSettings::changeEraseBrushRadiusWithStep(int64_t step) {
    float r = float(brushRadius_ + double(step) * 12 * 0.5);
    // NaN needs its own case, since std::min and std::max would both pass it through here; it
    // becomes 100. Otherwise 95 plus one step gives 101, held to exactly 100, which
    // isEraseBrushRadiusMax compares against.
    r = std::isnan(r) ? float(kMaxRadius) : std::min(r, float(kMaxRadius));
    r = std::max(r, float(kMinRadius));
    setBrushRadius(double(r));
}
