/*
 * Shows an effect's presets as a row of swatches and keeps one index as the mark. A click runs
 * from the cell's callback to selectPresetAtIndex, which moves the mark and then has the effect
 * activate the preset. Notifications from the effect come the other way and clear the mark or put
 * it back on the first swatch. Cells on show are brought into line by validateCellsSelection,
 * while a cell made later reads the same index as it is filled.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectParametersPresetsViewController/VXEffectParametersPresetsViewController.h"

#include <QVBoxLayout>

#include "Classes/Application/UserStories/Toolbar/Views/VXEffectParametersPresetCellController.h"
#include "Platform/VXServices/Qt/VXSView.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"

VXEffectParametersPresetsViewController::VXEffectParametersPresetsViewController()
    : VXBundleViewController("VXEffectParametersPresetsViewController") {}

// The grid keeps plain pointers to this object, so they are cleared before the view, and the grid
// inside it, is deleted.
VXEffectParametersPresetsViewController::~VXEffectParametersPresetsViewController() {
    if (collectionView_) {
        collectionView_->dataSource = nullptr;
        collectionView_->layoutDelegate = nullptr;
    }
    if (isViewLoaded()) delete view();
}

const std::vector<QColor>& VXEffectParametersPresetsViewController::cellColors() {
    if (cellColors_.empty())
        cellColors_ = {QColor(255, 255, 255), QColor(200, 123, 122), QColor(188, 141, 86),
                       QColor(189, 177, 91),  QColor(130, 167, 110), QColor(135, 170, 196)};
    return cellColors_;
}

// The table is filled on first use and so is never empty here. Preset 7 gives 7 % 6 = 1 and shares
// its colour with preset 1.
QColor VXEffectParametersPresetsViewController::colorForIndex(std::size_t index) {
    const auto& colors = cellColors();
    return colors[index % colors.size()];
}

void VXEffectParametersPresetsViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 2, 0, 2);
    collectionView_ = new ns::GridView(view);
    layout->addWidget(collectionView_);
    view->setFixedHeight(30);
    setView(view);
}

void VXEffectParametersPresetsViewController::viewDidLoad() {
    const void* sender = static_cast<const VXIPEffect*>(effect_.get());
    // The handler holds a weak pointer, so the observation does not keep the controller alive.
    std::weak_ptr<VXEffectParametersPresetsViewController> weak = weak_from_this();
    resetObservation_ = ns::NotificationCenter::defaultCenter().addObserver(kVXEffectResetParams, sender, [weak](const ns::Notification& n) {
        if (auto self = weak.lock()) self->effectDidReset(n);
    });
    observeParameterChanges();
    // Set before the grid loads, because gridViewItemAtIndex compares each cell with this index.
    currentIndex_ = 0;
    collectionView_->dataSource = this;
    collectionView_->layoutDelegate = this;
    collectionView_->itemHorizontalMargin = 0.01;
    collectionView_->registerItem(kCellIdentifier, [] { return new VXEffectParametersPresetCellController; });
    if (effect_ && !effect_->presets().empty()) {
        collectionView_->reloadData();
        ++reloadCount_;
    }
}

void VXEffectParametersPresetsViewController::observeParameterChanges() {
    if (!effect_) return;
    std::weak_ptr<VXEffectParametersPresetsViewController> weak = weak_from_this();
    changeObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
        kVXEffectParameterDidChange, static_cast<const VXIPEffect*>(effect_.get()), [weak](const ns::Notification& n) {
            if (auto self = weak.lock()) self->effectParameterDidChange(n);
        });
}

size_t VXEffectParametersPresetsViewController::numberOfItemsInGridView(ns::GridView&) {
    return effect_ ? effect_->presets().size() : 0;
}

// Index, colour, mark and callback are all set on each request, so nothing a cell showed before
// can linger.
QWidget* VXEffectParametersPresetsViewController::gridViewItemAtIndex(ns::GridView& grid, size_t index) {
    auto* cell = static_cast<VXEffectParametersPresetCellController*>(grid.makeItemWithIdentifier(kCellIdentifier));
    cell->index = index;
    cell->bgView()->setBackgroundColor(colorForIndex(index));
    cell->selectedView()->setVisible(currentIndex_ == index);
    std::weak_ptr<VXEffectParametersPresetsViewController> weak = weak_from_this();
    cell->selectedCallback = [weak](uint64_t k) {
        if (auto self = weak.lock()) self->selectPresetAtIndex(k);
    };
    return cell;
}

void VXEffectParametersPresetsViewController::selectPresetAtIndex(uint64_t k) {
    // After a parameter change the current index is kNotFound, which no preset index equals, so
    // the preset applied last can be clicked again. With 4 presets, k = 4 is refused.
    if (k == currentIndex_ || !effect_ || k >= effect_->presets().size()) return;
    // The parameters the preset sets must not clear its own mark.
    changeObservation_.remove();
    currentIndex_ = k;
    validateCellsSelection();
    effect_->activatePreset(effect_->presets()[k]);
    // Observing resumes once activatePreset has returned, so the next parameter change clears the
    // mark again.
    observeParameterChanges();
}

void VXEffectParametersPresetsViewController::validateCellsSelection() {
    if (!collectionView_) return;
    for (const auto& item : collectionView_->visibleItems())
        if (auto* cell = dynamic_cast<VXEffectParametersPresetCellController*>(item.data()))
            cell->selectedView()->setVisible(cell->index == currentIndex_);
}

void VXEffectParametersPresetsViewController::effectDidReset(const ns::Notification&) {
    currentIndex_ = 0;
    validateCellsSelection();
}

void VXEffectParametersPresetsViewController::effectParameterDidChange(const ns::Notification&) {
    // No cell has this index, so the call below hides the mark on all visible cells.
    currentIndex_ = kNotFound;
    validateCellsSelection();
}

// The view is 30 high with margins of 2 above and below, which leaves 26 for the grid and makes
// the swatches square.
QSizeF VXEffectParametersPresetsViewController::sizeForItemInGridView(ns::GridView& grid) { return {26, double(grid.height())}; }

QSizeF VXEffectParametersPresetsViewController::visibleSizeOfGridView(ns::GridView& grid) { return QSizeF(grid.size()); }
