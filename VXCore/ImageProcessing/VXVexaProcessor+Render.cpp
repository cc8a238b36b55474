/*
 * Answers requests for a part of the picture, from caches where possible and otherwise by a render
 * on the image processing queue. The public entries fill in the parameters and keep the running
 * operation in a slot, so that a new request cancels the one before it in the same slot. The core
 * builds cache keys from the layer states and settings, and returns no operation when the caches
 * already hold the answer. Otherwise the operation calls render(), then stores and delivers the
 * images in its finish step. Since render() changes display settings of the shared library
 * processor and puts them back afterwards, two renders must not overlap on it.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include <vexa/core/PlatformGeometry.h>

#include "Platform/Foundation/Digest.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXIPImage.h"
#include "VXCore/ImageProcessing/VXVexaHelper.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXLayerStateModelProtocol.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

namespace {

// The picture is a merged HDR: its values above 1 are picture, not overshoot.
bool isHDRDocument(const vexa::ImageProcessor& processor) {
    // Any missing link in the chain from original to metadata counts as not HDR.
    const auto original = processor.getOriginalImage();
    const auto source = original ? original->imageSource() : nullptr;
    const auto metadata = source ? source->metadata() : nullptr;
    return metadata && metadata->exif.isHDR;
}

std::string md5OfPropertyList(const ns::Dictionary& dictionary) {
    const auto data = ns::PropertyListSerialization::dataWithPropertyList(ns::Value(dictionary));
    // A dictionary that cannot be serialised gives an empty string, not an error.
    return data ? ns::md5Hex(*data) : std::string{};
}

void callEmpty(const VXImageProcessCompletion& completion) {
    // The answer for a request that was stopped or has nothing to render: null images, no hash and
    // zero sizes.
    if (completion) completion(nullptr, nullptr, nullptr, std::nullopt, ns::Size{}, ns::Rect{});
}

// Written as a negated comparison so that a NaN size counts as empty too.
bool isEmptyRect(const ns::Rect& r) { return !(r.size.width > 0) || !(r.size.height > 0); }

// The state hash of one layer, or none when its state cannot name its settings.
std::optional<std::string> layerHash(const std::shared_ptr<VXIPLayer>& layer) {
    // A missing state and an empty hash give the same answer. The operation builder then turns off
    // the preview and thumbnail caches, while the key builders put an empty string in the layer's
    // place.
    auto state = layer->state();
    if (!state) return std::nullopt;
    auto hash = state->stateHash();
    if (hash.empty()) return std::nullopt;
    return hash;
}

}  // namespace

// ---- keys ----

std::string VXVexaProcessor::stateHashWithCropInfo(bool cropInfo) const {
    auto list = layers();
    // The initial layer goes last unless layers() already has it first. With layers hashed "a" and
    // "b", an initial layer "z" and "b" active, the text is "a:b:z:1".
    if (!useInitialLayerAsFirst() && initialLayer_) list.push_back(initialLayer_);
    std::string text;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) text += ":";
        text += layerHash(list[i]).value_or("");
    }
    const auto own = layers();
    // The active layer's index counts within layers() alone, without the initial layer appended
    // above. Choosing another layer therefore changes the hash even when no setting did.
    if (auto it = std::find(own.begin(), own.end(), activeLayer_); activeLayer_ && it != own.end())
        text += ":" + std::to_string(it - own.begin());
    if (cropInfo && cropDescription_) text += ":" + md5OfPropertyList(cropDescription_->cropDescriptionDictionary());
    return text;
}

std::string VXVexaProcessor::stateIDWithCropInfo(bool cropInfo) const {
    // The two display flags change the rendered pixels, so images made with and without them need
    // different keys.
    return stateHashWithCropInfo(cropInfo) + ":" + (showHotPixels_ ? "1" : "0") + ":" + (showColdPixels_ ? "1" : "0");
}

std::string VXVexaProcessor::settingsKey(const VXIPProcessParams& p) const {
    // Colour space 1, depth 16, orientation 0, no crop, no disabled displays and overlay type 2
    // give "1:16:0:0:0:0:2". With the crop applied, ":1" and the hash of any crop follow the
    // orientation.
    std::string s = std::to_string(p.colorspace) + ":" + std::to_string(p.depth) + ":" + std::to_string(orientation());
    if (p.applyCrop) {
        s += ":1";
        if (hasCrop()) s += ":" + md5OfPropertyList(cropDescription_->cropDescriptionDictionary());
    }
    s += std::string(":") + (p.disableShowMask ? "1" : "0") + ":" + (p.disableHotPixels ? "1" : "0") + ":" +
         (p.disableColdPixels ? "1" : "0") + ":" + std::to_string(overlayPixelsType_);
    return s;
}

std::string VXVexaProcessor::originalRoiKey(const std::string& requestKey) const {
    // The original picture does not depend on the adjustment layers, so their state is left out of
    // the key. What counts is the request, the initial layer's transform and the first layer
    // nested two levels below it.
    std::string key = "OriginalRoi_" + requestKey;
    if (!initialLayer_) return key;
    if (const auto& t = initialLayer_->affineTransform()) {
        const auto& m = t->transformStruct();
        char text[192];
        // 17 significant digits tell any two different doubles apart, so the slightest change of
        // transform gives a new key. Six numbers of at most 24 characters with five spaces need
        // 149, which fits the buffer.
        std::snprintf(text, sizeof text, "%.17g %.17g %.17g %.17g %.17g %.17g", m.m11, m.m12, m.m21, m.m22, m.tX, m.tY);
        key += "_" + ns::md5Hex(std::string(text));
    }
    auto subs = initialLayer_->subLayers();
    if (!subs.empty()) {
        auto inner = subs.front()->subLayers();
        if (!inner.empty())
            key += "_" + layerHash(inner.front()).value_or("") + "_" +
                   (quickPreviewMode_ ? "quickPreivew_YES" : "quickPreview_NO");
    }
    return key;
}

ns::Size VXVexaProcessor::lowResFitSize(ns::Size size) {
    const double longer = std::max(size.width, size.height);
    // A size with no positive side gives a zero size and avoids the division below.
    if (!(longer > 0)) return {};
    // Brings the longer side down to 1700 and never enlarges: 5100 x 3400 becomes 1700 x 1133,
    // while 1000 x 800 stays as it is.
    const float s = std::min(1.0f, float(1700.0 / longer));
    return {double(std::roundf(float(size.width) * s)), double(std::roundf(float(size.height) * s))};
}

// ---- entries ----

void VXVexaProcessor::queueRequest(Slot& slot, const VXIPProcessParams& params, const VXImageProcessCompletion& completion,
                                   bool wait) {
    // The old operation is cancelled before the new one is built. If the caches answer the new
    // request, op is null: the completion has already run, and the slot is emptied.
    if (auto previous = loadSlot(slot)) previous->cancel();
    auto op = operationForProcessImageWithParams(params, completion);
    storeSlot(slot, op);
    if (op) {
        imageProcessingQueue()->addOperation(op);
        if (wait) op->waitUntilFinished();
    }
}

void VXVexaProcessor::processImageWithParams(const VXIPProcessParams& params, const VXImageProcessCompletion& completion) {
    if (auto previous = loadSlot(slotImageRect_)) previous->cancel();
    auto weak = weakSelf();
    // The callback has to know the operation it belongs to, which does not exist yet, so the
    // holder is filled in afterwards. It is weak because the operation owns the callback and would
    // otherwise keep itself alive.
    auto holder = std::make_shared<std::weak_ptr<VXIPProcessOperation>>();
    const ns::Rect rect = params.rect;
    auto op = operationForProcessImageWithParams(
        params, [weak, holder, completion, rect](auto preview, auto thumb, auto roi, auto hash, ns::Size size, ns::Rect) {
            // Passes on the requested rectangle, so even an empty answer, which carries a zero
            // one, tells the caller what it was for.
            if (completion) completion(preview, thumb, roi, hash, size, rect);
            // The slot is cleared only if it still holds this operation, so a newer request stays
            // in place. On a cache hit the holder is still empty here and nothing is cleared.
            if (auto self = weak.lock())
                if (auto mine = holder->lock()) clearSlotIfHolding(self->slotImageRect_, mine.get());
        });
    *holder = op;
    storeSlot(slotImageRect_, op);
    if (op) {
        imageProcessingQueue()->addOperation(op);
        if (!params.isAsync) op->waitUntilFinished();
    }
}

void VXVexaProcessor::processImageRect(ns::Rect rect, ns::Size fitSize, int64_t colorspace, int64_t depth,
                                       bool obtainOriginalRoi, bool async, const VXImageProcessCompletion& completion) {
    // Shares its slot with the overload below and with processImageWithParams, so a request
    // through one cancels a pending request through another.
    auto p = VXIPProcessParams::defaultParams();
    p.rect = rect;
    p.fitSize = fitSize;
    p.colorspace = colorspace;
    p.depth = depth;
    p.obtainOriginalRoi = obtainOriginalRoi;
    p.isAsync = async;
    p.applyCrop = true;
    p.clampResult = true;
    queueRequest(slotImageRect_, p, completion, !async);
}

void VXVexaProcessor::processImageRect(ns::Rect rect, ns::Size fitSize, const VXImageProcessCompletion& completion) {
    auto p = VXIPProcessParams::defaultParams();
    p.rect = rect;
    p.fitSize = fitSize;
    p.colorspace = 1;
    p.depth = 16;
    p.applyCrop = false;
    // Turns off the library's own cache for the render; the preview and thumbnail caches here are
    // still consulted.
    p.disableCache = true;
    p.isAsync = true;
    // A rendered result is then delivered on the thread that ran the operation, and a cached one
    // on the caller's thread.
    p.runCallbackInBackground = true;
    processImageWithParams(p, completion);
}

void VXVexaProcessor::processLowResAndClampResult(bool clamp, bool async, const VXImageProcessCompletion& completion) {
    auto p = VXIPProcessParams::defaultParams();
    const ns::Size size = imageSize();
    p.fitSize = lowResFitSize(size);
    p.rect = {0, 0, size.width, size.height};
    p.depth = 8;
    p.applyCrop = true;
    p.obtainOriginalRoi = true;
    p.clampResult = clamp;
    // Waiting for the operation only: its finish is posted to the main thread without waiting.
    p.isAsync = true;
    queueRequest(slotLowRes_, p, completion, !async);
}

void VXVexaProcessor::processOriginalLowResAndClampResultWithCompletionHandler(const VXImageProcessCompletion& completion) {
    auto p = VXIPProcessParams::defaultParams();
    // With the crop off, render() clips to the canvas, so the rectangle must be the canvas and not
    // imageSize(), which the cropped variant above uses.
    const ns::Size size = canvasSize();
    p.fitSize = lowResFitSize(size);
    p.rect = {0, 0, size.width, size.height};
    p.depth = 8;
    p.applyCrop = false;
    p.obtainOriginalRoi = true;
    p.clampResult = true;
    queueRequest(slotOriginalLowRes_, p, completion, false);
}

void VXVexaProcessor::processFullSizeImageWithColorspace(int64_t colorspace, ns::Size newSize, int64_t depth,
                                                         bool disableShowMask, bool disableHotPixels,
                                                         bool disableColdPixels, bool disableCache, bool async,
                                                         const VXImageProcessCompletion& completion) {
    auto p = VXIPProcessParams::defaultParams();
    const ns::Size size = imageSize();
    p.rect = {0, 0, size.width, size.height};
    p.fitSize = newSize;
    p.colorspace = colorspace;
    p.depth = depth;
    p.applyCrop = true;
    p.disableShowMask = disableShowMask;
    p.disableHotPixels = disableHotPixels;
    p.disableColdPixels = disableColdPixels;
    p.disableCache = disableCache;
    p.isAsync = async;
    // Never waits, even when async is false. That flag only decides whether the operation waits
    // for the main thread to take the result.
    queueRequest(slotFullSize_, p, completion, false);
}

void VXVexaProcessor::processNotCroppedFullSizeImageWithColorspace(int64_t colorspace, ns::Size newSize, int64_t depth,
                                                                   bool disableShowMask, bool disableHotPixels,
                                                                   bool disableColdPixels, bool disableCache, bool async,
                                                                   const VXImageProcessCompletion& completion) {
    auto weak = weakSelf();
    // Shared because the queued block fills it in and the completion reads it after this call has
    // returned.
    auto saved = std::make_shared<vexa::CropDescription>();
    // Queued ahead of the render, so that the render finds no crop in the library and takes the
    // full canvas although its parameters ask for the crop.
    performOnImageProcessingQueue(
        [weak, saved] {
            if (auto self = weak.lock()) {
                *saved = self->cppProcessor_->getCropDescription();
                self->cppProcessor_->setCropDescription(vexa::CropDescriptionNone);
            }
        },
        false);
    processFullSizeImageWithColorspace(
        colorspace, newSize, depth, disableShowMask, disableHotPixels, disableColdPixels, disableCache, async,
        [weak, saved, completion](auto preview, auto thumb, auto roi, auto hash, ns::Size size, ns::Rect rect) {
            // The saved crop is put back, and waited for, before the caller's completion runs.
            if (auto self = weak.lock())
                self->performOnImageProcessingQueue([self, saved] { self->cppProcessor_->setCropDescription(*saved); }, true);
            if (completion) completion(preview, thumb, roi, hash, size, rect);
        });
}

// ---- the core ----

std::shared_ptr<VXIPProcessOperation> VXVexaProcessor::operationForProcessImageWithParams(
    const VXIPProcessParams& params, const VXImageProcessCompletion& completion) {
    // With no picture or an empty rectangle the completion is called at once, on the calling
    // thread.
    if (!initialLayer_ || isEmptyRect(params.rect)) {
        callEmpty(completion);
        return nullptr;
    }
    // A layer whose state cannot be hashed would give a key that outlives its changes.
    bool stateNamed = true;
    for (const auto& layer : layers())
        if (!layerHash(layer)) stateNamed = false;
    if (!layerHash(initialLayer_)) stateNamed = false;
    // When this is false the keys stay empty and needRender stays true, so the render always runs
    // and its preview and thumbnail are not stored.
    const bool useCache = !editedLayer_ && !localCacheDisabled_ && stateNamed;

    // G is the geometry, S the settings and R both together; the keys below are put together from
    // these.
    const std::string G = ns::stringFromRect(params.rect) + ":" + ns::stringFromSize(params.fitSize);
    const std::string S = settingsKey(params);
    const std::string R = G + "_" + S;
    std::string previewKey, thumbnailKey;
    std::shared_ptr<VXImageProtocol> cachedPreview, cachedThumbnail;
    bool needRender = true;
    if (useCache) {
        // The crop is left out here because S already carries it when it is applied. Images made
        // without the crop thus stay valid when the crop changes.
        const std::string D = stateIDWithCropInfo(false);
        previewKey = "Preview_" + D + ":" + R;
        // Has neither the rectangle nor the fit size, so requests for different parts of the same
        // picture share one thumbnail.
        thumbnailKey = "Thumbnail_" + D + ":" + S;
        cachedPreview = previewsCache().cachedObjectForKey<VXImageProtocol>(previewKey);
        cachedThumbnail = thumbnailsCache().cachedObjectForKey<VXImageProtocol>(thumbnailKey);
        needRender = !cachedPreview || !cachedThumbnail;
    }
    // Looked up even when useCache is false, since this key does not rest on the states of the
    // adjustment layers.
    const std::string O = originalRoiKey(R);
    auto cachedRoi = originalRoiCache().cachedObjectForKey<VXImageProtocol>(O);
    const bool needOperation = needRender || (params.obtainOriginalRoi && !cachedRoi);
    const std::string H = stateHashWithCropInfo(params.applyCrop);
    if (!needOperation) {
        // Everything was cached: the completion runs before this method returns, on the calling
        // thread, and there is no operation to queue.
        if (completion) completion(cachedPreview, cachedThumbnail, params.obtainOriginalRoi ? cachedRoi : nullptr, H,
                                   params.fitSize, params.rect);
        return nullptr;
    }

    auto op = VXIPProcessOperation::create();
    // The modes are read now and captured by value, so switching one later does not affect an
    // operation that is already queued.
    const bool lowRes = lowResMode_, exportMode = exportMode_, quick = quickPreviewMode_;
    std::weak_ptr<VXVexaProcessor> weak = weakSelf();
    // The block belongs to the operation, so a strong pointer captured in it would keep the
    // operation alive for good.
    std::weak_ptr<VXIPProcessOperation> weakOp = op;
    op->addExecutionBlock([=] {
        auto self = weak.lock();
        auto operation = weakOp.lock();
        if (!self || !operation || operation->isCancelled()) return;
        // Raised only after the early return above. Each way through finish that still has a
        // processor lowers it exactly once, and a new exit must do the same.
        ns::MainQueue::async([weak] {
            if (auto p = weak.lock()) p->increaseProcessingCounter();
        });
        auto preview = cachedPreview;
        auto thumbnail = cachedThumbnail;
        if (!operation->isCancelled()) {
            preview = self->render(params, *operation, exportMode, lowRes, quick);
            // A stopped render delivers nothing; the library, asked for a thumbnail of a render
            // that never finished, would make one from the whole original ("Very bad vexa
            // using#3!") only for it to be dropped.
            if (!cachedThumbnail && !operation->isInterrupted())
                thumbnail = VXIPImage::initWithImageData(self->lastResultThumbnail(), params.clampResult);
        }
        std::shared_ptr<VXImageProtocol> roi;
        if (params.obtainOriginalRoi && !operation->isInterrupted()) {
            // A cached original is used as it is; otherwise it is taken from the library's bottom
            // layer, if there is one.
            roi = cachedRoi;
            if (!roi) {
                std::shared_ptr<vexa::BaseLayer> first;
                if (self->cppProcessor_->getLayersCount() > 0) first = self->cppProcessor_->layerAtIndex(0);
                if (first) roi = self->obtainOriginalRoiFromLayer(first, quick, true);
            }
        }
        auto finish = [weak, weakOp, preview, thumbnail, roi, completion, previewKey, thumbnailKey, O, H, useCache, params] {
            auto p = weak.lock();
            auto o = weakOp.lock();
            if (!p) return;
            // Tested before anything is stored, so what a stopped render left behind never reaches
            // the caches.
            if (o && o->isInterrupted()) {
                callEmpty(completion);
                p->decreaseProcessingCounter();
                return;
            }
            if (roi) p->originalRoiCache().cacheObject(roi, O);
            if (useCache) {
                if (preview) p->previewsCache().cacheObject(preview, previewKey);
                if (thumbnail) p->thumbnailsCache().cacheObject(thumbnail, thumbnailKey);
            }
            // cancelCompletion() silences only the callback: the finished images are cached all
            // the same and the counter goes down.
            if (!(o && o->cancelCompletion()) && completion)
                completion(preview, thumbnail, roi, H, params.fitSize, params.rect);
            p->decreaseProcessingCounter();
        };
        // Three ways to deliver: on this thread, posted to the main thread, or run on the main
        // thread while this one waits.
        if (params.runCallbackInBackground) {
            finish();
        } else if (params.isAsync) {
            ns::MainQueue::async(finish);
        } else {
            ns::MainQueue::sync(finish);
        }
    });
    if (workInBackground_) op->setQualityOfService(9);
    return op;
}

std::shared_ptr<VXImageProtocol> VXVexaProcessor::render(const VXIPProcessParams& params, const VXIPProcessOperation& op,
                                                         bool exportMode, bool lowResMode, bool quickPreviewMode) {
    auto& lib = *cppProcessor_;
    const auto canvas = lib.canvasSize();
    double w = canvas.width, h = canvas.height;
    // The crop comes from the library and not from cropDescription_, which belongs to the main
    // thread.
    const auto crop = lib.getCropDescription();
    if (params.applyCrop && !(crop == vexa::CropDescriptionNone)) {
        w = crop.rect.width;
        h = crop.rect.height;
    }
    auto roi = vexa::rectRoiFromCGRect({params.rect.origin.x, params.rect.origin.y, params.rect.size.width,
                                        params.rect.size.height},
                                       {w, h});
    // Cuts the region to the picture. In a picture 1000 wide, a region at x = -50 that is 200 wide
    // keeps 0 to 150. One that lies wholly outside becomes an empty rectangle.
    const float left = std::max(roi.x, 0.f), top = std::max(roi.y, 0.f);
    const float right = std::min(roi.x + roi.width, float(w)), bottom = std::min(roi.y + roi.height, float(h));
    roi = (right - left > 0 && bottom - top > 0) ? vexa::RectF(left, top, right - left, bottom - top) : vexa::RectF();

    vexa::BaseLayerPtr shownMask;
    if (params.disableShowMask) {
        // Remembered so that it can be put back after the render; the same goes for the hot and
        // cold pixel flags below.
        shownMask = lib.getShowMaskLayer();
        lib.setShowMaskLayer(nullptr);
    }
    const bool hot = lib.showHotPixels, cold = lib.showColdPixels;
    if (params.disableHotPixels) lib.setShowHotPixels(false);
    if (params.disableColdPixels) lib.setShowColdPixels(false);

    vexa::ImageProcessorSettings settings;
    settings.processingROI = roi;
    settings.finalRect = {};
    settings.processingSize = {int(params.fitSize.width), int(params.fitSize.height)};
    settings.applyCrop = params.applyCrop;
    settings.previewQuality = lowResMode;
    settings.useCache = !params.disableCache;
    settings.exportMode = exportMode;
    settings.lensCorrectionPreview = quickPreviewMode;
    // A float export, or a full-quality view of a merged HDR, keeps its values above 1; 8- and
    // 16-bit pictures are clipped.
    settings.keepHighValues = params.depth >= 32 || (!exportMode && !params.clampResult && isHDRDocument(lib));
    // Hands the operation's stop flag to the library, so that cancelling can take effect while the
    // render is running.
    settings.stopProcessing = op.processingInterrupted();
    decltype(lib.getLastResult()) result;
    // A render too large for the memory left ends in the empty result, as a stopped one does.
    try {
        lib.startProcessing(settings);
        // A stopped render delivers the empty result anyway; its leftovers are not worth wrapping.
        if (!op.isInterrupted()) result = lib.getLastResult();
    } catch (const std::bad_alloc&) {
        VXSLOG("not enough memory to render %d x %d pixels", settings.processingSize.width, settings.processingSize.height);
    }

    // Also reached after running out of memory, because the exception is caught above. The mask
    // layer was read only under this condition, so restoring it without the test would clear it.
    if (params.disableShowMask) lib.setShowMaskLayer(shownMask);
    lib.setShowHotPixels(hot);
    lib.setShowColdPixels(cold);

    // Covers a stopped render, one that ran out of memory and one without a result.
    if (!result) return nullptr;
    // The requested colour space counts only for an export; a picture for the screen takes the one
    // that matches its own colour profile.
    const VXImageColorSpace colorspace = exportMode ? VXImageColorSpace(params.colorspace)
                                                    : VXVexaHelper::colorSpaceForColorProfileType(result->colorProfileType());
    return VXIPImage::initWithImageData(result, colorspace, uint64_t(params.depth), params.clampResult);
}

std::shared_ptr<VXImageProtocol> VXVexaProcessor::obtainOriginalRoiFromLayer(const std::shared_ptr<vexa::BaseLayer>& layer,
                                                                            bool /*quickPreviewMode*/, bool /*compare*/) {
    std::shared_ptr<VXImageProtocol> image;
    // The call waits for the block, so image and layer can be captured by reference.
    performOnImageProcessingQueue(
        [&] {
            // Only an image layer has a working image; any other kind leaves the result null.
            auto imageLayer = vexa::asImageLayer(layer);
            if (!imageLayer) return;
            auto working = imageLayer->getWorkingImage();
            if (!working) return;
            // The copy keeps the returned picture apart from the library's working image. Depth
            // and clamping are fixed at 16 bits and clamped, whatever the request asked for.
            image = VXIPImage::initWithImageData(working->copy(), VXImageColorSpaceNone, 16, true);
        },
        true);
    return image;
}
