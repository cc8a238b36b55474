/*
 * Declares the controller that acts as data source and delegate of its own grid. It shares the
 * model and the thumbnail store with the page that creates it, and turns model changes into
 * reloads and cell buttons into deletions.
 */
#pragma once

#include <memory>
#include <vector>

#include "Platform/AppKit/Qt/ViewController.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/URL.h"
#include "Platform/VXServices/Qt/VXBatchCollectionView.h"

class VXBatchPreviewCollectionDelegate;
class VXBatchPreviewModel;
class VXThumbBatchPreview;

// The grid of every input image (single-image mode).
class VXBatchPreviewCollectionViewConrtoller : public ns::ViewController, public VXSCollectionViewDataSource,
                                               public VXSCollectionViewDelegate {
public:
    VXBatchPreviewCollectionViewConrtoller(std::shared_ptr<VXBatchPreviewModel> model, std::shared_ptr<VXThumbBatchPreview> thumbs,
                                           VXBatchPreviewCollectionDelegate* delegate);

    VXBatchCollectionView* collectionView();
    void reloadData();
    void scrollTop();
    void cellSelected(const ns::Notification& notification);
    void deleteUrls(const std::vector<ns::URL>& urls);
    // The delete button of the cell showing `url`: the whole selection when the cell is in it.
    void deleteCellURL(const ns::URL& url);

    size_t numberOfCellsInCollectionView(VXBatchCollectionView&) override;
    // With the spacing and insets below, three cells in a row take 16 + 3 * 134 + 2 * 4 + 16 = 442
    // units of width.
    QSizeF sizeForCellInCollectionView(VXBatchCollectionView&) override { return {134, 90}; }
    QSizeF spacingBetweenCells(VXBatchCollectionView&) override { return {4, 4}; }
    QMarginsF insetsForCollectionView(VXBatchCollectionView&) override { return {16, 15, 16, 15}; }
    VXBatchPreviewCell* collectionView(VXBatchCollectionView& view, size_t cellForItemAtIndex) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    std::shared_ptr<VXBatchPreviewModel> previewModel_;
    std::shared_ptr<VXThumbBatchPreview> batchThumb_;
    // Not owned. It may be null, and then keys are not passed on.
    VXBatchPreviewCollectionDelegate* delegate_ = nullptr;
    VXBatchCollectionView* collectionView_ = nullptr;
    // The URLs as of the last reloadData. Count and cells both come from here, so they agree with
    // each other even when the parsing queue adds to the model in between.
    std::vector<ns::URL> shownURLs_;
    ns::Observation selectionObservation_;
};
