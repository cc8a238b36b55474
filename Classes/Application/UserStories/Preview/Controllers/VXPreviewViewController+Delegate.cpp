// The canvas controller as its image views see it: region and zoom changes, clicks, crop edits,
// tiles and questions about the mode; and how it takes a document, forgets the last one, mirrors
// the zoom facts into the app state and colours the canvas background.
#include <QMouseEvent>

#include "Classes/Application/UserStories/Preview/Controllers/Compare/VXSCompareViewController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXFocusBlurController/VXFocusBlurController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController/VXBackgroundColors.h"
#include "Classes/Application/UserStories/Preview/Views/NSView+Additions/NSView+Extensions.h"
#include "Classes/Application/UserStories/Preview/Views/VXGridView/VXGridView.h"
#include "Classes/Application/UserStories/Preview/Views/VXTransformControlView/VXTransformControlView.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "VXCore/ImageProcessing/VXCloneAndStampProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

namespace {
constexpr double kTransformAdjustDelay = 0.3;
constexpr double kCloneAdjustDelay = 0.1;
// Counted from the last region change, since each change cancels the pending render. With changes
// at 0, 0.05 and 0.1 the render starts at 0.2, or at 0.3 when the mask is shown.
constexpr double kRegionRenderDelay = 0.1;
constexpr double kRegionRenderDelayWithMask = 0.2;
}  // namespace

// ---- document ----

void VXPreviewViewController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    // Setting the same model again does nothing at all. Otherwise the order matters: the old
    // document's processors and observations go first, then the base class takes the model, and
    // only then is the controller set up from the new editor.
    if (model == mainModel()) return;
    reset();
    VXViewController::setMainModel(model);
    // Dropped even when the new model is null, so a document that has been left can no longer call
    // documentDidLoad(). The new observation is bound to one editor's identity and ignores other
    // documents loading.
    documentDidLoadObservation_.remove();
    if (const auto editor = this->editor()) {
        std::weak_ptr<VXPreviewViewController> weak = weakSelf();
        documentDidLoadObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
            kVXDocumentDidLoad, editor.identity(), [weak](const ns::Notification& n) {
                if (auto self = weak.lock()) self->documentDidLoad(n);
            });
    }
    reconfigureController();
    syncZoomFacts();
}

void VXPreviewViewController::syncZoomFacts() {
    // The canvas settles its zoom facts when it is made, before a document's app state listens:
    // the app state starts from them, or Zoom In and Out stay off until the first change.
    if (!imageView_) return;
    validateFitStatus();
    validateZoomInStatus();
    validateZoomOutStatus();
    validateImageScale();
}

// Leaves the controller without processors, observations of them or cached backgrounds. It runs
// before the new model is taken, so nothing from the old document reaches the new one.
void VXPreviewViewController::reset() {
    cloneAndStampProcessor_ = nullptr;
    cloneObservations_.clear();
    // Queued work is cancelled while the pointer is still held; after the next line there would be
    // no way to reach the processor from here.
    if (workingProcessor_) workingProcessor_->cancelProcessingQueue();
    workingProcessor_ = nullptr;
    // The old document's processor is heard no more, so that exactly one processor is observed
    // when the next one is set.
    processorObservations_.clear();
    historyObservations_.clear();
    setLowResPreviewProcessor(nullptr);
    setLensPreviewProcessor(nullptr);
    setCroppedBackgroundProcessor(nullptr);
    setNotCroppedBackgroundProcessor(nullptr);
    savedCroppedBackground_ = nullptr;
    notCroppedLowResImage_ = nullptr;
}

