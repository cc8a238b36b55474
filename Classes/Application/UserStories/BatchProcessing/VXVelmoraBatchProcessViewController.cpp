/*
 * Runs a batch and shows its progress, its report and the files left over. startProcessing resets
 * the display and hands the engine three callbacks: one announces an item and fetches its
 * thumbnail, one records the item's result, and one closes the batch. The last works out failed_
 * from succeeded_ and opens the report; after a cancelled batch the view then changes to the list
 * of remaining files. The engine must be set before startProcessing, and callbacks that can
 * outlive the controller test alive_ before touching it.
 */
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchProcessViewController.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>

#include "Classes/Application/UserStories/BatchProcessing/VXBatchAppearance.h"
#include "Classes/Application/UserStories/BatchProcessing/VXBatchCompletionWindowController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchProcessingController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchProgressIndicator.h"
#include "Classes/Common/VXCanvasImage.h"
#include "Classes/Common/KLCommon+Popovers.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/Qt/VXBatchProgressIndicator.h"
#include "Platform/VXServices/Qt/VXSView.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"
#include "VXCore/Utils/VXImageUtils.h"

namespace {
// Used for a row until its cell has reported a height of its own.
constexpr double kDefaultRowHeight = 28;

// An item as the report lists it: the names of its files.
std::string itemName(const std::vector<ns::URL>& urls) {
    std::string name;
    // A bracket set of three files gives "a.jpg, b.jpg, c.jpg"; no files give an empty name.
    for (const ns::URL& url : urls) name += (name.empty() ? "" : ", ") + url.lastPathComponent();
    return name;
}

// Without a bitmap the result is a null QImage, which updateMainImage takes as "no preview".
QImage rasterOf(const imageio::NSImage& image) {
    return image.cgImage ? VXCanvasImage::rasterFromBitmap(*image.cgImage) : QImage();
}
}  // namespace

VXVelmoraBatchProcessViewController::VXVelmoraBatchProcessViewController() = default;

// Callbacks hold only a weak pointer to alive_, so they find it expired once the controller's
// members are destroyed.
VXVelmoraBatchProcessViewController::~VXVelmoraBatchProcessViewController() { *alive_ = false; }

VXBatchProgressIndicator* VXVelmoraBatchProcessViewController::makeProgressIndicator(QWidget* parent) {
    auto* bar = new VXVelmoraBatchProgressIndicator(parent);
    bar->setFixedHeight(6);
    return bar;
}

void VXVelmoraBatchProcessViewController::loadView() {
    // The base class goes first: everything below is added to the view, labels and layouts it
    // provides.
    VXBatchProcessViewController::loadView();
    QWidget* root = view();
    root->setObjectName("VXVelmoraBatchProcessViewController");
    root->setAutoFillBackground(true);
    // The cast is unchecked and relies on the root layout being a QVBoxLayout; the same holds for
    // the processing container's layout further down.
    auto* layout = static_cast<QVBoxLayout*>(root->layout());
    auto* header = new QLabel(vxLocalizedQString("Processing"), root);
    header->setObjectName("processingHeaderView");
    layout->insertWidget(0, header);
    QLabel* preview = previewImageView();
    preview->setObjectName("previewImageView");
    preview->setMinimumSize(600, 400);
    // A child of the preview label, so it lies over the picture and can be faded in and out on top
    // of it.
    notAvailable_ = new VXSView(preview);
    notAvailable_->setObjectName("notAvaliableView");
    notAvailable_->setBackgroundColor(QColor(0x1E, 0x24, 0x2A));
    auto* notAvailableLayout = new QVBoxLayout(notAvailable_);
    auto* notAvailableText = new QLabel(vxLocalizedQString("Preview not available"), notAvailable_);
    notAvailableText->setAlignment(Qt::AlignCenter);
    notAvailableLayout->addWidget(notAvailableText);
    // The widget owns this effect, and updateMainImage fetches it back from there to animate its
    // opacity.
    notAvailable_->setGraphicsEffect(new QGraphicsOpacityEffect(notAvailable_));
    notAvailable_->hide();
    destPathLabel()->setObjectName("destPathLabel");
    statusLabel()->setObjectName("statusLabel");
    auto* processingButtons = new QHBoxLayout;
    cancelButton_ = new QPushButton(vxLocalizedQString("Cancel"), processingContainer());
    cancelButton_->setObjectName("cancelButton");
    processingButtons->addStretch(1);
    processingButtons->addWidget(cancelButton_);
    static_cast<QVBoxLayout*>(processingContainer()->layout())->addLayout(processingButtons);
    QObject::connect(cancelButton_, &QPushButton::clicked, root, [this] { cancelButtonPressed(); });

    failedContainer_ = new QWidget(root);
    failedContainer_->setObjectName("failedPathsListContainer");
    auto* failedLayout = new QVBoxLayout(failedContainer_);
    failedLayout->addWidget(new QLabel(vxLocalizedQString("These files were not processed:"), failedContainer_));
    failedTable_ = new QListWidget(failedContainer_);
    failedTable_->setObjectName("failedPathsTableView");
    failedTable_->setSelectionMode(QAbstractItemView::NoSelection);
    failedTable_->setSpacing(0);
    failedLayout->addWidget(failedTable_, 1);
    okButton_ = new QPushButton(vxLocalizedQString("OK"), failedContainer_);
    okButton_->setObjectName("failedPathsOkButton");
    failedLayout->addWidget(okButton_, 0, Qt::AlignRight);
    QObject::connect(okButton_, &QPushButton::clicked, root, [this] { failedPathsOkButtonPressed(); });
    failedContainer_->hide();
    layout->addWidget(failedContainer_, 1);
    // Comes last because it styles the failed-files container and table, which must exist by then.
    configureUI();
}

