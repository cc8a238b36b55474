/*
 * Builds a cell per URL through the delegate and lays the cells out in a grid whose measures come
 * from the data source. Changes to the items end in updateView, which places the cells and sets
 * the minimum height. A deletion starts in a cell's callback, goes through cellAskedToDelete to
 * the owner, and then drops the cells here.
 */
#include "Classes/Application/UserStories/BatchProcessing/VXCorvaneBatchCollectionView.h"

#include <algorithm>
#include <cmath>

#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchPreviewCell.h"

VXCorvaneBatchCollectionView::VXCorvaneBatchCollectionView(QWidget* parent) : QWidget(parent) {
    setObjectName("VXCorvaneBatchCollectionView");
}

// Old cells go through deleteLater, so a call made from within a cell's callback doesn't destroy
// that cell while it is still running.
void VXCorvaneBatchCollectionView::setItems(const std::vector<ns::URL>& items) {
    for (auto* cell : cells_) cell->deleteLater();
    items_ = items;
    cells_.clear();
    for (const ns::URL& url : items_) {
        VXVelmoraBatchPreviewCell* cell = delegate ? delegate->collectionView(*this, url) : nullptr;
        if (!cell) continue;
        cell->setParent(this);
        cell->setDraggable(true);
        cell->deleteCallback = [this](const ns::URL& u) { cellAskedToDelete(u); };
        cell->show();
        cells_.push_back(cell);
    }
    updateView();
}

std::vector<ns::URL> VXCorvaneBatchCollectionView::selectedUrls() const {
    std::vector<ns::URL> out;
    for (const auto* cell : cells_)
        if (cell->selected()) out.push_back(cell->imageURL());
    return out;
}

// A cell inside the selection takes the whole selection with it: with A and B selected, deleting A
// removes both, deleting C removes just C. The owner is told before the cells go, and a URL it has
// already taken out is skipped by removeCellForURL.
void VXCorvaneBatchCollectionView::cellAskedToDelete(const ns::URL& url) {
    const auto selected = selectedUrls();
    const bool inSelection = std::find(selected.begin(), selected.end(), url) != selected.end();
    const std::vector<ns::URL> gone = inSelection ? selected : std::vector<ns::URL>{url};
    if (deleteCallback) deleteCallback(gone, inSelection);
    for (const ns::URL& u : gone) removeCellForURL(u);
}

void VXCorvaneBatchCollectionView::removeCellForURL(const ns::URL& url) {
    const auto at = std::find(items_.begin(), items_.end(), url);
    if (at == items_.end()) return;
    const size_t i = size_t(at - items_.begin());
    items_.erase(at);
    if (i < cells_.size()) {
        cells_[i]->hide();
        cells_[i]->deleteLater();
        cells_.erase(cells_.begin() + long(i));
    }
    updateView();
}

void VXCorvaneBatchCollectionView::updateView() {
    if (!dataSource) return;
    // At least one column, since k divides below.
    const size_t k = std::max<size_t>(1, dataSource->cellsInRowInCollectionView(*this));
    const QSizeF size = dataSource->sizeOfCellInCollectionView(*this);
    const QSizeF spacing = dataSource->spacingBetweenCellsInCollectionView(*this);
    const QMarginsF insets = dataSource->insetsInCollectionView(*this);
    for (size_t i = 0; i < cells_.size(); ++i) {
        const double x = insets.left() + double(i % k) * (size.width() + spacing.width());
        const double y = insets.top() + double(i / k) * (size.height() + spacing.height());
        cells_[i]->setGeometry(QRectF(QPointF(x, y), size).toRect());
    }
    // Rounded up: 7 cells at k = 3 give (7 + 2) / 3 = 3 lines with 2 gaps; no cells leave just the
    // insets.
    const size_t lines = (cells_.size() + k - 1) / k;
    setMinimumHeight(int(insets.top() + insets.bottom() + double(lines) * size.height() +
                         double(lines ? lines - 1 : 0) * spacing.height()));
}
