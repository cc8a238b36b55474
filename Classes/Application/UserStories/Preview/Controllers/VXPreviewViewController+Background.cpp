// The cheaper renders beside the full-quality one: a quick low-resolution preview of the visible
// region, and low-resolution backgrounds of the cropped and the uncropped picture, each from a
// synchronised copy of the working processor; the change dispatcher that chooses between them,
// and crop changes shown from the uncropped background.
#include <set>

#include "Classes/Service/Services/VXVelDebugModel.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXOverlayPixelsManager.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXVexaService.h"
#include "Platform/VXServices/VXSLogger.h"

namespace {
constexpr double kFullRenderAfterQuickDelay = 0.2;
// Both background delays are in seconds and start again with each request, so a quick run of
// changes ends in one render.
constexpr double kCroppedBackgroundDelay = 0.5;
constexpr double kNotCroppedBackgroundDelay = 1.0;
// Below this layer scale a known change is first shown by the quick preview; from 3.5 up the
// dispatcher goes straight to the normal renders.
constexpr double kNoLowResSizeScale = 3.5;

// Changes of these kinds let the auxiliary copies live on while they are valid. Other changes make
// updateImagesWithInfo drop all the copies.
const std::set<std::string>& knownChangeKinds() {
    static const std::set<std::string> kinds{
        kVXImageProcessorLoadStateDidChangeNotification, kVXParameterStateInfoType, kVXImageLayerAmountDidChange,
        kVXImageLayerEffectsAmountDidChange, kVXLayerDidChangeTransformNotification,
        VXLayerDidChangeSublayersNotification, kVXImageLayerBlendModeDidChange, kVXImageProcessorActiveLayerDidChange,
        kVXImageProcessorImageOrientationDidChange, kVXImageLayerPositionDidChange,
        kVXImageProcessorLayersListDidChange, kVXImageProcessorSelectPreset, kVXImageLayerEnableStateDidChange};
    return kinds;
}

// A missing key reads as an empty string, so callers can compare the result without a check of
// their own.
std::string stringIn(const ns::Dictionary& info, const char* key) {
    const ns::Value* v = ns::find(info, key);
    return v ? v->stringValue() : std::string();
}

// Only the key's presence counts; its value is not looked at.
bool has(const ns::Dictionary& info, const char* key) { return ns::find(info, key) != nullptr; }
}  // namespace

// ---- auxiliary processors ----

namespace {
void replaceAuxiliary(VXPreviewViewController::ProcessorRef& slot, const VXPreviewViewController::ProcessorRef& p) {
    // Storing the processor already in the slot must do nothing, or its own queue would be
    // cancelled below.
    if (p == slot) return;
    if (slot) {
        // The overlay type passes from the old copy to its successor, replacing a type set on the
        // new one beforehand. With an empty slot the new copy keeps its own.
        if (p) p->setOverlayPixelsType(slot->overlayPixelsType());
        // Setting none cancels the old copy's work.
        slot->cancelProcessingQueue();
    }
    slot = p;
}
}  // namespace

void VXPreviewViewController::setLowResPreviewProcessor(const ProcessorRef& p) { replaceAuxiliary(lowResPreviewProcessor_, p); }
void VXPreviewViewController::setLensPreviewProcessor(const ProcessorRef& p) { replaceAuxiliary(lensPreviewProcessor_, p); }
void VXPreviewViewController::setCroppedBackgroundProcessor(const ProcessorRef& p) {
    replaceAuxiliary(croppedBackgroundProcessor_, p);
}
void VXPreviewViewController::setNotCroppedBackgroundProcessor(const ProcessorRef& p) {
    replaceAuxiliary(notCroppedBackgroundProcessor_, p);
}

double VXPreviewViewController::lowresPreviewWithQualityScale() {
    auto state = appState();
    if (!state) return VXVelDebugModel::kDefaultLowResNonRetinaScale;
    const auto& model = state->debugModel();
    QWidget* window = state->currentWindow();
    // The current window decides, then the controller's own view, then 1.0. A ratio of 2.0 picks
    // the retina scale, while exactly 1.0 picks the other.
    const double backing = window ? window->devicePixelRatioF() : (view() ? view()->devicePixelRatioF() : 1.0);
    return backing > 1.0 ? model->lowresRetinaScale() : model->lowresNonRetinaScale();
}

// ---- low-resolution preview ----

