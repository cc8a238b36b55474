#pragma once

#include <QMarginsF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <map>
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

// A grid of equally sized item widgets laid out row by row from the top left inset, with a fixed
// horizontal margin between items and vertical spacing between rows. Items are reused by
// identifier across reloads. Main thread.
class GridView : public QWidget {
public:
    explicit GridView(QWidget* parent = nullptr);

    GridViewDataSource* dataSource = nullptr;
    GridViewLayoutDelegate* layoutDelegate = nullptr;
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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Pool {
        ItemFactory factory;
        std::vector<QPointer<QWidget>> items;
        size_t used = 0;
    };
    std::map<std::string, Pool> pools_;
    std::vector<QPointer<QWidget>> shown_;
};

}  // namespace ns
