/*
 * Collects three pictures for the free-transform mode: a preview of the layer, the background
 * behind it and the layer's mask. obtainImageProcessor clears the old results and requests the
 * processors, and processorsArrived starts the three renderings. Each of them stores its picture
 * in the transform settings, raises its own flag and calls finishIfNeedConfiguration, so they may
 * answer in any order. The last one to arrive sets off the history change, the end of the sheet
 * and the notification. Without a usable layer, giveUp closes the set-up instead.
 */
#include "Classes/Application/UserStories/Toolbar/Configurators/VXTransformConfigurator.h"

#include <algorithm>
#include <cmath>

#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Platform/ImageIO/NSImage.h"
#include "Platform/VXClasses/VXObject.h"
#include "Platform/VXClasses/VXTCropDescription.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPImage.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/Services/VXCoreInjectorService.h"

namespace {
ns::Size rounded(ns::Size base, double scale) {
    return {std::round(base.width * scale), std::round(base.height * scale)};
}
}  // namespace

// Fits the base into a square of kPictureSide with its proportions kept. The cap of 1.0 means it
// is never enlarged: a base twice kPictureSide wide and once as high is halved, while one that
// already fits keeps its size, rounded to whole pixels.
ns::Size VXTransformConfigurator::placeholderSize(ns::Size base) {
    if (base.width <= 0 || base.height <= 0) return {};
    return rounded(base, std::min({kPictureSide / base.width, kPictureSide / base.height, 1.0}));
}

// Has no cap, so small bases grow: one half of kPictureSide wide and a quarter high is scaled by
// 2, and its longer side reaches kPictureSide.
ns::Size VXTransformConfigurator::maskSize(ns::Size base) {
    if (base.width <= 0 || base.height <= 0) return {};
    return rounded(base, std::min(kPictureSide / base.width, kPictureSide / base.height));
}

std::shared_ptr<VXImageProtocol> VXTransformConfigurator::greyPlaceholder(ns::Size size) {
    // Catches the empty size that placeholderSize gives for an empty base, and a very narrow base
    // whose short side rounds to 0.
    if (size.width < 1 || size.height < 1) return nullptr;
    auto raster = std::make_shared<imageio::Image>();
    raster->width = std::size_t(size.width);
    raster->height = std::size_t(size.height);
    raster->bitsPerComponent = 8;
    raster->bitsPerPixel = 32;
    // Four bytes a pixel without row padding, so the flat loop below meets every pixel; a width of
    // 100 gives rows of 400 bytes.
    raster->bytesPerRow = raster->width * 4;
    raster->alphaInfo = imageio::AlphaInfo::Last;
    raster->pixels.resize(raster->bytesPerRow * raster->height);
    for (std::size_t i = 0; i < raster->pixels.size(); i += 4) {
        raster->pixels[i] = raster->pixels[i + 1] = raster->pixels[i + 2] = 51;  // white 0.2
        raster->pixels[i + 3] = 255;
    }
    auto platformImage = std::make_shared<imageio::NSImage>(imageio::NSImage::withCGImage(raster));
    return std::dynamic_pointer_cast<VXImageProtocol>(VXInjectorService::makeInstanceByProtocol(
        protocolOf<VXImageProtocol>(), ns::Dictionary{{kVXInjectorNSImageKey, ns::Value::object(platformImage)}}));
}

void VXTransformConfigurator::configure() {
    beginPreparingSheet();
    runWhenLoaded();
}

// The area the pictures must cover: the crop rectangle's size when a real crop is set, otherwise
// the whole canvas. Without a processor it is empty, which in turn makes the placeholder and mask
// sizes empty.
ns::Size VXTransformConfigurator::baseSize() const {
    auto p = processor();
    if (!p) return {};
    const auto& crop = p->cropDescription();
    if (crop && !crop->isIdentity()) return crop->cropRect().size;
    return p->canvasSize();
}

void VXTransformConfigurator::obtainImageProcessor() {
    auto p = processor();
    auto state = appState();
    if (!p || !state) return;
    auto& settings = state->transformSettings();
    auto layer = p->getLastTextureLayer();
    settings.setTransformLayer(layer);
    // The settings belong to the app state and can still hold an earlier session's pictures. They
    // are cleared before the layer check, so giving up leaves none behind.
    settings.setPreviewProcessor(nullptr);
    settings.setPreviewImage(nullptr);
    settings.setBackgroundImage(nullptr);
    settings.setMaskImage(nullptr);
    previewObtained_ = backgroundObtained_ = maskObtained_ = false;
    // The engine answers only for an image layer; anything else would keep the sheet and the
    // transition up for good.
    if (!layer || layer->isAdjustmentLayer()) {
        giveUp("there is no image layer to transform");
        return;
    }
    auto weak = weakAs<VXTransformConfigurator>();
    p->obtainImageLayerPreviewAndBackgroundProcessors(
        [weak](std::shared_ptr<VXImageProcessorProtocol> preview, std::shared_ptr<VXImageProcessorProtocol> background) {
            if (auto self = weak.lock()) self->processorsArrived(preview, background);
        },
        layer);
}