void VXPreviewViewController::updateLowResPreviewAndUseQuickPreviewMode(bool quick, Completion completion) {
    const std::string id = newRequestID();
    // The newest request owns this ID. A copy that arrives for an older one is dropped together
    // with its completion, since the newer call brings its own.
    updateLowResRequestID_ = id;
    // A copy that is still in the slot is reused without asking for a new one; the dispatcher has
    // by then removed it if it was invalid.
    if (lowResPreviewProcessor_) {
        lowResPreviewProcessor_->setQuickPreviewMode(quick);
        lowResPreviewProcessor_->setLowResMode(true);
        updatePreviewWithQualityScale(lowresPreviewWithQualityScale(), true, lowResPreviewProcessor_, std::move(completion));
        return;
    }
    if (!workingProcessor_) return;
    std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    std::weak_ptr<VXImageProcessorProtocol> weakWorking = workingProcessor_;
    workingProcessor_->obtainSyncronizedProcessorCopy(
        [weak, weakWorking, id, quick, completion = std::move(completion)](ProcessorRef copy) mutable {
            auto self = weak.lock();
            if (!self || self->updateLowResRequestID_ != id) return;
            auto working = weakWorking.lock();
            // The hot and cold pixel switches are read when the copy arrives, not when it was
            // requested, so a switch flipped in between still counts.
            if (copy && working) {
                copy->setShowHotPixels(working->showHotPixels());
                copy->setShowColdPixels(working->showColdPixels());
            }
            if (copy)
                if (auto state = self->appState()) copy->setOverlayPixelsType(uint64_t(state->overlayPixelsManager().overlayPixelsType()));
            self->setLowResPreviewProcessor(copy);
            if (!copy) return;
            // Both modes must be set before the render starts, as on the reused copy above.
            copy->setLowResMode(true);
            copy->setQuickPreviewMode(quick);
            self->updatePreviewWithQualityScale(self->lowresPreviewWithQualityScale(), true, copy, std::move(completion));
        },
        false);
}

// ---- the dispatcher ----

