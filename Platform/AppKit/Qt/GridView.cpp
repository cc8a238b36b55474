/*
 * Lays out a data source's items in wrapped rows of reused widgets. reloadData rewinds the pools
 * and asks the source for each item, which can come from makeItemWithIdentifier; it then tells the
 * delegate, hides the leftovers and calls relayout. relayout also runs on each resize, without
 * asking the source again. Clicks on items and the move methods meet in selectItemAtIndex.
 */
#include "Platform/AppKit/Qt/GridView.h"

#include <QEvent>
#include <QMouseEvent>
#include <cmath>

namespace ns {

GridView::GridView(QWidget* parent) : QWidget(parent) {}

void GridView::registerItem(const std::string& identifier, ItemFactory factory) {
    pools_[identifier].factory = std::move(factory);
}

QWidget* GridView::makeItemWithIdentifier(const std::string& identifier) {
    auto it = pools_.find(identifier);
    if (it == pools_.end() || !it->second.factory) return nullptr;
    // Items before used are handed out, those from it on are free. If five exist and a reload
    // takes three, used ends at 3 and the last two get hidden. Null entries met at that position
    // are dropped first.
    Pool& pool = it->second;
    while (pool.used < pool.items.size() && !pool.items[pool.used]) pool.items.erase(pool.items.begin() + long(pool.used));
    if (pool.used < pool.items.size()) return pool.items[pool.used++];
    QWidget* item = pool.factory();
    // The factory must return a widget. Reparenting leaves it hidden until relayout shows it.
    item->setParent(this);
    pool.items.emplace_back(item);
    ++pool.used;
    return item;
}

void GridView::reloadData() {
    for (auto& [id, pool] : pools_) pool.used = 0;
    shown_.clear();
    const size_t n = dataSource ? dataSource->numberOfItemsInGridView(*this) : 0;
    for (size_t i = 0; i < n; ++i) {
        QWidget* item = dataSource->gridViewItemAtIndex(*this, i);
        shown_.emplace_back(item);
        // Reused items pass here again; Qt keeps a filter object installed once, so a click is not
        // handled twice.
        if (item) item->installEventFilter(this);
    }
    // The selection is an index, not an item: with 4 items left, index 3 stays and index 4 is
    // cleared, without telling the delegate.
    if (selected_ && *selected_ >= n) selected_.reset();
    if (delegate)
        for (size_t i = 0; i < shown_.size(); ++i)
            if (shown_[i]) delegate->gridViewDidUpdateMapForItem(*this, shown_[i], i);
    // Items of the pools that this reload did not use are hidden until taken again.
    for (auto& [id, pool] : pools_)
        for (size_t i = pool.used; i < pool.items.size(); ++i)
            if (pool.items[i]) pool.items[i]->hide();
    relayout();
}

void GridView::relayout() {
    if (!layoutDelegate || shown_.empty()) return;
    const QSizeF item = layoutDelegate->sizeForItemInGridView(*this);
    const QMarginsF inset = layoutDelegate->insetForSectionInGridView(*this);
    // The margin stands before every item, the first included.
    const double available =
        width() - contentInsets.left() - contentInsets.right() - inset.left() - inset.right() - itemHorizontalMargin;
    const double step = item.width() + itemHorizontalMargin;
    // The last item needs no margin after it, so one is added back. With width 320, no insets,
    // margin 10 and item width 90, available is 310 and step 100: 320 / 100 gives 3 per row, at x
    // 10, 110 and 210. The minimum of 1 keeps the divisions below valid in a narrow view.
    const size_t perRow = step > 0 ? size_t(std::max(1.0, std::floor((available + itemHorizontalMargin) / step))) : 1;
    for (size_t i = 0; i < shown_.size(); ++i) {
        // A null item keeps its slot, leaving a gap, so positions still match indexes.
        if (!shown_[i]) continue;
        const size_t row = i / perRow, column = i % perRow;
        const double x = contentInsets.left() + inset.left() + itemHorizontalMargin + double(column) * step;
        const double y = contentInsets.top() + inset.top() + double(row) * (item.height() + itemVerticalSpacing);
        shown_[i]->setGeometry(QRectF(x, y, item.width(), item.height()).toRect());
        shown_[i]->show();
    }
}

void GridView::selectItemAtIndex(size_t index) {
    if (index >= shown_.size()) return;
    selected_ = index;
    if (delegate) delegate->gridViewDidSelectItemAtIndex(*this, index);
}

void GridView::moveLeft() {
    if (shown_.empty()) return;
    // Without a selection both moves pick the first item; at either end they select the same item
    // again, which tells the delegate again.
    selectItemAtIndex(selected_ && *selected_ > 0 ? *selected_ - 1 : 0);
}

void GridView::moveRight() {
    if (shown_.empty()) return;
    selectItemAtIndex(selected_ ? std::min(*selected_ + 1, shown_.size() - 1) : 0);
}

QWidget* GridView::itemAtIndex(size_t index) const { return index < shown_.size() ? shown_[index].data() : nullptr; }

QRect GridView::rectForItemAtIndex(size_t index) const {
    QWidget* item = itemAtIndex(index);
    return item ? item->geometry() : QRect();
}

QRect GridView::visibleRect() const {
    if (!parentWidget()) return rect();
    // The parent's area in this view's coordinates: placed at y -200 in a parent 400 high, the
    // view shows its rows from 200 up to 600.
    return rect().intersected(QRect(mapFromParent(QPoint(0, 0)), parentWidget()->size()));
}

std::vector<size_t> GridView::indexesForVisibleItems() const {
    std::vector<size_t> out;
    const QRect v = visibleRect();
    for (size_t i = 0; i < shown_.size(); ++i)
        if (shown_[i] && shown_[i]->geometry().intersects(v)) out.push_back(i);
    return out;
}

bool GridView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        for (size_t i = 0; i < shown_.size(); ++i)
            if (shown_[i] == watched) {
                // The loop ends right after this, as the delegate may reload and rebuild shown_.
                selectItemAtIndex(i);
                break;
            }
    // The press is not consumed, so the item still receives it.
    return QWidget::eventFilter(watched, event);
}

void GridView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

}  // namespace ns
