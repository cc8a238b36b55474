/*
 * Declares the controller that stands between the batch preview model and the bracket rows. It
 * serves each grid as delegate and data source, giving it layout numbers and cells, and receives
 * the rows' drops. The view is built lazily by loadView, and the row and grid lists hold guarded
 * pointers, because Qt's parent widgets own the widgets.
 */
#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "Classes/Application/UserStories/BatchProcessing/VXCorvaneBatchCollectionView.h"
#include "Classes/Application/UserStories/BatchProcessing/VXCorvaneBracketCellView.h"
#include "Platform/AppKit/Qt/ViewController.h"

class QScrollArea;
class QVBoxLayout;
class VXBatchPreviewCollectionDelegate;
class VXBatchPreviewModel;
class VXThumbBatchPreview;

// The bracket list (bracket mode): one row per bracket, rebuilt on every reload.
class VXBatchPreviewBracketViewController : public ns::ViewController,
                                            public VXCorvaneBatchCollectionViewDelegate,
                                            public VXCorvaneBatchCollectionViewDataSource,
                                            public VXCorvaneBracketCellViewDelegate {
public:
    VXBatchPreviewBracketViewController(std::shared_ptr<VXBatchPreviewModel> model, std::shared_ptr<VXThumbBatchPreview> thumbs,
                                        VXBatchPreviewCollectionDelegate* delegate);

    // Safe to call from a row's own handler, since old rows are deleted later; pointers from
    // rows() should not be kept across it.
    void reloadData();
    void scrollTop();
    void deleteUrls(const std::vector<ns::URL>& urls);
    void moveURL(const ns::URL& url, size_t toBracket, int withDragType);

    size_t numberOfRows() const;
    // Whole points: 90 × lines + 4 × (lines − 1) + 43.
    int heightOfRow(size_t row) const;
    std::vector<VXCorvaneBracketCellView*> rows() const;
    const std::vector<QPointer<VXCorvaneBatchCollectionView>>& collectionViews() const { return collectionViews_; }

    // Columns, cell height and vertical spacing are repeated as 3, 90 and 4 in heightOfRow, so a
    // change here needs the same change there.
    size_t cellsInRowInCollectionView(VXCorvaneBatchCollectionView&) override { return 3; }
    QSizeF sizeOfCellInCollectionView(VXCorvaneBatchCollectionView&) override { return {134, 90}; }
    QSizeF spacingBetweenCellsInCollectionView(VXCorvaneBatchCollectionView&) override { return {4, 4}; }
    QMarginsF insetsInCollectionView(VXCorvaneBatchCollectionView&) override { return {16, 0, 0, 0}; }
    VXVelmoraBatchPreviewCell* collectionView(VXCorvaneBatchCollectionView& view, const ns::URL& viewForItem) override;
    void itemAtURL(const ns::URL& url, VXCorvaneBracketCellView& didMoveToCell, int dragType) override;

protected:
    void loadView() override;

private:
    VXCorvaneBracketCellView* makeRow(size_t row, const std::vector<ns::URL>& bracket);

    std::shared_ptr<VXBatchPreviewModel> previewModel_;
    std::shared_ptr<VXThumbBatchPreview> batchThumb_;
    // Not owned; it must outlive the list, which passes key presses to it.
    VXBatchPreviewCollectionDelegate* delegate_ = nullptr;
    // This and the next two are null until loadView has run, so methods that use them call view()
    // first.
    QScrollArea* scroll_ = nullptr;
    QWidget* tableView_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    // In bracket order, as itemAtURL needs; an entry turns null when its widget is destroyed.
    std::vector<QPointer<VXCorvaneBracketCellView>> rows_;
    std::vector<QPointer<VXCorvaneBatchCollectionView>> collectionViews_;
};