// Also runs when the model has just become null, so each step has to cope with a missing app state
// or editor. The focus blur controller is only updated if it already exists; it is not created
// here.
void VXPreviewViewController::reconfigureController() {
    if (focusBlurController_) focusBlurController_->setAppState(appState());
    validateZoomOutStatus();
    validateZoomInStatus();
    validateImageScale();
    validateFitStatus();
    validateTransformViewVisibility();
    validateCloneAndStampViewVisibility();
    configureTransformView();
    configureBackground();
    // The delegate link needs a shared pointer to this controller, so it is skipped when none owns
    // it.
    if (auto self = weakSelf().lock()) cloneAndStampView()->setCloneDelegate(self);
    const auto editor = this->editor();
    setWorkingProcessor(editor.imageProcessor());
    configureCompareViewController();
}

// Shows a bare picture without a document. The model is dropped first, because its teardown and
// reconfiguration would otherwise run after the views had been given the picture.
void VXPreviewViewController::configureForPreview(const ImageRef& image, ns::Size size) {
    setMainModel(nullptr);
    if (VXImageView* canvas = imageView()) canvas->configureForPreview(image, size);
    if (VXImageView* before = compareImageView()) before->configureForPreview(image, size);
}

// A zoom label left from an earlier showing goes at once, together with its pending fade.
void VXPreviewViewController::viewWillAppear() { hideImageScale(); }

// ---- zoom facts ----

void VXPreviewViewController::startKVOOfImageView(VXImageView* canvas) {
    if (!canvas) return;
    // Only one canvas is observed at a time, and a single observer id is stored. The previous
    // canvas must be released before that id is overwritten, or its observer could no longer be
    // removed.
    finishKVOOfImageView(observedImageView_);
    std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    keyPathObservation_ = canvas->addKeyPathObserver([weak](VXImageView* object, const std::string& keyPath) {
        if (auto self = weak.lock()) self->observeValueForKeyPath(keyPath, object);
    });
    observedImageView_ = canvas;
    // Changes made before the observer was added were not reported, so the current values are
    // copied once by hand.
    if (canvas == imageView_) syncZoomFacts();
}

// The stored id belongs to the observed canvas only, so a call for any other canvas, or for null,
// does nothing.
void VXPreviewViewController::finishKVOOfImageView(VXImageView* canvas) {
    if (!canvas || canvas != observedImageView_) return;
    canvas->removeKeyPathObserver(keyPathObservation_);
    keyPathObservation_ = 0;
    observedImageView_ = nullptr;
}

// Reports from a canvas that is no longer the main one are ignored, as are key paths other than
// the four handled here.
void VXPreviewViewController::observeValueForKeyPath(const std::string& keyPath, VXImageView* object) {
    if (!object || object != imageView_) return;
    if (keyPath == "isFit") {
        validateFitStatus();
    } else if (keyPath == "isZoomInAvailable") {
        validateZoomInStatus();
    } else if (keyPath == "isZoomOutAvailable") {
        validateZoomOutStatus();
    } else if (keyPath == "imageScale") {
        // The app state is updated before the notification is posted, so a listener that reads the
        // scale from it finds the new value.
        validateImageScale();
        if (const auto editor = this->editor())
            ns::NotificationCenter::defaultCenter().post(VXZoomChangeNotification, editor.identity());
    }
}

// This and the three methods below copy one fact from the canvas to the app state, never the other
// way. If either is missing, nothing is written and the app state keeps its last value.
void VXPreviewViewController::validateFitStatus() {
    if (auto state = appState(); state && imageView_) state->fitToScreen = imageView_->isFit();
}

void VXPreviewViewController::validateZoomInStatus() {
    if (auto state = appState(); state && imageView_) state->zoomInAvailable = imageView_->isZoomInAvailable();
}

void VXPreviewViewController::validateZoomOutStatus() {
    if (auto state = appState(); state && imageView_) state->zoomOutAvailable = imageView_->isZoomOutAvailable();
}

void VXPreviewViewController::validateImageScale() {
    if (auto state = appState(); state && imageView_) state->imageScale = imageView_->imageScale();
}

// ---- background colour ----

