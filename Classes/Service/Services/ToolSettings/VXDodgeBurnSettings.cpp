/*
 * Turns stroke steps into brush calls on the mask of the painted sub-layer, using the radius,
 * strength and softness of the current painting state. Switching state loads that state's
 * remembered values through the ordinary setters, which also write them back and announce them. A
 * stroke has to open with step 0, which prepares the mask, turns the adjustment layer on and sets
 * the brush mode; step 1 then adds dabs. Whether the adjustment layer is enabled doubles as the
 * record of whether painting has begun, so preparing or resetting the mask turns it off.
 */
#include "Classes/Service/Services/ToolSettings/VXDodgeBurnSettings.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Classes/Common/Categories/NSCursor+BrushCursor.h"
#include "Classes/Service/Services/ToolSettings/VXBaseSettings.h"
#include "Platform/VXClasses/VXObject.h"
#include "VXCore/ImageProcessing/VXBlendMode.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXLayerMask.h"
#include "VXCore/ImageProcessing/VXLayerMaskProtocol.h"

namespace {

// Held to [lo, hi]; a NaN takes lo.
double bounded(double v, double lo, double hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); }

}  // namespace

VXDodgeBurnSettings::VXDodgeBurnSettings() {
    presetObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
        VXLayerPresetDidSet, nullptr, [this](const ns::Notification& n) {
            // Every window's layers post this; another document's preset must not wipe the
            // painting here (and without an undo step at that).
            if (isLayerOfThisDocument(n.object)) resetDodgeBurnMask();
        });
}

// Climbs from the held layer to its topmost ancestor, then searches every tree of that layer's
// processor with an explicit stack. The posted pointer is only compared, not dereferenced, so an
// object of another kind simply matches nothing.
bool VXDodgeBurnSettings::isLayerOfThisDocument(const void* object) const {
    auto top = layer();
    if (!top || !object) return false;
    while (auto above = std::dynamic_pointer_cast<VXIPLayer>(top->parent())) top = above;
    std::vector<std::shared_ptr<VXIPLayer>> pending;
    // A top layer without a processor still has its own tree searched.
    if (auto processor = top->parentProcessor()) pending = processor->layers();
    else pending = {top};
    while (!pending.empty()) {
        auto l = std::move(pending.back());
        pending.pop_back();
        if (!l) continue;
        // Layers post themselves as their own base's address.
        if (static_cast<const void*>(l.get()) == object || vxIdentity(l.get()) == object) return true;
        for (auto& sub : l->subLayers()) pending.push_back(sub);
    }
    return false;
}

VXDodgeBurnSettings::~VXDodgeBurnSettings() = default;

void VXDodgeBurnSettings::post(const char* name) {
    ns::NotificationCenter::defaultCenter().post(name, vxIdentity(this));
}

std::shared_ptr<VXIPLayer> VXDodgeBurnSettings::dodgeBurnLayer() const {
    auto owner = layer();
    if (!owner) return nullptr;
    const auto subLayers = owner->subLayers();
    return subLayers.empty() ? nullptr : subLayers.back();
}

// Erasing has no remembered strength and takes the full 100, so visiting it leaves the dodge and
// burn strengths as they were.
double VXDodgeBurnSettings::strengthForState(uint64_t state) const {
    if (state == kDodge) return dodgeStrength;
    if (state == kBurn) return burnStrength;
    return 100;
}

// A state above 2 reads as erasing; no caller asks for one.
double VXDodgeBurnSettings::radiusForState(uint64_t state) const {
    return state == kDodge ? dodgeRadius : state == kBurn ? burnRadius : eraseRadius;
}

double VXDodgeBurnSettings::softnessForState(uint64_t state) const {
    return state == kDodge ? dodgeSoftness : state == kBurn ? burnSoftness : eraseSoftness;
}

