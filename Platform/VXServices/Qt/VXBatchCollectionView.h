#pragma once

#include <QMarginsF>
#include <QPointer>
#include <QScrollArea>
#include <QSizeF>
#include <functional>
#include <set>
#include <vector>

class QKeyEvent;
class VXBatchCollectionView;
class VXBatchPreviewCell;

class VXSCollectionViewDataSource {
public:
    virtual ~VXSCollectionViewDataSource() = default;
    virtual size_t numberOfCellsInCollectionView(VXBatchCollectionView& view) = 0;
    virtual QSizeF sizeForCellInCollectionView(VXBatchCollectionView& view) = 0;
    virtual QSizeF spacingBetweenCells(VXBatchCollectionView& view) = 0;
    virtual QMarginsF insetsForCollectionView(VXBatchCollectionView& view) = 0;
    virtual VXBatchPreviewCell* collectionView(VXBatchCollectionView& view, size_t cellForItemAtIndex) = 0;
};

class VXSCollectionViewDelegate {
public:
    virtual ~VXSCollectionViewDelegate() = default;
};

// A scrolling grid of batch thumbnails, filled row by row as wide as it is; cells are kept and
// reused by index across reloads. Main thread.
class VXBatchCollectionView : public QScrollArea {
public:
    explicit VXBatchCollectionView(QWidget* parent = nullptr);

    VXSCollectionViewDataSource* dataSource = nullptr;
    VXSCollectionViewDelegate* delegate = nullptr;
    // Makes a new cell when the grid needs one more.
    std::function<VXBatchPreviewCell*()> cellCreationBlock;
    std::function<void(QKeyEvent*)> keyDownHandler;

    void reloadData();
    void selectCellAtIndex(size_t index);
    void deselectCellAtIndex(size_t index);
    std::set<size_t> indexesForSelectedCells() const;
    // The cell at the index, prepared for reuse.
    VXBatchPreviewCell* dequeueReusableCellAtIndex(size_t index);
    // The cells shown, by index.
    std::vector<VXBatchPreviewCell*> visibleCells() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutCells();
    QWidget* content_ = nullptr;
    std::vector<QPointer<VXBatchPreviewCell>> cells_;
    size_t shown_ = 0;
};
