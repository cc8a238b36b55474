#pragma once

#include <QMarginsF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ns {

class GridView;

// Where a grid view's items come from: their count and each item's widget (one section).
class GridViewDataSource {
public:
    virtual ~GridViewDataSource() = default;
    virtual size_t numberOfItemsInGridView(GridView& grid) = 0;
    virtual QWidget* gridViewItemAtIndex(GridView& grid, size_t index) = 0;
};

// What the grid layout asks of its delegate on every pass: the size of every item, the section
// insets (left and right, top and bottom) and the visible size.
class GridViewLayoutDelegate {
public:
    virtual ~GridViewLayoutDelegate() = default;
    virtual QSizeF sizeForItemInGridView(GridView& grid) = 0;
    virtual QMarginsF insetForSectionInGridView(GridView& grid) = 0;
    virtual QSizeF visibleSizeOfGridView(GridView& grid) = 0;
};

// Told about the user's choices and the grid's own moves; every method has a default.
class GridViewDelegate {
public:
    virtual ~GridViewDelegate() = default;
    // A click, an arrow move or selectItemAtIndex chose the item.
    virtual void gridViewDidSelectItemAtIndex(GridView&, size_t) {}
    // The grid scrolled the item into view (or found it there).
    virtual void gridViewDidScrollToItemAtIndex(GridView&, size_t) {}
    // A reload handed the item widget to the index.
    virtual void gridViewDidUpdateMapForItem(GridView&, QWidget*, size_t) {}
};

// A grid of equally sized item widgets laid out row by row from the top left inset, with a fixed
// horizontal margin between items and vertical spacing between rows. Items are reused by
// identifier across reloads. Main thread.
class GridView : public QWidget {
public:
    explicit GridView(QWidget* parent = nullptr);

    GridViewDataSource* dataSource = nullptr;
    GridViewLayoutDelegate* layoutDelegate = nullptr;
    GridViewDelegate* delegate = nullptr;
    double itemHorizontalMargin = 0;
    double itemVerticalSpacing = 0;
    // Kept clear around the grid's content.
    QMarginsF contentInsets;

    using ItemFactory = std::function<QWidget*()>;
    void registerItem(const std::string& identifier, ItemFactory factory);
    // An item not shown since the last reload, or a new one.
    QWidget* makeItemWithIdentifier(const std::string& identifier);

    void reloadData();
    void relayout();
    const std::vector<QPointer<QWidget>>& visibleItems() const { return shown_; }

    // One selected item at most; a reload keeps the index while it is still there.
    std::optional<size_t> selectedIndex() const { return selected_; }
    // Selects the item and tells the delegate, as a click does; past the end nothing happens.
    void selectItemAtIndex(size_t index);
    void deselectAll() { selected_.reset(); }
    // The selection one item to the left or right (the first item when none is selected).
    void moveLeft();
    void moveRight();
    QWidget* itemAtIndex(size_t index) const;
    // In the grid's own coordinates; empty past the end.
    QRect rectForItemAtIndex(size_t index) const;
    // The part of the grid its parent shows (in a scroll area: the viewport's part).
    QRect visibleRect() const;
    // The items that lie at least partly in the visible part, in order.
    std::vector<size_t> indexesForVisibleItems() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pool {
        ItemFactory factory;
        std::vector<QPointer<QWidget>> items;
        size_t used = 0;
    };
    std::map<std::string, Pool> pools_;
    std::vector<QPointer<QWidget>> shown_;
    std::optional<size_t> selected_;
};

}  // namespace ns