// Points at the slot of the current state, so a setter can write back without knowing which state
// is active; null for a state outside the three, and nothing is remembered then.
double* VXDodgeBurnSettings::rememberedRadius() {
    return state_ == kDodge ? &dodgeRadius : state_ == kBurn ? &burnRadius : state_ == kErase ? &eraseRadius : nullptr;
}

double* VXDodgeBurnSettings::rememberedSoftness() {
    return state_ == kDodge ? &dodgeSoftness : state_ == kBurn ? &burnSoftness
                                             : state_ == kErase ? &eraseSoftness : nullptr;
}

void VXDodgeBurnSettings::setState(uint64_t state) {
    if (state != state_) {
        // The state has to change before the setters run, since they write into the slot of
        // state_. With a dodge radius of 80 and a burn radius of 20, loading burn first would put
        // 20 into dodgeRadius.
        state_ = state;
        setStrength(strengthForState(state));
        setBrushRadius(radiusForState(state));
        setSoftness(softnessForState(state));
    }
    post(kVXDodgeBurnStateDidChangeNotification);
    post(VXCursorDidChangeNotification);
}

void VXDodgeBurnSettings::setBrushRadius(double radius) {
    if (radius == brushRadius_) return;
    // NaN becomes the minimum of 5. The held value, not the requested one, is remembered, so 500
    // is kept as 200.
    brushRadius_ = bounded(radius, kMinRadius, kMaxRadius);
    if (double* remembered = rememberedRadius()) *remembered = brushRadius_;
    post(VXCursorDidChangeNotification);
}

void VXDodgeBurnSettings::setStrength(double strength) {
    if (strength == strength_) return;
    // The lowest strength is 1, not 0 as for softness.
    strength_ = bounded(strength, 1, 100);
    if (state_ == kDodge) dodgeStrength = strength_;
    if (state_ == kBurn) burnStrength = strength_;
    post(kVXDodgeBurnStrengthDidChangeNotification);
}

void VXDodgeBurnSettings::setSoftness(double softness) {
    if (softness == softness_) return;
    softness_ = bounded(softness, 0, 100);
    if (double* remembered = rememberedSoftness()) *remembered = softness_;
    post(VXCursorDidChangeNotification);
}

void VXDodgeBurnSettings::changeBrushRadiusWithStep(int64_t step) {
    const float r = float(brushRadius_ + double(step) * 12 * 0.5);
    // Holding the value here lets the setter see that nothing changed: at 200 a step up gives 206,
    // held to 200, and the setter returns without an announcement. From 50, two steps give 62.
    setBrushRadius(bounded(double(r), kMinRadius, kMaxRadius));
}

void VXDodgeBurnSettings::changeStrengthWithStep(int64_t step) {
    // Erasing stays at its fixed strength.
    if (state_ != kDodge && state_ != kBurn) return;
    const float s = float(strength_ + double(step) * 5);
    setStrength(bounded(double(s), 1, 100));
}

void VXDodgeBurnSettings::changeSoftnessWithStep(int64_t step) {
    const float s = float(softness_ + double(step) * 10);
    setSoftness(bounded(double(s), 0, 100));
}

QCursor VXDodgeBurnSettings::dodgeBurnCursor() const {
    const uint64_t type = state_ == kDodge ? VXBrushCursor::VXBrushCursorTypePaint
                          : state_ == kBurn ? VXBrushCursor::VXBrushCursorTypeErase
                                            : VXBrushCursor::VXBrushCursorTypeNone;
    // The cursor takes a diameter, so a radius of 50 draws a circle 100 across.
    return VXBrushCursor::brushCursorWithDiameter(2 * brushRadius_, softness_, type);
}

// Replaces whatever was painted with an even 0.5. Only a VXLayerMask is also saved; any other mask
// is just updated.
void VXDodgeBurnSettings::fillNeutralMask(VXIPLayer& painted) {
    painted.createMaskAndFillWith(0.5, false);
    painted.setMaskEnabled(true);
    auto mask = painted.mask();
    if (auto concrete = std::dynamic_pointer_cast<VXLayerMask>(mask)) concrete->saveMask();
    if (mask) mask->updateMask();
}

