#include "Classes/Service/Services/ToolSettings/VXBaseSettings.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

#include "Classes/Common/Categories/NSCursor+BrushCursor.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/VXObject.h"

namespace {

void post(const char* name, const void* object) { ns::NotificationCenter::defaultCenter().post(name, object); }

}  // namespace

// ---- base ----

bool VXBaseSettings::store(double& field, double v, VXSliderValues range) {
    if (v == field) return false;
    // A NaN compares false both ways and would stay; it takes the minimum instead.
    v = std::isnan(v) ? double(range.min) : std::min(std::max(v, double(range.min)), double(range.max));
    field = v;
    return true;
}

void VXBaseSettings::setBrushRadius(double radius) { store(brushRadius_, radius, sizeValues_); }
void VXBaseSettings::setSoftness(double softness) { store(softness_, softness, softnessValues_); }
void VXBaseSettings::setOpacity(double opacity) { store(opacity_, opacity, opacityValues_); }

void VXBaseSettings::resetSettings() {
    setBrushRadius(double(sizeValues_.def));
    setOpacity(double(opacityValues_.def));
    setSoftness(double(softnessValues_.def));
}

QCursor VXBaseSettings::currentBrushCursorInAdjustMode(bool adjust) const {
    return VXBrushCursor::brushCursorWithDiameter(2 * brushRadius_, softness_, isEraseBrush(), adjust);
}

QImage VXBaseSettings::brushImagePushed(bool pushed) const {
    constexpr int kSide = 100;
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const double sMax = double(sizeValues_.max), fMax = double(softnessValues_.max), oMax = double(opacityValues_.max);
    const double r = std::clamp(sMax > 0 ? brushRadius_ / sMax * 0.8 + 0.2 : 1.0, 0.0, 1.0);
    const double c = std::clamp(fMax > 0 ? (r - 0.1) * (fMax - softness_) / fMax : 0.0, 0.0, r);
    const double a = std::clamp(oMax > 0 ? opacity_ / oMax : 0.0, 0.0, 1.0);
    QColor colour = pushed ? QColor(251, 170, 51) : QColor(Qt::white);
    colour.setAlphaF(float(a));
    QColor clear = colour;
    clear.setAlphaF(0);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient gradient(QPointF(50, 50), 50);
    gradient.setSpread(QGradient::PadSpread);
    gradient.setStops({{0.0, colour}, {c, colour}, {r, clear}, {1.0, clear}});
    painter.fillRect(image.rect(), gradient);
    if (c != 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(50, 50), 50 * c, 50 * c);
    }
    painter.end();
    image.setDevicePixelRatio(kSide / 11.0);
    return image;
}

// ---- mask brush ----

void VXBrushSettings::postValueChange() {
    post(VXCursorDidChangeNotification, nullptr);
    post(kVXBrushSettingsDidChangeNotification, vxIdentity(this));
}

void VXBrushSettings::setBrushRadius(double radius) {
    if (radius == brushRadius_) return;
    VXBaseSettings::setBrushRadius(radius);
    postValueChange();
    notifyAboutChanges();
}

void VXBrushSettings::setSoftness(double softness) {
    if (softness == softness_) return;
    VXBaseSettings::setSoftness(softness);
    postValueChange();
}

void VXBrushSettings::setOpacity(double opacity) {
    if (opacity == opacity_) return;
    VXBaseSettings::setOpacity(opacity);
    postValueChange();
}

void VXBrushSettings::setDrawState(int64_t state) {
    drawState_ = state;
    post(kVXBrushSettingsStateDidChangeNotification, vxIdentity(this));
    notifyAboutChanges();
}

void VXBrushSettings::setShowMask(bool show) {
    if (show == showMask_) return;
    showMask_ = show;
    post(kVXBrushSettingsShowMaskDidChangeNotification, vxIdentity(this));
    notifyAboutChanges();
}

void VXBrushSettings::setAltPressed(bool pressed) {
    if (pressed == altPressed_) return;
    altPressed_ = pressed;
    setDrawState(drawState_ == 0 ? 1 : 0);
}

bool VXBrushSettings::isBrushRadiusMin() const {
    return int64_t(std::trunc(brushRadius_)) == sizeValues_.min;
}

bool VXBrushSettings::isBrushRadiusMax() const {
    return int64_t(std::trunc(brushRadius_)) == sizeValues_.max;
}

void VXBrushSettings::flagsChanged(const ns::Event& event) {
    if (event.modifierFlags & kOptionKeyMask) {
        post(VXCursorDidChangeNotification, nullptr);
        setAltPressed(true);
    } else if (altPressed_) {
        setAltPressed(false);
        post(VXCursorDidChangeNotification, nullptr);
    }
}

void VXBrushSettings::proximityChanged(const ns::Event& event) {
    if (event.pointingDeviceType != kTabletEraserDevice) return;
    tabletEraserActivated_ = event.enteringProximity;
    post(VXCursorDidChangeNotification, nullptr);
}

void VXBrushSettings::changeBrushRadiusWithStep(double step) {
    setBrushRadius(std::clamp(brushRadius_ + 6 * step, double(sizeValues_.min), double(sizeValues_.max)));
}

void VXBrushSettings::changeSoftnessWithStep(double step) {
    setSoftness(std::clamp(softness_ + 10 * step, double(softnessValues_.min), double(softnessValues_.max)));
}

void VXBrushSettings::changeOpacityWithStep(double step) {
    setOpacity(std::clamp(opacity_ + step, double(opacityValues_.min), double(opacityValues_.max)));
}

bool VXBrushSettings::optionKeyPressed() {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}
