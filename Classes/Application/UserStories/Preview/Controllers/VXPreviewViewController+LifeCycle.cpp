// Life cycle of the canvas controller: the document and the processor it renders from, the
// observations it keeps, the edited layer's mask preview, undo in erase mode, the clone tool's
// processor and the small handlers.
#include "Classes/Service/Services/VXVelDebugModel.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXBeginDrawViewController/VXBeginDrawViewController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXFocusBlurController/VXFocusBlurController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController.h"
#include "Classes/Application/UserStories/Preview/Views/VXGraduatedNDControlView/VXGraduatedNDControlView.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/RadialGradientControlView/VXRadialGradientControlView.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXOverlayPixelsManager.h"
#include "VXCore/ImageProcessing/VXCloneAndStampProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPImageRef.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXLayerMask.h"
#include "VXCore/ImageProcessing/VXLayerMaskProtocol.h"
#include "Platform/Foundation/MainQueue.h"
#include "VXCore/ImageProcessing/VXCloneAndStampProcessor.h"

namespace {
// In seconds. Each call to shouldUpdateMaskPreview cancels the pending render and starts this wait
// again, so a burst of changes ends in one render: calls at 0.00, 0.04 and 0.08 give a single
// updateMaskPreview at about 0.18.
constexpr double kMaskPreviewDelay = 0.1;

// A missing key and a value that is not a number both give the fallback, so the caller picks one
// that its own code can live with: the zoom handler passes -1, which matches no case of its
// switch, and the mask mode handler passes 0.
int64_t integerIn(const ns::Dictionary& info, const char* key, int64_t fallback) {
    const ns::Value* v = ns::find(info, key);
    return v && v->isNumber() ? v->integerValue() : fallback;
}
}  // namespace

// ---- observations ----

std::vector<std::shared_ptr<VXNotificationObserver>> VXPreviewViewController::notificationObserversForMainModel() {
    // Builds the records and hands them to the caller; nothing is stored here. The list is empty
    // when there is no editor, or when no shared_ptr owns the controller, since weak_from_this()
    // then locks to null.
    std::vector<std::shared_ptr<VXNotificationObserver>> records;
    auto self = std::static_pointer_cast<VXPreviewViewController>(weak_from_this().lock());
    const auto editor = this->editor();
    if (!self || !editor) return records;
    auto state = editor.appState();
    std::weak_ptr<VXPreviewViewController> weak = self;
    // The wrapper holds the controller weakly, so it does not keep it alive by itself, and a
    // notification that arrives after the controller is gone is dropped.
    auto on = [weak](void (VXPreviewViewController::*handler)(const ns::Notification&)) {
        return [weak, handler](const ns::Notification& n) {
            if (auto s = weak.lock()) ((*s).*handler)(n);
        };
    };
    auto add = [&](const char* name, void (VXPreviewViewController::*handler)(const ns::Notification&),
                   const std::shared_ptr<VXObject>& sender) {
        records.push_back(VXNotificationObserver::instanceWithTarget(self, on(handler), name, sender));
    };
    // A null sender means "from anyone", as in the two mask registrations below. If a cast fails,
    // its whole group is therefore skipped; registering with the null pointer would let another
    // document's state drive this canvas.
    std::shared_ptr<VXObject> stateObject = std::dynamic_pointer_cast<VXObject>(state);
    std::shared_ptr<VXObject> docObject = std::dynamic_pointer_cast<VXObject>(editor.model());
    // Both mask handlers test this document's current mode before they act: a change counts in
    // brush mode, an inversion in gradient or radial mode.
    add(kVXLayerMaskDidChangeNotification, &VXPreviewViewController::layerMaskDidChange, nullptr);
    add(kVXLayerMaskDidInvert, &VXPreviewViewController::layerMaskDidInvert, nullptr);
    if (stateObject) {
        add(kVXPreviewConfigureOriginalImageNotification, &VXPreviewViewController::previewConfigureOriginalImageNotification,
            stateObject);
        add(kVXPreviewDidSelectedZoomNotification, &VXPreviewViewController::previewDidSelectedZoomNotification, stateObject);
        add(VXCroppedLowResShouldBeUpdatedNotification, &VXPreviewViewController::croppedLowResShouldBeUpdatedASAP,
            stateObject);
        add(kVXMaskChangeModeNotification, &VXPreviewViewController::maskChangeNodeNotification, stateObject);
        add(kVXRadialGradientToolDidInvertNotification, &VXPreviewViewController::radialGradientToolDidInvert, stateObject);
        add(kVXWorkingProcessorDidChange, &VXPreviewViewController::appStateWorkingProcessorDidChange, stateObject);
        add(kVXRadialGradientMaskClearNotification, &VXPreviewViewController::radialGradientMaskClear, stateObject);
        add(kVXTopbarQuickCompareNotification, &VXPreviewViewController::quickCompareDidClick, stateObject);
        add(kVXTopbarCompareNotification, &VXPreviewViewController::compareDidClick, stateObject);
        add(kVXToolbarFocusAreaAppearanceNotification, &VXPreviewViewController::focusAreaDidClick, stateObject);
        add(kVXTransitStartNotification, &VXPreviewViewController::appTransitStart, stateObject);
        add(kVXTransitPreEscapeNotification, &VXPreviewViewController::appTransitPreEscape, stateObject);
        add(kVXTransitPostEscapeNotification, &VXPreviewViewController::appTransitPostEscape, stateObject);
        add(kVXTransitPreEnterNotification, &VXPreviewViewController::appTransitPreEnter, stateObject);
        add(kVXTransitPostEnterNotification, &VXPreviewViewController::appTransitPostEnter, stateObject);
        add(kVXTransitEndNotification, &VXPreviewViewController::appTransitEnd, stateObject);
    }
    // The overlay pixels manager and the brush settings post with themselves as sender; they live
    // inside the app state, so they are heard from any sender and checked by the handlers.
    add(VXOverlayPixelsTypeDidChangeNotification, &VXPreviewViewController::overlayPixelsTypeDidChange, nullptr);
    add(kVXBrushSettingsStateDidChangeNotification, &VXPreviewViewController::brushSettingsStateDidChange, nullptr);
    if (docObject) {
        add(VXDocumentNotification::loadStarted().c_str(), &VXPreviewViewController::onDocumentLoadStarted, docObject);
        add(kVXSliderViewHighlightedNotification, &VXPreviewViewController::sliderViewHighlighted, docObject);
    }
    return records;
}

