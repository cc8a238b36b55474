#include "Platform/VXServices/Qt/VXSOutlineView.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"

VXSOutlineView::VXSOutlineView(QWidget* parent) : QWidget(parent) {}

VXSOutlineView::~VXSOutlineView() {
    if (settle_) ns::RunLoop::main().cancelPerform(settle_);
    // The rows belong to their controllers: they leave with the outline's children only if the
    // controllers are gone already.
    for (Row& r : rows_)
        if (r.view && r.view->parent() == this) r.view->setParent(nullptr);
}

void VXSOutlineView::collect(VXSOutlineItem item, double& y, std::vector<Row>& rows, int depth) {
    // Items nested deeper than this come from a data source that lists an item inside itself.
    if (depth > 64 || !dataSource) return;
    const bool pooled = !item && !pool_.empty();
    const std::size_t n = pooled ? pool_.size() : dataSource->outlineViewNumberOfChildrenOfItem(*this, item);
    for (std::size_t i = 0; i < n; ++i) {
        VXSOutlineItem child = pooled ? pool_[i] : dataSource->outlineViewChildOfItem(*this, i, item);
        QWidget* view = delegate ? delegate->outlineViewViewForItem(*this, child) : nullptr;
        const bool hidden = delegate && delegate->outlineViewIsViewHiddenForItem(*this, child);
        double h = delegate && !hidden ? delegate->outlineViewHeightOfRowByItem(*this, child) : 0;
        if (!(h > 0) || !std::isfinite(h)) h = 0;
        rows.push_back({child, view, y, h, hidden});
        y += h;
        if (!hidden && h > 0) {
            const double offset = delegate ? delegate->outlineViewBottomOffsetForItem(*this, child) : 0;
            if (std::isfinite(offset)) y = std::max(0.0, y + offset);
        }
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
    if (!poolMade_ && dataSource) {
        const std::size_t n = dataSource->outlineViewNumberOfPreloadChildsForItem(*this, nullptr);
        poolMade_ = n > 0;
        pool_.clear();
        pool_.reserve(n);
        for (std::size_t i = 0; i < n; ++i) pool_.push_back(dataSource->outlineViewChildOfItem(*this, i, nullptr));
    }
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
    // The last row's overlap reaches past the content, not into a row below it.
    double bottom = 0;
    for (const Row& r : rows_) bottom = std::max(bottom, r.top + r.height);
    contentHeight_ = std::max(y, bottom);
    for (Row& r : rows_)
        if (r.view) {
            if (r.view->parent() != this) r.view->setParent(this);
            r.view->setVisible(!r.hidden);
        }
    layoutRows();
    updateGeometry();
}

void VXSOutlineView::reconfigureItems() {
    if (!poolMade_) reloadOnce();
    if (dataSource)
        for (std::size_t i = 0; i < pool_.size(); ++i) dataSource->outlineViewReconfigureItem(*this, pool_[i], i);
    reloadData();
}

bool VXSOutlineView::dropItem(std::size_t from, std::size_t to) {
    if (!dataSource || from == to) return false;
    const std::size_t count = pool_.empty() ? dataSource->outlineViewNumberOfChildrenOfItem(*this, nullptr) : pool_.size();
    if (from >= count || to >= count) return false;
    VXSOutlineItem item = pool_.empty() ? dataSource->outlineViewChildOfItem(*this, from, nullptr) : pool_[from];
    if (!dataSource->outlineViewIsItemDragable(*this, item)) return false;
    // Rows from the first non-draggable one on neither move nor take a dropped row.
    if (auto fence = dataSource->outlineViewIndexOfFirstNonDraggableItemForItem(*this, nullptr); fence && (from >= *fence || to >= *fence))
        return false;
    if (!dataSource->outlineViewShouldItemAcceptDropAtIndex(*this, item, to)) return false;
    dataSource->outlineViewDidDropItemFromIndex(*this, from, nullptr, to);
    return true;
}

std::optional<std::size_t> VXSOutlineView::rootIndexAt(double y) const {
    // Later rows lie over the foot of earlier ones, so the last row that holds the point wins.
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (!rows_[i].hidden && rows_[i].height > 0 && y >= rows_[i].top && y < rows_[i].top + rows_[i].height) found = i;
    return found;
}

void VXSOutlineView::mousePressEvent(QMouseEvent* event) {
    pressedRow_ = event->button() == Qt::LeftButton ? rootIndexAt(event->position().y()) : std::nullopt;
    // Only a press that may become a drag or a selection stays here; others go on to the views
    // around the outline (a panel's context click, say).
    const bool pooled = !pool_.empty();
    const bool draggable = pressedRow_ && dataSource && dataSource->outlineViewIsItemDragable(*this, rows_[*pressedRow_].item);
    if (!pressedRow_ || !(pooled || draggable)) {
        pressedRow_.reset();
        event->ignore();
        return;
    }
    event->accept();
}

void VXSOutlineView::mouseReleaseEvent(QMouseEvent* event) {
    const auto from = pressedRow_;
    pressedRow_.reset();
    const auto to = rootIndexAt(event->position().y());
    if (!from || !to) return;
    if (*from == *to) {
        if (delegate) delegate->outlineViewDidSelectItemAtIndex(*this, *from);
        return;
    }
    dropItem(*from, *to);
}

void VXSOutlineView::setEnclosingScrollArea(QScrollArea* area) {
    scrollArea_ = area;
    if (area) QObject::connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scrolled(); });
}

QScrollArea* VXSOutlineView::enclosingScrollArea() const { return scrollArea_; }

void VXSOutlineView::scrolled() {
    auto& loop = ns::RunLoop::main();
    if (settle_) loop.cancelPerform(settle_);
    if (!scrolling_) {
        scrolling_ = true;
        ns::NotificationCenter::defaultCenter().post(kVXSOutlineViewDidChangeStateScrollNotification, this, ns::Dictionary{{"status", true}});
    }
    QPointer<VXSOutlineView> self(this);
    settle_ = loop.perform(
        [self] {
            if (!self) return;
            self->settle_ = 0;
            self->scrolling_ = false;
            ns::NotificationCenter::defaultCenter().post(kVXSOutlineViewDidChangeStateScrollNotification, self.data(),
                                                         ns::Dictionary{{"status", false}});
        },
        kScrollSettleDelay);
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

namespace {

// The shade a row casts on the foot of the row it lies over.
class RowShadow : public QWidget {
public:
    explicit RowShadow(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0, 0, 0, 0));
        g.setColorAt(1, QColor(0, 0, 0, 110));
        QPainter(this).fillRect(rect(), g);
    }
};

}  // namespace

void VXSOutlineView::layoutRows() {
    std::size_t shadows = 0;
    const Row* above = nullptr;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        if (r.view) r.view->setGeometry(rectOfRow(i));
        if (r.hidden || !(r.height > 0)) continue;
        // A row laid over the foot of the one above shades it, just above its own top.
        if (above && r.view && r.top < above->top + above->height) {
            if (shadows == shadows_.size()) shadows_.push_back(new RowShadow(this));
            QWidget* shade = shadows_[shadows++];
            shade->setGeometry(0, int(std::lround(r.top)) - kShadowHeight, width(), kShadowHeight);
            shade->stackUnder(r.view);
            shade->show();
        }
        above = &r;
    }
    for (std::size_t i = shadows; i < shadows_.size(); ++i)
        if (shadows_[i]) shadows_[i]->hide();
}

std::size_t VXSOutlineView::shownShadowCount() const {
    std::size_t n = 0;
    for (const auto& s : shadows_)
        if (s && !s->isHidden()) ++n;
    return n;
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
