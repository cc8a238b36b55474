// The canvas in the app state's mode transitions: what leaving a tool tears down and entering
// one sets up, and the free-transform and crop handlers registered meanwhile. A hold taken in a
// step is released once the tool's canvas is ready: at once, by a configurator, or by the first
// fresh background render.
#include <cmath>
#include <numbers>

#include "Classes/Application/UserStories/Preview/Controllers/Compare/VXSCompareViewController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXBeginDrawViewController/VXBeginDrawViewController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXBlurProgressView/VXBlurProgressView.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController.h"
#include "Classes/Application/UserStories/Preview/Views/VXTransformControlView/VXTransformControlView.h"
#include "Classes/Application/UserStories/Toolbar/Configurators/VXCloneConfigurator.h"
#include "Classes/Application/UserStories/Toolbar/Configurators/VXDenoiseConfigurator.h"
#include "Classes/Application/UserStories/Toolbar/Configurators/VXEraseConfigurator.h"
#include "Classes/Application/UserStories/Toolbar/Configurators/VXTransformConfigurator.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXCloneAndStampProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryPause.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXLayerMaskProtocol.h"

namespace {
// Fit the picture to the window.

std::optional<double> numberIn(const ns::Dictionary& info, const char* key) {
    // A missing key and a value that isn't a number give the same empty result, so callers can
    // treat both as "not typed".
    const ns::Value* v = ns::find(info, key);
    if (!v || !v->isNumber()) return std::nullopt;
    return v->doubleValue();
}

// A step of a mode transition: it holds the transition until the tool's canvas is ready, and
// asks for the reconfigured picture to be fitted to the screen unless the tool says otherwise.
class TransitStep {
public:
    // The hold is taken on construction and the fit flag is set to true each time. A branch that
    // wants no fit has to write false after the step exists, as Erase and Denoise do. There is no
    // release on destruction, so a path that neither calls releaseNow nor passes on a releaser
    // leaves the hold in place when the method returns.
    TransitStep(std::shared_ptr<VXAppStateService> state, std::string label)
        : state_(std::move(state)), label_(std::move(label)) {
        state_->transitRetain(label_);
        state_->shouldFitReconfiguredImageToScreen = true;
    }
    void releaseNow() const { state_->transitRelease(label_); }
    // Gives the hold back later, once, from a handler (unless the state has gone by then).
    std::function<void()> releaser() const {
        // The step is a local that is gone by the time a handler runs, so the label is copied and
        // the state held weakly; a stored handler then doesn't keep the app state alive. The
        // lambda keeps no count of its calls, so the handler must see to it that it runs once.
        return [weakState = std::weak_ptr<VXAppStateService>(state_), label = label_] {
            if (auto s = weakState.lock()) s->transitRelease(label);
        };
    }

private:
    std::shared_ptr<VXAppStateService> state_;
    // Retain and release have to use the same label, which is why it is kept here rather than
    // passed in at each call.
    std::string label_;
};
}  // namespace

// ---- hooks ----

void VXPreviewViewController::forceReactionMark(int64_t mark) { editor().forceReactionMark(mark); }

// Asks the document's own image processor, not workingProcessor_, which a tool may have replaced.
// A missing editor, processor, layer or mask counts as no stroke.
bool VXPreviewViewController::documentMaskStrokeInProgress() {
    const auto editor = this->editor();
    auto layer = editor && editor.imageProcessor() ? editor.imageProcessor()->editedLayer() : nullptr;
    auto mask = layer ? layer->mask() : nullptr;
    return mask && mask->strokeInProgress();
}

// Built on first use as a hidden child of the root widget, which then owns it; the QPointer turns
// null if the root is destroyed. It takes the size the root has at that moment.
VXBlurProgressView* VXPreviewViewController::blurView() {
    if (!blurView_) {
        QWidget* root = view();
        blurView_ = new VXBlurProgressView(root);
        blurView_->setGeometry(0, 0, root->width(), root->height());
        blurView_->hide();
    }
    return blurView_;
}

