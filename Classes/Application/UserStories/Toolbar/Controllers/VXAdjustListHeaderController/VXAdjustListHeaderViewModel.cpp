/*
 * Turns a filter model's state into the display flags of its header row and passes the row's
 * clicks back as model commands. Input comes from the pointer, the menu and the model's callbacks;
 * methods that recompute flags end in notifyAboutChanges(), and one-off requests such as opening a
 * menu go out through tell(). Highlight flags depend on both hover and model state, so
 * validateHighlight() is rerun whenever one of these changes.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListHeaderController/VXAdjustListHeaderViewModel.h"

void VXAdjustListHeaderViewModel::setModel(const std::shared_ptr<VXFilterModel>& model) {
    if (model == model_) return;
    // The old model is left before the new one is stored, so only the current model reports here.
    // Passing null just detaches.
    if (model_) model_->removeObserver(static_cast<VXFilterModelObservingProtocol*>(this));
    model_ = model;
    if (model_) model_->addObserver(std::static_pointer_cast<VXFilterModelObservingProtocol>(shared_from_this()));
}

void VXAdjustListHeaderViewModel::setMouseOver(bool over) {
    if (over == mouseOver_) return;
    mouseOver_ = over;
    validateHighlight();
}

void VXAdjustListHeaderViewModel::setExpanded(bool expanded) {
    if (expanded == expanded_) return;
    expanded_ = expanded;
    notifyAboutChanges();
}

void VXAdjustListHeaderViewModel::showMenuAction() {
    // Set before the observers are told, so they already see the name button as pushed;
    // filterMenuDidClose() clears it.
    nameButtonPushed_ = true;
    tell(&VXAdjustListHeaderViewModelObserving::filterHeaderViewModelShowMenu);
    notifyAboutChanges();
}

void VXAdjustListHeaderViewModel::swithExpandStateAction() {
    tell(&VXAdjustListHeaderViewModelObserving::filterHeaderViewModelExpand);
}

void VXAdjustListHeaderViewModel::switchEnableStateAction() {
    if (model_) model_->switchEnable();
}
void VXAdjustListHeaderViewModel::resetFilterAction() {
    if (model_) model_->resetFilter();
}
void VXAdjustListHeaderViewModel::removeFilterAction() {
    if (model_) model_->removeFilter();
}
void VXAdjustListHeaderViewModel::duplicateFilterAction() {
    if (model_) model_->duplicateFilter();
}

void VXAdjustListHeaderViewModel::clickOnBrushMenuAction() {
    if (model_ && model_->isCurrentModeMask())
        model_->updateEditedLayer();
    else
        tell(&VXAdjustListHeaderViewModelObserving::filterHeaderViewModelShowBrushMenu);
}

void VXAdjustListHeaderViewModel::viewDidLoad() {
    filterName_ = model_ ? model_->filterName() : std::string();
    notifyAboutChanges();
}

void VXAdjustListHeaderViewModel::filterMenuDidClose() {
    nameButtonPushed_ = false;
    notifyAboutChanges();
}

void VXAdjustListHeaderViewModel::validateHighlight() {
    const bool develop = model_ && model_->isDevelopFilter();
    const bool selected = model_ && model_->isSelected();
    // True hides the brush button. Once layerEnabled() has passed, model_ is known to be non-null,
    // which the next branch relies on. Example: a hovered, enabled, ordinary filter gets false and
    // shows its brush, while a dodge and burn layer gets true.
    if (develop || !layerEnabled())
        canEnterBrushMode_ = true;
    else if (mouseOver_ || selected)
        canEnterBrushMode_ = model_->isDodgeBurnEffectLayer();
    else
        canEnterBrushMode_ = true;
    // A develop filter never shows the button; another filter shows it only while hovered or
    // selected.
    enableButtonHidden_ = (!mouseOver_ && !develop && !selected) ? true : develop;
    notifyAboutChanges();
}

void VXAdjustListHeaderViewModel::updateMask() {
    // An empty mask still counts as shown once painting has started on it.
    showingMask_ = model_ && model_->hasMask() && (!model_->maskIsEmpty() || model_->paintingIsStarted());
}

void VXAdjustListHeaderViewModel::handleChangesWith(VXAbstractModel&) {
    // This notifies too, before the name, brush mode and mask below are refreshed; the last call
    // reports the complete state.
    validateHighlight();
    filterName_ = model_ ? model_->filterName() : std::string();
    passesTouchesThrough_ = !(model_ && model_->isDevelopFilter());
    lockHidden_ = true;
    inBrushMode_ = model_ && model_->effectInBrushMode();
    updateMask();
    notifyAboutChanges();
}

void VXAdjustListHeaderViewModel::filterModelNameDidChange(VXFilterModel&) {
    filterName_ = model_ ? model_->filterName() : std::string();
    notifyAboutChanges();
}

void VXAdjustListHeaderViewModel::filterModelDidChangeEffect(VXFilterModel&) {
    tell(&VXAdjustListHeaderViewModelObserving::filterHeaderViewModelHasChanges);
}

void VXAdjustListHeaderViewModel::filterModelMaskNeedsUpdate(VXFilterModel&) {
    updateMask();
    notifyAboutChanges();
}

void VXAdjustListHeaderViewModel::filterModelNeedsUpdateMaskVisibility(VXFilterModel&) {
    updateMask();
    notifyAboutChanges();
}

void VXAdjustListHeaderViewModel::filterModelMaskNeedsScheduleUpdate(VXFilterModel&) {
    tell(&VXAdjustListHeaderViewModelObserving::filterHeaderViewModelMaskScheduleUpdate);
}
