/*
 * Shows the model's brackets as a scrolling column of rows, each with a grid of thumbnails.
 * reloadData throws the rows away and builds new ones from the model, and the grids then ask this
 * controller for their cells. Deletes and drops travel the other way: callbacks from a row or grid
 * change the model, and a delete also drops the thumbnails and rebuilds the list. A row's position
 * in rows_ is its bracket's index in the model, which drops rely on, so the list must be reloaded
 * when the brackets change.
 */
#include "Classes/Application/UserStories/BatchProcessing/VXBatchPreviewBracketViewController.h"

#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "Classes/Application/UserStories/BatchProcessing/VXBatchPreviewCollectionDelegate.h"
#include "Classes/Application/UserStories/BatchProcessing/VXBatchPreviewModel.h"
#include "Classes/Application/UserStories/BatchProcessing/VXThumbBatchPreview.h"
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchPreviewCell.h"
#include "Classes/Common/KLCommon+Popovers.h"

namespace {

// Keys typed anywhere in the list reach the input page.
class KeyForwardingScrollArea : public QScrollArea {
public:
    VXBatchPreviewCollectionDelegate* delegate = nullptr;

protected:
    // With a delegate set, even the arrow and page keys go to it instead of scrolling the list.
    // Accepting the event keeps it from travelling on to the parent widgets.
    void keyPressEvent(QKeyEvent* event) override {
        if (!delegate) {
            QScrollArea::keyPressEvent(event);
            return;
        }
        delegate->previewCollection(event);
        event->accept();
    }
};

}  // namespace

// The model and the thumbnails are used without a null check, so both must be given; the delegate
// may be null.
VXBatchPreviewBracketViewController::VXBatchPreviewBracketViewController(std::shared_ptr<VXBatchPreviewModel> model,
                                                                         std::shared_ptr<VXThumbBatchPreview> thumbs,
                                                                         VXBatchPreviewCollectionDelegate* delegate)
    : previewModel_(std::move(model)), batchThumb_(std::move(thumbs)), delegate_(delegate) {}

void VXBatchPreviewBracketViewController::loadView() {
    auto* scroll = new KeyForwardingScrollArea;
    scroll->delegate = delegate_;
    scroll_ = scroll;
    scroll_->setObjectName("VXBatchPreviewBracketList");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setFocusPolicy(Qt::StrongFocus);
    tableView_ = new QWidget;
    rowsLayout_ = new QVBoxLayout(tableView_);
    rowsLayout_->setContentsMargins(0, 0, 10, 0);
    rowsLayout_->setSpacing(0);
    // The stretch stays last and takes up the spare height, so that a few rows sit at the top
    // instead of spreading out. New rows are inserted before it.
    rowsLayout_->addStretch(1);
    scroll_->setWidget(tableView_);
    KLCommon::applyScroller(0, scroll_);
    setView(scroll_);
}

size_t VXBatchPreviewBracketViewController::numberOfRows() const { return previewModel_->brackets().size(); }

// An empty bracket or a row out of range counts as one item, which also keeps n - 1 from wrapping.
// Three items need one line and 133 points; four need two lines, 180 + 4 + 43 = 227.
int VXBatchPreviewBracketViewController::heightOfRow(size_t row) const {
    const auto brackets = previewModel_->brackets();
    const size_t n = row < brackets.size() ? std::max<size_t>(1, brackets[row].size()) : 1;
    const int lines = int((n - 1) / 3 + 1);
    return 0 + lines * 90 + (lines - 1) * 4 + 43;
}

// Rows already destroyed are left out, so a position in this list need not match a bracket index.
std::vector<VXCorvaneBracketCellView*> VXBatchPreviewBracketViewController::rows() const {
    std::vector<VXCorvaneBracketCellView*> out;
    for (const auto& r : rows_)
        if (r) out.push_back(r);
    return out;
}