void VXPreviewViewController::updateImagesWithInfo(const std::optional<ns::Dictionary>& info) {
    const ns::Dictionary u = info.value_or(ns::Dictionary{});
    const std::string kind = stringIn(u, kVXChangeTypeStateInfoKey);
    auto state = appState();
    const bool erasing = segmentMode_ == VXModeErase;
    const bool maskChanged = has(u, kVXLayerMaskDidChangeNotification);
    // Erase marks leave the background as it is, unless someone waits for it: a render dropped
    // by a mask change in the middle of an erase run would otherwise never be asked for again.
    const bool keepBackground = erasing && maskChanged && !(state && !state->isCroppedBackgroundValid());

    // A texture starts loading: show the indicator at once.
    if (kind == kVXParameterStateInfoType && stringIn(u, kVXEffectIDUserInfoKey) == VXVexaService::effectIdForEffectType(2)) {
        const ns::Value* type = ns::find(u, VXParameterOptionalDataTypeKey);
        if (type && type->integerValue() == 4) setProcessing(true);
    }

    // A known change that carries this flag as true is sent down the full road below, without the
    // quick preview.
    const ns::Value* skip = ns::find(u, VXParameterSkipUpdateLowResKey);
    if (knownChangeKinds().count(kind) && !(skip && skip->boolValue())) {
        // A preset replaces the look as a whole, so pending renders are cancelled along with their
        // completions, which could otherwise still deliver the former look.
        if (kind == kVXImageProcessorSelectPreset) {
            if (lowResPreviewProcessor_) lowResPreviewProcessor_->cancelProcessingOperationsAndCompletions();
            if (workingProcessor_) workingProcessor_->cancelProcessingOperationsAndCompletions();
        }
        // Emptying the slot of an invalid copy makes the next render fetch a fresh one from the
        // working processor; valid copies are spared that cost.
        if (lowResPreviewProcessor_ && lowResPreviewProcessor_->isInvalid()) setLowResPreviewProcessor(nullptr);
        if (lensPreviewProcessor_ && lensPreviewProcessor_->isInvalid()) setLensPreviewProcessor(nullptr);
        if (croppedBackgroundProcessor_ && croppedBackgroundProcessor_->isInvalid()) setCroppedBackgroundProcessor(nullptr);
        if (notCroppedBackgroundProcessor_ && notCroppedBackgroundProcessor_->isInvalid())
            setNotCroppedBackgroundProcessor(nullptr);

        bool quick = false, emptyCaches = false;
        const std::string parameter = stringIn(u, kVXParameterIDKey);
        // For this effect each parameter except the two vignette ones asks for both the quick mode
        // and emptied caches. The layer changes in the next branch only empty the caches.
        if (stringIn(u, kVXEffectIDUserInfoKey) == VXVexaService::effectIdForEffectType(1) && parameter != "Vignette" &&
            parameter != "Vignette Midpoint") {
            quick = emptyCaches = true;
        } else if (kind == kVXImageProcessorLayersListDidChange || kind == kVXImageLayerEnableStateDidChange ||
                   kind == kVXLayerDidChangeTransformNotification) {
            emptyCaches = true;
        }
        if (emptyCaches) {
            // A clearing still pending is replaced rather than joined by a second, so several
            // changes within one turn of the run loop clear the caches once.
            if (delayedClearMemory_) ns::RunLoop::main().cancelPerform(delayedClearMemory_);
            std::weak_ptr<VXPreviewViewController> weak = weakSelf();
            delayedClearMemory_ = ns::RunLoop::main().perform(
                [weak] {
                    if (auto self = weak.lock()) {
                        // The handle is reset before the work, so that a later change does not try
                        // to cancel a perform that has already run.
                        self->delayedClearMemory_ = 0;
                        self->clearMemory();
                    }
                },
                0.0, {ns::DefaultRunLoopMode}, this);
        }

        // At a scale of 2.0 the quick preview comes first and the slower renders follow its
        // completion. At 4.0, or when a layer is switched on or off, this block is skipped.
        if (croppedImageLayerSizeScale() < kNoLowResSizeScale && kind != kVXImageLayerEnableStateDidChange) {
            // Each pass takes a new ID, so a quick preview finishing after a newer change starts
            // none of the slow renders; only the last change of a run leads to them.
            const std::string high = newRequestID();
            updateHighResRequestID_ = high;
            // Slow renders under way would show the state before this change, and they are asked
            // for again once the quick preview is done.
            cancelUpdatingPreview();
            cancelUpdatingCroppedBackground();
            cancelUpdatingNotCroppedBackground();
            std::weak_ptr<VXPreviewViewController> weak = weakSelf();
            updateLowResPreviewAndUseQuickPreviewMode(quick, [weak, high] {
                auto self = weak.lock();
                if (!self || self->updateHighResRequestID_ != high) return;
                self->schedulePreviewUpdate(kFullRenderAfterQuickDelay);
                self->updateCroppedBackground();
                self->updateNotCroppedBackground();
            });
            return;
        }
        // While erasing, the uncropped background is left alone on this road and on the full one.
        if (!erasing) updateNotCroppedBackground();
        if (keepBackground) {
            updatePreview();
        } else {
            updateCroppedBackground();
            updatePreview();
        }
        return;
    }

    // The full road.
    setLowResPreviewProcessor(nullptr);
    // With the copies gone, the background updates below have to take new ones from the working
    // processor, which carry the current state.
    setLensPreviewProcessor(nullptr);
    setCroppedBackgroundProcessor(nullptr);
    setNotCroppedBackgroundProcessor(nullptr);
    if (maskChanged) {
        // During a stroke a mask change triggers neither preview here, except in the radial and
        // gradient modes, where both may follow the drag.
        const bool strokeOutsideGradients = strokeInProgress_ && !(state && state->isCurrentMode({VXModeRadial, VXModeGradient}));
        if (!strokeOutsideGradients) {
            // In erase mode the picture is not rendered again from here; only the mask preview is,
            // if the mask is shown.
            if (!erasing) updatePreview();
            if (workingProcessor_ && workingProcessor_->showMask()) updateMaskPreview();
        }
    } else {
        updatePreview();
    }
    if (!erasing) updateNotCroppedBackground();
    if (!keepBackground) updateCroppedBackground();
}

// ---- cropped background ----

void VXPreviewViewController::updateCroppedBackground() {
    // The background counts as outdated from the request on, not from the moment the timer fires,
    // so the dispatcher's check is right during the delay too.
    if (auto state = appState()) state->setCroppedBackgroundValid(false);
    // Requests at 0, 0.3 and 0.6 seconds lead to a single render, at about 1.1 seconds.
    if (croppedBackgroundTimer_) croppedBackgroundTimer_->invalidate();
    std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    croppedBackgroundTimer_ = ns::Timer::scheduledTimer(kCroppedBackgroundDelay, false, [weak](ns::Timer&) {
        if (auto self = weak.lock()) self->updateCroppedBackgroundTimerFunction();
    });
}