void VXTransformConfigurator::processorsArrived(const std::shared_ptr<VXImageProcessorProtocol>& preview,
                                                const std::shared_ptr<VXImageProcessorProtocol>& background) {
    auto state = appState();
    if (!state) return;
    auto& settings = state->transformSettings();
    auto weak = weakAs<VXTransformConfigurator>();
    // Measured once and copied into the background callback, so the placeholder and the mask are
    // based on the same size even if the crop changes meanwhile.
    const ns::Size base = baseSize();

    settings.setPreviewProcessor(preview);
    if (preview) {
        preview->processLowResAndClampResultWithCompletionHandler(
            [weak](std::shared_ptr<VXImageProtocol> image, auto, auto, auto, auto, auto) {
                auto self = weak.lock();
                auto s = self ? self->appState() : nullptr;
                if (!s) return;
                s->transformSettings().setPreviewImage(image);
                self->previewObtained_ = true;
                self->finishIfNeedConfiguration();
            });
    } else {
        // With nothing to wait for, the part counts as obtained; otherwise the mode would never
        // finish.
        previewObtained_ = true;
    }

    // Held in a member because the settings take only the preview processor, and this one must
    // outlive the function while it renders.
    backgroundProc_ = background;
    // Serves both a finished rendering and a missing background processor. A null image becomes
    // the grey placeholder, and the flag is raised in either case.
    auto placeBackground = [weak, base](std::shared_ptr<VXImageProtocol> image) {
        auto self = weak.lock();
        auto s = self ? self->appState() : nullptr;
        if (!s) return;
        s->transformSettings().setBackgroundImage(image ? image : greyPlaceholder(placeholderSize(base)));
        self->backgroundObtained_ = true;
        self->finishIfNeedConfiguration();
    };
    if (background)
        background->processLowResAndClampResultWithCompletionHandler(
            [placeBackground](std::shared_ptr<VXImageProtocol> image, auto, auto, auto, auto, auto) { placeBackground(image); });
    else
        placeBackground(nullptr);

    if (auto layer = settings.transformLayer()) {
        layer->obtainMaskPreviewAtRoi(
            ns::Rect{{0, 0}, base}, maskSize(base),
            [weak](const std::shared_ptr<VXIPImage>& mask, const std::shared_ptr<VXIPImage>&, ns::Rect, ns::Size) {
                auto self = weak.lock();
                auto s = self ? self->appState() : nullptr;
                if (!s) return;
                // A null mask is stored as it is and still counts as an answer.
                s->transformSettings().setMaskImage(mask);
                self->maskObtained_ = true;
                self->finishIfNeedConfiguration();
            },
            false);
    } else {
        maskObtained_ = true;
    }
    // Needed for parts marked as obtained without a callback. With no preview, no background and
    // no layer, placeBackground checks while the mask flag is still false, and only this call
    // finds all three set.
    finishIfNeedConfiguration();
}

void VXTransformConfigurator::finishIfNeedConfiguration() {
    if (finished_ || !previewObtained_ || !backgroundObtained_ || !maskObtained_) return;
    auto state = appState();
    if (!editor() || !state) return;
    // Set before the steps below, so that a call they set off returns at the first check and the
    // history is not changed twice.
    finished_ = true;
    // The document's own history is put into temporary mode and given the apply step first; only
    // then does the mode's manager become the alternate one.
    if (auto history = editor().historyManager()) {
        history->startTemporaryHistoryMode();
        history->registerHistoryWithActionName("Free Transform: Apply");
    }
    auto manager = installModeHistory(false, "Free Transform mode entered");
    // Here the document's own processor receives the mode's manager, whereas the erase and denoise
    // tools give theirs to a copy.
    if (auto p = processor()) p->setHistoryManager(manager);
    endSheet();
    state->transitRelease(vxTransitLabel());
    // Posted last, when the pictures are stored and the transition is released. The sender is the
    // identity of the transform settings, so listeners must register for that object.
    ns::NotificationCenter::defaultCenter().post(kVXTransformModeConfigurationDidFinish,
                                                 vxIdentity(&state->transformSettings()));
}

// Ends the sheet and the transition without touching the history or posting the finish
// notification. Setting finished_ keeps finishIfNeedConfiguration from completing the set-up
// afterwards.
void VXTransformConfigurator::giveUp(const char* why) {
    VXSLOG("free transform cannot start: %s", why);
    finished_ = true;
    endSheet();
    if (auto state = appState()) state->transitRelease(vxTransitLabel());
}
