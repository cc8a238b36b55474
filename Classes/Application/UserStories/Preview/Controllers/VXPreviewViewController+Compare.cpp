// Beside the main render road: the before/after comparison (quick toggle and split display), the
// zoom percentage label, and the pipette lens's samples.
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "Classes/Application/UserStories/Preview/Controllers/Compare/VXSCompareViewController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController.h"
#include "Classes/Common/VXCanvasImage.h"
#include "Classes/Common/VXPlatformAdditions.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/VXClasses/VXTCropDescription.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

namespace {

// The lens's patch is rendered this much larger on every side.
constexpr int kLensMargin = 20;

// A missing "flag" entry, or one that is neither a boolean nor an integer, reads as off. An
// integer counts as on for any value but 0, so a sender may store 1 instead of true.
bool flagOf(const ns::Notification& notification) {
    auto it = notification.userInfo.find("flag");
    if (it == notification.userInfo.end()) return false;
    if (const bool* b = it->second.asBool()) return *b;
    if (const int64_t* i = it->second.asInteger()) return *i != 0;
    return false;
}

// The effect is made on first use and found again by later calls. A new Qt opacity effect does not
// start at 1, so callers set the opacity they need. Qt deletes an effect of another kind when this
// one is installed.
QGraphicsOpacityEffect* opacityOf(QWidget* view) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    return effect;
}

}  // namespace

// ---- compare ----

std::shared_ptr<VXSCompareViewController> VXPreviewViewController::compareViewController() {
    // The model and the app state are handed over before view() is first asked for. The result of
    // view() is dropped here; the call is made so that the view is requested once both are set.
    if (!compareViewController_) {
        compareViewController_ = std::make_shared<VXSCompareViewController>();
        compareViewController_->setMainModel(mainModel());
        compareViewController_->setAppState(appState());
        compareViewController_->view();
    }
    return compareViewController_;
}

// The root view owns the container as its Qt parent, so the pointer kept here must not be deleted
// by hand. The container's own layout must exist, because configureCompareViewController() adds
// the split display to it without a check.
QWidget* VXPreviewViewController::compareContainer() {
    QWidget* root = view();
    if (!compareContainer_) {
        compareContainer_ = new QWidget(root);
        compareContainer_->setObjectName("compareContainer");
        auto* layout = new QVBoxLayout(compareContainer_);
        layout->setContentsMargins(0, 0, 0, 0);
        if (root->layout()) root->layout()->addWidget(compareContainer_);
    }
    return compareContainer_;
}

// Runs again each time reconfigureController() does, so every step must bear repeating: the
// display is added to the container only if it is not already there, and the links between the two
// image views are simply set anew.
void VXPreviewViewController::configureCompareViewController() {
    auto compare = compareViewController();
    QWidget* container = compareContainer();
    QWidget* display = compare->view();
    if (display->parentWidget() != container) container->layout()->addWidget(display);
    VXImageView* main = imageView();
    VXImageView* before = compareImageView();
    // The before view reports to the same delegate as the main canvas. That is why several
    // delegate methods compare the view they are given with imageView_ before they act.
    if (auto self = weakSelf().lock()) before->setImageViewDelegate(self);
    before->setSyncView(main);
    compare->setMainView(main);
    compare->setCompareView(before);
}

// The quick toggle takes precedence: with quickCompareEnabled() the mode goes to 0 even when
// compareEnabled() is also true. If neither holds, the mode is left as it was. The flag then tells
// the main view whether to show the comparison.
void VXPreviewViewController::quickCompareDidClick(const ns::Notification& notification) {
    auto state = appState();
    if (state && state->quickCompareEnabled()) changeCompareModeTo(0);
    else if (state && state->compareEnabled()) changeCompareModeTo(1);
    if (VXImageView* main = imageView()) main->setCompareVisible(flagOf(notification));
}

void VXPreviewViewController::compareDidClick(const ns::Notification& notification) {
    auto state = appState();
    if (flagOf(notification)) {
        // The comparison shows pictures, not the mask. Only the processor stops showing it: the
        // settings keep the wish, so that ending the comparison brings the mask back.
        if (state && state->brushSettings().showMask() && workingProcessor_) workingProcessor_->setShowMask(false);
        if (state && state->currentMode() == VXModeDenoise) compareViewController()->setBeforeAfterLabelsVisible(false);
        changeCompareModeTo(1);
    } else {
        changeCompareModeTo(0);
        // The settings kept the wish; only the processor had been switched off.
        if (state && state->brushSettings().showMask() && workingProcessor_) workingProcessor_->setShowMask(true);
    }
    // Keyboard focus goes back to the canvas whether the comparison was switched on or off.
    if (VXImageView* main = imageView()) main->setFocus();
    updateCompareViewImage();
}