void VXPreviewViewController::updateCroppedBackgroundTimerFunction() {
    auto state = appState();
    if (state) state->setCroppedBackgroundValid(false);
    // The ID is renewed before the clone check, so a render still running from before cloning
    // cannot replace the clone tool's background.
    const std::string id = newRequestID();
    updateCroppedBackgroundRequestID_ = id;
    // While cloning, the clone tool supplies the background.
    if (state && state->isCurrentMode({VXModeClone})) return;
    std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    // One handler serves both the reused copy and a fresh one. Results of a superseded request are
    // dropped whole, leaving the flag and the waiting handler to the newer render.
    auto result = [weak, id](std::shared_ptr<VXImageProtocol> image, std::shared_ptr<VXImageProtocol>,
                             std::shared_ptr<VXImageProtocol> original, std::optional<std::string>, ns::Size, ns::Rect) {
        auto self = weak.lock();
        if (!self || self->updateCroppedBackgroundRequestID_ != id) return;
        auto s = self->appState();
        VXImageView* canvas = self->imageView();
        // In transform mode the canvas keeps its picture, but the compare image, the saved
        // background and the waiting handler are still served.
        if (image && canvas && !(s && s->isCurrentMode({VXModeTransform}))) canvas->setProcessedCroppedLowRes(image);
        if (original) self->setCompareCroppedBackgroundImage(original);
        const auto editor = self->editor();
        // The image is saved only while the working processor is the editor's own, so a render
        // made from a different processor never lands here.
        if (image && editor && self->workingProcessor_ == editor.imageProcessor())
            self->savedCroppedBackground_ = image;
        // Valid means that the current render has finished; the flag is set even if it brought no
        // image.
        if (s) s->setCroppedBackgroundValid(true);
        // The handler serves once. It is taken out and the member cleared before the call, so that
        // a new handler set from inside it is not wiped afterwards.
        if (auto handler = std::move(self->waitCroppedBackgroundHandler_)) {
            self->waitCroppedBackgroundHandler_ = nullptr;
            handler(image, original);
        }
    };
    if (croppedBackgroundProcessor_) {
        croppedBackgroundProcessor_->processLowResAndClampResultWithCompletionHandler(result);
        return;
    }
    if (!workingProcessor_) return;
    workingProcessor_->obtainSyncronizedProcessorCopy(
        [weak, id, result](ProcessorRef copy) {
            auto self = weak.lock();
            if (!self || self->updateCroppedBackgroundRequestID_ != id) return;
            if (!copy) {
                // Nothing will come: serve the waiting handler now rather than leave it pending.
                VXSLog(std::source_location::current(), "The cropped background could not be rendered: no synchronised copy");
                if (auto handler = std::move(self->waitCroppedBackgroundHandler_)) {
                    self->waitCroppedBackgroundHandler_ = nullptr;
                    handler(nullptr, nullptr);
                }
                return;
            }
            if (auto s = self->appState()) copy->setOverlayPixelsType(uint64_t(s->overlayPixelsManager().overlayPixelsType()));
            // The copy is stored before it renders, so that cancelUpdatingCroppedBackground can
            // reach its work.
            self->setCroppedBackgroundProcessor(copy);
            copy->setLowResMode(true);
            copy->processLowResAndClampResultWithCompletionHandler(result);
        },
        true);
}

void VXPreviewViewController::cancelUpdatingCroppedBackground() {
    // Stops both a render still waiting for its delay and one already running. A waiting handler
    // is not called; it stays for a later render.
    if (croppedBackgroundTimer_) croppedBackgroundTimer_->invalidate();
    if (croppedBackgroundProcessor_) croppedBackgroundProcessor_->cancelImageProcessingOperations();
}

// ---- uncropped background ----

void VXPreviewViewController::updateNotCroppedBackground() {
    // The delay is twice that of the cropped background, so when both are requested together the
    // cropped one starts first.
    if (notCroppedBackgroundTimer_) notCroppedBackgroundTimer_->invalidate();
    std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    notCroppedBackgroundTimer_ = ns::Timer::scheduledTimer(kNotCroppedBackgroundDelay, false, [weak](ns::Timer&) {
        if (auto self = weak.lock()) self->updateNotCroppedBackgroundTimerFunction();
    });
}