void VXPreviewViewController::configureBackground() {
    // The saved index reaches the app state even when no colour belongs to it; in that case both
    // views keep the background they have.
    const int64_t index = VXBackgroundColors::savedSelectedColorIndex();
    if (auto state = appState()) state->selectedBackgroundColorIdx = index;
    auto item = VXBackgroundColors::itemAtIndex(index);
    if (!item) return;
    VXViewExtensions::setColor(imageView(), item->color());
    VXViewExtensions::setColor(compareImageView(), item->color());
}

void VXPreviewViewController::colorSelectionMenuDidSelectItem(VXColorSelectionMenuRepresentable*,
                                                              const std::shared_ptr<VXColorSelectionMenuItem>& item,
                                                              int64_t index) {
    // Both views are coloured alike, so the before and after pictures stand on the same
    // background. The index is recorded even if the item is null.
    if (auto state = appState()) state->selectedBackgroundColorIdx = index;
    if (!item) return;
    VXViewExtensions::setColor(imageView(), item->color());
    VXViewExtensions::setColor(compareImageView(), item->color());
}

// ---- answers to the image views ----

void VXPreviewViewController::imageViewDidUpdateRegionScale(VXImageView* view, const ns::Rect&, double) {
    // The before view has the same delegate, and its region changes must not start this work a
    // second time.
    if (view != imageView_) return;
    VXImageView* canvas = imageView_;
    // The before picture was made for the old region, so it is dropped now; the delayed update
    // below is what follows for the new one.
    setComparePreviewImage(nullptr);
    compareViewController()->setMainViewContentFrame(canvas->frameForImageVisiblePart());
    updateEraseModeRegion();
    auto state = appState();
    auto& loop = ns::RunLoop::main();
    std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    // The frame is hidden both in the transform mode and on the way into it, and is placed again
    // only after the delay, so it does not trail behind a moving picture.
    if (state && (state->isCurrentMode({VXModeTransform}) || state->isToMode({VXModeTransform}))) {
        transformView()->hide();
        // Not cancelled by a newer change: each one re-places the frame once the view has settled.
        loop.perform(
            [weak] {
                if (auto self = weak.lock()) self->adjustTransformView();
            },
            kTransformAdjustDelay, {ns::DefaultRunLoopMode}, this);
    }
    // The app state's mode decides which overlay is laid out, while segmentMode_ decides further
    // down whether to render. The two are separate values, so one cannot stand in for the other.
    const uint64_t mode = state ? state->currentMode() : VXModeUnknown;
    switch (mode) {
    case VXModeBiColor:
    case VXModeAdjGradient: layoutTopBottomToningControlView(); break;
    case VXModePipette:
        if (pipetLensController_) pipetLensController_->showLens();
        break;
    case VXModeSunLightRays: layoutSunLightRaysControlView(); break;
    case VXModeGradient: layoutGradientView(); break;
    case VXModeRadial: layoutRadialControlView(); break;
    case VXModeClone:
        // Unlike the transform frame, the clone overlay keeps only one pending adjustment: each
        // change cancels the last, so a run of changes ends in a single one.
        if (delayedAdjustCloneAndStampView_) loop.cancelPerform(delayedAdjustCloneAndStampView_);
        delayedAdjustCloneAndStampView_ = loop.perform(
            [weak] {
                if (auto self = weak.lock()) {
                    self->delayedAdjustCloneAndStampView_ = 0;
                    self->adjustCloneAndStampView();
                }
            },
            kCloneAdjustDelay, {ns::DefaultRunLoopMode}, this);
        break;
    default: break;
    }
    // Transform and clone segments stop here: no render is scheduled and the mask preview is left
    // alone. The overlay work above has already been done for them.
    if (segmentMode_ == VXModeTransform || segmentMode_ == VXModeClone) return;
    if (delayedUpdatePreviewAndCompare_) {
        loop.cancelPerform(delayedUpdatePreviewAndCompare_);
        delayedUpdatePreviewAndCompare_ = 0;
    }
    // A pending render has been cancelled by now in any case. If the app state already says clone
    // while segmentMode_ does not, no new one takes its place.
    if (mode != VXModeClone) {
        delayedUpdatePreviewAndCompare_ = loop.perform(
            [weak] {
                if (auto self = weak.lock()) {
                    self->delayedUpdatePreviewAndCompare_ = 0;
                    self->updatePreviewAndCompare();
                }
            },
            canvas->isShowMask() ? kRegionRenderDelayWithMask : kRegionRenderDelay, {ns::DefaultRunLoopMode}, this);
    }
    // The mask patch belongs to the old region, so it is removed before a new one is considered;
    // left in place, it would lie over the wrong part of the picture.
    canvas->setMaskPreview(nullptr, ns::Rect{});
    shouldUpdateMaskPreview();
}