// The argument is an application mode such as VXModeHand, while changeCompareModeTo() takes a
// compare mode, 0 or 1. Only the hand mode with compareEnabled() gives 1; VXModeBrush with
// compareEnabled() still gives 0.
void VXPreviewViewController::validateCompareMode(uint64_t mode) {
    auto state = appState();
    changeCompareModeTo(mode == VXModeHand && state && state->compareEnabled() ? 1 : 0);
}

// The toggles above and validateCompareMode() all go through here, which keeps the order fixed:
// the mode is set first, then the two views are lined up, then the before picture is chosen
// according to the new mode.
void VXPreviewViewController::changeCompareModeTo(uint64_t mode) {
    compareViewController()->setCompareMode(mode);
    // Shown now, so laid out: the before picture starts where the after picture is.
    if (mode == 1)
        if (VXImageView* main = imageView(); main && main->syncView() == compareImageView()) main->bringSyncViewInLine();
    updateCompareViewImage();
}

// Mode 1 passes on whatever picture is held, null included. Mode 0 clears the before view only
// when no picture is held, so leaving the comparison does not by itself wipe a picture that is
// still current.
void VXPreviewViewController::updateCompareViewImage() {
    VXImageView* before = compareImageView();
    if (!before) return;
    const uint64_t mode = compareViewController()->compareMode();
    if (mode == 1) before->setPreviewImage(comparePreviewImage_);
    else if (mode == 0 && !comparePreviewImage_) before->setPreviewImage(nullptr);
}

// Pictures are compared by reference, not by content. A region change passes null, and during a
// continuous zoom the second and later nulls return at once. A new picture goes to the main view
// for the quick toggle and to the before view through updateCompareViewImage().
void VXPreviewViewController::setComparePreviewImage(const ImageRef& image) {
    if (image == comparePreviewImage_) return;
    comparePreviewImage_ = image;
    if (VXImageView* main = imageView()) main->setQuickCompareImage(image);
    updateCompareViewImage();
}

void VXPreviewViewController::setCompareCroppedBackgroundImage(const ImageRef& image) {
    if (image == compareCroppedBackgroundImage_) return;
    compareCroppedBackgroundImage_ = image;
    if (VXImageView* before = compareImageView()) before->setProcessedCroppedLowRes(image);
}

// ---- scale label ----

std::string VXPreviewViewController::imageScaleForVisualizationLocalized(bool localized) {
    const std::string word = localized ? VXSLocalization::localizedStringForKey("Zoom:") : std::string("Zoom:");
    // Without a canvas the label reads 100%. Narrowing to float matters near a half: 1.005 * 100
    // is 100.49999999999999 in double, which would round to 100, but as a float it is 100.5 and
    // gives 101.
    const double scale = imageView_ ? imageView_->imageScale() : 1.0;
    // Rounded in single precision, half away from zero, then cut to a whole number.
    const long percent = static_cast<long>(std::round(static_cast<float>(scale * 100)));
    return word + " " + std::to_string(percent) + "%";
}

// Builds the backdrop and its text label together on first use, both hidden and at opacity 0, so
// merely asking for the label never makes it appear.
QWidget* VXPreviewViewController::scaleLabelBackground() {
    QWidget* root = view();
    if (!scaleLabelBackground_) {
        scaleLabelBackground_ = new QWidget(root);
        scaleLabelBackground_->setObjectName("scaleLabelBackground");
        // The label lies over the canvas, so mouse events must pass through it to the view below.
        scaleLabelBackground_->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette p = scaleLabelBackground_->palette();
        p.setColor(QPalette::Window, QColor(0, 0, 0, 160));
        scaleLabelBackground_->setPalette(p);
        scaleLabelBackground_->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(scaleLabelBackground_);
        layout->setContentsMargins(10, 4, 10, 4);
        scaleTextField_ = new QLabel(scaleLabelBackground_);
        scaleTextField_->setStyleSheet("color: white;");
        layout->addWidget(scaleTextField_);
        opacityOf(scaleLabelBackground_)->setOpacity(0);
        scaleLabelBackground_->hide();
    }
    return scaleLabelBackground_;
}

QLabel* VXPreviewViewController::scaleTextField() {
    // The text field is created together with its backdrop; without this call the pointer could
    // still be null.
    scaleLabelBackground();
    return scaleTextField_;
}

// A null widget, or one without an opacity effect, counts as fully opaque, since nothing dims it.
double VXPreviewViewController::scaleLabelOpacity(const QWidget* background) {
    auto* effect = background ? qobject_cast<QGraphicsOpacityEffect*>(background->graphicsEffect()) : nullptr;
    return effect ? effect->opacity() : 1.0;
}