void VXPreviewViewController::updateNotCroppedBackgroundTimerFunction() {
    if (notCroppedBackgroundTimer_) notCroppedBackgroundTimer_->invalidate();
    notCroppedBackgroundTimer_.reset();
    const std::string id = newRequestID();
    updateNotCroppedBackgroundRequestID_ = id;
    std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    // Unlike in the cropped case, a superseded result still serves the waiting handler; only the
    // canvas and the stored picture are kept from it.
    auto result = [weak, id](std::shared_ptr<VXImageProtocol> image, std::shared_ptr<VXImageProtocol>,
                             std::shared_ptr<VXImageProtocol>, std::optional<std::string>, ns::Size, ns::Rect) {
        auto self = weak.lock();
        if (!self) return;
        if (self->updateNotCroppedBackgroundRequestID_ == id) {
            if (VXImageView* canvas = self->imageView()) canvas->setProcessedNotCroppedLowResImage(image);
            // cropDescriptionDidChange cuts new crops from this picture. A render without an image
            // empties it, and the next crop change then has to wait for a render.
            self->notCroppedLowResImage_ = image;
        }
        if (auto handler = std::move(self->waitNotCroppedBackgroundHandler_)) {
            self->waitNotCroppedBackgroundHandler_ = nullptr;
            handler(image);
        }
    };
    // The copy renders the original extent here, whereas the cropped background uses the plain
    // low-resolution call.
    if (notCroppedBackgroundProcessor_) {
        notCroppedBackgroundProcessor_->processOriginalLowResAndClampResultWithCompletionHandler(result);
        return;
    }
    if (!workingProcessor_) return;
    workingProcessor_->obtainSyncronizedProcessorCopy(
        [weak, id, result](ProcessorRef copy) {
            auto self = weak.lock();
            if (!self || self->updateNotCroppedBackgroundRequestID_ != id) return;
            if (!copy) {
                VXSLog(std::source_location::current(), "The uncropped background could not be rendered: no synchronised copy");
                // The waiting handler gets null, so it must cope with a missing image.
                if (auto handler = std::move(self->waitNotCroppedBackgroundHandler_)) {
                    self->waitNotCroppedBackgroundHandler_ = nullptr;
                    handler(nullptr);
                }
                return;
            }
            if (auto s = self->appState()) copy->setOverlayPixelsType(uint64_t(s->overlayPixelsManager().overlayPixelsType()));
            self->setNotCroppedBackgroundProcessor(copy);
            copy->setLowResMode(true);
            copy->processOriginalLowResAndClampResultWithCompletionHandler(result);
        },
        true);
}

void VXPreviewViewController::cancelUpdatingNotCroppedBackground() {
    if (notCroppedBackgroundTimer_) notCroppedBackgroundTimer_->invalidate();
    if (notCroppedBackgroundProcessor_) notCroppedBackgroundProcessor_->cancelImageProcessingOperations();
}

// ---- crop changes ----

void VXPreviewViewController::cropDescriptionWillChange(const ns::Notification&) {
    // The progress opened here is closed by the finish step of cropDescriptionDidChange.
    VXProgress::beginProgressForWindow(view() ? view()->window() : nullptr,
                                       VXSLocalization::localizedStringForKey("Applying Crop...", "Applying Crop..."));
}

