/*
 * Lays out a grid of reusable cells supplied by a data source. reloadData asks for the count,
 * fetches the cells through the data source, which may call back into dequeueReusableCellAtIndex,
 * hides the surplus and runs layoutCells. Resizing repeats only the layout, so the data source is
 * not asked for cells again. Cells are held by index, and shown_ marks how many of them belong to
 * the current data; selection is stored in the cells themselves.
 */
#include "Platform/VXServices/Qt/VXBatchCollectionView.h"

#include <QKeyEvent>
#include <algorithm>
#include <cmath>

#include "Platform/VXServices/Qt/VXBatchPreviewCell.h"

VXBatchCollectionView::VXBatchCollectionView(QWidget* parent) : QScrollArea(parent) {
    content_ = new QWidget;
    setWidget(content_);
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
}

// Creates cells until the index exists, so a first request for index 4 makes five. Returns null
// when there is no creation block or it yields none. A cell handed out again has lost its picture
// and selection through prepareForReuse.
VXBatchPreviewCell* VXBatchCollectionView::dequeueReusableCellAtIndex(size_t index) {
    while (cells_.size() <= index) {
        VXBatchPreviewCell* cell = cellCreationBlock ? cellCreationBlock() : nullptr;
        if (!cell) return nullptr;
        cell->setParent(content_);
        cells_.emplace_back(cell);
    }
    VXBatchPreviewCell* cell = cells_[index];
    if (cell) cell->prepareForReuse();
    return cell;
}

void VXBatchCollectionView::reloadData() {
    shown_ = dataSource ? dataSource->numberOfCellsInCollectionView(*this) : 0;
    for (size_t i = 0; i < shown_; ++i)
        if (VXBatchPreviewCell* cell = dataSource->collectionView(*this, i)) cell->show();
    // Cells beyond the new count stay in cells_, hidden, for a later and longer reload. The index
    // checks against shown_ elsewhere keep them out of selection and layout.
    for (size_t i = shown_; i < cells_.size(); ++i)
        if (cells_[i]) cells_[i]->hide();
    layoutCells();
}

void VXBatchCollectionView::layoutCells() {
    if (!dataSource) return;
    const QSizeF size = dataSource->sizeForCellInCollectionView(*this);
    const QSizeF spacing = dataSource->spacingBetweenCells(*this);
    const QMarginsF insets = dataSource->insetsForCollectionView(*this);
    const double available = viewport()->width() - insets.left() - insets.right();
    // n cells need n widths but only n - 1 gaps, so one spacing is added to the available width
    // before dividing. With 320 available, cells 100 wide and spacing 10, 330 / 110 gives 3
    // columns. The minimum of 1 keeps the divisions below valid when not even one cell fits.
    const size_t columns = std::max<size_t>(1, size_t(std::floor((available + spacing.width()) / (size.width() + spacing.width()))));
    // Rounds up so that a part-filled last row counts: 7 cells in 3 columns take 3 rows.
    const size_t rows = (shown_ + columns - 1) / columns;
    for (size_t i = 0; i < shown_ && i < cells_.size(); ++i) {
        if (!cells_[i]) continue;
        const double x = insets.left() + double(i % columns) * (size.width() + spacing.width());
        const double y = insets.top() + double(i / columns) * (size.height() + spacing.height());
        cells_[i]->setGeometry(QRectF(QPointF(x, y), size).toRect());
    }
    const double height = insets.top() + insets.bottom() + double(rows) * size.height() +
                          double(rows > 0 ? rows - 1 : 0) * spacing.height();
    content_->resize(viewport()->width(), int(std::ceil(height)));
}

void VXBatchCollectionView::selectCellAtIndex(size_t index) {
    if (index < shown_ && index < cells_.size() && cells_[index]) cells_[index]->setSelected(true);
}

void VXBatchCollectionView::deselectCellAtIndex(size_t index) {
    if (index < shown_ && index < cells_.size() && cells_[index]) cells_[index]->setSelected(false);
}

std::set<size_t> VXBatchCollectionView::indexesForSelectedCells() const {
    std::set<size_t> out;
    for (size_t i = 0; i < shown_ && i < cells_.size(); ++i)
        if (cells_[i] && cells_[i]->selected()) out.insert(i);
    return out;
}

// Cells count here even when scrolled out of sight. A cell destroyed elsewhere leaves a null
// entry, so positions still match indexes.
std::vector<VXBatchPreviewCell*> VXBatchCollectionView::visibleCells() const {
    std::vector<VXBatchPreviewCell*> out;
    for (size_t i = 0; i < shown_ && i < cells_.size(); ++i) out.push_back(cells_[i]);
    return out;
}

void VXBatchCollectionView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    layoutCells();
}

void VXBatchCollectionView::keyPressEvent(QKeyEvent* event) {
    // The handler's owner answers for every key typed here.
    if (keyDownHandler) {
        keyDownHandler(event);
        event->accept();
        return;
    }
    QScrollArea::keyPressEvent(event);
}