// The argument is ignored. The text is built from the canvas's current scale, so the label shows
// the latest value even if the caller's number is older.
void VXPreviewViewController::showImageScale(double) {
    QWidget* background = scaleLabelBackground();
    // Above every other view of the canvas.
    background->raise();
    background->show();
    // A running fade would go on lowering the opacity that is set to 1.0 just below, so it is
    // stopped and deleted first.
    if (scaleLabelFade_) {
        scaleLabelFade_->stop();
        delete scaleLabelFade_.data();
    }
    opacityOf(background)->setOpacity(1.0);
    scaleTextField()->setText(QString::fromStdString(imageScaleForVisualizationLocalized(true)));
    // The size has to follow the new text before the label is centred, because the position
    // depends on its width. A label 100 wide in a root 1000 wide lands at x = 450.
    background->adjustSize();
    if (QWidget* root = view()) background->move((root->width() - background->width()) / 2, 20);
    // A continuous zoom only moves the deadline; the fade runs once.
    if (delayedHideImageScale_) ns::RunLoop::main().cancelPerform(delayedHideImageScale_);
    const std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    delayedHideImageScale_ = ns::RunLoop::main().perform(
        [weak] {
            if (auto self = weak.lock()) {
                // Cleared before the fade starts, so that a later call does not try to cancel a
                // request that has already run.
                self->delayedHideImageScale_ = 0;
                self->hideImageScaleAnimated();
            }
        },
        kScaleLabelDelay, {ns::DefaultRunLoopMode}, this);
}

// Removes the label at once, without a fade. The pending request is cancelled too; otherwise it
// would start a fade from full opacity later and make the label flash up.
void VXPreviewViewController::hideImageScale() {
    if (delayedHideImageScale_) ns::RunLoop::main().cancelPerform(delayedHideImageScale_);
    delayedHideImageScale_ = 0;
    if (scaleLabelFade_) {
        scaleLabelFade_->stop();
        delete scaleLabelFade_.data();
    }
    opacityOf(scaleLabelBackground())->setOpacity(0);
}

void VXPreviewViewController::hideImageScaleAnimated() {
    QWidget* background = scaleLabelBackground();
    auto* effect = opacityOf(background);
    QPointer<QWidget> guard = background;
    const std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    auto* fade = VXBasicAnimation::animationWithKeyPath(
        effect, "opacity",
        [weak, guard, effect](bool finished) {
            // A fade cut short must not hide the label, because showImageScale() may just have
            // brought it back. The effect is a raw pointer belonging to the label, so the guard on
            // the label has to be checked before the effect is touched.
            if (!finished || weak.expired() || !guard) return;
            guard->hide();
            effect->setOpacity(0);
        },
        {});
    // Owned by the label's effect, so the last fade goes with the canvas: left unowned, it and
    // the controller's memory its handler keeps were never freed.
    fade->setParent(effect);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setDuration(static_cast<int>(kScaleLabelFade * 1000));
    // Only one fade may drive the opacity at a time, so the previous one goes before the new one
    // is stored and started.
    if (scaleLabelFade_) {
        scaleLabelFade_->stop();
        delete scaleLabelFade_.data();
    }
    scaleLabelFade_ = fade;
    fade->start();
}

// ---- lens ----

void VXPreviewViewController::getLensImageForPoint(QPointF point, QSize sampleSize, ResultCallback result) {
    if (!result) return;
    // isViewLoaded() is asked first, so that a lens request does not cause the view to be built.
    // When the window is not the active one, the caller gets an empty image and no colour.
    QWidget* root = isViewLoaded() ? view() : nullptr;
    if (!root || QApplication::activeWindow() != root->window()) {
        result(QImage(), std::nullopt);
        return;
    }
    const std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    // The step reads lensPreviewProcessor_ when it runs, not when it is made, so the same closure
    // serves a processor already at hand and one that arrives later. It holds the controller
    // weakly.
    auto step = [weak, point, sampleSize, result] {
        auto self = weak.lock();
        if (!self) return;
        self->getLensImageForPoint(point, sampleSize, self->lensPreviewProcessor_,
                                   [weak, result](const QImage& image, const std::optional<QColor>& colour) {
                                       auto owner = weak.lock();
                                       if (!owner) return;  // a result for a controller that has gone
                                       // The pipette settings receive the colour before the caller
                                       // hears of it. An empty colour is passed on too, so moving
                                       // off the picture clears the previous sample.
                                       if (auto state = owner->appState())
                                           if (VXPipetSettings* pipet = state->pipetSettings()) pipet->setHotSpotColor(colour);
                                       result(image, colour);
                                   });
    };
    // The lens works on its own copy of the document's processor, which is reused until it becomes
    // invalid. Only then is a new copy requested.
    if (lensPreviewProcessor_ && !lensPreviewProcessor_->isInvalid()) {
        step();
        return;
    }
    const auto editor = this->editor();
    const auto processor = editor.imageProcessor();
    if (!processor) return;
    processor->obtainSyncronizedProcessorCopy(
        [weak, step](std::shared_ptr<VXImageProcessorProtocol> copy) {
            auto self = weak.lock();
            if (!self || !copy) return;  // no copy, no answer
            // Two requests can overlap and each bring a copy. The later one wins, and work queued
            // on the earlier one is cancelled.
            if (self->lensPreviewProcessor_ && self->lensPreviewProcessor_ != copy)
                self->lensPreviewProcessor_->cancelProcessingQueue();
            self->lensPreviewProcessor_ = std::move(copy);
            step();
        },
        true);
}

