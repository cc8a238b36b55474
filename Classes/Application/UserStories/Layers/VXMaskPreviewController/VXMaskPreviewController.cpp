#include "Classes/Application/UserStories/Layers/VXMaskPreviewController/VXMaskPreviewController.h"

#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "Classes/Application/Document/VXDocumentMenu.h"
#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Common/VXUIReactionMainModelProtocol.h"
#include "Classes/Common/VXCanvasImage.h"
#include "Classes/Common/Views/VXBundleImage.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/VXCalibratedColor.h"
#include "VXCore/ImageProcessing/VXIPImage.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXLayerMaskProtocol.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

namespace {

// One background queue for every thumbnail: a row that goes away never waits for a render
// (an owned queue would be joined by its destructor on the main thread). Never destroyed, so a
// render still running at exit does not meet a queue in static destruction.
ns::OperationQueue& maskPreviewQueue() {
    static auto* queue = new ns::OperationQueue("Mask preview queue");
    return *queue;
}

// Takes null, so the result of locking an expired weak pointer can be passed straight in.
bool hasEnabledMask(const std::shared_ptr<VXIPLayer>& layer) { return layer && layer->hasMask() && layer->maskEnabled(); }

}  // namespace

VXMaskPreviewController::VXMaskPreviewController(const std::string& nibName, const std::string& bundlePath)
    : VXViewController(nibName, bundlePath) {}

VXMaskPreviewController::~VXMaskPreviewController() {
    // A render that is already running holds no strong reference to this controller, so its result
    // is dropped on arrival.
    if (updateMaskOp_) updateMaskOp_->cancel();
}

namespace {

// The thumbnail's clicks: Shift switches the layer's mask on or off, a right click opens the
// mask menu. Any other press goes on to the row.
class MaskClicks : public QObject {
public:
    // The owner is held by plain reference, so the controller must outlive any event the label
    // delivers.
    explicit MaskClicks(VXMaskPreviewController& owner) : owner_(owner) {}

protected:
    // The owner's answer becomes the filter's: true consumes the event, false lets it travel on. A
    // Shift-click on a layer without a mask therefore still acts as an ordinary press.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* press = static_cast<QMouseEvent*>(e);
            if (press->button() == Qt::LeftButton && (press->modifiers() & Qt::ShiftModifier)) return owner_.switchMaskOnShiftClick();
        }
        if (e->type() == QEvent::ContextMenu) return owner_.showMaskMenu();
        return false;
    }

private:
    VXMaskPreviewController& owner_;
};

}  // namespace

bool VXMaskPreviewController::switchMaskOnShiftClick() {
    const auto commands = VXEditorContext::of(mainModel()).commands();
    const auto l = layer();
    if (!commands || !l || !l->hasMask()) return false;
    commands->reactionVXUIIdMaskEnable(ns::Value::object(l));
    // The state is read after the command, so this picture appears only if the mask is off by
    // then. Nothing is drawn here when it is on; that redraw relies on the enabled-state observer.
    if (!l->maskEnabled()) showMaskImage(VXBundleImage::imageNamed(kMaskOffImageName), kMaskOffImageName);
    return true;
}

bool VXMaskPreviewController::showMaskMenu() {
    const auto editor = VXEditorContext::of(mainModel());
    const auto l = layer();
    if (!editor || !l || !maskImageView_) return false;
    const VXDocumentMenu menu = editor.editMaskMenuForLayer(l, 1);
    // Without a popover the event is reported as unhandled.
    if (!menu.popover) return false;
    showMenu(menu.popover, maskImageView_);
    return true;
}

void VXMaskPreviewController::showMenu(const std::shared_ptr<VXSuperMenu>& menu, QWidget* from) {
    if (!menu || !from) return;
    shownMenu_ = menu;
    menu->popUpFromView(from);
}

QLabel* VXMaskPreviewController::makeMaskImageView(QWidget* parent) {
    maskImageView_ = new QLabel(parent);
    auto* clicks = new MaskClicks(*this);
    // Parenting the filter to the label makes Qt delete both together.
    clicks->setParent(maskImageView_);
    maskImageView_->installEventFilter(clicks);
    maskImageView_->setObjectName("maskImageView");
    maskImageView_->setFixedSize(20, 20);
    maskImageView_->setAlignment(Qt::AlignCenter);
    // Starts hidden, and setting a picture does not unhide it.
    maskImageView_->hide();
    return maskImageView_;
}

QString VXMaskPreviewController::maskImageName() const {
    // A property that was never set reads as an empty string, the same answer as for a rendered
    // mask.
    return maskImageView_ ? maskImageView_->property("imageName").toString() : QString();
}

ns::Size VXMaskPreviewController::maskFitSize(uint64_t orientation) {
    // The box is measured before the picture is turned. Orientation 6 fits the mask into 15 × 19,
    // and turning it afterwards gives at most 19 × 15 on screen.
    return orientation > 4 ? ns::Size{15, 19} : ns::Size{19, 15};
}

QImage VXMaskPreviewController::noMaskImageCroppedForFitSize(ns::Size size, uint64_t orientation) {
    // The size arrives in the mask's unturned space, so it is swapped to match what is shown: 15 ×
    // 19 with orientation 6 becomes a 19 × 15 picture.
    if (orientation > 4) std::swap(size.width, size.height);
    const int w = int(std::lround(std::max(0.0, size.width))), h = int(std::lround(std::max(0.0, size.height)));
    // Negative sizes were raised to zero and small ones round down to it, such as 0.4; the null
    // image makes showMaskImage clear the label.
    if (w == 0 || h == 0) return {};
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Source and target rectangles are equal, so the picture is cropped and not scaled: a 19 × 15
    // result keeps its left 19 columns and top 15 rows.
    painter.drawImage(QRect(0, 0, 37, 37), VXBundleImage::imageNamed(kNoMaskImageName), QRect(0, 0, 37, 37));
    return out;
}