void VXDodgeBurnSettings::prepareDodgeLayer() {
    auto painted = dodgeBurnLayer();
    if (!painted || painted->hasMask()) return;
    // A disabled adjustment layer tells updateWithValues that the next stroke is the first one,
    // which makes it set the parameters and blend mode again. A layer that already has a mask
    // returns above and keeps its enabled state.
    if (auto owner = layer()) owner->setEnabled(false);
    fillNeutralMask(*painted);
}

void VXDodgeBurnSettings::resetDodgeBurnMask() {
    if (auto owner = layer()) owner->setEnabled(false);
    auto painted = dodgeBurnLayer();
    if (!painted) return;
    // An open stroke is cancelled before the mask is filled anew. Unlike prepareDodgeLayer, this
    // refills a mask that already exists.
    if (auto mask = painted->mask()) mask->cancelStroke();
    fillNeutralMask(*painted);
}

double VXDodgeBurnSettings::relativeBrushRadius(double radius, ns::Size canvasSize, double scale) {
    // fmin takes the height when the width is not a number.
    const float side = std::fmin(float(canvasSize.width), float(canvasSize.height));
    // Dividing by the zoom turns view points into image pixels. A radius of 50 at zoom 0.5 covers
    // 100 pixels, which on a 2000 by 1000 canvas is 0.1 of the shorter side.
    const float r = float(radius / double(side) / scale);
    // An empty canvas or a zero scale would hand the mask an endless brush.
    return std::isfinite(r) && r > 0 ? double(r) : 0.0;
}

void VXDodgeBurnSettings::updateWithValues(const VXDodgeBurnStrokeValues& values) {
    if (values.state == 0) {
        // Runs before the enabled check below, because making a new mask turns the adjustment
        // layer off and so selects the first-stroke setup.
        prepareDodgeLayer();
        auto owner = layer();
        auto painted = dodgeBurnLayer();
        if (!owner || !painted) return;
        if (!owner->isEnabled()) {
            // The first stroke on a neutral mask: the filter at full strength, blended over.
            const auto subLayers = owner->subLayers();
            // The list cannot be empty here, as painted came from its end. With a single
            // sub-layer, front and painted are the same and the second loop's values stand.
            const auto& firstEffects = subLayers.front()->effects();
            if (firstEffects && !firstEffects->empty() && firstEffects->front()->parameters())
                for (const auto& p : *firstEffects->front()->parameters()) p->setValue(1.0);
            const auto& paintedEffects = painted->effects();
            if (paintedEffects && !paintedEffects->empty() && paintedEffects->front()->parameters())
                for (const auto& p : *paintedEffects->front()->parameters())
                    p->setValue(p->identifier() && *p->identifier() == "A" ? 1.0 : 0.0);
            owner->setBlendMode(VXBlendMode::blendModeWithIdentifier(std::string("Overlay")));
            // Enabled last, once the parameters and blend mode are in place.
            owner->setEnabled(true);
        }
        auto mask = painted->mask();
        if (!mask) return;
        mask->createBrushController();
        // A stroke left open is ended before the next one starts.
        if (mask->strokeInProgress()) mask->endStroke();
        // The mask numbers its modes differently from the states: burn is 0, dodge 1 and erase 2.
        mask->setBrushMode(state_ == kBurn ? 0 : state_ == kDodge ? 1 : 2);
        mask->beginStrokeUpdatePreview(values.lowRes != 0);
    } else if (values.state == 1) {
        auto painted = dodgeBurnLayer();
        auto mask = painted ? painted->mask() : nullptr;
        if (!mask) return;
        // Worked out for each dab, so a change of radius or zoom during the stroke counts from the
        // next dab. A radius of 0 paints nothing.
        const double radius = relativeBrushRadius(brushRadius_, values.canvasSize, values.scale);
        if (radius <= 0) return;
        mask->updateAtRelativePoint(values.point.x, values.point.y, radius, strength_, softness_);
    }
}