void VXVelmoraBatchProcessViewController::configureUI() {
    VXBatchAppearance::setBackgroundColorForKey(view(), "VXBatchProcessingBackgroundColor");
    VXBatchAppearance::setBackgroundColorForKey(processingContainer(), "VXBatchProcessingBackgroundColor");
    VXBatchAppearance::setBackgroundColorForKey(failedContainer_, "VXBatchProcessingHeaderColor");
    KLCommon::applyScroller(0, failedTable_);
}

void VXVelmoraBatchProcessViewController::setProcessingController(std::shared_ptr<VXVelmoraBatchProcessingController> engine) {
    engine_ = std::move(engine);
    // Passes engine_, as the parameter is empty after the move. Both classes then work with the
    // same engine, here under its concrete type.
    VXBatchProcessViewController::setProcessingController(engine_);
}

// Wide and square images take the full box width, tall ones the full box height. In a 600x400 box,
// 6000x4000 has ratio 1.5 and gives 600x400, while 4000x6000 gives about 267x400.
ns::Size VXVelmoraBatchProcessViewController::aspectFitForImageSize(ns::Size image, ns::Size box) {
    // Written as a negated test so that NaN, like zero and negative heights, is caught before the
    // division.
    if (!(image.height > 0)) return {box.width, 0};
    const double r = image.width / image.height;
    return r >= 1 ? ns::Size{box.width, box.width / r} : ns::Size{r * box.height, box.height};
}