void VXPreviewViewController::cropDescriptionDidChange(const ns::Notification&) {
    if (!workingProcessor_) return;
    auto state = appState();
    std::shared_ptr<VXTCropDescription> crop = workingProcessor_->cropDescription();
    // No crop is treated as one covering the whole canvas without rotation. The settings get an
    // object of their own, apart from the one used below.
    if (!crop) {
        const ns::Size canvas = workingProcessor_->canvasSize();
        crop = std::make_shared<VXTCropDescription>(ns::Rect{{0, 0}, canvas}, 0.0, canvas);
        if (state)
            state->cropModeSettings().setCropDescription(
                std::make_shared<VXTCropDescription>(ns::Rect{{0, 0}, canvas}, 0.0, canvas));
    }
    std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    // Shared by the short road and the waiting one. Progress and transition are ended whether or
    // not an image came, or the window would stay blocked behind them.
    auto finish = [weak, crop](const ImageRef& image, const ImageRef& original) {
        auto self = weak.lock();
        if (!self) return;
        QWidget* window = self->view() ? self->view()->window() : nullptr;
        if (image) {
            const ns::Size size = crop->cropRect().size;
            if (VXImageView* canvas = self->imageView()) canvas->configureForImage(image, size, image, crop, true, false);
            if (self->compareImageView_) self->compareImageView_->configureForImage(original, size, original, crop, false, false);
        } else {
            // The crop is applied; only its picture is missing. Say so and let the window go on.
            VXSLog(std::source_location::current(), "The cropped picture could not be shown: the background render brought no image");
        }
        VXProgress::endProgressForWindow(window);
        if (auto s = self->appState()) s->transitRelease(vxTransitLabel());
    };
    // With an uncropped picture at hand, the new crop is cut from it at once, without waiting for
    // a render.
    if (notCroppedLowResImage_) {
        const ns::Size canvas = workingProcessor_->canvasSize();
        // The crop is in canvas pixels and the picture is smaller, so the mean of both ratios
        // scales it. A 4000 x 3000 canvas shown at 1000 x 750 gives 0.25, and a crop at (400, 200)
        // of 2000 x 1000 becomes (100, 50) of 500 x 250. An empty canvas gives 1.0 instead of a
        // division by zero.
        const double f = canvas.width > 0 && canvas.height > 0
                             ? (double(notCroppedLowResImage_->imageWidth()) / canvas.width +
                                double(notCroppedLowResImage_->imageHeight()) / canvas.height) * 0.5
                             : 1.0;
        const ns::Rect r = crop->cropRect();
        const ns::Rect scaled{{r.origin.x * f, r.origin.y * f}, {r.size.width * f, r.size.height * f}};
        finish(notCroppedLowResImage_->imageWithCropRect(scaled, crop->rotation()),
               workingProcessor_->originalCroppedImageForCompare());
        // The cut picture is already on screen; this asks for a properly rendered background to
        // take its place.
        updateCroppedBackground();
        return;
    }
    // The document is remembered weakly and compared on arrival, so a picture of one document is
    // not shown after the controller has moved to another.
    std::weak_ptr<VXMainModelProtocol> weakDocument = mainModel();
    setWaitCroppedBackgroundHandler([weak, weakDocument, finish](const ImageRef& image, const ImageRef& original) {
        auto self = weak.lock();
        if (!self || self->mainModel() != weakDocument.lock()) return;
        finish(image, original);
    });
    // This render fills notCroppedLowResImage_, which lets a later crop change take the short
    // road.
    updateNotCroppedBackground();
}

void VXPreviewViewController::croppedLowResShouldBeUpdatedASAP(const ns::Notification&) {
    if (!workingProcessor_) return;
    std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    // Goes to the working processor itself, with no delay, copy or request ID, so whichever result
    // arrives last stays on the canvas.
    workingProcessor_->processLowResAndClampResultWithCompletionHandler(
        [weak](std::shared_ptr<VXImageProtocol> image, std::shared_ptr<VXImageProtocol>, std::shared_ptr<VXImageProtocol>,
               std::optional<std::string>, ns::Size, ns::Rect) {
            if (auto self = weak.lock())
                if (VXImageView* canvas = self->imageView()) canvas->setProcessedCroppedLowRes(image);
        });
}

void VXPreviewViewController::overlayPixelsTypeDidChange(const ns::Notification& notification) {
    auto state = appState();
    // A notification that names a sender is taken only from this document's own manager; one
    // without a sender is accepted.
    if (!state || (notification.object && notification.object != vxIdentity(&state->overlayPixelsManager()))) return;
    const ns::Value* v = ns::find(notification.userInfo, VXOverlayPixelsTypeDidChangeToTypeKey);
    // A missing type counts as 0.
    const uint64_t type = v ? uint64_t(v->integerValue()) : 0;
    // The live copies are told directly, so they need not be dropped and fetched again for a new
    // overlay type.
    for (const auto& p : {notCroppedBackgroundProcessor_, croppedBackgroundProcessor_, lowResPreviewProcessor_})
        if (p) p->setOverlayPixelsType(type);
    updateLowResPreview();
    // For other types only the low-resolution preview is refreshed here.
    if (type == 0) updatePreview();
}

void VXPreviewViewController::clearMemory() {
    // The caches are emptied but the processors stay in their slots, so the next render needs no
    // new copy. updateImagesWithInfo calls this through the run loop, after the change itself has
    // been dispatched.
    for (const auto& p : {lowResPreviewProcessor_, workingProcessor_, croppedBackgroundProcessor_, notCroppedBackgroundProcessor_})
        if (p) p->clearVexaCache();
}
