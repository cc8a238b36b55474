#pragma once

#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class QScrollArea;

// Posted by an outline whose enclosing scroll area starts or stops scrolling; "status" is true
// while it scrolls.
inline constexpr const char* kVXSOutlineViewDidChangeStateScrollNotification = "kVXSOutlineViewDidChangeStateScrollNotification";

class VXSOutlineView;

// An item of an outline is an identity chosen by its data source (a row's controller, say);
// nullptr is the root.
using VXSOutlineItem = const void*;

class VXSOutlineViewDataSource {
public:
    virtual ~VXSOutlineViewDataSource() = default;
    virtual std::size_t outlineViewNumberOfChildrenOfItem(VXSOutlineView& outline, VXSOutlineItem item) = 0;
    virtual VXSOutlineItem outlineViewChildOfItem(VXSOutlineView& outline, std::size_t index, VXSOutlineItem item) = 0;
    virtual bool outlineViewIsItemExpandable(VXSOutlineView&, VXSOutlineItem) { return false; }
    // A pool: that many children are asked for once and kept; reconfigureItems hands each its
    // index again instead of asking for new ones.
    virtual std::size_t outlineViewNumberOfPreloadChildsForItem(VXSOutlineView&, VXSOutlineItem) { return 0; }
    virtual void outlineViewReconfigureItem(VXSOutlineView&, VXSOutlineItem /*item*/, std::size_t /*index*/) {}
    // Dragging rows to another place among the root's children.
    virtual bool outlineViewIsItemDragable(VXSOutlineView&, VXSOutlineItem) { return false; }
    virtual std::optional<std::size_t> outlineViewIndexOfFirstNonDraggableItemForItem(VXSOutlineView&, VXSOutlineItem) {
        return std::nullopt;
    }
    virtual bool outlineViewShouldItemAcceptDropAtIndex(VXSOutlineView&, VXSOutlineItem, std::size_t) { return true; }
    virtual void outlineViewDidDropItemFromIndex(VXSOutlineView&, std::size_t /*from*/, VXSOutlineItem /*parent*/, std::size_t /*to*/) {}
};

class VXSOutlineViewDelegate {
public:
    virtual ~VXSOutlineViewDelegate() = default;
    // The row's view; the outline shows it but does not own it.
    virtual QWidget* outlineViewViewForItem(VXSOutlineView& outline, VXSOutlineItem item) = 0;
    virtual double outlineViewHeightOfRowByItem(VXSOutlineView& outline, VXSOutlineItem item) = 0;
    virtual bool outlineViewShouldExpandItem(VXSOutlineView&, VXSOutlineItem) { return true; }
    // A hidden row takes no room.
    virtual bool outlineViewIsViewHiddenForItem(VXSOutlineView&, VXSOutlineItem) { return false; }
    // Added to the row's bottom: a negative offset lays the next row over this one's foot.
    virtual double outlineViewBottomOffsetForItem(VXSOutlineView&, VXSOutlineItem) { return 0; }
    virtual void outlineViewDidSelectItemAtIndex(VXSOutlineView&, std::size_t) {}
};

// The framework's outline: the root's children as rows stacked from the top, each as high as the
// delegate says, as wide as the outline; expanded items show their children below them, indented
// by nothing (the panels' rows are flat). Rows are the delegate's views, laid out again on every
// reload and resize; a view no longer asked for is taken out. Without scrolling the outline is as
// high as its rows. Main thread.
class VXSOutlineView : public QWidget {
public:
    explicit VXSOutlineView(QWidget* parent = nullptr);
    ~VXSOutlineView() override;

    VXSOutlineViewDataSource* dataSource = nullptr;
    VXSOutlineViewDelegate* delegate = nullptr;

    void reloadData();
    // Hands every pooled row its index again, then lays the rows out.
    void reconfigureItems();
    std::size_t pooledItemCount() const { return pool_.size(); }
    VXSOutlineItem pooledItem(std::size_t index) const { return index < pool_.size() ? pool_[index] : nullptr; }
    // Moves the root's child at `from` to `to` when the data source's rules allow it; false
    // otherwise. Dragging a row with the mouse ends here.
    bool dropItem(std::size_t from, std::size_t to);
    // The scroll area that holds the outline: its scrolling is announced, and the outline
    // follows its width.
    void setEnclosingScrollArea(QScrollArea* area);
    QScrollArea* enclosingScrollArea() const;
    bool isScrolling() const { return scrolling_; }
    static constexpr double kScrollSettleDelay = 0.3;
    // Rows that lie over the foot of the row above shade it in a band this high.
    static constexpr int kShadowHeight = 6;
    std::size_t shownShadowCount() const;
    void expandItem(VXSOutlineItem item, bool expandChildren);
    // Scrolling off: wheel events go to the enclosing view.
    void setScrollEnabled(bool on) { scrollEnabled_ = on; }
    bool isScrollEnabled() const { return scrollEnabled_; }

    std::size_t numberOfRows() const { return rows_.size(); }
    VXSOutlineItem itemAtRow(std::size_t row) const { return row < rows_.size() ? rows_[row].item : nullptr; }
    QWidget* viewAtRow(std::size_t row) const { return row < rows_.size() ? rows_[row].view.data() : nullptr; }
    QRect rectOfRow(std::size_t row) const;
    double contentHeight() const { return contentHeight_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, int(contentHeight_)); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Row {
        VXSOutlineItem item;
        QPointer<QWidget> view;
        double top, height;
        bool hidden = false;
    };
    std::optional<std::size_t> rootIndexAt(double y) const;
    void scrolled();
    void collect(VXSOutlineItem item, double& y, std::vector<Row>& rows, int depth);
    void layoutRows();
    void reloadOnce();
    bool reloading_ = false;
    bool reloadAgain_ = false;

    std::vector<Row> rows_;
    std::vector<VXSOutlineItem> expanded_;
    double contentHeight_ = 0;
    bool scrollEnabled_ = true;
    std::vector<QPointer<QWidget>> shadows_;
    std::vector<VXSOutlineItem> pool_;
    bool poolMade_ = false;
    QPointer<QScrollArea> scrollArea_;
    bool scrolling_ = false;
    uint64_t settle_ = 0;
    std::optional<std::size_t> pressedRow_;
};