// ---- steps ----

void VXPreviewViewController::appTransitStart(const ns::Notification&) {
    auto state = appState();
    if (!state) return;
    configureControlViews();
    // Only overlays that must vanish at once are handled here. For free transform that is just the
    // control frame; the rest of its teardown waits for appTransitPreEscape, where it runs behind
    // the blur.
    switch (state->fromMode()) {
        case VXModeRadial: escapeModeRadial(); break;
        case VXModeGradient: escapeModeGradient(); break;
        case VXModeTransform: transformView()->hide(); break;
        default: break;
    }
    if (VXImageView* canvas = imageView()) canvas->becomeSendingSyncView();
}

void VXPreviewViewController::appTransitPreEscape(const ns::Notification&) {
    auto state = appState();
    const auto editor = this->editor();
    if (!state || !editor) return;
    // Taken only after the null checks, so the early return above leaves no hold behind.
    const TransitStep step(state, vxTransitLabel());
    VXImageView* canvas = imageView();
    std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    std::weak_ptr<VXAppStateService> weakState = state;
    const auto releaseNow = [&] { step.releaseNow(); };

    // segmentMode_ still names the tool being left, because appTransitPreEnter is what overwrites
    // it with the new target. Every branch must give the hold back, directly or through a handler.
    switch (segmentMode_) {
        case VXModeBrush:
            // The stroke is queried before finishDrawing, so the tracked event reflects the mask
            // as the user left it.
            VXTrackUserAction::fire(documentMaskStrokeInProgress() ? VXEditImageScreenAction::maskingBrushApplied()
                                                                   : VXEditImageScreenAction::maskingBrushCancelled());
            if (canvas) canvas->setMode(VXImageViewModeIdle);
            if (workingProcessor_) workingProcessor_->finishDrawing();
            releaseNow();
            break;
        case VXModeClone: {
            cloneConfigurator_ = nullptr;
            stopObservingNotificationsFromCloneAndStampSettings(&state->cloneAndStampSettings());
            setCloneAndStampProcessor(nullptr);
            auto release = step.releaser();
            // The handler goes in before the render is requested. In the other order a background
            // that arrived early would find nobody waiting, and the transition would stay held.
            setWaitCroppedBackgroundHandler([release](const ImageRef&, const ImageRef&) { release(); });
            updateCroppedBackground();
            break;
        }
        case VXModeTransform: {
            transformConfigurator_ = nullptr;
            auto release = step.releaser();
            // The teardown runs in the blur view's callback, so the picture changes while covered.
            // The controller may be gone by then, hence the weak reference.
            blurView()->showWithContentsOfView(view(), [weak, release] {
                auto self = weak.lock();
                // A controller that has gone yields an empty context, so the single test below
                // covers both a lost controller and a lost document. Either way the hold is given
                // back before leaving.
                const auto editor = self ? self->editor() : VXEditorContext();
                if (!editor) return release();
                if (auto history = editor.historyManager()) history->cancelTemporaryHistory();
                // The layer and settings observers go before the canvas leaves transform mode, so
                // changes made from here on don't reach the frame's handlers.
                self->transformObservations_.clear();
                self->transformConfigurationObservation_.remove();
                if (VXImageView* c = self->imageView()) c->endTransformMode();
                // These processors may each be null, hence the test in the loop. They are cleared
                // before updatePreview and updateCroppedBackground ask for new renders.
                for (const auto& p : {self->workingProcessor_, self->lowResPreviewProcessor_,
                                      self->croppedBackgroundProcessor_, self->notCroppedBackgroundProcessor_})
                    if (p) p->clearMemory();
                self->updatePreview();
                // The fresh background is put on the canvas before the hold is given back, so the
                // transition goes on with the new picture in place.
                self->setWaitCroppedBackgroundHandler([weak, release](const ImageRef& image, const ImageRef&) {
                    if (auto s = weak.lock())
                        if (VXImageView* c = s->imageView()) c->setProcessedCroppedLowRes(image, true);
                    // Outside both tests, so the hold is given back even when the controller or
                    // its canvas has gone.
                    release();
                });
                self->updateCroppedBackground();
            });
            break;
        }
        case VXModeErase: {
            eraseConfigurator_ = nullptr;
            if (canvas) canvas->setMode(VXImageViewModeIdle);
            // Overrides the true that the TransitStep constructor has just written, so it can't
            // move above the step.
            state->shouldFitReconfiguredImageToScreen = false;
            // The original processor goes back through the app state while the tool's observation
            // is still registered, so the change notice can reach this controller. Removing the
            // observation first would cut it off.
            state->setWorkingProcessor(editor.imageProcessor());
            toolWorkingProcessorObservation_.remove();
            closeEraseMode();
            auto release = step.releaser();
            // Needs only the app state, so the controller isn't captured. The window's progress
            // display ends before the transition is allowed to go on.
            setWaitCroppedBackgroundHandler([weakState, release](const ImageRef&, const ImageRef&) {
                if (auto s = weakState.lock()) VXProgress::endProgressForWindow(s->currentWindow());
                release();
            });
            updateCroppedBackground();
            break;
        }
        case VXModeDenoise: {
            denoiseConfigurator_ = nullptr;
            // Brings back the labels that entering this mode hides.
            compareViewController()->setBeforeAfterLabelsVisible(true);
            // Set directly on the controller here, where Erase goes through the app state instead.
            setWorkingProcessor(editor.imageProcessor());
            toolWorkingProcessorObservation_.remove();
            auto release = step.releaser();
            setWaitCroppedBackgroundHandler([release](const ImageRef&, const ImageRef&) { release(); });
            updateCroppedBackground();
            break;
        }
        case VXModeCrop:
            // The crop held by the settings is handed to the canvas before the transition
            // continues. The observation that mirrored each parameter change is no longer needed
            // after that.
            if (canvas) canvas->setCropDescription(state->cropModeSettings().cropDescription());
            cropDescParamObservation_.remove();
            releaseNow();
            break;
        case VXModeBiColor:
        case VXModeAdjGradient:
            resetRadialMode();
            resetModeGradient();
            hideTopBottomToningControlView();
            releaseNow();
            break;
        case VXModeDodgeBurn:
            // Undoes the edited layer that entering this mode points at the dodge-and-burn layer.
            if (workingProcessor_) workingProcessor_->setEditedLayer(nullptr);
            resetRadialMode();
            resetModeGradient();
            releaseNow();
            break;
        case VXModeFilterLensCorrection:
        case VXModeFilterTransform:
            hideGridView();
            releaseNow();
            break;
        case VXModeSunLightRays:
            resetRadialMode();
            resetModeGradient();
            hideSunLightRaysControlView();
            releaseNow();
            break;
        // A mode with nothing to tear down still took a hold above and has to return it.
        default: releaseNow(); break;
    }
}

