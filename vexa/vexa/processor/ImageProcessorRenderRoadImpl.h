/*
 * Turns a request into a finished picture. Preparation corrects the settings and collects the
 * enabled layers, the compute unit renders them into its buffers, and finishing turns the working
 * image in result into lastResult, the picture callers read. The layers are shared with the pool,
 * so transforms and need-processing flags set here outlast the call. Results stay until a later
 * render replaces them or the caches are cleared. The derived processors, including the small one
 * used for lens correction, are separate objects with copied layers and go through the same steps
 * when they render.
 */
#pragma once

// The definitions of the render road, for the translation units that instantiate it.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include <vexa/core/CropDescription.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/processor/ImageProcessorComputeUnitCore.h>
#include <vexa/processor/ImageProcessorRenderRoad.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>
#include <vexa/utils/Settings/Settings.h>

namespace vexa {

template <class Derived, class Model>
ImageProcessorRenderRoad<Derived, Model>::ImageProcessorRenderRoad() : computeUnit(std::make_unique<Unit>()) {
    computeUnit->setUseCache(true);
}

// Delegates to the default constructor and reads nothing from its argument, because the unit sits
// in a unique_ptr and can't be copied. A field added to the class therefore takes its default
// value in a copy unless it is handled here.
template <class Derived, class Model>
ImageProcessorRenderRoad<Derived, Model>::ImageProcessorRenderRoad(const ImageProcessorRenderRoad&)
    : ImageProcessorRenderRoad() {}

// Defined here and not in the class, because deleting through the unique_ptr needs the complete
// Unit type, which the header only forward-declares.
template <class Derived, class Model>
ImageProcessorRenderRoad<Derived, Model>::~ImageProcessorRenderRoad() = default;

// Runs one render from start to finish. The settings come by value because prepareProcessing fills
// in the region and size, and the later steps must see those corrected values. When preparation
// fails, the function returns before the buffers are touched.
template <class Derived, class Model>
void ImageProcessorRenderRoad<Derived, Model>::startProcessing(ImageProcessorSettings settings) {
    ProcessingTimer timer;
    // Cached pictures made from the old pixels must go before anything is prepared. The flag is
    // reset last, so the next render can use its caches again.
    if (self().isUpdated()) {
        computeUnit->clearCache();
        clearSelf();
        self().resetUpdated();
    }
    // Lives until the function returns, so it covers preparation, computing and finishing alike.
    const ExportPoolingScope pooling(settings.exportMode);
    if (!prepareProcessing(settings)) {
        render_detail::reportLine("void vexa::ImageProcessor::startProcessing(vexa::ImageProcessorSettings)",
                                  "Start condition aren't correct!");
        return;
    }
    computeUnit->setSettings(settings);
    computeUnit->generateOperation(enabledLayers);
    const Rect clipped = clipFinalRect(settings.finalRect, settings.processingSize);
    const ImagePtr original = getOriginalImage();
    computeUnit->initializeBuffers(thumbSize(settings.applyCrop), original->imageSource()->colorProfileType(), clipped);
    computeUnit->computeOperations(clipped);
    // Only pointers are taken here: result and the unit's buffer are the same image, which
    // postProcessing later relies on to hand the frame over without a copy.
    result = computeUnit->imageBuffer.in;
    resultThumbnail = computeUnit->thumbnailBuffer.in;

    // result and resultThumbnail already point at the interrupted frame here. Leaving before
    // postProcessing keeps that frame from becoming lastResult.
    if (settings.isStopped()) {
        // The next render computes the image layers again; the last result stays.
        for (const LayerPtr& layer : enabledLayers)
            if (auto image = Model::asImageLayer(layer)) {
                image->resetCachedImages();
                image->setNeedProcessing(true);
            }
        return;
    }
    postProcessing(settings, clipped);
    // The timer and the frame counter stop before the overlay is drawn, because the overlay prints
    // their readings.
    timer.stop();
    frameCounter.stop();
    drawDebugOverlay(settings, timer);
    frameCounter.start();
}

// Checks the request and fills in its defaults, then stores the layers to render in enabledLayers.
// That list is replaced only on success. A failure after the layers were collected still leaves
// the new transforms set on them.
template <class Derived, class Model>
bool ImageProcessorRenderRoad<Derived, Model>::prepareProcessing(ImageProcessorSettings& settings) {
    static const char* const signature = "bool vexa::ImageProcessor::prepareProcessing(vexa::ImageProcessorSettings &)";
    self().validateLayers();
    if (self().layersPool().empty()) return fail(signature, "There aren't any layers!");
    const ImagePtr original = getOriginalImage();
    if (!original) return fail(signature, "orig image is broken!");
    const float w = float(original->width()), h = float(original->height());
    RectF& roi = settings.processingROI;
    // The finite checks are needed because comparisons with NaN are false: an x of NaN would pass
    // both x < 0 and x + width > w.
    if (!std::isfinite(roi.x) || !std::isfinite(roi.y) || !std::isfinite(roi.width) || !std::isfinite(roi.height) ||
        roi.x < 0.0f || roi.x + roi.width > w || roi.y < 0.0f || roi.y + roi.height > h)
        return fail(signature, "Incorrect processingROI rect!");
    // A region of four zeros asks for the whole original; for a 4000x3000 image it becomes {0, 0,
    // 4000, 3000}. This runs after the range check, which zeros pass.
    if (nearlyEqual(roi.x, 0) && nearlyEqual(roi.y, 0) && nearlyEqual(roi.width, 0) && nearlyEqual(roi.height, 0))
        roi = {0.0f, 0.0f, w, h};
    if (settings.processingSize.isEmpty()) settings.processingSize = original->size();
    // A size with a non-positive side would make no picture to render into.
    if (settings.processingSize.width <= 0 || settings.processingSize.height <= 0)
        return fail(signature, "Incorrect processingSize!");
    // Tests the first layer of the whole pool, enabled or not, since the original image is taken
    // from that layer.
    if (self().layersPool().front()->type() != 1) return fail(signature, "First Layer must be ImageLayer!");

    std::list<LayerPtr> enabled = prepareEnabledLayersPool(roi, settings.processingSize, settings.applyCrop);
    // The compute unit builds on an image layer at the bottom; a list that starts with an
    // adjustment layer (its image layer disabled) would render effects over the fill colour.
    if (enabled.empty() || !Model::asImageLayer(enabled.front()))
        return fail(signature, "Can't produce any result! There are no enabled imageLayers!");

    if (settings.lensCorrectionPreview) {
        enabled = prepareLensCorrectionPreviews(std::move(enabled));
    } else {
        // Outside lens preview, the correction must not keep working on the reduced picture stored
        // by an earlier preview. The stored picture is dropped and the effect marked for
        // recomputing. Effects without one are left alone, so repeated normal renders don't force
        // the work again.
        for (const LayerPtr& layer : enabled) {
            const auto adjustment = Model::asAdjustmentLayer(layer);
            if (!adjustment || !adjustment->isLensCorrectionLayer()) continue;
            const auto effect = adjustment->effectAtIndex(0);
            if (effect && Model::isLensCorrectionEffect(effect) && Model::lensBaseImage(effect)) {
                Model::setLensBaseImage(effect, nullptr);
                effect->setNeedRecompute(true);
            }
        }
    }
    enabledLayers = std::move(enabled);
    return true;
}

// Collects the layers to render in pool order and gives them the geometry of this render. A
// disabled layer takes its group with it, the group being the layers right after it with a higher
// level. With levels 0, 1, 2, 2, 1 and the second layer disabled, both layers of level 2 are
// skipped too, and the first and last remain. roi and size are only read.
template <class Derived, class Model>
auto ImageProcessorRenderRoad<Derived, Model>::prepareEnabledLayersPool(RectF& roi, Size& size, bool applyCrop)
    -> std::list<LayerPtr> {
    std::list<LayerPtr> enabled;
    const auto& pool = self().layersPool();
    for (auto it = pool.begin(); it != pool.end();) {
        const LayerPtr& layer = *it;
        if (layer->isEnabled()) {
            enabled.push_back(layer);
            ++it;
            continue;
        }
        const size_t level = layer->level();
        ++it;
        while (it != pool.end() && (*it)->level() > level) ++it;
        // The layer after a skipped group is marked for processing, since the picture beneath it
        // no longer contains that group. This is repeated on each call while the group stays
        // disabled.
        if (it != pool.end()) (*it)->setNeedProcessing(true);
    }
    const CropDescription crop = applyCrop ? self().getCropDescription() : CropDescriptionNone;
    for (const LayerPtr& layer : enabled) {
        // Starts from the layer's own settings so that fields not set below, such as mode and
        // customTransform, survive.
        ImageTransformSettings ts = layer->transformSettings();
        ts.size = self().canvasSize();
        ts.roi = roi;
        ts.finalSize = size;
        ts.crop = crop;
        ts.orientation = orientation;
        layer->setTransform(ts);
    }
    return enabled;
}

// Applies the mask display and pixel overlays to result, then makes the pictures handed to
// callers. The order matters: lastResult is taken at the end, so it includes both.
template <class Derived, class Model>
bool ImageProcessorRenderRoad<Derived, Model>::postProcessing(const ImageProcessorSettings& settings, Rect finalRect) {
    if (!result || !resultThumbnail) return true;  // nothing was rendered; the step that failed reported it
    const ImagePtr original = getOriginalImage();
    const Rect roi = render_detail::truncated(settings.processingROI);
    const LayerPtr showMaskLayer = self().showMaskLayer();
    if (showMaskLayer && isEnabledLayer(showMaskLayer)) {
        if (auto fill = Model::makeMaskFillEffect()) {
            // The copy serves to get a buffer of the right size, which the fill then writes into.
            // It is kept between renders and made again when the result changes size.
            if (!maskDisplayImage || maskDisplayImage->size() != result->size()) result->copyTo(maskDisplayImage);
            if (!maskDisplayThumbnail || maskDisplayThumbnail->size() != resultThumbnail->size())
                resultThumbnail->copyTo(maskDisplayThumbnail);
            EffectCallContext call{result, maskDisplayImage, resultThumbnail, roi, original, nullptr};
            fill->processImageWrapper(call);
            // The fill is the lower image and the picture the upper one. Full opacity and the
            // default blend mode keep the layer's own look out of the mask display. Both values
            // are put back afterwards because the layer belongs to the pool.
            const float opacity = showMaskLayer->opacity();
            const auto mode = showMaskLayer->blendMode();
            showMaskLayer->setOpacity(1.0f);
            showMaskLayer->setBlendMode(decltype(mode){});
            Model::blendLayers(maskDisplayImage, maskDisplayThumbnail, result, resultThumbnail, result, resultThumbnail,
                               showMaskLayer);
            showMaskLayer->setOpacity(opacity);
            showMaskLayer->setBlendMode(mode);
        }
    }
    // An overlay type other than OverlayPixelsNone wins over the hot and cold switches; the two
    // are not combined.
    std::shared_ptr<Effect> overlay;
    if (overlayPixelsType != OverlayPixelsNone)
        overlay = Model::makeOverlayEffect(overlayPixelsType == OverlayPixelsWhite);
    else if (showHotPixels || showColdPixels)
        overlay = Model::makeHotColdEffect(showHotPixels, showColdPixels);
    if (overlay) {
        EffectCallContext call{result, result, resultThumbnail, roi, original, nullptr};
        overlay->processImageWrapper(call);
    }
    const bool keep = settings.previewQuality || settings.keepHighValues;
    const bool whole = finalRect.isEmpty() || finalRect == Rect(0, 0, result->width(), result->height());
    // The buffer can be handed over only if result is still the unit's own image and no part was
    // asked for. For an 800x600 result, an empty rectangle or (0, 0, 800, 600) qualifies, while
    // (100, 100, 200, 200) takes the copying branch. blendLayers receives result by reference, so
    // the mask display may have put another image there.
    if (whole && result == computeUnit->imageBuffer.in) {
        // The result buffer itself becomes the last result, so the frame is never held twice at
        // the end; the next render makes its own (the cache keeps its records apart). A one-off
        // export keeps nothing for the next render, the scratch frame included.
        if (settings.exportMode) computeUnit->imageBuffer.out.reset();
        computeUnit->imageBuffer.in.reset();
        // Clamps in place, so 1.3 becomes 1 and -0.2 becomes 0. result shares this buffer and
        // changes with it.
        if (!keep) {
            PixelRGB<float>* px = result->data();
            forEachPixel(result->width(), result->height(), [px](size_t i) {
                auto unit = [](float v) { return std::max(std::min(v, 1.0f), 0.0f); };  // as copy_saturated
                px[i] = {unit(px[i].r), unit(px[i].g), unit(px[i].b)};
            });
        }
        lastResult = result;
    } else {
        lastResult = keep ? result->copy(finalRect) : result->copy_saturated(finalRect, true);
    }
    // The thumbnail is copied in both cases, because its buffer stays with the compute unit.
    lastResultThumbnail = keep ? resultThumbnail->copy() : resultThumbnail->copy_saturated(Rect(), true);
    return true;
}

// Without a finished render, writes a diagnostic and falls back to the original image, or to null
// if there is none. The fallback is not stored, so lastResult stays empty.
template <class Derived, class Model>
ImageDataPtr ImageProcessorRenderRoad<Derived, Model>::getLastResult() {
    if (lastResult) return lastResult;
    writeDiagnosticAs("", "Very bad vexa using#3!");
    const ImagePtr original = getOriginalImage();
    return original ? original->imageData(SizeZero, RectZero, true) : nullptr;
}

template <class Derived, class Model>
void ImageProcessorRenderRoad<Derived, Model>::clearCache() {
    computeUnit->clearCache();
    clearSelf();
}

// Drops the pictures held here and the caches of all pool layers, disabled ones included. The
// compute unit's cache is separate, so a full reset needs both, as in clearCache.
template <class Derived, class Model>
void ImageProcessorRenderRoad<Derived, Model>::clearSelf() {
    result.reset();
    maskDisplayImage.reset();
    resultThumbnail.reset();
    maskDisplayThumbnail.reset();
    lastResult.reset();
    lastResultThumbnail.reset();
    originalThumbnail.reset();
    for (const LayerPtr& layer : self().layersPool()) layer->clearCache();
}

// Sizes the thumbnail from the cropped area when a crop is set and applied, otherwise from the
// canvas. With a 4000x3000 canvas and a 1000x1000 crop, the base is 1000x1000, or 4000x3000 when
// applyCrop is false.
template <class Derived, class Model>
Size ImageProcessorRenderRoad<Derived, Model>::thumbSize(bool applyCrop) const {
    const CropDescription crop = self().getCropDescription();
    const Size base = applyCrop && !crop.isNone() ? crop.rect.size() : self().canvasSize();
    return thumbnailSizeFor(base);
}

// Follows a changed area through the effects above the layer, each taking the rectangle the one
// before returned. An empty rectangle gives RectZero, and a layer that is not enabled gives the
// input back. This is more than a query: collecting the enabled layers also sets their transforms
// and may mark layers for processing.
template <class Derived, class Model>
Rect ImageProcessorRenderRoad<Derived, Model>::getResultImageUpdateRectForUpdateRectInLayer(const LayerPtr& layer,
                                                                                            Rect updateRect, RectF roi,
                                                                                            Size size) {
    if (updateRect.isEmpty()) return RectZero;
    const std::list<LayerPtr> enabled = prepareEnabledLayersPool(roi, size, true);
    auto it = enabled.begin();
    while (it != enabled.end() && *it != layer) ++it;
    if (it == enabled.end()) return updateRect;
    const size_t level = layer->level();
    // Skips the layer's own group. If the layer has level 0 and levels 1, 1, 0 follow, the walk
    // goes on from the last of these.
    for (++it; it != enabled.end() && (*it)->level() > level; ++it) {
    }
    for (; it != enabled.end(); ++it) {
        const auto adjustment = Model::asAdjustmentLayer(*it);
        if (!adjustment) continue;
        for (size_t i = 0; i < adjustment->effectsCount(); ++i) {
            const auto effect = adjustment->effectAtIndex(i);
            if (effect && effect->isNeedProcessing()) updateRect = effect->getOutRectForInRect(updateRect);
        }
    }
    return updateRect;
}

template <class Derived, class Model>
ImagePtr ImageProcessorRenderRoad<Derived, Model>::getOriginalImage() const {
    const auto& pool = self().layersPool();
    if (pool.empty()) return nullptr;
    const auto image = Model::asImageLayer(pool.front());
    return image ? image->getSourceImage() : nullptr;
}

// Renders the bottom image layer alone, uncropped and with its full region, by lending it a
// temporary transform. The previous transform is put back before returning, since the layer is
// shared with the main render. The low resolution side is cut to a whole number: 4001 * 0.3 gives
// 1200.
template <class Derived, class Model>
ImageDataPtr ImageProcessorRenderRoad<Derived, Model>::getOriginalImageWithRawDevelop(bool rawDevelop,
                                                                                      bool lowResolution) {
    const auto& pool = self().layersPool();
    if (pool.empty()) return nullptr;
    const auto layer = Model::asImageLayer(pool.front());
    if (!layer || !layer->getSourceImage()) return nullptr;
    const ImagePtr source = layer->getSourceImage();
    const float s = lowResolution ? 0.3f : 1.0f;
    const ImageTransformSettings saved = layer->transformSettings();
    ImageTransformSettings ts;
    ts.size = source->size();
    ts.roi = toRectF(source->rect());
    ts.finalSize = {int(float(source->width()) * s), int(float(source->height()) * s)};
    ts.mode = 0;
    ts.crop = CropDescriptionNone;
    ts.orientation = 1;
    layer->setTransform(ts);
    ImageDataPtr picture = rawDevelop ? layer->getWorkingImageWithRawDevelop() : layer->getWorkingImage();
    layer->setTransform(saved);
    return picture;
}

// Made on first use from the original's own size, not the canvas, and kept until clearSelf drops
// it.
template <class Derived, class Model>
ImageDataPtr ImageProcessorRenderRoad<Derived, Model>::getOriginalThumbnail() {
    if (!originalThumbnail) {
        const ImagePtr original = getOriginalImage();
        if (!original) return nullptr;
        originalThumbnail = original->imageData(thumbnailSizeFor(original->size()), RectZero, false);
    }
    return originalThumbnail;
}

// When no thumbnail is stored, one is made from getLastResult on each call, which may itself fall
// back to the original.
template <class Derived, class Model>
ImageDataPtr ImageProcessorRenderRoad<Derived, Model>::getLastResultThumbnail() {
    if (lastResultThumbnail) return lastResultThumbnail;
    const ImageDataPtr last = getLastResult();
    return last ? last->thumbnail(thumbnailSizeFor(self().canvasSize())) : nullptr;
}

// Splits copies of the pool around one layer: the preview gets the layer and its group, the
// background all that lies below. For layers A, B, C, D, E with levels 0, 1, 0, 1, 0 and C chosen,
// the preview holds C and D, the background A and B, and E is in neither. A null or unknown layer
// gives two processors without layers.
template <class Derived, class Model>
auto ImageProcessorRenderRoad<Derived, Model>::getImageLayerPreviewAndBackgroundProcessors(
    const std::shared_ptr<const BaseLayer>& layer) const
    -> std::pair<std::shared_ptr<Derived>, std::shared_ptr<Derived>> {
    auto preview = std::make_shared<Derived>();
    auto background = std::make_shared<Derived>();
    const auto& pool = self().layersPool();
    auto it = pool.begin();
    while (it != pool.end() && it->get() != layer.get()) ++it;
    if (!layer || it == pool.end()) return {preview, background};

    const size_t level = layer->level();
    LayerPtr own = (*it)->copy();
    // The preview shows the layer by itself, so its custom transform and mask are removed, on the
    // copy only.
    ImageTransformSettings ts = own->transformSettings();
    ts.mode = 0;
    ts.customTransform = ImageTransformSettings{}.customTransform;
    own->setTransform(ts);
    own->setUseMask(false);
    preview->addLayer(own, size_t(-1));
    for (auto next = std::next(it); next != pool.end() && (*next)->level() > level; ++next)
        preview->layersPool().push_back((*next)->copy());
    for (auto below = pool.begin(); below != it; ++below) background->layersPool().push_back((*below)->copy());
    background->setCanvasSize(self().canvasSize());
    background->setCropDescription(self().getCropDescription());
    preview->validateLayers();
    // The background has no layers when the chosen layer is at the bottom of the pool, and
    // validation is then skipped.
    if (!background->layersPool().empty()) background->validateLayers();
    return {preview, background};
}

template <class Derived, class Model>
bool ImageProcessorRenderRoad<Derived, Model>::fail(const char* signature, const char* message) {
    render_detail::reportLine(signature, message);
    return false;
}

// Looks in the list of the last successful preparation instead of asking the layer. A layer inside
// a disabled group, or one moved into a lens preview, thus doesn't count as enabled.
template <class Derived, class Model>
bool ImageProcessorRenderRoad<Derived, Model>::isEnabledLayer(const LayerPtr& layer) const {
    for (const LayerPtr& l : enabledLayers)
        if (l == layer) return true;
    return false;
}

// For pool levels A0, B1, L1, C1, D0 with lens layer L on base A, the preview processor gets
// copies of A, B and C. B and C leave the main render, while A, L and D stay. A lens layer that
// needs no processing is passed over, and its group is then rendered as usual.
template <class Derived, class Model>
auto ImageProcessorRenderRoad<Derived, Model>::prepareLensCorrectionPreviews(std::list<LayerPtr> enabled)
    -> std::list<LayerPtr> {
    // Removal works on a second list, because erasing from the one being walked could invalidate
    // the loop.
    std::list<LayerPtr> toRender = enabled;
    const auto& pool = self().layersPool();
    for (const LayerPtr& candidate : enabled) {
        const auto lensLayer = Model::asAdjustmentLayer(candidate);
        if (!lensLayer || !lensLayer->isLensCorrectionLayer()) continue;
        const auto effect = lensLayer->effectAtIndex(0);
        if (!effect || !Model::isLensCorrectionEffect(effect) || !lensLayer->isNeedProcessing()) continue;
        const auto base = lensLayer->getBaseImageLayer();
        if (!base || !base->getSourceImage()) continue;
        auto baseIt = pool.begin();
        while (baseIt != pool.end() && baseIt->get() != static_cast<const BaseLayer*>(base.get())) ++baseIt;
        if (baseIt == pool.end()) continue;

        auto preview = std::make_shared<Derived>();
        LayerPtr own = base->copy();
        own->setUseMask(false);
        own->setBlendMode(decltype(own->blendMode()){});
        ImageTransformSettings ts = own->transformSettings();
        ts.mode = 0;
        ts.customTransform = ImageTransformSettings{}.customTransform;
        own->setTransform(ts);
        preview->addLayer(own, size_t(-1));

        // The picture is rendered again if none is stored, the lens amount changed, or a group
        // layer needs processing. takeLensAmountChanged is called even when rebuild is already
        // true, because it also clears the flag; skipping it would cause one more rebuild later.
        bool rebuild = !Model::lensBaseImage(effect);
        if (Model::takeLensAmountChanged(base)) rebuild = true;
        auto it = std::next(baseIt);
        for (; it != pool.end(); ++it) {
            if (*it == candidate) continue;
            if ((*it)->level() <= base->level()) break;
            preview->layersPool().push_back((*it)->copy());
            toRender.remove(*it);
            // The main render won't visit this layer, so its flags are cleared here. Otherwise it
            // would look changed on each later pass and force a rebuild.
            if ((*it)->isNeedProcessing()) {
                if (const auto adj = Model::asAdjustmentLayer(*it))
                    for (size_t i = 0; i < adj->effectsCount(); ++i)
                        if (const auto e = adj->effectAtIndex(i)) e->setNeedRecompute(false);
                (*it)->setNeedProcessing(false);
                rebuild = true;
            }
        }
        // The first layer past the group loses its cache whatever its type; after it, clearing
        // goes on up to the next image layer, which keeps its own.
        if (it != pool.end()) {
            (*it)->clearCache();
            for (auto rest = std::next(it); rest != pool.end() && !Model::asImageLayer(*rest); ++rest)
                (*rest)->clearCache();
        }
        if (rebuild) {
            const ImagePtr image = base->getSourceImage();
            const float w = float(image->width()), h = float(image->height());
            // The factor never exceeds 1, so small images are not enlarged. 4000x3000 gives
            // min(0.25, 0.333, 1) = 0.25 and a size of 1000x750, while 800x600 stays as it is.
            const float s = std::min({1000.0f / w, 1000.0f / h, 1.0f});
            ImageProcessorSettings p;
            p.processingROI = {0.0f, 0.0f, w, h};
            p.processingSize = {int(std::roundf(w * s)), int(std::roundf(h * s))};
            preview->startProcessing(p);
            // If the preview render failed, its lastResult is empty, and storing that makes the
            // next pass that reaches this layer rebuild.
            Model::setLensBaseImage(effect, preview->lastResult);
        }
    }
    return toRender;
}

// Builds the text from the switches that are on, all off by default, and draws nothing if it stays
// empty. The drawer receives lastResult itself, not a copy, and after a whole-frame render that is
// the same buffer as result.
template <class Derived, class Model>
void ImageProcessorRenderRoad<Derived, Model>::drawDebugOverlay(const ImageProcessorSettings& settings,
                                                                const ProcessingTimer& timer) {
    Settings* s = vexasettings();
    if (!s || !s->get<bool>("DebugDrawer.enable", false) || !lastResult) return;
    std::ostringstream text;
    if (s->get<bool>("DebugDrawer.FpsCounter.enable", false))
        text << frameCounter.fps(s->get<bool>("DebugDrawer.FpsCounter.withCPU", false)) << "\n";
    if (s->get<bool>("DebugDrawer.ProcessingTime", false)) text << timer.text();
    if (s->get<bool>("DebugDrawer.resolution", false))
        text << "res: " << lastResult->width() << "x" << lastResult->height() << "\n";
    if (s->get<bool>("DebugDrawer.ImageProcessorSettings", false)) text << settings.dump();
    if (s->get<bool>("DebugDrawer.RawLoadStatus", false)) {
        // The state is checked against the enum's range before the cast; a value outside it leaves
        // the name blank.
        const int state = lastResult->getLoadState();
        text << "Raw Load Status: ";
        if (state >= LOAD_ERROR && state <= FULL_LOADED) text << imageLoadStateName(ImageLoadState(state));
        text << "\n";
    }
    if (s->get<bool>("DebugDrawer.MemoryManagerStatus", false))
        text << MemoryManager::instance()->occupiedMemory() << "\n";
    if (!text.str().empty()) debugDrawer.draw(lastResult, text.str());
}

}  // namespace vexa