void VXVelmoraBatchProcessViewController::startProcessing() {
    setDestinationPaths({});
    failedItems_.clear();
    VXBatchProgressIndicator* bar = progressIndicator();
    bar->setMaxValue(double(engine_ ? engine_->numberOfItems() : 0));
    bar->setMinValue(0);
    bar->setCurrentValue(0);
    previewImageView()->clear();
    bar->setFocus();
    updateStatusLabel();
    view()->updateGeometry();
    // With no engine the display is still reset, with a progress range of 0 to 0, and nothing
    // runs.
    if (!engine_) return;

    struct Shared {
        std::mutex m;
        std::vector<std::string> paths;
        std::string current;
    };
    // The start and completion callbacks share this state, which lives as long as either of them;
    // the mutex guards it in case they run on different threads.
    auto shared = std::make_shared<Shared>();
    const QSize bounds = previewImageView()->size();
    // At least 1 each way, so a label without a size still gives a usable box.
    const ns::Size box{double(std::max(bounds.width(), 1)), double(std::max(bounds.height(), 1))};
    std::weak_ptr<bool> alive = alive_;
    // Held weakly so that a start block kept by the engine does not keep the engine alive in turn.
    std::weak_ptr<VXVelmoraBatchProcessingController> weakEngine = engine_;

    auto start = [this, alive, shared, box, weakEngine](const std::string& path, const std::string& exportPath) {
        {
            std::lock_guard g(shared->m);
            shared->current = path;
            shared->paths.push_back(exportPath);
        }
        // Widgets are changed only on the main queue, so this callback does not depend on its
        // calling thread. The path is queued before the thumbnail is requested, since
        // thumbnailArrived compares against it.
        ns::MainQueue::async([this, alive, path, exportPath] {
            if (alive.expired()) return;
            setCurrentImagePath(path);
            destPathLabel()->setText(QString::fromStdString(exportPath));
        });
        const ns::Size size = aspectFitForImageSize(VXImageUtils::sizeForImageWithPath(path), box);
        const auto engine = weakEngine.lock();
        if (!engine) return;
        auto show = [this, alive, path](const imageio::NSImage& image) {
            // The conversion happens on the calling thread; only the finished raster is passed to
            // the main queue.
            const QImage raster = rasterOf(image);
            ns::MainQueue::async([this, alive, path, raster] {
                if (!alive.expired()) thumbnailArrived(path, raster);
            });
        };
        // Both callbacks are the same block, so whichever picture comes later replaces the earlier
        // one while the item is current.
        engine->getThumbnailWithSize(size, show, show);
    };
    // Unlike the start callback this one touches widgets and opens a modal alert directly, so it
    // must be called on the main thread.
    auto end = [this, alive](const std::vector<ns::URL>& urls, int64_t index, bool success, const std::optional<ns::Error>& error,
                             bool* stop) {
        if (alive.expired()) return;
        if (success) {
            succeeded_.insert(succeeded_.end(), urls.begin(), urls.end());
        } else {
            const std::string reason =
                error ? error->localizedDescription() : VXSLocalization::localizedStringForKey("Can't process image");
            // One entry per item for the report: a failed set of three files is one entry here,
            // but three in failed_.
            failedItems_.push_back({itemName(urls), reason});
            ns::Alert alert;
            alert.messageText = reason;
            alert.informativeText = itemName(urls);
            alert.buttons = {VXSLocalization::localizedStringForKey("Continue"), VXSLocalization::localizedStringForKey("Stop")};
            // runModal blocks until answered, so the callback returns with the user's choice
            // already in stop. Continue leaves the flag untouched.
            if (alert.runModal() == ns::AlertSecondButtonReturn && stop) *stop = true;
        }
        // The index counts from zero: after the first item the bar stands at 1, after index 11 of
        // 12 items at its maximum.
        progressIndicator()->setCurrentValue(double(index + 1));
        updateStatusLabel();
    };
    auto completion = [this, alive, shared](bool finished) {
        if (alive.expired()) return;
        failed_.clear();
        // Whatever has not succeeded counts as left over, in input order, including files never
        // reached. With 10 single files, 4 done, 1 failed and then a stop, 6 are listed.
        for (const ns::URL& url : engine_->imageUrls())
            if (std::find(succeeded_.begin(), succeeded_.end(), url) == succeeded_.end()) failed_.push_back(url);
        // Only a finished batch passes on its export paths; after a cancel the list stays empty,
        // as set at the start.
        if (finished) {
            std::lock_guard g(shared->m);
            setDestinationPaths(shared->paths);
            VXGenericAction::batchProcessingProcessed()->fire();
        } else {
            VXGenericAction::batchProcessingCanceled()->fire();
        }
        showCompletionView(finished);
    };
    engine_->processImagesWithImageStartProcessBlock(start, end, completion);
}

void VXVelmoraBatchProcessViewController::thumbnailArrived(const std::string& path, const QImage& image) {
    // A thumbnail of an item that is no longer current is dropped.
    if (path == currentImagePath_) updateMainImage(image);
}