uint64_t VXMaskPreviewController::orientation() const {
    const auto processor = VXEditorContext::of(mainModel()).imageProcessor();
    // Without a processor the answer is 1, which the render treats as needing no turn.
    return processor ? processor->orientation() : 1;
}

void VXMaskPreviewController::showMaskImage(const QImage& image, const QString& name) {
    if (!maskImageView_) return;
    // Recorded before the null check, so maskImageName() reports the requested name even if the
    // picture could not be loaded.
    maskImageView_->setProperty("imageName", name);
    if (image.isNull()) {
        maskImageView_->clear();
        return;
    }
    // The label takes the picture's size, replacing the initial 20 × 20.
    maskImageView_->setFixedSize(image.size());
    maskImageView_->setPixmap(QPixmap::fromImage(image));
}

void VXMaskPreviewController::addObserverMaskDidChangeEnabledStateForLayer(const std::shared_ptr<VXIPLayer>& layer) {
    // Dropped before the null check, so passing null ends the observation of the previous layer.
    enabledObservation_.remove();
    if (!layer) return;
    // The controller must be owned by a shared pointer here; otherwise this stays empty and the
    // callback does nothing.
    std::weak_ptr<VXViewController> weak = weak_from_this();
    enabledObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
        VXLayerMaskDidChangeEnabledStateNotification, layer.get(), [this, weak](const ns::Notification&) {
            if (weak.lock()) updateMaskPreview();
        });
}

void VXMaskPreviewController::updateMaskPreview() {
    pending_.cancel();
    // Counts requests, including those that return early below.
    ++updates_;
    if (updateMaskOp_) updateMaskOp_->cancel();
    updateMaskOp_.reset();
    const auto layer = layer_.lock();
    if (!layer || !maskImageView_) return;
    const uint64_t turn = orientation();
    const ns::Size fit = maskFitSize(turn);
    std::weak_ptr<VXViewController> weak = weak_from_this();
    // Shows the picture unless the controller went while it was made.
    auto show = [weak](const QImage& image, const QString& name) {
        if (auto self = std::dynamic_pointer_cast<VXMaskPreviewController>(weak.lock())) self->showMaskImage(image, name);
    };
    if (layer->hasMask()) {
        if (!layer->maskEnabled()) {
            showMaskImage(VXBundleImage::imageNamed(kMaskOffImageName), kMaskOffImageName);
            return;
        }
        ++renders_;
        std::weak_ptr<VXIPLayer> weakLayer = layer;
        // The strong layer reference keeps the layer alive during the render, while the main-queue
        // step gets only the weak one and checks the mask's state again.
        updateMaskOp_ = ns::BlockOperation::create([layer, turn, fit, show, weakLayer] {
            QImage picture;
            auto image = layer->getMaskImageWithBackgroundColor({0, 0, 0, 1}, {1, 1, 1, 1}, fit);
            if (image && turn != 1) image = std::dynamic_pointer_cast<VXIPImage>(image->imageByApplyingOrientation(uint32_t(turn)));
            if (image)
                if (const auto bitmap = image->CGImage()) picture = VXCanvasImage::rasterFromBitmap(*bitmap);
            // Widgets and pixmaps belong to the main thread, so only the finished QImage crosses
            // over. A failed render leaves it null and ends in the no-mask picture.
            ns::MainQueue::async([picture, show, weakLayer] {
                // The mask may have been switched off or removed while this ran.
                if (!picture.isNull() && hasEnabledMask(weakLayer.lock()))
                    show(picture, QString());
                else
                    show(VXBundleImage::imageNamed(kNoMaskImageName), kNoMaskImageName);
            });
        });
        maskPreviewQueue().addOperation(updateMaskOp_);
        return;
    }
    const auto mask = layer->mask();
    // Read now, so the later callback uses the state at the time of the request. mask() may be
    // null.
    const bool painting = mask && mask->paintingStarted();
    std::weak_ptr<VXIPLayer> weakLayer = layer;
    layer->getMaskFittedToSize(fit, [weakLayer, fit, turn, painting, show] {
        const auto l = weakLayer.lock();
        // If the layer is gone, the label keeps its current picture.
        if (!l) return;
        const ns::Size fitted = l->maskFittedSize(fit);
        ns::MainQueue::async([fitted, turn, painting, show] {
            if (painting) {
                // A new mask being painted starts white.
                const int w = int(std::lround(fitted.width)), h = int(std::lround(fitted.height));
                QImage white(std::max(w, 0), std::max(h, 0), QImage::Format_ARGB32_Premultiplied);
                white.fill(Qt::white);
                show(white, QString());
            } else {
                show(noMaskImageCroppedForFitSize(fitted, turn), kNoMaskImageName);
            }
        });
    });
}

// updateMaskPreview cancels pending_ itself, so a direct refresh during the delay also uses up the
// scheduled one.
void VXMaskPreviewController::scheduleMaskPreviewUpdate() { pending_.schedule([this] { updateMaskPreview(); }, kScheduleDelay); }