// ---- working processor ----

void VXPreviewViewController::setWorkingProcessor(const ProcessorRef& processor) {
    // Setting the same processor again costs nothing. appStateWorkingProcessorDidChange relies on
    // this when several of its queued blocks find the same processor.
    if (processor == workingProcessor_) return;
    if (workingProcessor_) {
        // Observation ends before the queue is cancelled, so whatever the old processor posts
        // while it winds down no longer reaches the handlers here.
        stopObservingNotificationsFromImageProcessor(workingProcessor_);
        workingProcessor_->cancelProcessingQueue();
    }
    workingProcessor_ = processor;
    // A background still pending for the old processor would be rendered from the new one, even
    // where the new one wants none (denoise).
    if (croppedBackgroundTimer_) croppedBackgroundTimer_->invalidate();
    if (notCroppedBackgroundTimer_) notCroppedBackgroundTimer_->invalidate();
    // Also called for a null processor: it then leaves the canvas alone and just asks for the next
    // loaded image to be fitted to the screen.
    configureWithProcessor(processor);
    auto state = appState();
    if (processor) {
        observeNotificationsFromImageProcessor(processor);
        // These are cleared before the updates below, so that none of the updates can pick up a
        // helper set for the previous working processor.
        setLowResPreviewProcessor(nullptr);
        setLensPreviewProcessor(nullptr);
        setCroppedBackgroundProcessor(nullptr);
        setNotCroppedBackgroundProcessor(nullptr);
        updatePreview();
        // Denoise renders neither background, erase renders the cropped one alone, and the other
        // modes render both. Without an app state both are rendered.
        if (!(state && state->isToMode({VXModeDenoise}))) {
            updateCroppedBackground();
            if (!(state && state->isToMode({VXModeErase}))) updateNotCroppedBackground();
        }
    }
    // Read from the processor directly, because it may have started work before it was observed
    // here, in which case its start notification was missed. Null counts as not processing.
    setProcessing(processor && processor->isProcessing());
    VXImageView* canvas = imageView();
    if (processor && canvas) canvas->setOrientation(processor->orientation());
    if (canvas) {
        // The old mask belongs to the previous processor's layer, so it goes first. The flag must
        // be set before the request, because shouldUpdateMaskPreview reads it back from the
        // canvas.
        canvas->setMaskPreview(nullptr, ns::Rect{});
        canvas->setShowMask(processor && processor->showMask());
        if (canvas->isShowMask()) shouldUpdateMaskPreview();
    }
}