void VXPreviewViewController::getLensImageForPoint(QPointF point, QSize sampleSize, const ProcessorRef& processor,
                                                   ResultCallback result) {
    if (!result) return;
    VXImageView* main = imageView();
    const auto editor = this->editor();
    const auto docProcessor = editor.imageProcessor();
    if (!main || !processor || !docProcessor) {
        result(QImage(), std::nullopt);
        return;
    }
    const ns::Size s{double(sampleSize.width()), double(sampleSize.height())};
    const ns::Point c{point.x(), point.y()};
    // Rectangle a is the area the lens shows and b the same area with the margin on every side: a
    // 100 x 100 sample gives a 140 x 140 b. With the pointer at (40, 80) and no scaling, a starts
    // at (-10, 30) and b at (-30, 10).
    const ns::Rect a = main->getRoiForPreviewCenteredAtMouseLocation(c, s);
    const ns::Rect b = main->getRoiForPreviewCenteredAtMouseLocation(c, {s.width + 2 * kLensMargin, s.height + 2 * kLensMargin});
    const auto& crop = docProcessor->cropDescription();
    const ns::Size imageSize = crop ? crop->cropRect().size : docProcessor->canvasSize();
    // Only the part of b inside the picture is rendered. With b at (-30, 10), 140 x 140, and a
    // picture large enough to the right and above, i becomes (0, 10), 110 x 140.
    const ns::Rect i = b.intersection(ns::Rect(0, 0, imageSize.width, imageSize.height));
    if (i == ns::Rect() || i.isEmpty()) {
        result(QImage(), std::nullopt);  // the pointer is off the picture
        return;
    }
    // The handler captures values only, not the controller, so it can run after the controller has
    // gone. The callback supplied by the other overload does the check for that.
    processor->processImageRect(
        i, i.size, false, true,
        [a, b, i, sampleSize, result](std::shared_ptr<VXImageProtocol> rendered, std::shared_ptr<VXImageProtocol>,
                                      std::shared_ptr<VXImageProtocol>, std::optional<std::string>, ns::Size, ns::Rect) {
            const QImage patch = rendered ? VXCanvasImage::withEngineImage(rendered)->CGImage() : QImage();
            if (patch.isNull()) {
                result(QImage(), std::nullopt);
                return;
            }
            const QImage lens = lensImageFromPatch(patch, a, b, i, sampleSize);
            // The colour is read from the finished lens, so it matches the pixel shown at its
            // centre: (50, 50) for a 100 x 100 sample.
            const QColor colour = lens.pixelColor(sampleSize.width() / 2, sampleSize.height() / 2);
            result(lens, colour);
        });
}

QImage VXPreviewViewController::lensImageFromPatch(const QImage& patch, ns::Rect a, ns::Rect b, ns::Rect i,
                                                   QSize sampleSize) {
    // Starting from a transparent image leaves the parts of the lens beyond the picture's edge
    // clear.
    QImage lens(sampleSize, QImage::Format_ARGB32_Premultiplied);
    lens.fill(Qt::transparent);
    QPainter painter(&lens);
    // Smoothing would mix neighbouring pixels and alter the colour read from the centre. Source
    // mode copies the patch's pixels, alpha included, instead of blending them.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Image rows count up from the bottom; the lens's from the top. The whole enlarged patch sits
    // one pixel further out than its margin; a clipped one stays aligned to the pointer.
    const ns::Point origin = i == b ? ns::Point{-(kLensMargin + 1.0), -(kLensMargin + 1.0)}
                                    : ns::Point{i.origin.x - a.origin.x, i.origin.y - a.origin.y};
    // The y axis is flipped here. A whole 140 x 140 patch in a 100 x 100 lens has origin -21 and
    // is drawn at (-21, 100 + 21 - 140 = -19), which covers the lens. The clipped patch from (0,
    // 10), with a at (-10, 30), has origin (10, -20) and is drawn at (10, -20), so ten columns at
    // the left stay clear.
    painter.drawImage(QPointF(origin.x, sampleSize.height() - origin.y - patch.height()), patch);
    return lens;
}