void VXPreviewViewController::appTransitPreEnter(const ns::Notification&) {
    auto state = appState();
    const auto editor = this->editor();
    if (!state || !editor) return;
    const TransitStep step(state, vxTransitLabel());
    VXImageView* canvas = imageView();
    // Clone mode may turn this flag on, so each entry starts from false and the clone branch sets
    // its own value later.
    if (canvas) canvas->setIgnoresInvalidateCursor(false);
    const VXMode target = state->toMode();
    // From here on segmentMode_ names the tool being entered. The validators below run after it,
    // and the next appTransitPreEscape uses it to pick the teardown.
    segmentMode_ = target;
    validateSegmentMode(target);
    validateCloneAndStampViewVisibility();
    // A hint left by the previous tool must not linger. The clone branch shows the panel again
    // once its processor is ready.
    beginDrawController()->view()->hide();
    editor.setAlternateHistoryManager(nullptr);

    std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    const auto releaseNow = [&] { step.releaseNow(); };
    // Captures the raw canvas pointer, which is fine only because the lambda is used within this
    // call; handlers that run later look the canvas up again. Without a canvas it does nothing.
    const auto setMode = [canvas](VXImageViewMode mode) {
        if (canvas) canvas->setMode(mode);
    };
    const auto clearEditedLayer = [this] {
        if (workingProcessor_) workingProcessor_->setEditedLayer(nullptr);
    };
    // Adopts the processor the app state already has, then follows later replacements. It must run
    // before the tool's configurator starts, or a processor swapped in during configuration could
    // be missed. The captures by reference are good only while this method runs; the observer
    // itself holds the controller weakly.
    const auto observeToolWorkingProcessor = [&] {
        if (state->workingProcessor()) setWorkingProcessor(state->workingProcessor());
        toolWorkingProcessorObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
            kVXWorkingProcessorDidChange, vxIdentity(state.get()), [weak](const ns::Notification& n) {
                if (auto self = weak.lock()) self->appStateWorkingProcessorDidChange(n);
            });
    };

    switch (target) {
        case VXModeBrush: {
            // An edited layer that is already chosen is kept; the active layer is only the
            // fallback.
            if (workingProcessor_ && !workingProcessor_->editedLayer())
                workingProcessor_->setEditedLayer(workingProcessor_->activeLayer());
            auto layer = workingProcessor_ ? workingProcessor_->editedLayer() : nullptr;
            if (auto mask = layer ? layer->mask() : nullptr) mask->createBrushController();
            // Called by hand with an empty notification to apply the brush settings as they stand,
            // since merely entering the mode changes none of them.
            brushSettingsStateDidChange(ns::Notification{});
            releaseNow();
            break;
        }
        case VXModeClone: {
            setMode(VXImageViewModeIdle);
            clearEditedLayer();
            auto& clone = state->cloneAndStampSettings();
            // Replaces the false set at the top of the method: invalidation is ignored while
            // cloning, except in hand mode, where the flag stays false.
            if (canvas) canvas->setIgnoresInvalidateCursor(!clone.isHandMode());
            // Registered before the erase mode is switched off below, so a notice from that change
            // is heard.
            observeNotificationsFromCloneAndStampSettings(&clone);
            cloneAndStampView()->setMode(0);
            clone.setEraseMode(false);
            cloneConfigurator_ = std::make_shared<VXCloneConfigurator>(editor);
            // The hold travels with this callback and is returned outside the controller test, so
            // it is released even if the controller has gone. The hint appears only after the
            // processor is installed, as a click on the source has nothing to act on before that.
            cloneConfigurator_->configure(
                [weak, release = step.releaser()](const std::shared_ptr<VXCloneAndStampProcessorProtocol>& p) {
                    if (auto self = weak.lock()) {
                        self->setCloneAndStampProcessor(p);
                        auto hint = self->beginDrawController();
                        hint->setMessage(QString::fromStdString(VXSLocalization::localizedStringForKey("Click to set the source")));
                        hint->view()->show();
                    }
                    release();
                });
            break;
        }
        case VXModeTransform:
            clearEditedLayer();
            setMode(VXImageViewModeIdle);
            // Stays false until transformModeConfigurationDidFinish sets it, so other code can
            // tell a tool being prepared from one in use.
            transformModeConfigured_ = false;
            transformView()->hide();
            // The observer is registered before configure() is called, so a configuration that
            // finishes at once is still noticed.
            transformConfigurationObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
                kVXTransformModeConfigurationDidFinish, vxIdentity(&state->transformSettings()),
                [weak](const ns::Notification& n) {
                    if (auto self = weak.lock()) self->transformModeConfigurationDidFinish(n);
                });
            transformConfigurator_ = std::make_shared<VXTransformConfigurator>(editor);
            // This branch doesn't give back the hold itself, and neither do Erase and Denoise: the
            // transition is still held when configure() returns.
            transformConfigurator_->configure();
            break;
        case VXModeErase:
            state->shouldFitReconfiguredImageToScreen = false;
            // Has to come before configure(), so that the processor the configurator brings in
            // reaches this controller.
            observeToolWorkingProcessor();
            openEraseMode();
            VXProgress::beginProgressForWindow(state->currentWindow(), VXSLocalization::localizedStringForKey("Preparing..."));
            eraseConfigurator_ = std::make_shared<VXEraseConfigurator>(editor);
            eraseConfigurator_->configure();
            setMode(VXImageViewModeDraw);
            break;
        case VXModeDenoise:
            compareViewController()->setBeforeAfterLabelsVisible(false);
            compareViewController()->resetSplitFactor();
            state->shouldFitReconfiguredImageToScreen = false;
            setMode(VXImageViewModeIdle);
            observeToolWorkingProcessor();
            denoiseConfigurator_ = std::make_shared<VXDenoiseConfigurator>(editor);
            denoiseConfigurator_->configure();
            break;
        case VXModeCrop: {
            state->setQuickCompareEnabled(false);
            state->setCompareEnabled(false);
            clearEditedLayer();
            // The settings take over the canvas's current crop before the observer below exists,
            // so this copy isn't sent straight back to the canvas by cropDescParamDidChange.
            if (canvas) state->cropModeSettings().setCropDescription(canvas->cropDescription());
            cropDescParamObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
                kVXCropDescParamDidChangeNotification, vxIdentity(&state->cropModeSettings()),
                [weak](const ns::Notification& n) {
                    if (auto self = weak.lock()) self->cropDescParamDidChange(n);
                });
            // The canvas enters crop mode only when the uncropped background has arrived, since
            // cropping needs the whole picture to show. The handler is set before the render is
            // requested, so an early result isn't lost.
            setWaitNotCroppedBackgroundHandler([weak, release = step.releaser()](const ImageRef&) {
                if (auto self = weak.lock())
                    if (VXImageView* c = self->imageView()) c->setMode(VXImageViewModeCrop);
                release();
            });
            updateNotCroppedBackground();
            break;
        }
        case VXModeGradient:
            enterModeGradient();
            releaseNow();
            break;
        case VXModeRadial:
            enterModeRadial();
            releaseNow();
            break;
        case VXModeVingette:
            setMode(VXImageViewModeVignetteCenter);
            forceReactionMark(VXUIIdZoomFit);
            releaseNow();
            break;
        case VXModeBiColor:
        case VXModeAdjGradient:
            showTopBottomToningControlView();
            releaseNow();
            break;
        case VXModeDodgeBurn: {
            state->setFilterCatalogVisible(false);
            if (VXDodgeBurnSettings* dodge = state->dodgeBurnSettings()) {
                // The layer becomes the edited one before it is prepared. Without dodge settings
                // this is skipped, yet the mode is still entered and the hold returned.
                if (workingProcessor_) workingProcessor_->setEditedLayer(dodge->dodgeBurnLayer());
                // Preparing the layer is no step of its own.
                const VXHistoryPause pause(editor.historyManager());
                // Runs while the history pause is alive. The pause ends with this block, so the
                // brush and canvas setup below is outside it.
                dodge->prepareDodgeLayer();
            }
            brushSettingsStateDidChange(ns::Notification{});
            setMode(VXImageViewModeDraw);
            releaseNow();
            break;
        }
        case VXModePipette:
            // The canvas's mode is saved before the next line replaces it with the pipette mode,
            // so the settings know what to go back to. Without a canvas, 0 is stored.
            if (VXPipetSettings* pipet = state->pipetSettings()) pipet->setImageViewLastMode(canvas ? canvas->mode() : 0);
            setMode(VXImageViewModePipette);
            pipetLensController_ = VXPipetLensController::make();
            if (auto self = weak.lock()) pipetLensController_->setDelegate(self);
            releaseNow();
            break;
        case VXModeSunLightRays:
            showSunLightRaysControlView();
            releaseNow();
            break;
        default:
            // Any mode without a branch of its own gets an idle canvas and no edited layer, so
            // nothing from the previous tool stays paintable.
            setMode(VXImageViewModeIdle);
            clearEditedLayer();
            releaseNow();
            break;
    }
    validateProgressInfoVisibility();
}