// Sizes the canvas and the compare view for the processor's crop and low resolution image. It is
// called on a change of processor and again, with the same processor, when a new original image is
// announced. A null or unloaded processor leaves the canvas as it is and sets the flag that makes
// the next loaded one fit the screen.
void VXPreviewViewController::configureWithProcessor(const ProcessorRef& processor) {
    auto state = appState();
    if (!processor || !processor->isLoaded()) {
        if (state) state->shouldFitReconfiguredImageToScreen = true;
        return;
    }
    const auto editor = this->editor();
    // A tool's processor is taking over the canvas.
    if (editor && editor.imageProcessor() && processor != editor.imageProcessor())
        editor.imageProcessor()->clearMemory();

    std::shared_ptr<VXTCropDescription> crop = processor->cropDescription();
    // No crop means the whole canvas: a 4000 x 3000 canvas gets the rectangle at 0,0 with size
    // 4000 x 3000. From here on crop is never null.
    if (!crop) crop = std::make_shared<VXTCropDescription>(ns::Rect{{0, 0}, processor->canvasSize()}, 0.0, processor->canvasSize());
    if (state) state->cropModeSettings().setCropDescription(crop);

    VXImageView* canvas = imageView();
    if (!canvas) return;
    canvas->configureForOriginalImageWithSize(processor->canvasSize());
    // With no app state the user's current scale is kept. With one, the flag decides, and it is
    // true unless somebody cleared it for this pass.
    const bool keepScale = !(state && state->shouldFitReconfiguredImageToScreen);
    // A crop description can exist with a zero-sized rectangle; the canvas size then stands in, so
    // the views are not configured for an empty image.
    ns::Size size = crop->cropRect().size;
    if (size == ns::Size{}) size = processor->canvasSize();
    canvas->configureForImage(processor->originalCroppedLowResImage(), size, nullptr, crop, false, keepScale);
    if (compareImageView_)
        compareImageView_->configureForImage(processor->originalCroppedImageForCompare(), size, nullptr, crop, false,
                                             keepScale);
    // Returning from a tool shows the last backgrounds at once.
    if (editor && processor == editor.imageProcessor()) {
        if (savedCroppedBackground_) canvas->setProcessedCroppedLowRes(savedCroppedBackground_);
        if (notCroppedLowResImage_) canvas->setProcessedNotCroppedLowResImage(notCroppedLowResImage_);
    }
    // Fitting is the default, so a false flag holds for one configuration and is then set back.
    // Erase mode leaves the flag alone, so there a false value survives repeated configurations.
    if (state && !state->isToMode({VXModeErase})) state->shouldFitReconfiguredImageToScreen = true;
}

