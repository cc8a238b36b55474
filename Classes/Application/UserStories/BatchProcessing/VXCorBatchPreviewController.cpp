/*
 * Switches the batch input page between a list of exposure brackets and a list of single images.
 * The choice is kept in the model, and setUseBrackets carries it to the screen: it brings the
 * matching view to the front of a stacked layout, lets adjustUI work out buttons, hint and spinner
 * from the model's counts and parsing flags, then reloads that list. Child controllers are built
 * on first use and report back here, where their changes are written to the model.
 */
#include "Classes/Application/UserStories/BatchProcessing/VXCorBatchPreviewController.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "Classes/Application/UserStories/BatchProcessing/VXBatchPreviewBracketViewController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXBatchPreviewCollectionViewConrtoller.h"
#include "Classes/Application/UserStories/BatchProcessing/VXThumbBatchPreview.h"
#include "Platform/VXServices/Qt/VXSSpinner.h"

VX_REGISTER_CLASS(VXCorBatchPreviewController)

VXCorBatchPreviewController::VXCorBatchPreviewController() = default;

// Defined here because destroying the unique_ptr to the bracket list needs that class complete,
// and the header only forward-declares it.
VXCorBatchPreviewController::~VXCorBatchPreviewController() = default;

VXBatchPreviewBracketViewController& VXCorBatchPreviewController::bracketCollectionController() {
    if (!bracketCollectionController_)
        bracketCollectionController_ = std::make_unique<VXBatchPreviewBracketViewController>(model(), batchThumb(), this);
    return *bracketCollectionController_;
}

VXSelectSingleBracketModeController& VXCorBatchPreviewController::singleBracketController() {
    if (!singleBracketController_)
        singleBracketController_ = std::make_unique<VXSelectSingleBracketModeController>(VXSelectSingleBracketModeController::StateBrackets, this);
    return *singleBracketController_;
}

// The model's flag is read once, when the panel is created; after that, changes travel the other
// way, through controllerDidChange.
VXToneMappingBracketViewController& VXCorBatchPreviewController::toneMappingController() {
    if (!toneMappingController_)
        toneMappingController_ = std::make_unique<VXToneMappingBracketViewController>(model()->isToneMappingOn(), this);
    return *toneMappingController_;
}

void VXCorBatchPreviewController::awakeFromNib() {
    VXBatchPreviewController::awakeFromNib();
    // Needs the preview container's stacked layout to be in place, so it comes last.
    setUseBrackets(true);
}

void VXCorBatchPreviewController::configureButtonContainer() {
    auto* layout = new QVBoxLayout(buttonContainer_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(singleBracketController().view());
    layout->addWidget(toneMappingController().view());
}

// Both views have to be in the stack before setUseBrackets runs, as QStackedLayout can only show a
// widget it holds. Pages are picked by widget, so their order here does not matter.
void VXCorBatchPreviewController::configurePreviewContainer() {
    addToPreviewContainer(singleCollectionController().view());
    addToPreviewContainer(bracketCollectionController().view());
}

void VXCorBatchPreviewController::setUseBrackets(bool on) {
    model()->setUseBrackets(on);
    auto* stack = static_cast<QStackedLayout*>(previewContainer()->layout());
    QWidget* shown = on ? bracketCollectionController().view() : singleCollectionController().view();
    stack->setCurrentWidget(shown);
    adjustUI();
    if (on)
        bracketCollectionController().reloadData();
    else
        singleCollectionController().reloadData();
}

void VXCorBatchPreviewController::reloadData() {
    singleCollectionController().reloadData();
    bracketCollectionController().reloadData();
}

// Does nothing until the view is loaded, since the widgets used below belong to it. Example: with
// 5 accepted files and grouping still running with no brackets yet, bracket mode disables the
// process button and spins, while single mode enables the button and does not spin. In both modes
// loading is disabled and the drag hint hidden.
void VXCorBatchPreviewController::adjustUI() {
    if (!isViewLoaded()) return;
    const auto& m = model();
    const bool brackets = m->useBrackets();
    const size_t urls = m->URLs().size();
    const size_t groups = m->brackets().size();
    const bool busy = m->parsingURLs() || m->parsingBrackets();
    processButton_->setEnabled(brackets ? groups > 0 : urls > 0);
    loadButton_->setEnabled(!busy);
    const bool hintHidden = urls > 0 || busy;
    dragPreviewView_->setVisible(!hintHidden);
    collectionsBackground_->setVisible(hintHidden);
    addMoreButton_->setVisible(hintHidden);
    processingLabel_->setVisible(busy);
    toneMappingController().view()->setVisible(!brackets);
    // The spinner stands in for an empty list, so it goes away as soon as the current mode has
    // something to show, even if parsing continues.
    const bool spin = brackets ? busy && groups == 0 : m->parsingURLs() && urls == 0;
    spinner_->setVisible(spin);
    spin ? spinner_->startAnimation() : spinner_->stopAnimation();
    previewContainer_->setFocus();
}

void VXCorBatchPreviewController::controller(VXSelectSingleBracketModeController&, unsigned state) {
    setUseBrackets(state == VXSelectSingleBracketModeController::StateBrackets);
}

void VXCorBatchPreviewController::controllerDidChange(VXToneMappingBracketViewController& c) {
    model()->setIsToneMappingOn(c.toneMappingOn());
}

void VXCorBatchPreviewController::batchPreviewModelDidFinishParseBrackets(VXBatchPreviewModel&) {
    bracketCollectionController().scrollTop();
}
