/*
 * Feeds a grid view with one cell per bracket and works out the cell size that lets the whole set
 * fit without scrolling. reload takes a snapshot of the delegate's list into urls_; the item
 * count, the cells and the layout all read that snapshot. A removal only asks the delegate, so the
 * grid changes at the next reload. The grid's size question runs updateCellsParams, whose stored
 * results then answer the inset question.
 */
#include "Classes/Application/UserStories/HDRMerge/VXHDRPreviewController.h"

#include <QEvent>
#include <QVBoxLayout>
#include <cmath>

#include "Classes/Application/UserStories/HDRMerge/VXHDRPreviewItem.h"
#include "VXCore/Utils/VXImageUtils.h"

namespace {

// Reloads the grid each time its view appears.
class AppearWatcher : public QObject {
public:
    AppearWatcher(QWidget* view, std::function<void()> onAppear) : QObject(view), onAppear_(std::move(onAppear)) {
        view->installEventFilter(this);
    }
    // Returning false lets the view handle the event as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) onAppear_();
        return false;
    }

private:
    std::function<void()> onAppear_;
};

}  // namespace

std::shared_ptr<VXHDRPreviewController> VXHDRPreviewController::make() {
    return std::shared_ptr<VXHDRPreviewController>(new VXHDRPreviewController());
}

// The grid holds plain pointers to this controller, so they are cleared before the view goes. The
// isViewLoaded test keeps a view from being handled when none was ever built.
VXHDRPreviewController::~VXHDRPreviewController() {
    if (collectionView_) {
        collectionView_->dataSource = nullptr;
        collectionView_->layoutDelegate = nullptr;
    }
    if (isViewLoaded()) delete view();
}

void VXHDRPreviewController::loadView() {
    auto* root = new QWidget();
    root->setObjectName("VXHDRPreviewController");
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    collectionView_ = new ns::GridView(root);
    layout->addWidget(collectionView_);
    setView(root);
}

void VXHDRPreviewController::viewDidLoad() {
    collectionView_->itemHorizontalMargin = 6;
    collectionView_->itemVerticalSpacing = 6;
    collectionView_->dataSource = this;
    collectionView_->layoutDelegate = this;
    collectionView_->registerItem(kItemIdentifier, [] { return new VXHDRPreviewItem(); });
    collectionView_->setAutoFillBackground(true);
    QPalette palette = collectionView_->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(18 / 255.0f, 22 / 255.0f, 27 / 255.0f, 1.0f));
    collectionView_->setPalette(palette);
    // The watcher belongs to the view, so its callback checks that the controller still has an
    // owner before it touches this.
    const std::weak_ptr<VXViewController> owner = weak_from_this();
    appearWatcher_ = new AppearWatcher(view(), [this, owner] {
        if (owner.lock()) reload();
    });
}

void VXHDRPreviewController::reload() {
    // Cleared first, so a delegate that is gone leaves an empty grid and not the old list.
    urls_.clear();
    if (const auto d = delegate.lock()) urls_ = d->urlsForHDRPreviewController(*this);
    if (collectionView_) collectionView_->reloadData();
}

void VXHDRPreviewController::removeURL(const ns::URL& url) {
    if (const auto d = delegate.lock()) d->hdrPreviewControllerRemoveUrl(*this, url);
}

std::optional<float> VXHDRPreviewController::evForURL(const ns::URL& url) const {
    const auto d = delegate.lock();
    return d ? d->evForURL(url) : std::nullopt;
}

size_t VXHDRPreviewController::numberOfItemsInGridView(ns::GridView&) { return urls_.size(); }

QWidget* VXHDRPreviewController::gridViewItemAtIndex(ns::GridView& grid, size_t index) {
    auto* cell = static_cast<VXHDRPreviewItem*>(grid.makeItemWithIdentifier(kItemIdentifier));
    // The last remaining bracket can't be removed.
    cell->canRemoved = urls_.size() > 1;
    // Must be set before setUrl, which starts the thumbnail request with this size.
    cell->maxSide = 600;
    cell->setUrl(urls_[index]);
    cell->setEvNum(evForURL(urls_[index]));
    const std::weak_ptr<VXViewController> owner = weak_from_this();
    cell->deleteHandler = [this, owner](const ns::URL& url) {
        if (owner.lock()) removeURL(url);
    };
    return cell;
}

// Tries 1, 2, 3 columns and so on and keeps the first shape whose height fits. For three 3000 ×
// 2000 pictures in 1220 × 800 without insets, one column needs 2481 and two need 848; three give k
// = 0.132, a cell of 396 × 287. An empty list leaves the former values.
void VXHDRPreviewController::updateCellsParams() {
    const size_t n = urls_.size();
    if (n == 0 || !collectionView_) return;
    const ns::Size size = VXImageUtils::sizeForImageWithPath(urls_.front().path());
    double w = size.width, h = size.height;
    if (w == 0 || h == 0) w = h = 100;  // nothing to read: a square shape
    imageSize = QSizeF(w, h);
    const QMarginsF insets = collectionView_->contentInsets;
    const double W = view()->width() - insets.left() - insets.right();
    const double H = view()->height() - insets.top() - insets.bottom();
    const double m = collectionView_->itemHorizontalMargin;
    const double s = collectionView_->itemVerticalSpacing;
    const double strip = VXHDRPreviewItem::kLabelStrip;
    for (size_t c = 1; c <= n; ++c) {
        const size_t r = (n + c - 1) / c;
        const double gx = double(c - 1) * m, gy = double(r - 1) * s;
        double k = (W - gx - 20) / (w * double(c));
        // Only a single row is also limited by height. With more rows a shape that is too tall
        // fails the test below and the next column count is tried.
        if (r == 1) k = std::min(k, (H - gy - strip * double(r) - 20) / (h * double(r)));
        // An area too small for any picture would give cells of no or negative size.
        if (!(k > 0)) continue;
        // Rounding down forgives less than one unit: 800.6 still fits a height of 800.
        const double needed = std::floor(float((h * k + strip) * double(r) + gy));
        if (H >= needed) {
            numberOfRows = int64_t(r);
            cellsInARow = int64_t(c);
            cellWidth = w * k;
            cellHeight = h * k + strip;
            cellInsets = QSizeF((W - double(c) * cellWidth - gx) / 2 - m, (H - double(r) * cellHeight - gy) / 2);
            return;
        }
    }
}

QSizeF VXHDRPreviewController::sizeForItemInGridView(ns::GridView&) {
    updateCellsParams();
    return QSizeF(cellWidth, cellHeight);
}

QMarginsF VXHDRPreviewController::insetForSectionInGridView(ns::GridView&) {
    return QMarginsF(cellInsets.width(), cellInsets.height(), cellInsets.width(), cellInsets.height());
}

QSizeF VXHDRPreviewController::visibleSizeOfGridView(ns::GridView&) { return QSizeF(view()->size()); }