void VXPreviewViewController::appTransitPostEnter(const ns::Notification&) {
    auto state = appState();
    if (state && state->toMode() == VXModeClone) adjustCloneAndStampView();
}

void VXPreviewViewController::appTransitEnd(const ns::Notification&) {
    // Tests the member rather than calling blurView(), which would build the view just to hide it.
    // This is where the blur put up on leaving free transform comes down.
    if (blurView_) blurView_->hide();
    ns::NotificationCenter::defaultCenter().post(VXCursorDidChangeNotification, nullptr);
}

// ---- free transform ----

void VXPreviewViewController::transformModeConfigurationDidFinish(const ns::Notification&) {
    auto state = appState();
    if (!state) return;
    VXTransformSettings& settings = state->transformSettings();
    // Set before the layer is checked, so the mode counts as configured even when there is no
    // layer. In that case nothing is observed and the frame stays hidden.
    transformModeConfigured_ = true;
    transformLayer_ = settings.transformLayer();
    if (!transformLayer_) return;
    std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    auto& center = ns::NotificationCenter::defaultCenter();
    // Turns a member function into an observer callback that does nothing once the controller has
    // gone, so the four registrations below share one lifetime rule.
    auto on = [weak](void (VXPreviewViewController::*handler)(const ns::Notification&)) {
        return [weak, handler](const ns::Notification& n) {
            if (auto self = weak.lock()) ((*self).*handler)(n);
        };
    };
    // Cleared first so that a second configuration replaces the observers instead of doubling
    // them.
    transformObservations_.clear();
    // Observers are tied to this one layer and this one settings object, so changes to other
    // layers don't move the frame.
    const void* layer = vxIdentity(transformLayer_.get());
    const void* settingsObject = vxIdentity(&settings);
    transformObservations_.push_back(
        center.addObserver(kVXLayerDidChangeTransformNotification, layer, on(&VXPreviewViewController::layerAffinTransformDidChange)));
    transformObservations_.push_back(center.addObserver(kVXLayerDidChangeScaleTextureNotification, layer,
                                                        on(&VXPreviewViewController::layerAffinTransformDidChange)));
    transformObservations_.push_back(center.addObserver(kVXTransformSettingsLockStatusDidChange, settingsObject,
                                                        on(&VXPreviewViewController::transformLockStatusDidChange)));
    transformObservations_.push_back(
        center.addObserver(kVXTransformVCDidChangeParam, settingsObject, on(&VXPreviewViewController::transformVCDidChangeParam)));
    // The sizes and the transform are stored before the canvas and the frame are set up from them.
    // Without a working processor the canvas size is zero.
    transformImageSize_ = transformLayer_->imageSize();
    canvasSize_ = workingProcessor_ ? workingProcessor_->canvasSize() : ns::Size{};
    affineTransform_ = transformLayer_->affineTransform();
    if (VXImageView* canvas = imageView())
        canvas->beginTransformModeForLayer(transformLayer_, settings.previewImage(), settings.backgroundImage(),
                                           settings.maskImage());
    adjustTransformView();
    updateTransformSettings();
    VXTransformControlView* frame = transformView();
    // Lock and ratio are read after updateTransformSettings has run, so the frame gets the values
    // as they stand then. The frame is shown last, once it has been placed.
    frame->setLocked(settings.isLocked());
    frame->setAspectRatio(settings.aspectRatio());
    frame->update();
    forceReactionMark(VXUIIdZoomFit);
    frame->show();
}

