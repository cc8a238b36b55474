// Render requests of the visible region: how one is described and issued, which results are
// shown, and the processing indicator.
#include <cmath>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Service/Services/VXVelDebugModel.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/VXServices/Qt/VXProgressInfoIndicator.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

namespace {
// Handed to the run loop by setProcessing as the wait between a change of the processing flag and
// the check that shows or hides the indicator.
constexpr double kProgressInfoDelay = 0.1;
// Compared with the processor's loadedImageState(). Any other value counts as still loading, which
// changes how the start and end notifications below treat the processing flag.
constexpr uint64_t kFullyLoadedImageState = 4;
}  // namespace

// Builds the region and pixel size for a render at the given quality. With a region of 1000 x 800
// shown at 1500 x 1200 and scale 1.0, the wanted width exceeds 1000, so size becomes 1000 x 800
// and sizeScale 1.5 x 1.5. Shown at 600 x 480, the size stays 600 x 480 and sizeScale keeps its
// default. The result callback runs this again to judge an arriving render, so it must give the
// same answer for an unchanged view.
VXUpdatePreviewRequestParameters VXPreviewViewController::obtainPreviewRequestParametersForScale(double scale) {
    VXUpdatePreviewRequestParameters p;
    const ns::Rect region = croppedImageRegion();
    const ns::Size shown = croppedImageSize();
    ns::Size wanted{shown.width * scale, shown.height * scale};
    // Never more pixels than the region has: beyond 100 % the render is made at image resolution
    // and sizeScale tells how much the view magnifies it. Only the width decides.
    if (wanted.width > region.size.width) {
        const double rw = std::round(region.size.width);
        const double rh = std::round(region.size.height);
        // A region side that rounds to 0 gets the factor 1.0 instead of a division by zero.
        p.sizeScale = {rw != 0.0 ? wanted.width / rw : 1.0, rh != 0.0 ? wanted.height / rh : 1.0};
        wanted = {rw, rh};
    }
    p.roi = region;
    // Reduced renders go through the debug model's size adjustment, so p.size may differ from the
    // plain product of shown size and scale. Without an app state the product is used as it is.
    if (scale < 1.0) {
        auto state = appState();
        p.size = state ? state->debugModel()->properSizeFromSize(wanted) : wanted;
    } else {
        p.size = wanted;
    }
    return p;
}

// Issues one render and shows its result if it still fits the view when it arrives. The completion
// runs after an image has been shown; on an early return, here or in the callback, it is not
// called, so nothing that must happen may depend on it.
void VXPreviewViewController::updatePreviewWithQualityScale(double scale, bool updateCompareImage,
                                                            const ProcessorRef& processor, Completion completion) {
    if (!processor || !processor->isLoaded()) return;

    // The request's region and size, computed again when the result comes so that it is
    // compared with the view as it is then.
    struct Shared {
        ns::Rect roi;
        ns::Size size;
    };
    // Held by shared pointer because refresh and the result callback outlive this call and must
    // see the same values.
    auto shared = std::make_shared<Shared>();
    std::weak_ptr<VXPreviewViewController> weakController = weakSelf();
    auto refresh = [shared, weakController, scale] {
        if (auto self = weakController.lock()) {
            const auto p = self->obtainPreviewRequestParametersForScale(scale);
            shared->roi = p.roi;
            shared->size = p.size;
        } else {
            *shared = Shared{};
        }
    };
    // Has to run before processImageRect, which takes its region and size from shared.
    refresh();
    std::weak_ptr<VXMainModelProtocol> weakDocument = mainModel();
    // Held weakly, like the controller and the document, so a pending render keeps none of them
    // alive. The callback gives up if one is gone or if the controller has moved to another
    // document.
    std::weak_ptr<VXImageProcessorProtocol> weakProcessor = processor;

    processor->processImageRect(
        shared->roi, shared->size, updateCompareImage, true,
        [weakController, weakDocument, weakProcessor, refresh, shared, scale, completion = std::move(completion)](
            std::shared_ptr<VXImageProtocol> image, std::shared_ptr<VXImageProtocol> thumbnail,
            std::shared_ptr<VXImageProtocol> original, std::optional<std::string>, ns::Size fitSize, ns::Rect rect) {
            auto self = weakController.lock();
            auto document = weakDocument.lock();
            auto processor = weakProcessor.lock();
            if (!self || !document || !processor || self->mainModel() != document) return;
            // Renders of a processor that has been replaced are never shown.
            if (processor != self->lowResPreviewProcessor_ && processor != self->workingProcessor_) return;
            // Taken before the region check: the thumbnail of a render whose region is out of date
            // is still stored, except during a stroke.
            if (thumbnail && !self->strokeInProgress_) VXEditorContext::of(document).setProcessedThumbnail(thumbnail);
            if (!image) return;
            refresh();
            // The scale factors are plain 1.0 here because the comparison is given just the
            // rendered rect and size.
            const VXUpdatePreviewRequestParameters now{shared->roi, shared->size, {1.0, 1.0}};
            if (!now.matches(rect, fitSize)) return;
            // A low-resolution render counts only while a low-resolution request is current.
            if (!(scale >= 1.0) && !self->updateLowResRequestID_) return;
            if (self->imageView_) self->imageView_->setPreviewImage(image);
            // Set on each shown render, whatever updateCompareImage was, so a null original is
            // passed on as well.
            self->setComparePreviewImage(original);
            self->setLowResPreview(scale < 1.0);
            if (completion) completion();
        });
}

