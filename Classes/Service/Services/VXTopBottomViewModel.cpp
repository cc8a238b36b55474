/*
 * Keeps four numbers of an on-canvas control in step with an effect's parameters, in both
 * directions. Changes in the effect arrive through the observer callbacks, which refill the
 * parameter map or only the values and then notify. Changes from the control go through set, which
 * clamps and writes all four values to the effect. The map filled by reloadParamDict is what both
 * directions use to find parameters.
 */
#include "Classes/Service/Services/VXTopBottomViewModel.h"

#include <algorithm>

#include "VXCore/ImageProcessing/VXIPEffect.h"

void VXTopBottomViewModel::setActiveFilterModel(const std::shared_ptr<VXActiveFilterModel>& model) {
    auto old = activeFilterModel_.lock();
    if (old == model) return;
    if (old) old->removeObserver(this);
    // Must be stored before reloadParamDict runs, since that method finds its effect through this
    // pointer.
    activeFilterModel_ = model;
    // shared_from_this throws if no shared_ptr owns this object yet.
    if (model) model->addObserver(shared_from_this());
    reloadParamDict();
}

void VXTopBottomViewModel::setImageOrientationModel(const std::shared_ptr<VXImageOrientationModel>& model) {
    auto old = imageOrientationModel_.lock();
    if (old == model) return;
    if (old) old->removeObserver(this);
    imageOrientationModel_ = model;
    if (model) model->addObserver(shared_from_this());
}

void VXTopBottomViewModel::reloadParamDict() {
    // Cleared first so that parameters of the previous effect cannot be read or written when the
    // new one lacks them.
    paramDict_.clear();
    auto model = activeFilterModel();
    auto effect = model ? model->topBottomEffect() : nullptr;
    if (effect) {
        const VXIPEffect::Parameters& params =
            effect->parameters() ? *effect->parameters() : effect->ungrouppedParameters();
        // Parameters without an identifier are skipped, and of two with the same identifier the
        // later one is kept.
        for (const auto& p : params)
            if (p && p->identifier()) paramDict_[*p->identifier()] = p;
    }
    updateParameters();
}

std::shared_ptr<VXEffectParameterProtocol> VXTopBottomViewModel::param(const std::string& identifier) const {
    auto it = paramDict_.find(identifier);
    return it == paramDict_.end() ? nullptr : it->second;
}

void VXTopBottomViewModel::updateParameters() {
    // A parameter the effect lacks leaves its field at the last value. Values from the effect are
    // taken as they are, without the clamping of the setters.
    if (auto p = rotationParam()) rotation_ = p->value();
    if (auto p = horizotalShiftParam()) horizontalShift_ = p->value();
    if (auto p = verticalShiftParam()) verticalShift_ = p->value();
    if (auto p = blendParam()) blend_ = p->value();
    notifyAboutChanges();
}

bool VXTopBottomViewModel::set(double& field, double v, double lo, double hi, bool silently) {
    // Compared before clamping: a value beyond the range that clamps to the current one still
    // counts as a change.
    if (v == field) return false;
    field = std::clamp(v, lo, hi);
    // A silent change stays in this model: the effect is not written and no notification is sent
    // from here.
    if (!silently) updateEffectParameters();
    return true;
}

// Angles are clamped, not wrapped: 190 becomes 180, not -170.
void VXTopBottomViewModel::setRotation(double v, bool silently) { set(rotation_, v, -180, 180, silently); }
void VXTopBottomViewModel::setHorizontalShift(double v, bool silently) { set(horizontalShift_, v, 0, 100, silently); }
void VXTopBottomViewModel::setVerticalShift(double v, bool silently) { set(verticalShift_, v, 0, 100, silently); }
void VXTopBottomViewModel::setBlend(double v, bool silently) { set(blend_, v, 0, 200, silently); }

void VXTopBottomViewModel::updateEffectParameters() {
    // Each write makes the effect announce it and this model read the values back; take them
    // all first.
    const double r = rotation_, h = horizontalShift_, vs = verticalShift_, b = blend_;
    if (auto p = rotationParam()) p->setValue(r);
    if (auto p = horizotalShiftParam()) p->setValue(h);
    if (auto p = verticalShiftParam()) p->setValue(vs);
    if (auto p = blendParam()) p->setValue(b);
}

std::string VXTopBottomViewModel::title() const {
    auto model = activeFilterModel();
    auto effect = model ? model->topBottomEffect() : nullptr;
    // Without an effect the identifier is empty, matches none of the names below and gives an
    // empty title.
    const std::string id = effect ? effect->identifier() : std::string();
    if (id == "VEXAAdjustableGraduatedEffect") return "Top & Bottom Tuning";
    if (id == "VEXAToolGraduatedNaturalDensityEffect") return "Top & Bottom Lighting";
    if (id == "VEXABiColorEffect") return "Bi-Color Toning";
    return {};
}

void VXTopBottomViewModel::topBottomEffectDidChange(VXActiveFilterModel& model) {
    // A callback from a model other than the current one is ignored. A new effect needs the whole
    // map rebuilt, while a changed parameter needs only its value read again.
    if (&model == activeFilterModel().get()) reloadParamDict();
}

void VXTopBottomViewModel::topBottomParamDidChange(VXActiveFilterModel& model) {
    if (&model == activeFilterModel().get()) updateParameters();
}