void VXPreviewViewController::layerAffinTransformDidChange(const ns::Notification&) {
    // The change travels from the layer to the stored transform, then to the frame, then to the
    // settings. Without a layer the last stored transform is kept.
    if (transformLayer_) affineTransform_ = transformLayer_->affineTransform();
    adjustTransformView();
    updateTransformSettings();
}

void VXPreviewViewController::transformLockStatusDidChange(const ns::Notification&) {
    auto state = appState();
    if (!state) return;
    transformView()->setLocked(state->transformSettings().isLocked());
    transformView()->setAspectRatio(state->transformSettings().aspectRatio());
}

// Width is applied first and height second, so with a locked ratio and both typed, height wins.
// From 400 by 200 at ratio 2, a typed width of 300 gives 300 by 150; adding a height of 100 gives
// 200 by 100. Unlocked, each typed side replaces only its own.
ns::Size VXPreviewViewController::transformPanelSize(ns::Size size, double ratio, bool locked, std::optional<double> width,
                                                     std::optional<double> height) {
    double w = size.width, h = size.height;
    // A locked ratio of nothing (or no number) cannot give the other side.
    const bool keepRatio = locked && std::isfinite(ratio) && ratio > 0;
    if (width) {
        w = *width;
        if (keepRatio) {
            h = std::round(w / ratio);
            // Example: ratio 4 and a typed width of 1 give a height of 0.25, which rounds to 0.
            // The height becomes 1 and the width 4, so the ratio still holds.
            if (h == 0) {
                h = 1;
                w = ratio;
            }
        }
    }
    if (height) {
        h = *height;
        if (keepRatio) {
            w = std::round(h * ratio);
            // The mirror case: ratio 0.25 and a typed height of 1 round the width to 0, so the
            // result is 1 by 4.
            if (w == 0) {
                w = 1;
                h = 1 / ratio;
            }
        }
    }
    return {w, h};
}

