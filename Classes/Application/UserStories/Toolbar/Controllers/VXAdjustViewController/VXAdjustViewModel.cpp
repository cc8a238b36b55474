/*
 * Turns a filter model's callbacks and the mouse state into what the body shows: hidden flags for
 * reset and delete, and the blend name. State changes reach observers through notifyAboutChanges,
 * while reload, menu and effect changes go out as their own messages through tell. Without a model
 * the actions do nothing.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustViewController/VXAdjustViewModel.h"

void VXAdjustViewModel::setModel(const std::shared_ptr<VXFilterModel>& model) {
    if (model == model_) return;
    // The old model is left before the new one is joined, so callbacks come from one filter at a
    // time; the early return above keeps the same model from being joined twice.
    if (model_) model_->removeObserver(static_cast<VXFilterModelObservingProtocol*>(this));
    model_ = model;
    if (model_) model_->addObserver(std::static_pointer_cast<VXFilterModelObservingProtocol>(shared_from_this()));
}

void VXAdjustViewModel::setMouseOver(bool over) {
    if (over == mouseOver_) return;
    mouseOver_ = over;
    validateHighlight();
}

void VXAdjustViewModel::removeFilterAction() {
    if (model_) model_->removeFilter();
}

void VXAdjustViewModel::resetFilterAction() {
    if (model_) model_->resetFilter();
}

void VXAdjustViewModel::showMenuAction() { tell(&VXAdjustViewModelObserving::adjustViewModelNeedsShowMenu); }

void VXAdjustViewModel::validateHighlight() {
    // enabled() is false without a model, so model_ needs no check inside. Hovering an enabled,
    // unchanged filter shows delete but keeps reset hidden.
    if (mouseOver_ && enabled()) {
        removeButtonHidden_ = false;
        resetButtonHidden_ = !model_->hasChanges();
    } else {
        removeButtonHidden_ = true;
        resetButtonHidden_ = true;
    }
    notifyAboutChanges();
}

void VXAdjustViewModel::updateBlendMode() {
    if (model_ && model_->blendModeModified()) {
        showBlendMode_ = true;
        blendName_ = model_->blendName();
    } else {
        showBlendMode_ = false;
        blendName_.reset();
    }
}

void VXAdjustViewModel::notifyAboutEnabledState() {
    validateHighlight();
    notifyAboutChanges();
}

void VXAdjustViewModel::handleChangesWith(VXAbstractModel&) {
    updateBlendMode();
    validateHighlight();
    notifyAboutChanges();
}

void VXAdjustViewModel::filterModelEffectListDidChange(VXFilterModel&) {
    tell(&VXAdjustViewModelObserving::adjustViewModelNeedsReload);
}

void VXAdjustViewModel::filterModelDidChangeEffect(VXFilterModel&) {
    // Follows the changes alone; the mouse counts again at the next validateHighlight.
    resetButtonHidden_ = !(model_ && model_->hasChanges());
    tell(&VXAdjustViewModelObserving::adjustViewModelHasChanges);
}