// The observations are bound to this one processor as sender and collected in
// processorObservations_, whose clearing is what ends them. Call
// stopObservingNotificationsFromImageProcessor before observing another processor, or the entries
// pile up.
void VXPreviewViewController::observeNotificationsFromImageProcessor(const ProcessorRef& processor) {
    if (!processor) return;
    // stateChanged compares notification.object with the same vxIdentity value, so the identity
    // used here and there must stay the same.
    const void* sender = vxIdentity(processor.get());
    std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    auto& center = ns::NotificationCenter::defaultCenter();
    auto observe = [&](const char* name, void (VXPreviewViewController::*handler)(const ns::Notification&),
                       std::vector<ns::Observation>& into) {
        into.push_back(center.addObserver(name, sender, [weak, handler](const ns::Notification& n) {
            if (auto self = weak.lock()) ((*self).*handler)(n);
        }));
    };
    observe(kVXImageProcessorStateDidChange, &VXPreviewViewController::stateChanged, processorObservations_);
    observe(kVXImageProcessorCropDescriptionWillChange, &VXPreviewViewController::cropDescriptionWillChange,
            processorObservations_);
    observe(kVXImageProcessorCropDescriptionDidChange, &VXPreviewViewController::cropDescriptionDidChange,
            processorObservations_);
    observe(VXImageProcessorDidStartProcessingNotification, &VXPreviewViewController::imageProcessorDidStartProcessing,
            processorObservations_);
    observe(VXImageProcessorDidEndProcessingNotification, &VXPreviewViewController::imageProcessorDidEndProcessing,
            processorObservations_);
    observe(kVXImageProcessorEditedLayerDidChange, &VXPreviewViewController::editedLayerDidChange, processorObservations_);
    observe(kVXImageProcessorMaskVisibilityDidChange, &VXPreviewViewController::maskVisibilityDidChange,
            processorObservations_);
    observe(kVXImageProcessorImageOrientationDidChange, &VXPreviewViewController::orientationDidChange,
            processorObservations_);
    observe(kVXImageProcessorMiddleBracketDataUpdated, &VXPreviewViewController::imageProcessorMiddleBracketDataUpdated,
            processorObservations_);
    auto state = appState();
    // The restore pair is needed just for erasing. The test for an empty list prevents a second
    // registration when the processor is set again within erase mode, which would run each restore
    // handler twice.
    if (state && state->isToMode({VXModeErase}) && historyObservations_.empty()) {
        observe(VXHistoryStateWillRestoreNotification, &VXPreviewViewController::onHistoryStateWillRestore,
                historyObservations_);
        observe(VXHistoryStateDidRestoreNotification, &VXPreviewViewController::onHistoryStateDidRestore,
                historyObservations_);
    }
}

// The argument is ignored: every processor observation is dropped. The history observations
// outlive a change of processor and go when the app state is leaving erase mode.
void VXPreviewViewController::stopObservingNotificationsFromImageProcessor(const ProcessorRef&) {
    processorObservations_.clear();
    auto state = appState();
    if (state && state->isFromMode({VXModeErase})) historyObservations_.clear();
}

// A null processor in the app state is ignored, so the canvas keeps the one it has. Denoise
// switches at once, within the notification; the other modes wait for the main queue.
void VXPreviewViewController::appStateWorkingProcessorDidChange(const ns::Notification&) {
    auto state = appState();
    if (!state || !state->workingProcessor()) return;
    if (state->isToMode({VXModeDenoise})) {
        setWorkingProcessor(state->workingProcessor());
        return;
    }
    std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    // The block reads the app state when it runs, not when it was queued. If the state goes from A
    // to B to C in one pass, the first block sets C and the second finds C already set and returns
    // early.
    ns::MainQueue::async([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto s = self->appState(); s && s->workingProcessor()) self->setWorkingProcessor(s->workingProcessor());
    });
}

// Matters for the first load only: once a working processor is set, later loads leave the choice
// to the app state's notifications.
void VXPreviewViewController::onDocumentLoadStarted(const ns::Notification&) {
    if (workingProcessor_) return;
    if (const auto editor = this->editor()) setWorkingProcessor(editor.imageProcessor());
}

// Runs once. Posts from other documents are ignored and leave the observation in place; the first
// match removes it and shows the scale the canvas has by then.
void VXPreviewViewController::documentDidLoad(const ns::Notification& notification) {
    const auto editor = this->editor();
    if (!editor || notification.object != editor.identity()) return;
    documentDidLoadObservation_.remove();
    if (imageView()) showImageScale(imageView()->imageScale());
}

// The image in the info is only a signal and is not used itself; the canvas is configured again
// from what the working processor holds.
void VXPreviewViewController::previewConfigureOriginalImageNotification(const ns::Notification& notification) {
    if (ns::find(notification.userInfo, "image")) configureWithProcessor(workingProcessor_);
}

// The editor's processor must be loaded even when a tool's processor is the sender. Posts from a
// processor that is no longer the working one are dropped, and so are all posts while a clone
// processor is set, because that one delivers its images through its own callbacks.
void VXPreviewViewController::stateChanged(const ns::Notification& notification) {
    const auto editor = this->editor();
    if (!editor || !editor.imageProcessor() || !editor.imageProcessor()->isLoaded()) return;
    if (!workingProcessor_ || notification.object != vxIdentity(workingProcessor_.get()) || cloneAndStampProcessor_) return;
    // Denoise gets the full preview whatever the low resolution switch says. With the switch on,
    // transform mode updates nothing here and the other modes use the posted info; with it off,
    // every mode gets the full preview.
    if (segmentMode_ == VXModeDenoise) {
        updatePreview();
        return;
    }
    auto state = editor.appState();
    if (state && state->debugModel()->enableLowRes()) {
        if (segmentMode_ != VXModeTransform) updateImagesWithInfo(notification.userInfo);
    } else {
        updatePreview();
    }
}

