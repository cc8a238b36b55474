/*
 * Keeps the expanded state and highlight border of one filter row and relays requests between the
 * filter model, the header and body view models and the row's observers. Calls from the models
 * below come in through the observer overrides, change the state here, and go out through tell.
 * The expanded state is also written to VXFiltersExpansionService under the layer's identifier,
 * and validateExpansion reads it back.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXFilterViewController/VXFilterViewModel.h"

#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXFiltersExpansionService.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

std::shared_ptr<VXFilterViewModel> VXFilterViewModel::make(const std::shared_ptr<VXAdjustListHeaderViewModel>& header,
                                                           const std::shared_ptr<VXAdjustViewModel>& tool) {
    // Observing needs shared_from_this, which works only once a shared_ptr owns the object, so the
    // registrations follow construction.
    std::shared_ptr<VXFilterViewModel> model(new VXFilterViewModel());
    model->headerViewModel_ = header;
    model->toolViewModel_ = tool;
    if (header) header->addObserver(model->self());
    if (tool) tool->addObserver(model->self());
    return model;
}

// Casting to the common base lets one loop detach from all three models; null ones are skipped.
VXFilterViewModel::~VXFilterViewModel() {
    for (VXAbstractModel* m : {static_cast<VXAbstractModel*>(model_.get()), static_cast<VXAbstractModel*>(headerViewModel_.get()),
                               static_cast<VXAbstractModel*>(toolViewModel_.get())})
        if (m) m->removeObserver(static_cast<VXFilterModelObservingProtocol*>(this));
}

std::shared_ptr<VXModelObserver> VXFilterViewModel::self() { return std::static_pointer_cast<VXFilterModelObservingProtocol>(shared_from_this()); }

void VXFilterViewModel::setModel(const std::shared_ptr<VXFilterModel>& model) {
    if (model == model_) return;
    if (model_) model_->removeObserver(static_cast<VXFilterModelObservingProtocol*>(this));
    model_ = model;
    if (model_) model_->addObserver(self());
}

// The identifier is empty without a model or a layer.
std::string VXFilterViewModel::storedExpansionIdentifier() const {
    auto layer = model_ ? model_->layer() : nullptr;
    return layer ? layer->identifier() : std::string();
}

// State, stored value and border image are all updated before observers are told, so they read
// matching values. The header view model is not updated here; updateExpanded does both.
void VXFilterViewModel::setExpanded(bool expanded) {
    if (expanded == expanded_) return;
    expanded_ = expanded;
    VXFiltersExpansionService::setExpanded(expanded, storedExpansionIdentifier());
    borderImage_ = expanded_ ? kBorderImageExpanded : kBorderImageCollapsed;
    tell(&VXFilterViewModelObserving::filterViewModelDidChangeExpandedStatus);
}

void VXFilterViewModel::updateExpanded(bool expanded) {
    setExpanded(expanded);
    if (headerViewModel_) headerViewModel_->setExpanded(expanded);
}

// A stored 1 means expanded. A 2 leaves the choice to the model: expanded unless it is in
// single-view mode, and expanded without a model. Other values mean collapsed. The header is set
// even when nothing changed, which brings a header that differs back into line.
void VXFilterViewModel::validateExpansion() {
    const auto stored = VXFiltersExpansionService::isExpandedForIdentifier(storedExpansionIdentifier());
    bool expanded = stored == 1;
    if (stored == 2) expanded = !(model_ && model_->isSingleViewMode());
    setExpanded(expanded);
    if (headerViewModel_) headerViewModel_->setExpanded(expanded);
}

// Announces on every call, changed or not, unlike setExpanded. Without a model the border is
// hidden.
void VXFilterViewModel::validateBorder() {
    borderHidden_ = !(model_ && model_->isControlActivated());
    borderImage_ = expanded_ ? kBorderImageExpanded : kBorderImageCollapsed;
    tell(&VXFilterViewModelObserving::filterViewModelUpdateBorder);
}

void VXFilterViewModel::validateMouseOver(bool over) {
    if (headerViewModel_) headerViewModel_->setMouseOver(over);
    if (toolViewModel_) toolViewModel_->setMouseOver(over);
}

void VXFilterViewModel::filterModelCollapseAllFilters(VXFilterModel&) {
    if (expanded_) updateExpanded(false);
}

void VXFilterViewModel::filterModelExpandAllFilters(VXFilterModel&) {
    if (!expanded_) updateExpanded(true);
}

// The header and body view models are observed too, so the address check lets only the filter
// model's changes through.
void VXFilterViewModel::handleChangesWith(VXAbstractModel& model) {
    if (&model == model_.get()) notifyAboutChanges();
}

void VXFilterViewModel::filterHeaderViewModelExpand(VXAdjustListHeaderViewModel&) {
    // In single-view mode opening one filter closes the others first.
    if (!expanded_ && model_) model_->collapseAllFilters();
    // Toggling must come after the collapse. A collapse reaching this row while it is still closed
    // does nothing in filterModelCollapseAllFilters; after the toggle it would close the row
    // again.
    updateExpanded(!expanded_);
}

void VXFilterViewModel::filterHeaderViewModelShowMenu(VXAdjustListHeaderViewModel&) {
    tell(&VXFilterViewModelObserving::filterViewModelShowMenuOnHeader);
}

void VXFilterViewModel::adjustViewModelNeedsShowMenu(VXAdjustViewModel&) {
    tell(&VXFilterViewModelObserving::filterViewModelShowMenuOnTool);
}