void VXPreviewViewController::updatePreview() {
    // Dropping the request ID makes the callback refuse low-resolution renders still under way, so
    // a late coarse image cannot replace the full one requested here.
    updateLowResRequestID_.reset();
    updatePreviewWithQualityScale(1.0, true, workingProcessor_, nullptr);
}

// Issues the same full-quality render as updatePreview but leaves the low-resolution request ID
// alone, so a low-resolution render under way may still be shown.
void VXPreviewViewController::updatePreviewAndCompare() {
    updatePreviewWithQualityScale(1.0, true, workingProcessor_, nullptr);
}

// Each call replaces the pending one, so a burst of calls ends in a single update, counted from
// the last call. An ID of 0 means nothing is pending.
void VXPreviewViewController::schedulePreviewUpdate(double delay) {
    if (delayedUpdatePreview_) ns::RunLoop::main().cancelPerform(delayedUpdatePreview_);
    std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    delayedUpdatePreview_ = ns::RunLoop::main().perform(
        [weak] {
            if (auto self = weak.lock()) {
                // Cleared before the update, so that a later cancel does not use the ID of a call
                // that has already run.
                self->delayedUpdatePreview_ = 0;
                self->updatePreview();
            }
        },
        delay, {ns::DefaultRunLoopMode}, this);
}

// Stops both stages: the update still waiting in the run loop and the work already given to the
// processor.
void VXPreviewViewController::cancelUpdatingPreview() {
    if (delayedUpdatePreview_) {
        ns::RunLoop::main().cancelPerform(delayedUpdatePreview_);
        delayedUpdatePreview_ = 0;
    }
    if (workingProcessor_) workingProcessor_->cancelImageProcessingOperations();
}

// The flag changes at once, the indicator after the delay. True at 0 and false at 0.05 leave a
// single check at 0.15, which finds false and shows nothing.
void VXPreviewViewController::setProcessing(bool processing) {
    if (processing == processing_) return;
    processing_ = processing;
    // Start/end pairs shorter than the delay never show the indicator.
    if (delayedProgressValidation_) ns::RunLoop::main().cancelPerform(delayedProgressValidation_);
    std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    delayedProgressValidation_ = ns::RunLoop::main().perform(
        [weak] {
            if (auto self = weak.lock()) {
                self->delayedProgressValidation_ = 0;
                self->validateProgressInfoVisibility();
            }
        },
        kProgressInfoDelay, {ns::DefaultRunLoopMode}, this);
}

// Decides from the state at the time of the check, not at the time it was scheduled. The indicator
// stays hidden when idle, in brush mode, and when the app is in or going to erase mode. Without an
// app state the processing flag alone decides.
void VXPreviewViewController::validateProgressInfoVisibility() {
    auto state = appState();
    if (!processing_ || (state && state->isCurrentMode({VXModeBrush}))) {
        setProgressInfoVisible(false);
        return;
    }
    setProgressInfoVisible(!(state && state->isToMode({VXModeErase})));
}

void VXPreviewViewController::setProgressInfoVisible(bool visible) {
    // Keeps showProgressForView and hideProgress strictly alternating, so neither is called twice
    // in a row.
    if (visible == progressInfoVisible_) return;
    progressInfoVisible_ = visible;
    if (!visible)
        progressInfoIndicator().hideProgress();
    else
        progressInfoIndicator().showProgressForView(
            view(), VXSLocalization::localizedStringForKey("Image processing...", "Image processing..."));
}

void VXPreviewViewController::imageProcessorDidStartProcessing(const ns::Notification&) {
    if (!workingProcessor_) return;
    // Until the picture is fully loaded, a start notification raises the flag even if
    // isProcessing() says otherwise. After that the flag follows the processor, which may still be
    // busy with other work when one operation ends.
    if (workingProcessor_->loadedImageState() != kFullyLoadedImageState)
        setProcessing(true);
    else
        setProcessing(workingProcessor_->isProcessing());
}

void VXPreviewViewController::imageProcessorDidEndProcessing(const ns::Notification&) {
    // While the picture is still loading the flag stays, so the indicator keeps showing.
    if (workingProcessor_ && workingProcessor_->loadedImageState() == kFullyLoadedImageState)
        setProcessing(workingProcessor_->isProcessing());
}