// ---- mask preview ----

void VXPreviewViewController::shouldUpdateMaskPreview() {
    // Zero means that nothing is pending. The cancel comes before the visibility test, so hiding
    // the mask also stops a render that was already scheduled.
    if (delayedMaskPreview_) {
        ns::RunLoop::main().cancelPerform(delayedMaskPreview_);
        delayedMaskPreview_ = 0;
    }
    VXImageView* canvas = imageView();
    if (!canvas) return;
    if (canvas->isShowMask()) {
        std::weak_ptr<VXPreviewViewController> weak = weakSelf();
        delayedMaskPreview_ = ns::RunLoop::main().perform(
            [weak] {
                if (auto self = weak.lock()) {
                    // The handle is cleared before the render starts, so that a request made from
                    // within it does not try to cancel a call that has already fired.
                    self->delayedMaskPreview_ = 0;
                    self->updateMaskPreview();
                }
            },
            kMaskPreviewDelay, {ns::DefaultRunLoopMode}, this);
    } else {
        // A hidden mask drops both its sharp and its low resolution image at once, without the
        // delay.
        canvas->setMaskPreview(nullptr, ns::Rect{});
        canvas->updateLowResMaskPreviewWithImage(nullptr, ns::Rect{});
    }
}

// Asks the edited layer for its mask over the visible region and puts the answer on the canvas.
// The completion runs only if an answer arrives that still fits the view and the layer; with no
// processor, no layer or a stale answer it is not called, so nothing essential may depend on it.
void VXPreviewViewController::updateMaskPreview(Completion completion) {
    if (!workingProcessor_) return;
    const auto params = obtainPreviewRequestParametersForScale(1.0);
    auto layer = workingProcessor_->editedLayer();
    if (!layer) return;
    // Held weakly so that a pending request does not keep a removed layer alive.
    std::weak_ptr<VXIPLayer> weakLayer = layer;
    std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    layer->obtainMaskPreviewAtRoi(
        params.roi, params.size,
        [weak, weakLayer, completion = std::move(completion)](const std::shared_ptr<VXIPImage>& mask,
                                                              const std::shared_ptr<VXIPImage>& lowRes, ns::Rect roi,
                                                              ns::Size size) {
            auto self = weak.lock();
            auto layer = weakLayer.lock();
            // The edited layer may have changed since the request; its mask must not be drawn over
            // another layer.
            if (!self || !layer || !self->workingProcessor_ || self->workingProcessor_->editedLayer() != layer) return;
            // The visible region is computed afresh and compared with the answered one. If 800 x
            // 600 at 0,0 was requested and the view has since scrolled to 200,0, the answer would
            // land in the wrong place and is dropped.
            if (!self->obtainPreviewRequestParametersForScale(1.0).matches(roi, size)) return;
            if (VXImageView* canvas = self->imageView()) {
                // A missing image leaves the present one on the canvas; clearing is done by the
                // callers that want it. The completion runs in either case.
                if (mask) canvas->setMaskPreview(VXImageProtocolOf(mask), ns::Rect{});
                if (lowRes) canvas->updateLowResMaskPreviewWithImage(VXImageProtocolOf(lowRes), ns::Rect{});
            }
            if (completion) completion();
        });
}

void VXPreviewViewController::maskVisibilityDidChange(const ns::Notification&) {
    // The flag goes to the canvas first, because shouldUpdateMaskPreview decides between rendering
    // and clearing by what the canvas reports.
    if (VXImageView* canvas = imageView(); canvas && workingProcessor_) canvas->setShowMask(workingProcessor_->showMask());
    shouldUpdateMaskPreview();
}