void VXVelmoraBatchProcessViewController::updateMainImage(const QImage& image) {
    VXBatchProcessViewController::updateMainImage(image);
    auto* effect = static_cast<QGraphicsOpacityEffect*>(notAvailable_->graphicsEffect());
    // Stopping an unfinished fade does not emit finished, so an interrupted fade-out cannot hide
    // the view later.
    if (fade_) fade_->stop();
    notAvailable_->setGeometry(previewImageView()->rect());
    auto* animation = new QPropertyAnimation(effect, "opacity", notAvailable_);
    animation->setDuration(1000);
    if (!image.isNull() && image.width() > 0 && image.height() > 0) {
        // The view is already out of sight, so there is nothing to fade and the unused animation
        // is dropped.
        if (notAvailable_->isHidden()) {
            delete animation;
            return;
        }
        // No start value is set, so the fade begins at the current opacity, even halfway through a
        // fade-in.
        animation->setEndValue(0.0);
        QObject::connect(animation, &QPropertyAnimation::finished, notAvailable_, [v = notAvailable_] { v->hide(); });
    } else {
        // Made transparent before it is shown, so that it fades in and does not flash at its old
        // opacity.
        effect->setOpacity(0);
        notAvailable_->show();
        notAvailable_->raise();
        animation->setEndValue(1.0);
    }
    fade_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void VXVelmoraBatchProcessViewController::showCompletionView(bool finished) {
    QWidget* batchWindow = view()->window();
    completion_ = std::make_unique<VXBatchCompletionWindowController>();
    // The report's contents are filled in before showInWindow opens it.
    completion_->destinationPaths = destinationPaths();
    completion_->itemCount = engine_ ? size_t(engine_->numberOfItems()) : 0;
    completion_->failedItems = failedItems_;
    std::weak_ptr<bool> alive = alive_;
    completion_->showInWindow(batchWindow, 0, finished ? VXBatchCompletionWindowController::TypeFinished
                                                       : VXBatchCompletionWindowController::TypeCanceled,
                              [this, alive, finished] {
                                  if (alive.expired()) return;
                                  // The report's own signal is still running: let go of it later.
                                  ns::MainQueue::async([this, alive, finished] {
                                      // Tested again because the controller may be destroyed
                                      // between queuing this block and running it.
                                      if (alive.expired()) return;
                                      completion_.reset();
                                      // A finished batch ends here through the completion handler.
                                      // A cancelled one brings the window forward and replaces the
                                      // progress area with the leftover files.
                                      if (finished) {
                                          if (completionHandler()) completionHandler()(true);
                                          return;
                                      }
                                      QWidget* window = view()->window();
                                      window->show();
                                      window->raise();
                                      window->activateWindow();
                                      processingContainer()->hide();
                                      failedContainer_->show();
                                      reloadFailedPaths();
                                  });
                              });
}

void VXVelmoraBatchProcessViewController::reloadFailedPaths() {
    // Clearing also deletes the old cells, as the list owns its item widgets. Stored heights go
    // too, since row numbers now stand for other files.
    failedTable_->clear();
    rowHeights_.clear();
    for (size_t row = 0; row < failed_.size(); ++row) {
        auto* item = new QListWidgetItem(failedTable_);
        auto* cell = new VXVelmoraBatchProcessFailedPathCell;
        // The delegate, the default size and the item must be in place before configureForIndex,
        // which reports the real height at once through requestAdjustRowHeight. Setting the
        // default afterwards would overwrite it.
        cell->delegate = this;
        item->setSizeHint(QSize(0, int(kDefaultRowHeight)));
        failedTable_->setItemWidget(item, cell);
        cell->configureForIndex(row, failed_[row]);
    }
}

double VXVelmoraBatchProcessViewController::tableViewHeightOfRow(size_t row) const {
    const auto it = rowHeights_.find(row);
    return it == rowHeights_.end() ? kDefaultRowHeight : it->second;
}

void VXVelmoraBatchProcessViewController::requestAdjustRowHeight(double height, size_t row) {
    rowHeights_[row] = height;
    // The height is also kept in rowHeights_ for tableViewHeightOfRow; the item is resized only if
    // the list has that row.
    if (QListWidgetItem* item = failedTable_->item(int(row))) item->setSizeHint(QSize(0, int(height)));
}

void VXVelmoraBatchProcessViewController::okButtonPressed() {
    processingContainer()->hide();
    // Files left over are shown first, and the base class's OK then runs from that list's own
    // button. With none left it runs straight away.
    if (!failed_.empty()) {
        failedContainer_->show();
        reloadFailedPaths();
        return;
    }
    VXBatchProcessViewController::okButtonPressed();
}

void VXVelmoraBatchProcessViewController::failedPathsOkButtonPressed() { VXBatchProcessViewController::okButtonPressed(); }

void VXVelmoraBatchProcessViewController::cancelButtonPressed() {
    VXGenericAction::batchProcessingCanceled()->fire();
    VXBatchProcessViewController::cancelButtonPressed();
}

void VXVelmoraBatchProcessViewController::closeButtonPressed() {
    // Closing takes the cancel path first, then calls the handler with the same value a finished
    // batch passes.
    cancelButtonPressed();
    if (completionHandler()) completionHandler()(true);
}