void VXPreviewViewController::imageViewDidChangeImageScale(VXImageView* view, double scale) {
    if (view != imageView_) return;
    showImageScale(scale);
    VXGridView* grid = gridView();
    // Sticky: a run of scale changes keeps what was seen before the first of them.
    grid->setIsVisibleBeforeZoom(grid->isVisibleBeforeZoom() || !grid->isHidden());
    // Hidden only after its visibility has been recorded, since the record reads isHidden().
    // imageViewDidEndAnimation() shows the grid again and resets the record.
    hideGridView();
}

// Paired with imageViewDidEndAnimation(), which lifts the forced hiding once the zoom has settled.
void VXPreviewViewController::imageViewWillChangeZoom(VXImageView*) { cloneAndStampView()->setForceHideShadowpin(true); }

void VXPreviewViewController::imageViewDidEndAnimation(VXImageView*) {
    VXCloneAndStampView* overlay = cloneAndStampView();
    overlay->setForceHideShadowpin(false);
    // The picture has moved under the clone overlay, so its unchanged position is sent through the
    // move handler again to bring it into line with the new zoom.
    if (segmentMode_ == VXModeClone) viewMoveToPoint(overlay, overlay->currentPosition());
    VXGridView* grid = gridView();
    if (grid->isVisibleBeforeZoom()) {
        showGridView();
        grid->setIsVisibleBeforeZoom(false);
    }
}

// Inside the picture the click goes to one receiver: the brush context menu in brush and clone
// modes, otherwise the delegate if it wants right clicks. Outside the picture it opens the
// background colour menu.
void VXPreviewViewController::imageViewDidReceiveRightClickInsidePreview(VXImageView* view, QMouseEvent* event, bool inside) {
    auto state = appState();
    if (inside) {
        if (state && state->isCurrentMode({VXModeBrush, VXModeClone})) {
            // The view and the event are lent for the call only.
            ns::Dictionary info{
                {"aView", ns::Value::object(std::shared_ptr<QWidget>(view, [](QWidget*) {}))},
                {"theEvent", ns::Value::object(std::shared_ptr<QMouseEvent>(event, [](QMouseEvent*) {}))}};
            editor().reactionMark(VXUIIdBrushContextMenu, ns::Value(std::move(info)));
        } else if (auto d = delegate(); d && d->respondsToDidEventRightClick()) {
            d->previewViewControllerDidEventRightClick(this, event);
        }
        return;
    }
    auto self = weakSelf().lock();
    // The menu is kept in a member so that it outlives this call. Its current choice is ticked
    // from the app state, and without an event it opens at point (0, 0).
    backgroundMenu_ = VXBackgroundColorSelectionMenu::menuWithType(0, self);
    if (!backgroundMenu_) return;
    backgroundMenu_->selectItemWithIndex(state ? state->selectedBackgroundColorIdx : VXColorSelectionMenuRepresentable::kNotFound);
    backgroundMenu_->show(view, event ? event->globalPosition() : QPointF());
}