// Gradient and radial are tested with isToMode, so their controls are reset for the new layer
// already while the mode is being entered; brush is tested as the current mode.
void VXPreviewViewController::editedLayerDidChange(const ns::Notification&) {
    auto state = appState();
    auto layer = workingProcessor_ ? workingProcessor_->editedLayer() : nullptr;
    if (layer && state && state->isToMode({VXModeGradient, VXModeRadial})) updateEditedMask();
    if (layer && state && state->isCurrentMode({VXModeBrush}))
        if (auto mask = layer->mask()) mask->createBrushController();
    // Brush, gradient and radial need a layer to edit. When the last one is deselected, the app
    // goes back to the hand tool.
    if (!layer && state && state->isCurrentMode({VXModeBrush, VXModeGradient, VXModeRadial}))
        state->transitStartWithRelease(VXModeHand);
    // While undo or redo is being applied, the edited layer may change in passing. The mask stays
    // on screen until onHistoryStateDidRestore refreshes it, which avoids a flicker.
    if (state && state->isCurrentMode({VXModeErase})) {
        const auto editor = this->editor();
        auto history = editor.historyManager();
        if (history && history->applyingHistoryLevel()) return;
    }
    // Cleared right away, because the new mask comes only after the delay and the old layer's mask
    // would stay visible until then.
    if (VXImageView* canvas = imageView()) canvas->setMaskPreview(nullptr, ns::Rect{});
    shouldUpdateMaskPreview();
}

// Points currentMask_ at the edited layer's mask, or at null without a layer, and puts the tool's
// control view back to its start, waiting for the user to draw.
void VXPreviewViewController::updateEditedMask() {
    auto layer = workingProcessor_ ? workingProcessor_->editedLayer() : nullptr;
    currentMask_ = layer ? layer->getMask() : nullptr;
    auto state = appState();
    if (state && state->isToMode({VXModeGradient})) {
        layoutGradientView();
        if (gradientControlView_) {
            gradientControlView_->setWaitForBeginning(true);
            gradientControlView_->resetExceptMode();
        }
    } else if (state && state->isToMode({VXModeRadial})) {
        layoutRadialControlView();
        if (radialControlView_) {
            radialControlView_->setWaitForBeginning(true);
            radialControlView_->reset();
            radialControlView_->update();
        }
    }
    // While this view is visible, maskChangeNodeNotification changes the gradient mode without
    // sending the callback.
    beginDrawController()->view()->show();
}

void VXPreviewViewController::layerMaskDidChange(const ns::Notification&) {
    auto state = appState();
    if (!state || !state->isCurrentMode({VXModeBrush}) || !workingProcessor_) return;
    if (auto layer = workingProcessor_->editedLayer())
        if (auto mask = layer->mask()) mask->createBrushController();
}

void VXPreviewViewController::layerMaskDidInvert(const ns::Notification&) {
    auto state = appState();
    if (!state) return;
    if (state->isCurrentMode({VXModeGradient})) {
        if (gradientControlView_) gradientControlView_->invert();
    } else if (state->isCurrentMode({VXModeRadial})) {
        // The flag is read and written back negated, so two inversions restore the first state.
        if (radialControlView_) radialControlView_->setInverted(!radialControlView_->inverted(), true);
    }
}

void VXPreviewViewController::maskChangeNodeNotification(const ns::Notification& notification) {
    auto state = appState();
    if (!state || !state->isCurrentMode({VXModeGradient})) return;
    if (!gradientControlView_) return;
    // A missing mode counts as 0 and gives false; any other number gives true.
    gradientControlView_->setGradientMode(integerIn(notification.userInfo, "Mode", 0) != 0);
    // The field is tested, not the accessor beginDrawController(), and a missing controller counts
    // as hidden. The callback then applies the new mode to a gradient that is already in place.
    if (!beginDrawController_ || beginDrawController_->view()->isHidden()) gradientControlView_->sendCallback();
}

void VXPreviewViewController::radialGradientToolDidInvert(const ns::Notification&) {
    if (auto state = appState(); state && state->isCurrentMode({VXModeRadial}) && radialControlView_)
        radialControlView_->setInverted(!radialControlView_->inverted());
}

void VXPreviewViewController::radialGradientMaskClear(const ns::Notification&) {
    auto state = appState();
    if (!state) return;
    // Serves the gradient tool as well, despite the notification's name. Reset comes before enter,
    // so that the tool starts again from a cleared state.
    if (state->isCurrentMode({VXModeRadial})) {
        resetRadialMode();
        enterModeRadial();
    } else if (state->isCurrentMode({VXModeGradient})) {
        resetModeGradient();
        enterModeGradient();
    }
}

// ---- undo and redo while erasing ----