void VXPreviewViewController::transformVCDidChangeParam(const ns::Notification& notification) {
    auto state = appState();
    if (!state) return;
    const VXTransformSettings& settings = state->transformSettings();
    VXTransformControlView* frame = transformView();
    double angle = frame->angle();
    // The panel sends degrees and the frame works in radians: 90 becomes pi / 2. When no angle was
    // typed, the frame keeps its own.
    if (auto degrees = numberIn(notification.userInfo, "angle")) angle = *degrees * std::numbers::pi / 180.0;
    const ns::Size wanted = transformPanelSize(settings.size(), settings.aspectRatio(), settings.isLocked(),
                                               numberIn(notification.userInfo, "width"), numberIn(notification.userInfo, "height"));
    frame->setAngle(angle);
    // Measured after the new angle is set. The frame is then scaled on each axis by wanted over
    // shown: a 200 by 100 frame showing 400 by 200 that should become 800 by 200 grows to 400 by
    // 100.
    const ns::Size shown = computeTransformedSize();
    const ns::Size current = frame->size();
    // A frame with no extent gives no scale to carry the typed size over.
    if (shown.width > 0 && shown.height > 0)
        frame->setSize({current.width * wanted.width / shown.width, current.height * wanted.height / shown.height});
    // Also runs when the size was left alone, so a typed angle still takes effect.
    updateTransform();
}

// ---- crop ----

void VXPreviewViewController::cropDescParamDidChange(const ns::Notification&) {
    auto state = appState();
    VXImageView* canvas = imageView();
    if (!state || !canvas) return;
    // The canvas gets a copy of its own, so later changes to one object don't alter the other.
    // With no crop in the settings, the canvas keeps the one it has.
    if (const auto& crop = state->cropModeSettings().cropDescription())
        canvas->setCropDescription(std::make_shared<VXTCropDescription>(*crop));
}
