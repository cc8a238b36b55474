#pragma once

#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <vector>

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
};

class VXSOutlineViewDelegate {
public:
    virtual ~VXSOutlineViewDelegate() = default;
    // The row's view; the outline shows it but does not own it.
    virtual QWidget* outlineViewViewForItem(VXSOutlineView& outline, VXSOutlineItem item) = 0;
    virtual double outlineViewHeightOfRowByItem(VXSOutlineView& outline, VXSOutlineItem item) = 0;
    virtual bool outlineViewShouldExpandItem(VXSOutlineView&, VXSOutlineItem) { return true; }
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

private:
    struct Row {
        VXSOutlineItem item;
        QPointer<QWidget> view;
        double top, height;
    };
    void collect(VXSOutlineItem item, double& y, std::vector<Row>& rows, int depth);
    void layoutRows();
    void reloadOnce();
    bool reloading_ = false;
    bool reloadAgain_ = false;

    std::vector<Row> rows_;
    std::vector<VXSOutlineItem> expanded_;
    double contentHeight_ = 0;
    bool scrollEnabled_ = true;
};