void VXPreviewViewController::onHistoryStateWillRestore(const ns::Notification&) {
    // Paired with setNotify(true) in onHistoryStateDidRestore. Both handlers are registered
    // together, so that the processor is not left with the flag off.
    if (workingProcessor_) workingProcessor_->setNotify(false);
}

void VXPreviewViewController::onHistoryStateDidRestore(const ns::Notification&) {
    if (!workingProcessor_) return;
    workingProcessor_->setNotify(true);
    auto layer = workingProcessor_->editedLayer();
    std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    // With an empty mask the image is rendered first and the old mask is removed in the
    // completion, so the overlay does not vanish before the restored picture is there. Otherwise
    // the mask is fetched first and the images follow from its completion.
    if (!layer || layer->isMaskEmpty()) {
        updateLowResRequestID_.reset();
        updatePreviewWithQualityScale(1.0, true, workingProcessor_, [weak] {
            auto self = weak.lock();
            if (!self) return;
            if (VXImageView* canvas = self->imageView()) canvas->setMaskPreview(nullptr, ns::Rect{});
            self->shouldUpdateMaskPreview();
        });
    } else {
        updateMaskPreview([weak] {
            if (auto self = weak.lock()) self->updateImagesWithInfo(std::nullopt);
        });
    }
}

// ---- the clone tool's processor ----

void VXPreviewViewController::setCloneAndStampProcessor(const std::shared_ptr<VXCloneAndStampProcessorProtocol>& processor) {
    if (processor == cloneAndStampProcessor_) return;
    // The old processor may still be held elsewhere and finish work later; without this its
    // results would still be drawn on the canvas.
    if (cloneAndStampProcessor_) {
        cloneAndStampProcessor_->setResultCallback(nullptr);
        cloneAndStampProcessor_->setOriginalCallback(nullptr);
        cloneAndStampProcessor_->setPreviewCallback(nullptr);
    }
    cloneAndStampProcessor_ = processor;
    // Comes before the null test, so that passing null detaches the clone tool completely.
    cloneObservations_.clear();
    if (!processor) return;
    const auto editor = this->editor();
    auto state = appState();
    if (editor) {
        // Cloning records its steps in the editor's alternate history manager. The processor
        // becomes that manager's delegate if it implements the delegate interface.
        auto history = editor.alternateHistoryManager();
        processor->setHistoryManager(history);
        if (history)
            if (auto delegate = std::dynamic_pointer_cast<VXHistoryManagerDelegate>(processor)) history->setDelegate(delegate);
    }
    if (state) processor->setEraseMode(state->cloneAndStampSettings().isEraseMode());
    std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    processor->setResultCallback([weak](const ImageRef& image, ns::Rect roi, ns::Size size, ns::Rect rect) {
        auto self = weak.lock();
        if (!self) return;
        // During quick compare a late result must not replace what the canvas is showing. The
        // region test after it drops results for a view that has since moved or zoomed, as in
        // updateMaskPreview.
        if (auto s = self->appState(); s && s->quickCompareEnabled()) return;
        if (!self->obtainPreviewRequestParametersForScale(1.0).matches(roi, size)) return;
        if (VXImageView* canvas = self->imageView()) canvas->setPreviewImage(image, rect);
    });
    processor->setOriginalCallback([weak](const ImageRef& image, ns::Rect roi, ns::Size size) {
        auto self = weak.lock();
        if (!self) return;
        if (auto s = self->appState(); s && s->quickCompareEnabled()) return;
        if (self->obtainPreviewRequestParametersForScale(1.0).matches(roi, size)) self->setComparePreviewImage(image);
    });
    // Unlike the other two callbacks this one tests neither quick compare nor the region. An image
    // without pixels behind it is skipped, so the last background stays.
    processor->setPreviewCallback([weak](const ImageRef& image, ns::Rect) {
        auto self = weak.lock();
        if (self && image && image->CGImage())
            if (VXImageView* canvas = self->imageView()) canvas->setProcessedCroppedLowRes(image);
    });
    auto& center = ns::NotificationCenter::defaultCenter();
    const void* sender = vxIdentity(processor.get());
    auto observe = [&](const char* name, void (VXPreviewViewController::*handler)(const ns::Notification&)) {
        cloneObservations_.push_back(center.addObserver(name, sender, [weak, handler](const ns::Notification& n) {
            if (auto self = weak.lock()) ((*self).*handler)(n);
        }));
    };
    observe(VXCloneAndStampClonePointUpdated, &VXPreviewViewController::clonePointUpdated);
    observe(VXCloneAndStampStampPointUpdated, &VXPreviewViewController::stampPointUpdated);
    observe(VXCloneAndStampHistoryUpdated, &VXPreviewViewController::cloneHistoryUpdated);
    observe(VXCloneAndStampBeginDraw, &VXPreviewViewController::beginDrawInCloneAndStamp);
    // Comes last, when callbacks and observers are in place, so that whatever it sets off in the
    // processor is already heard.
    adjustCloneAndStampView();
}