void VXPreviewViewController::imageViewDidEventDoubleClick(VXImageView*, QMouseEvent* event) {
    if (auto d = delegate(); d && d->respondsToDidEventDoubleClick()) d->previewViewControllerDidEventDoubleClick(this, event);
}

// Returns true only when the crop was stored. A crop equal to the current one gives false, just as
// an invalid one does, so false does not always mean that the crop was refused.
bool VXPreviewViewController::imageViewDidModifyCropDescription(VXImageView* view,
                                                                const std::shared_ptr<VXTCropDescription>& crop) {
    auto state = appState();
    if (view != imageView_ || !state) return false;
    auto& settings = state->cropModeSettings();
    const auto& current = settings.cropDescription();
    if (current && crop && current->isEqual(*crop)) return false;
    if (!settings.isValidCropDescription(crop)) return false;
    settings.setCropDescription(crop);
    return true;
}

void VXPreviewViewController::imageViewDidPipetClickAtPoint(VXImageView*, ns::Point point) {
    if (segmentMode_ != VXModePipette) return;
    if (auto state = appState())
        if (auto* pipette = state->pipetSettings()) pipette->setHotSpot(point);
}

void VXPreviewViewController::imageViewDidVignetteClick(VXImageView*, ns::Point postCrop, ns::Point preCrop) {
    auto state = appState();
    auto* vignette = state ? state->vignetteSettings() : nullptr;
    if (!vignette) return;
    // The vignette's crop mode chooses which of the two points is stored: 0 takes the point after
    // the crop and 10 the one before it. Any other mode leaves the offset unchanged.
    if (vignette->cropMode() == 0)
        vignette->setOffset(postCrop);
    else if (vignette->cropMode() == 10)
        vignette->setOffset(preCrop);
}

void VXPreviewViewController::imageViewDidChangePipetMode(VXImageView* view, bool showLens) {
    if (view != imageView_) return;
    if (showLens) {
        // Each showing gets a new lens controller. Its delegate is set before showLens(), so the
        // lens has someone to ask for its picture from the start.
        pipetLensController_ = VXPipetLensController::make();
        if (auto self = weakSelf().lock()) pipetLensController_->setDelegate(self);
        pipetLensController_->showLens();
    } else {
        // The lens is hidden before the pointer is dropped, because afterwards nothing here could
        // reach it.
        if (pipetLensController_) pipetLensController_->hideLens();
        pipetLensController_ = nullptr;
    }
}

// The rectangle and size are ignored: the answer is a whole picture, not a tile cut to fit. The
// main canvas gets the low-resolution original, and any other view the original meant for
// comparison.
VXImageRef VXPreviewViewController::imageViewTileForRect(VXImageView* view, const ns::Rect&, ns::Size, bool) {
    if (!workingProcessor_) return nullptr;
    return view == imageView_ ? workingProcessor_->originalCroppedLowResImage()
                              : workingProcessor_->originalCroppedImageForCompare();
}

bool VXPreviewViewController::isImageViewActionRectEqualToImage(VXImageView*) { return segmentMode_ == VXModeErase; }

bool VXPreviewViewController::isImageViewPassMouseEvent(VXImageView*) {
    auto state = appState();
    return state && state->currentMode() == VXModeTransit;
}

bool VXPreviewViewController::imageViewShouldNavigateWithSpaceBar(VXImageView*) {
    return segmentMode_ == VXModeBrush || segmentMode_ == VXModeClone || segmentMode_ == VXModeErase ||
           segmentMode_ == VXModeDodgeBurn;
}

// Without an app state the views get VXModeUnknown, the same fallback that the region handler
// uses.
uint64_t VXPreviewViewController::imageViewCurrentMode(VXImageView*) {
    auto state = appState();
    return state ? state->currentMode() : VXModeUnknown;
}

void VXPreviewViewController::magnifyWithEvent(double magnification, Qt::KeyboardModifiers modifiers) {
    if (VXImageView* canvas = imageView()) canvas->magnifyWithEvent(magnification, modifiers);
}