// Wires up one bracket's row and records its grid in collectionViews_; the caller records the row
// itself. The callbacks hold a plain pointer to this controller, which must therefore outlive
// them.
VXCorvaneBracketCellView* VXBatchPreviewBracketViewController::makeRow(size_t row, const std::vector<ns::URL>& bracket) {
    auto* cell = new VXCorvaneBracketCellView(tableView_);
    cell->setFixedHeight(heightOfRow(row));
    VXCorvaneBatchCollectionView* grid = cell->bracketCollectionView();
    // Delegate and data source are set before the items, so both are in place if the grid asks for
    // cells.
    grid->delegate = this;
    grid->dataSource = this;
    grid->setItems(bracket);
    cell->delegate = this;
    cell->setTitle(bracket.empty() ? std::string() : bracket.front().lastPathComponent());
    cell->bracketDeleteBlock = [this](const std::vector<ns::URL>& urls) { deleteUrls(urls); };
    cell->showViewCreateBracketAbove = row == 0;
    grid->deleteCallback = [this](const std::vector<ns::URL>& urls, bool selection) {
        // With A clicked and A, B selected in one bracket and C in another, the list becomes A, B,
        // C; the search keeps A from being added twice.
        std::vector<ns::URL> all = urls;
        // A selection spans the brackets.
        if (selection)
            for (const auto& g : collectionViews_)
                if (g)
                    for (const ns::URL& u : g->selectedUrls())
                        if (std::find(all.begin(), all.end(), u) == all.end()) all.push_back(u);
        deleteUrls(all);
    };
    collectionViews_.emplace_back(grid);
    return cell;
}

void VXBatchPreviewBracketViewController::reloadData() {
    // Makes sure loadView has run, since the rows need rowsLayout_.
    view();
    collectionViews_.clear();
    // The row whose drop or delete asked for this reload is still in its own handler.
    for (auto& r : rows_)
        if (r) {
            // A hidden widget takes no room in the layout, so the old rows do not show beside the
            // new ones until they are deleted.
            r->hide();
            r->deleteLater();
        }
    rows_.clear();
    const auto brackets = previewModel_->brackets();
    for (size_t i = 0; i < brackets.size(); ++i) {
        auto* row = makeRow(i, brackets[i]);
        rowsLayout_->insertWidget(int(i), row);
        rows_.emplace_back(row);
    }
}

void VXBatchPreviewBracketViewController::scrollTop() {
    view();
    scroll_->verticalScrollBar()->setValue(0);
}

// The model must lose the files before the reload, or their rows would be built again.
void VXBatchPreviewBracketViewController::deleteUrls(const std::vector<ns::URL>& urls) {
    batchThumb_->removeURLs(urls);
    previewModel_->removeURLs(urls);
    reloadData();
}

// Changes the model but, unlike deleteUrls, does not rebuild the rows itself. An unknown drag type
// moves nothing.
void VXBatchPreviewBracketViewController::moveURL(const ns::URL& url, size_t toBracket, int dragType) {
    switch (dragType) {
    case VXCorvaneBracketCellView::DragTypeInto: previewModel_->moveURL(url, toBracket); break;
    case VXCorvaneBracketCellView::DragTypeAbove: previewModel_->createBracketAbove(toBracket, url); break;
    case VXCorvaneBracketCellView::DragTypeBelow: previewModel_->createBracketBelow(toBracket, url); break;
    default: break;
    }
}

// Makes a new cell on each call. A missing thumbnail shows the spinner, and the selection is read
// from the model so that it survives a rebuild.
VXVelmoraBatchPreviewCell* VXBatchPreviewBracketViewController::collectionView(VXCorvaneBatchCollectionView&, const ns::URL& url) {
    auto* cell = VXBatchPreviewCell::loadFromXib<VXVelmoraBatchPreviewCell>();
    cell->imagePreview()->clear();
    cell->setImageURL(url);
    if (const auto thumb = batchThumb_->imageForURL(url))
        cell->setImage(*thumb);
    else
        cell->showSpinner();
    const auto selected = previewModel_->selectedURLs();
    cell->setSelected(std::find(selected.begin(), selected.end(), url) != selected.end());
    return cell;
}

// Turns the row that took the drop into a bracket index: a drop below the second row calls
// createBracketBelow with 1. A cell that is no longer in rows_ matches nothing and the drop is
// ignored.
void VXBatchPreviewBracketViewController::itemAtURL(const ns::URL& url, VXCorvaneBracketCellView& cell, int dragType) {
    const auto urls = previewModel_->URLs();
    // A file that left the model meanwhile is not moved.
    if (std::find(urls.begin(), urls.end(), url) == urls.end()) return;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i] == &cell) {
            moveURL(url, i, dragType);
            return;
        }
}