// ---- small handlers ----

void VXPreviewViewController::previewDidSelectedZoomNotification(const ns::Notification& notification) {
    VXImageView* canvas = imageView();
    if (!canvas) return;
    const ns::Dictionary& info = notification.userInfo;
    // A missing or unknown type zooms nothing, but the clone overlay below is still placed again.
    switch (integerIn(info, "type", -1)) {
    case 0: canvas->zoomIn(); break;
    case 1: canvas->zoomOut(); break;
    case 2: canvas->actualSizeShouldBeInCenter(true); break;
    case 3: {
        const ns::Value* animated = ns::find(info, "animated");
        // Animated unless the sender says otherwise.
        canvas->fitToScreenAnimated(animated ? animated->boolValue() : true);
        break;
    }
    case 4: canvas->zoomToPercentage(200); break;
    case 5: {
        const ns::Value* percent = ns::find(info, "percent");
        // The percentage is used as it comes, so 150 zooms to 150 percent. A missing, zero or
        // negative value is ignored, since no image can be shown at such a scale.
        const double p = percent ? double(percent->floatValue()) : 0.0;
        if (p > 0.0) canvas->zoomToPercentage(p);
        break;
    }
    default: break;
    }
    // The overlay is moved to the position it already has, which makes it line up with the image
    // at the new scale.
    if (auto state = appState(); state && state->isCurrentMode({VXModeClone}))
        if (VXCloneAndStampView* overlay = cloneAndStampView()) viewMoveToPoint(overlay, overlay->currentPosition());
}

void VXPreviewViewController::orientationDidChange(const ns::Notification&) {
    const auto editor = this->editor();
    // The orientation is read from the editor's processor, also when a tool's processor posted the
    // change.
    if (editor && editor.imageProcessor())
        if (VXImageView* canvas = imageView()) canvas->setOrientation(editor.imageProcessor()->orientation());
}

void VXPreviewViewController::imageProcessorMiddleBracketDataUpdated(const ns::Notification&) {
    if (workingProcessor_ && workingProcessor_->activeLayer())
        setComparePreviewImage(workingProcessor_->originalCroppedImageForCompare());
}

void VXPreviewViewController::frameDidChangeNotification(const ns::Notification&) {
    // The compare image was made for the old frame, so it is dropped and not stretched to the new
    // one.
    setComparePreviewImage(nullptr);
    // Before its first use there is no focus area to follow the new size.
    if (focusBlurController_) focusBlurController_->updateRadialGradientViewFrame();
}

void VXPreviewViewController::brushSettingsStateDidChange(const ns::Notification& notification) {
    auto state = appState();
    if (!state || !state->isToMode({VXModeBrush})) return;
    // Heard from any sender: only this document's brush settings count.
    if (notification.object && notification.object != vxIdentity(&state->brushSettings())) return;
    if (VXImageView* canvas = imageView())
        canvas->setMode(state->brushSettings().drawState() == 2 ? VXImageViewModeIdle : VXImageViewModeDraw);
}

void VXPreviewViewController::eraseSettingsModeDidChangeNotification(const ns::Notification&) {
    auto state = appState();
    VXImageView* canvas = imageView();
    if (!state || !canvas) return;
    // Draw mode 4 moves the canvas instead of erasing. The last mode is set too, so that a return
    // to it also gives the hand; the other draw modes leave the last mode unchanged.
    if (state->eraseSettings().drawMode() == 4) {
        canvas->setMode(VXImageViewModeHand);
        canvas->setLastMode(VXImageViewModeHand);
    } else {
        canvas->setMode(VXImageViewModeDraw);
    }
}

void VXPreviewViewController::invalidateCursor(const ns::Notification&) {
    if (VXImageView* canvas = imageView()) canvas->invalidateCursorRects();
}
