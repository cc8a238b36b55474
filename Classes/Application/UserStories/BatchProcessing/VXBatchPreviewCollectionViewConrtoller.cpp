/*
 * Feeds a thumbnail grid from the shared model and carries selection and deletes between the two.
 * reloadData copies the model's URLs into shownURLs_, and the data source methods answer from that
 * copy. Selection arrives as VXBatchCellSelected notifications, which cellSelected turns into grid
 * indexes. A cell's delete button runs deleteCellURL and then deleteUrls, which drops thumbnails
 * and URLs and reloads. Keys pressed in the grid are passed to the delegate.
 */
#include "Classes/Application/UserStories/BatchProcessing/VXBatchPreviewCollectionViewConrtoller.h"

#include <QScrollBar>
#include <algorithm>

#include "Classes/Application/UserStories/BatchProcessing/VXBatchPreviewCollectionDelegate.h"
#include "Classes/Application/UserStories/BatchProcessing/VXBatchPreviewModel.h"
#include "Classes/Application/UserStories/BatchProcessing/VXThumbBatchPreview.h"
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchPreviewCell.h"
#include "Classes/Common/KLCommon+Popovers.h"

VXBatchPreviewCollectionViewConrtoller::VXBatchPreviewCollectionViewConrtoller(std::shared_ptr<VXBatchPreviewModel> model,
                                                                               std::shared_ptr<VXThumbBatchPreview> thumbs,
                                                                               VXBatchPreviewCollectionDelegate* delegate)
    : previewModel_(std::move(model)), batchThumb_(std::move(thumbs)), delegate_(delegate) {}

void VXBatchPreviewCollectionViewConrtoller::loadView() {
    collectionView_ = new VXBatchCollectionView;
    collectionView_->setObjectName("VXBatchPreviewCollectionView");
    setView(collectionView_);
}

void VXBatchPreviewCollectionViewConrtoller::viewDidLoad() {
    selectionObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
        VXBatchCellSelected, nullptr, [this](const ns::Notification& n) { cellSelected(n); });
    KLCommon::applyScroller(0, collectionView_);
    collectionView_->dataSource = this;
    collectionView_->delegate = this;
    // The grid makes its cells through this block, all of one class; the static_cast in the data
    // source method relies on that.
    collectionView_->cellCreationBlock = [this]() -> VXBatchPreviewCell* {
        auto* cell = VXBatchPreviewCell::loadFromXib<VXVelmoraBatchPreviewCell>();
        cell->deleteCallback = [this](const ns::URL& url) { deleteCellURL(url); };
        return cell;
    };
    collectionView_->keyDownHandler = [this](QKeyEvent* event) {
        if (delegate_) delegate_->previewCollection(event);
    };
}

// Asking for view() first makes sure loadView has run, since collectionView_ is null until then.
VXBatchCollectionView* VXBatchPreviewCollectionViewConrtoller::collectionView() {
    view();
    return collectionView_;
}

// The copy is taken before the grid asks for its count. Selection is put back afterwards by URL,
// because positions shift: with A, B, C and C selected, removing A moves C from index 2 to 1. A
// selected URL that is not in the list is passed over.
void VXBatchPreviewCollectionViewConrtoller::reloadData() {
    shownURLs_ = previewModel_->URLs();
    collectionView()->reloadData();
    for (const ns::URL& url : previewModel_->selectedURLs()) {
        const auto at = std::find(shownURLs_.begin(), shownURLs_.end(), url);
        if (at != shownURLs_.end()) collectionView_->selectCellAtIndex(size_t(at - shownURLs_.begin()));
    }
}

void VXBatchPreviewCollectionViewConrtoller::scrollTop() { collectionView()->verticalScrollBar()->setValue(0); }

// The notification carries the URL as text, so it is matched by absoluteString. Missing fields, or
// a URL outside the model's list, leave the grid as it is.
void VXBatchPreviewCollectionViewConrtoller::cellSelected(const ns::Notification& notification) {
    const ns::Value* url = ns::find(notification.userInfo, "url");
    const ns::Value* selected = ns::find(notification.userInfo, "selected");
    if (!url || !url->asString() || !selected) return;
    const auto urls = previewModel_->URLs();
    const auto at = std::find_if(urls.begin(), urls.end(), [&](const ns::URL& u) { return u.absoluteString() == *url->asString(); });
    if (at == urls.end()) return;
    const size_t index = size_t(at - urls.begin());
    if (selected->boolValue())
        collectionView()->selectCellAtIndex(index);
    else
        collectionView()->deselectCellAtIndex(index);
}

// The model must drop the URLs before reloadData, which copies its list from there.
void VXBatchPreviewCollectionViewConrtoller::deleteUrls(const std::vector<ns::URL>& urls) {
    batchThumb_->removeURLs(urls);
    previewModel_->removeURLs(urls);
    reloadData();
}

// With A, B, C shown and A and C selected, the button on C deletes both, while the button on B
// deletes just B.
void VXBatchPreviewCollectionViewConrtoller::deleteCellURL(const ns::URL& url) {
    const auto urls = previewModel_->URLs();
    const auto at = std::find(urls.begin(), urls.end(), url);
    const auto selected = collectionView()->indexesForSelectedCells();
    if (at != urls.end() && selected.count(size_t(at - urls.begin()))) {
        std::vector<ns::URL> chosen;
        // Indexes come from the grid but URLs from the model's current list, so the bound keeps a
        // longer grid from reading past the end.
        for (size_t i : selected)
            if (i < urls.size()) chosen.push_back(urls[i]);
        deleteUrls(chosen);
    } else {
        deleteUrls({url});
    }
}

size_t VXBatchPreviewCollectionViewConrtoller::numberOfCellsInCollectionView(VXBatchCollectionView&) { return shownURLs_.size(); }

VXBatchPreviewCell* VXBatchPreviewCollectionViewConrtoller::collectionView(VXBatchCollectionView& view, size_t index) {
    auto* cell = static_cast<VXVelmoraBatchPreviewCell*>(view.dequeueReusableCellAtIndex(index));
    if (!cell || index >= shownURLs_.size()) return cell;
    // A reused cell may still hold another URL's picture, so it is emptied before the new URL is
    // set.
    cell->imagePreview()->clear();
    const ns::URL& url = shownURLs_[index];
    cell->setImageURL(url);
    if (const auto thumb = batchThumb_->imageForURL(url))
        cell->setImage(*thumb);
    else
        cell->showSpinner();
    return cell;
}
