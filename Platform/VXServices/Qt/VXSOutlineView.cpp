#include "Platform/VXServices/Qt/VXSOutlineView.h"

#include <QWheelEvent>
#include <algorithm>
#include <cmath>

VXSOutlineView::VXSOutlineView(QWidget* parent) : QWidget(parent) {}

VXSOutlineView::~VXSOutlineView() {
    // The rows belong to their controllers: they leave with the outline's children only if the
    // controllers are gone already.
    for (Row& r : rows_)
        if (r.view && r.view->parent() == this) r.view->setParent(nullptr);
}

void VXSOutlineView::collect(VXSOutlineItem item, double& y, std::vector<Row>& rows, int depth) {
    // Items nested deeper than this come from a data source that lists an item inside itself.
    if (depth > 64 || !dataSource) return;
    const std::size_t n = dataSource->outlineViewNumberOfChildrenOfItem(*this, item);
    for (std::size_t i = 0; i < n; ++i) {
        VXSOutlineItem child = dataSource->outlineViewChildOfItem(*this, i, item);
        QWidget* view = delegate ? delegate->outlineViewViewForItem(*this, child) : nullptr;
        double h = delegate ? delegate->outlineViewHeightOfRowByItem(*this, child) : 0;
        if (!(h > 0) || !std::isfinite(h)) h = 0;
        rows.push_back({child, view, y, h});
        y += h;
        if (std::find(expanded_.begin(), expanded_.end(), child) != expanded_.end()) collect(child, y, rows, depth + 1);
    }
}

void VXSOutlineView::reloadData() {
    // A row that changes height while its view is first made asks for a reload from inside
    // this one: it runs once more when this one is done.
    if (reloading_) {
        reloadAgain_ = true;
        return;
    }
    reloading_ = true;
    // Bounded: rows that keep asking while they are made cannot hold the outline forever.
    for (int pass = 0; pass < 4; ++pass) {
        reloadAgain_ = false;
        reloadOnce();
        if (!reloadAgain_) break;
    }
    reloading_ = false;
}

void VXSOutlineView::reloadOnce() {
    std::vector<Row> rows;
    double y = 0;
    collect(nullptr, y, rows, 0);
    for (Row& old : rows_) {
        if (!old.view || old.view->parent() != this) continue;
        const bool kept = std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return r.view == old.view; });
        if (!kept) {
            old.view->hide();
            old.view->setParent(nullptr);
        }
    }
    rows_ = std::move(rows);
    contentHeight_ = y;
    for (Row& r : rows_)
        if (r.view) {
            if (r.view->parent() != this) r.view->setParent(this);
            r.view->show();
        }
    layoutRows();
    updateGeometry();
}

void VXSOutlineView::expandItem(VXSOutlineItem item, bool expandChildren) {
    if (item && delegate && !delegate->outlineViewShouldExpandItem(*this, item)) return;
    if (item && std::find(expanded_.begin(), expanded_.end(), item) == expanded_.end()) expanded_.push_back(item);
    if (expandChildren && dataSource) {
        const std::size_t n = dataSource->outlineViewNumberOfChildrenOfItem(*this, item);
        for (std::size_t i = 0; i < n; ++i) {
            VXSOutlineItem child = dataSource->outlineViewChildOfItem(*this, i, item);
            if (child && child != item && dataSource->outlineViewIsItemExpandable(*this, child) &&
                std::find(expanded_.begin(), expanded_.end(), child) == expanded_.end() &&
                (!delegate || delegate->outlineViewShouldExpandItem(*this, child)))
                expanded_.push_back(child);
        }
    }
}

QRect VXSOutlineView::rectOfRow(std::size_t row) const {
    if (row >= rows_.size()) return {};
    const Row& r = rows_[row];
    return QRect(0, int(std::lround(r.top)), width(), int(std::lround(r.top + r.height)) - int(std::lround(r.top)));
}

void VXSOutlineView::layoutRows() {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].view) rows_[i].view->setGeometry(rectOfRow(i));
}

QSize VXSOutlineView::sizeHint() const { return QSize(240, int(std::ceil(contentHeight_))); }

void VXSOutlineView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutRows();
}

void VXSOutlineView::wheelEvent(QWheelEvent* event) {
    if (!scrollEnabled_) {
        event->ignore();
        return;
    }
    QWidget::wheelEvent(event);
}
