#pragma once

#include <QMarginsF>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <vector>

#include "Platform/Foundation/URL.h"

class VXCorvaneBatchCollectionView;
class VXVelmoraBatchPreviewCell;

class VXCorvaneBatchCollectionViewDataSource {
public:
    virtual ~VXCorvaneBatchCollectionViewDataSource() = default;
    virtual size_t cellsInRowInCollectionView(VXCorvaneBatchCollectionView&) = 0;
    virtual QSizeF sizeOfCellInCollectionView(VXCorvaneBatchCollectionView&) = 0;
    virtual QSizeF spacingBetweenCellsInCollectionView(VXCorvaneBatchCollectionView&) = 0;
    virtual QMarginsF insetsInCollectionView(VXCorvaneBatchCollectionView&) = 0;
};

class VXCorvaneBatchCollectionViewDelegate {
public:
    virtual ~VXCorvaneBatchCollectionViewDelegate() = default;
    virtual VXVelmoraBatchPreviewCell* collectionView(VXCorvaneBatchCollectionView& view, const ns::URL& viewForItem) = 0;
};

// The grid of one bracket row: its cells in lines of a fixed count, as tall as its lines.
class VXCorvaneBatchCollectionView : public QWidget {
public:
    explicit VXCorvaneBatchCollectionView(QWidget* parent = nullptr);

    VXCorvaneBatchCollectionViewDataSource* dataSource = nullptr;
    VXCorvaneBatchCollectionViewDelegate* delegate = nullptr;
    // The URLs deleted and whether they are the grid's selection.
    std::function<void(const std::vector<ns::URL>&, bool selection)> deleteCallback;

    const std::vector<ns::URL>& items() const { return items_; }
    const std::vector<VXVelmoraBatchPreviewCell*>& cells() const { return cells_; }
    void setItems(const std::vector<ns::URL>& items);
    std::vector<ns::URL> selectedUrls() const;
    void updateView();
    void removeCellForURL(const ns::URL& url);
    // The delete button of the cell showing `url`.
    void cellAskedToDelete(const ns::URL& url);

protected:
    void resizeEvent(QResizeEvent*) override { updateView(); }

private:
    std::vector<ns::URL> items_;
    std::vector<VXVelmoraBatchPreviewCell*> cells_;
};
