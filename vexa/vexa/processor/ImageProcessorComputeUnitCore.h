#pragma once

#include <cstddef>
#include <deque>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <vexa/core/Diagnostics.h>
#include <vexa/effects/Effect.h>
#include <vexa/effects/EffectContext.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/processor/ImageProcessorSettings.h>
#include <vexa/processor/RenderOperation.h>

namespace vexa {

namespace render_detail {

inline const char* const kRawDevelopCommonId = "VEXARawDevelopCommonEffectID";
inline const char* const kLensCorrectionId = "VEXALensCorrectionEffect";

// The camera record of a layer's source picture, when it has one.
inline const QuarnelExifData* cameraRecord(const std::shared_ptr<Image>& image) {
    if (!image) return nullptr;
    const auto& source = image->imageSource();
    if (!source) return nullptr;
    const auto metadata = source->metadata();
    return metadata ? &metadata->exif : nullptr;
}

inline bool isRawSource(const std::shared_ptr<Image>& image) {
    const QuarnelExifData* exif = cameraRecord(image);
    return exif && exif->isRaw;
}

inline ImageDataPtr deepCopy(const ImageDataPtr& picture) { return picture ? picture->copy() : nullptr; }

inline Rect truncated(const RectF& r) { return {int(r.x), int(r.y), int(r.width), int(r.height)}; }

// The fixed signatures these diagnostics have always carried, independent of how the unit is
// instantiated.
inline void reportLine(const char* signature, const char* message) { writeDiagnosticAs(signature, message); }

}  // namespace render_detail

// Flattens an ordered stack of layers into a list of small operations (push the current
// picture, compute a layer, blend with the pushed picture, ...), runs the list over a
// working-size and a thumbnail-size double buffer and records what each step produced, so that
// the next render replays the unchanged prefix of its list and computes only the rest.
//
// The layer model is a parameter so the operation logic can be exercised on small stand-ins.
// Model provides the types BaseLayer, ImageLayer and AdjustmentLayer and:
//   static std::shared_ptr<ImageLayer> asImageLayer(const std::shared_ptr<BaseLayer>&);
//   static std::shared_ptr<AdjustmentLayer> asAdjustmentLayer(const std::shared_ptr<BaseLayer>&);
//   static void blendImage(ImageDataPtrConst top, ImageDataPtrConst base, ImageDataPtr& result,
//                          const std::shared_ptr<BaseLayer>&, Rect, bool amountPass);
//   static void blendThumbnail(ImageDataPtrConst top, ImageDataPtrConst base, ImageDataPtr& result,
//                              const std::shared_ptr<BaseLayer>&, bool amountPass);
//   static std::shared_ptr<Effect> makeRawDevelopEffect();   // empty when not available
//
// Not thread-safe: one caller drives a unit; only the request's stop flag crosses threads.
template <class Model>
class BasicImageProcessorComputeUnit {
public:
    using BaseLayer = typename Model::BaseLayer;
    using ImageLayer = typename Model::ImageLayer;
    using AdjustmentLayer = typename Model::AdjustmentLayer;
    using LayerPtr = std::shared_ptr<BaseLayer>;
    using Operation = BasicOperation<LayerPtr>;
    using CachedOperation = BasicCachedOperation<LayerPtr>;
    using BlendStackEntry = BasicBlendStackEntry<LayerPtr>;
    using TOperationsList = std::list<Operation>;
    using TCacheOperationList = std::list<CachedOperation>;

    BasicImageProcessorComputeUnit() = default;
    BasicImageProcessorComputeUnit(const BasicImageProcessorComputeUnit&) = delete;
    BasicImageProcessorComputeUnit& operator=(const BasicImageProcessorComputeUnit&) = delete;

    // ---- request and buffers ----

    void setSettings(ImageProcessorSettings settings) {
        if (!settings.sameGeometry(request)) clearCache();
        request = std::move(settings);
        if (request.useCache) {
            cacheEnabled = !request.exportMode;
            if (request.exportMode) cache.clear();
        } else {
            cacheEnabled = false;
            cache.clear();
        }
    }

    void initializeBuffers(Size thumbnailSize, ImageDataColorProfileType type, Rect rect) {
        imageBuffer.initialize(request.processingSize, type, rect);
        thumbnailBuffer.initialize(thumbnailSize, type, Rect());
    }

    void setUseCache(bool use) {
        cacheEnabled = use;
        if (!use) cache.clear();
    }
    bool isUseCache() const { return cacheEnabled; }

    void clearCache() {
        request = ImageProcessorSettings();
        additionalSettings.reset();
        imageBuffer.clear();
        thumbnailBuffer.clear();
        cachedImage.reset();
        cachedThumbnail.reset();
        sourceImage.reset();
        referenceImage.reset();
        referenceThumbnail.reset();
        blendStack.clear();
        operations.clear();
        cache.clear();
        inRecorded = {};
    }

    void swapBuffers() {
        imageBuffer.swap();
        thumbnailBuffer.swap();
    }

    void syncInternalBufferSizes() {
        if (imageBuffer.matched() && thumbnailBuffer.matched()) return;
        if (request.exportMode) {
            // Every step that writes the scratch pictures makes them from the current ones when
            // there are none, and a one-off export keeps nothing for a next render: a frame
            // filled here would be one more full frame held while the rest of the stack runs,
            // and for nothing when no step follows.
            if (!imageBuffer.matched()) imageBuffer.out.reset();
            if (!thumbnailBuffer.matched()) thumbnailBuffer.out.reset();
            return;
        }
        imageBuffer.copyToOut();
        thumbnailBuffer.copyToOut();
    }

    // ---- the operation list ----

    void configureEffectContext() {
        auto context = std::make_shared<EffectContext>();
        context->previewQuality = request.previewQuality;
        context->useCache = request.useCache;
        context->exportMode = request.exportMode;
        context->lensCorrectionPreview = request.lensCorrectionPreview;
        context->stopProcessing = request.stopProcessing;
        effectContext = std::move(context);
    }

    void generateOperation(std::list<LayerPtr> layers) {
        // A list left behind by a run that ended in an exception would otherwise run again.
        operations.clear();
        blendStack.clear();
        configureEffectContext();

        std::shared_ptr<const EffectAdditionalSettings> current;
        for (const LayerPtr& layer : layers) {
            if (!layer) continue;
            if (auto adjustment = Model::asAdjustmentLayer(layer)) {
                if (layer->level() == 0) current = makeAdditionalSettings(layer->transformSettings(), false);
                for (size_t i = 0; i < adjustment->effectsCount(); ++i) {
                    const std::shared_ptr<Effect> effect = adjustment->effectAtIndex(i);
                    if (!effect) continue;
                    effect->setEffectContext(effectContext);
                    effect->setAdditionalSettings(current);
                }
                if (adjustment->isLensCorrectionLayer()) {
                    const std::shared_ptr<Effect> lens = adjustment->effectAtIndex(0);
                    const auto base = adjustment->getBaseImageLayer();
                    if (lens && lens->isNeedRecompute()) {
                        // The correction reaches the picture through the image layer's working
                        // picture, so the image layer is what must be computed again.
                        if (base) {
                            base->setNeedProcessing(true);
                            base->setNeedReblend(true);
                            base->resetCachedImages();
                        }
                        lens->setNeedRecompute(false);
                    }
                }
            } else if (Model::asImageLayer(layer)) {
                current = makeAdditionalSettings(layer->transformSettings(), true);
            }
        }

        layerStates.clear();
        for (const LayerPtr& layer : layers) {
            if (!layer) continue;
            // A one-off export restores no step from a cache, so a blend asked for only because
            // the layer changed since the last run is not needed: a layer at full opacity in the
            // normal mode without a mask leaves its own pixels as its blend would, and the full
            // frame of what lies below it is then never copied.
            if (request.exportMode) layer->setNeedReblend(false);
            layerStates[layer.get()] = LayerStateInfo{layer->opacity(),          layer->getEffectAmount(),
                                                      layer->isNeedProcessing(), layer->isNeedBlend(),
                                                      layer->isNeedReblend(),    layer->isNeedProcessAmount()};
        }
        cachedImage.reset();
        cachedThumbnail.reset();

        std::list<std::pair<LayerPtr, OperationType>> pending;
        const auto flush = [&](bool all, size_t level) {
            while (!pending.empty() && (all || pending.back().first->level() >= level)) {
                operations.push_back({pending.back().second, pending.back().first});
                pending.pop_back();
            }
        };
        for (const LayerPtr& layer : layers) {
            if (!layer) continue;
            flush(false, layer->level());
            if (layerStates.at(layer.get()).needBlend) {
                operations.push_back({OperationType::PushBlend, layer});
                pending.emplace_back(layer, OperationType::Blend);
            }
            const bool plain =
                (layer->getEffectAmount() == 1.0f && !cacheEnabled) || request.lensCorrectionPreview;
            if (plain || !layer->isNeedProcessAmount()) {
                operations.push_back({OperationType::Compute, layer});
            } else if (auto image = Model::asImageLayer(layer)) {
                operations.push_back({OperationType::Develop, layer});
                operations.push_back({OperationType::PushBlendEffectAmount, layer});
                pending.emplace_back(layer, OperationType::BlendEffectAmount);
                if (render_detail::isRawSource(image->getSourceImage()))
                    operations.push_back({OperationType::Compute, layer});
            } else {
                if (layer->level() == 0) {
                    operations.push_back({OperationType::PushBlendEffectAmount, layer});
                    pending.emplace_back(layer, OperationType::BlendEffectAmount);
                }
                operations.push_back({OperationType::Compute, layer});
            }
        }
        flush(true, 0);
    }

    LayerStateInfo ltsi(const LayerPtr& layer) const { return layerStates.at(layer.get()); }

    bool isAllowed(const std::string& id) const {
        return rawDevelopEnabled || (id != render_detail::kRawDevelopCommonId && id != render_detail::kLensCorrectionId);
    }
    void enableRawDevelop() { rawDevelopEnabled = true; }

    // ---- one run ----

    void computeOperations(Rect rect) {
        auto opIt = operations.begin();
        auto cacheIt = cache.begin();
        Rect working = rect;
        bool reblendFound = false, amountFound = false;
        if (restoreCurrentCacheState(opIt, rect, cacheIt, reblendFound, amountFound)) {
            if (!rect.isEmpty() && !operations.empty()) {
                // Grow the request by what the steps still to run need as input.
                for (auto it = operations.end(); it != opIt;) {
                    --it;
                    if (it->type != OperationType::Compute) continue;
                    const auto adjustment = Model::asAdjustmentLayer(it->layer);
                    if (!adjustment) continue;
                    for (size_t i = adjustment->effectsCount(); i-- > 0;) {
                        const auto effect = adjustment->effectAtIndex(i);
                        if (effect && effect->isNeedProcessing()) working = effect->getInRectForOutRect(working);
                    }
                }
            }
            if (cachedImage) {
                // Grown near an edge the rectangle reaches past the picture; copy what lies inside.
                const Rect inside = working.isEmpty() ? Rect() : working.clipped(cachedImage->size());
                cachedImage->copyPartTo(imageBuffer.in, inside);
            }
            if (cachedThumbnail) thumbnailBuffer.in = cachedThumbnail->copy();
        }
        cache.erase(cacheIt, cache.end());

        bool sameEffect = false;
        std::shared_ptr<Effect> firstRecomputed;
        if (opIt != operations.end()) {
            if (const auto adjustment = Model::asAdjustmentLayer(opIt->layer)) {
                for (size_t i = 0; i < adjustment->effectsCount(); ++i) {
                    const auto effect = adjustment->effectAtIndex(i);
                    if (effect && effect->isNeedRecompute()) {
                        firstRecomputed = effect;
                        break;
                    }
                }
            }
        }
        if (firstRecomputed) sameEffect = firstRecomputed == lastRecomputedEffect;
        lastRecomputedEffect = firstRecomputed;

        if (opIt != operations.begin() && !(imageBuffer.matched() && thumbnailBuffer.matched())) {
            imageBuffer.copyToOut();
            thumbnailBuffer.copyToOut();
        }

        // Dragging one slider recomputes the same effect run after run; recording every
        // intermediate state of it would only churn copies.
        const bool recording = cacheEnabled;
        if (sameEffect) cacheEnabled = false;
        processOperations(opIt, working);
        inRecorded = {};
        cacheEnabled = recording;

        operations.clear();
        if (request.isStopped()) clearCache();
    }

    bool restoreCurrentCacheState(typename TOperationsList::iterator& opIt, const Rect& rect,
                                  typename TCacheOperationList::iterator& cacheIt, bool& reblendFound,
                                  bool& amountFound) {
        if (cache.empty()) return false;
        cacheIt = cache.begin();
        reblendFound = amountFound = false;
        if (opIt == operations.end()) return false;

        bool restored = false;
        while (true) {
            if (reblendFound || amountFound) break;
            const Operation& op = *opIt;
            const LayerStateInfo& state = layerStates.at(op.layer.get());
            if (state.needProcessing) break;
            CachedOperation& entry = *cacheIt;
            if (!entry.rect.isEmpty() && !covers(entry.rect, rect)) break;
            if (rect.isEmpty() && !entry.rect.isEmpty()) break;

            bool stop = false;
            if (op.type != entry.type) {
                if (op.type == OperationType::PushBlend) pushBlend(&op, &entry);
                else if (op.type == OperationType::PushBlendEffectAmount) pushBlendEffectAmount(&op, &entry);
                else stop = true;
            } else {
                switch (op.type) {
                case OperationType::Blend:
                    if (state.needReblend) reblendFound = true;
                    else { blend(&op, &entry, rect); ++cacheIt; }
                    break;
                case OperationType::BlendEffectAmount:
                    if (state.needProcessAmount) amountFound = true;
                    else { blendEffectAmount(&op, &entry, rect); ++cacheIt; }
                    break;
                case OperationType::Compute:
                    compute(&op, &entry, request.stopProcessing);
                    ++cacheIt;
                    break;
                case OperationType::Develop:
                    extractDataFromCache(&entry);
                    ++cacheIt;
                    break;
                case OperationType::PushBlend: pushBlend(&op, &entry); break;
                case OperationType::PushBlendEffectAmount: pushBlendEffectAmount(&op, &entry); break;
                default:
                    render_detail::reportLine(
                        "bool vexa::ImageProcessorComputeUnit::restoreCurrentCacheState(TOperationsList::iterator &, "
                        "const vexa::Rect &, TCacheOperationList::iterator &, bool &, bool &)",
                        "Unknown type of operation!");
                }
            }
            if (stop) break;
            if (!reblendFound && !amountFound) ++opIt;
            restored = true;
            if (opIt == operations.end() || cacheIt == cache.end()) break;
        }
        return restored;
    }

    void processOperations(typename TOperationsList::iterator& it, const Rect& rect) {
        inRecorded = {};
        for (; it != operations.end(); ++it) {
            if (request.isStopped()) return;
            const Operation* op = &*it;
            // Only the pushes right after a recorded step may share its record: every other
            // step changes the current picture.
            if (op->type != OperationType::PushBlend && op->type != OperationType::PushBlendEffectAmount)
                inRecorded = {};
            switch (op->type) {
            case OperationType::Blend:
                blend(op, nullptr, rect);
                if (op->layer->hasMask()) {
                    referenceImage = render_detail::deepCopy(imageBuffer.in);
                    referenceThumbnail = render_detail::deepCopy(thumbnailBuffer.in);
                }
                break;
            case OperationType::BlendEffectAmount: blendEffectAmount(op, nullptr, rect); break;
            case OperationType::Compute: compute(op, nullptr, request.stopProcessing); break;
            case OperationType::Develop: develop(op, nullptr, request.stopProcessing); break;
            case OperationType::PushBlend: pushBlend(op, nullptr); break;
            case OperationType::PushBlendEffectAmount: pushBlendEffectAmount(op, nullptr); break;
            default:
                render_detail::reportLine(
                    "void vexa::ImageProcessorComputeUnit::processOperations(TOperationsList::iterator &, const "
                    "vexa::Rect &)",
                    "Unknown type of operation!");
            }
        }
    }

    // ---- blend steps ----

    void pushBlend(const Operation* op, const CachedOperation* entry) {
        if (entry && cachedImage && cachedThumbnail)
            blendStack.push_back({cachedImage, cachedThumbnail, op->layer});
        else if (inRecorded.image && inRecorded.thumbnail)
            // The step just before recorded these very pixels; a blend only reads what it pops.
            blendStack.push_back({inRecorded.image, inRecorded.thumbnail, op->layer});
        else
            blendStack.push_back(
                {render_detail::deepCopy(imageBuffer.in), render_detail::deepCopy(thumbnailBuffer.in), op->layer});
    }
    void pushBlendEffectAmount(const Operation* op, const CachedOperation* entry) { pushBlend(op, entry); }

    void blend(const Operation* op, const CachedOperation* entry, Rect rect) { blendStep(op, entry, rect, false); }
    void blendEffectAmount(const Operation* op, const CachedOperation* entry, Rect rect) {
        blendStep(op, entry, rect, true);
    }

    // ---- compute, effect and develop steps ----

    void compute(const Operation* op, const CachedOperation* entry, std::shared_ptr<const std::atomic<bool>> stop) {
        if (entry) {
            extractDataFromCache(entry);
        } else {
            bool ran = false, fromLayer = false;
            developedLast = false;
            if (auto adjustment = Model::asAdjustmentLayer(op->layer)) {
                if (op->layer->level() == 0)
                    additionalSettings = std::make_shared<const EffectAdditionalSettings>(EffectAdditionalSettings{
                        additionalSettings ? additionalSettings->transformSettings : nullptr, false});
                for (size_t i = 0; i < adjustment->effectsCount(); ++i) {
                    const std::shared_ptr<Effect> effect = adjustment->effectAtIndex(i);
                    if (effect && computeEffect(effect, adjustment, stop)) ran = true;
                }
            } else if (auto image = Model::asImageLayer(op->layer)) {
                setBuffersFromImageLayer(image);
                sourceImage = image->getSourceImage();
                additionalSettings = makeAdditionalSettings(image->transformSettings(), true);
                syncInternalBufferSizes();
                ran = true;
                fromLayer = true;
            }
            op->layer->setNeedProcessing(false);
            if (cacheEnabled) writeDataToCache(*op, ran, Rect(), fromLayer, developedLast);
        }
        if (op->layer->type() == 1 && effectContext) {
            // The reference is the layer's own picture when the layer just filled the buffers
            // from it: the same pixels, no second copy.
            const bool same = !entry && referenceImage && referenceImage.get() == layerPicture;
            effectContext->layerInput = same ? referenceImage : render_detail::deepCopy(imageBuffer.in);
        }
    }

    bool computeEffect(const std::shared_ptr<Effect>& effect, const std::shared_ptr<AdjustmentLayer>& layer,
                       std::shared_ptr<const std::atomic<bool>> stop) {
        bool ran = false;
        const std::string id = effect->id();
        const bool isRawCommon = id == render_detail::kRawDevelopCommonId;
        if (isAllowed(id) && effect->isNeedProcessing() && id != render_detail::kLensCorrectionId &&
            imageBuffer.in && thumbnailBuffer.in) {
            if (!imageBuffer.out) imageBuffer.copyToOut();
            if (!thumbnailBuffer.out) thumbnailBuffer.copyToOut();
            if (effectContext) effectContext->layerInput = referenceImage;
            effect->setEffectContext(effectContext);
            effect->setAdditionalSettings(additionalSettings);
            EffectCallContext full{imageBuffer.in,         imageBuffer.out, thumbnailBuffer.in,
                                   render_detail::truncated(request.processingROI), sourceImage, stop.get()};
            effect->processImageWrapper(full);
            if (isRawCommon) referenceImage = render_detail::deepCopy(imageBuffer.out);

            const ImageTransformSettings ts = layer->transformSettings();
            const Rect thumbRoi = ts.crop.isNone() ? Rect{0, 0, ts.size.width, ts.size.height}
                                                   : Rect{0, 0, ts.crop.rect.width, ts.crop.rect.height};
            if (effectContext) effectContext->layerInput = referenceThumbnail;
            effect->setEffectContext(effectContext);
            EffectCallContext thumb{thumbnailBuffer.in, thumbnailBuffer.out, nullptr, thumbRoi, sourceImage, stop.get()};
            effect->processImageWrapper(thumb);
            if (isRawCommon) referenceThumbnail = render_detail::deepCopy(thumbnailBuffer.out);

            swapBuffers();
            ran = true;
            developedLast = isRawCommon;
        }
        effect->setNeedRecompute(request.isStopped());
        return ran;
    }

    void develop(const Operation* op, const CachedOperation* entry, std::shared_ptr<const std::atomic<bool>>) {
        if (entry) {
            extractDataFromCache(entry);
            return;
        }
        const auto image = Model::asImageLayer(op->layer);
        if (!image) return;  // Develop steps are listed for image layers only
        const std::shared_ptr<Image> source = image->getSourceImage();
        bool developed = false;
        if (render_detail::isRawSource(source) && rawDevelopEnabled) developed = developRaw(image, source);
        if (!developed) setBuffersFromImageLayer(image);
        sourceImage = source;
        additionalSettings = makeAdditionalSettings(image->transformSettings(), true);
        op->layer->setNeedProcessing(false);
        syncInternalBufferSizes();
        if (cacheEnabled) writeDataToCache(*op, true, Rect(), !developed, developed);
    }

    // ---- buffers and cache entries ----

    void setBuffersFromImageLayer(const std::shared_ptr<ImageLayer>& layer) {
        // The render reads the layer's working picture into the buffers and keeps it as the
        // reference, which nothing writes; where that picture would be a whole copy of the
        // source, the source's own pixels serve and the full frame is not held a second time
        // (an image layer's working picture is never edited in place: its source changes whole
        // and tells the processor, which then drops what it kept).
        ImageDataPtr working =
            std::const_pointer_cast<typename ImageDataPtr::element_type>(layer->workingImageSharedWithSource());
        if (!working) working = layer->getWorkingImageWithLensCorrection();
        const auto thumb = layer->getWorkingThumbnailWithLensCorrection();
        if (working) working->copyTo(imageBuffer.in);
        if (thumb) thumb->copyTo(thumbnailBuffer.in);
        rawDevelopEnabled = true;
        const QuarnelExifData* exif = render_detail::cameraRecord(layer->getSourceImage());
        const bool developedSource = exif ? exif->developed : true;
        if (developedSource || (imageBuffer.in && imageBuffer.in->getLoadState() == THUMBNAIL)) {
            // The layer keeps these pictures unchanged and nothing writes to a reference: share
            // them rather than hold another full frame of the same pixels.
            referenceImage = working && imageBuffer.in ? working : render_detail::deepCopy(imageBuffer.in);
            layerPicture = working.get();
            layerThumbnail = thumb.get();
            referenceThumbnail = thumb && thumbnailBuffer.in ? thumb : render_detail::deepCopy(thumbnailBuffer.in);
        }
    }

    // `fromLayer`: the buffers were just filled from the image layer's pictures, which the layer
    // keeps unchanged; `developed`: the last thing done to them was the raw develop, whose result
    // the reference pictures copied. Either way the entry shares the reference pictures instead
    // of copying a full frame.
    void writeDataToCache(const Operation& op, bool force, Rect rect, bool fromLayer = false, bool developed = false) {
        CachedOperation entry;
        if (cache.empty() || force) {
            const bool shareImage =
                referenceImage && (developed || (fromLayer && referenceImage.get() == layerPicture));
            const bool shareThumb =
                referenceThumbnail && (developed || (fromLayer && referenceThumbnail.get() == layerThumbnail));
            entry.image = shareImage ? referenceImage : recordOfCurrentPicture();
            entry.thumbnail = shareThumb ? referenceThumbnail : render_detail::deepCopy(thumbnailBuffer.in);
        }
        entry.sourceImage = sourceImage;
        entry.additionalSettings = additionalSettings;
        entry.layer = op.layer;
        entry.type = op.type;
        entry.referenceImage = referenceImage;
        entry.referenceThumbnail = referenceThumbnail;
        entry.rect = rect;
        inRecorded = {entry.image, entry.thumbnail, nullptr};
        cache.push_back(std::move(entry));
    }

    // A copy of the current picture for the cache. The scratch picture only holds what a step
    // before read, and every step that writes it first makes one when there is none, so its
    // memory becomes the copy instead of a fresh frame: the render's last step then leaves no
    // idle frame behind.
    ImageDataPtr recordOfCurrentPicture() {
        ImageDataPtr& in = imageBuffer.in;
        ImageDataPtr& out = imageBuffer.out;
        if (!in || !out || out.use_count() != 1 || out->size() != in->size()) return render_detail::deepCopy(in);
        in->copyTo(out);
        return std::exchange(out, nullptr);
    }

    void extractDataFromCache(const CachedOperation* entry) {
        if (entry->image) cachedImage = entry->image;
        if (entry->thumbnail) cachedThumbnail = entry->thumbnail;
        sourceImage = entry->sourceImage;
        additionalSettings = entry->additionalSettings;
        referenceImage = entry->referenceImage;
        referenceThumbnail = entry->referenceThumbnail;
    }

    // ---- state, public for the processor and for inspection ----

    ImageProcessorSettings request;
    std::shared_ptr<const EffectAdditionalSettings> additionalSettings;
    bool cacheEnabled = false;
    InOutImageBuffer imageBuffer;
    InOutImageBuffer thumbnailBuffer;
    ImageDataPtr cachedImage;
    ImageDataPtr cachedThumbnail;
    std::shared_ptr<Image> sourceImage;
    std::deque<BlendStackEntry> blendStack;
    TOperationsList operations;
    TCacheOperationList cache;
    std::map<const BaseLayer*, LayerStateInfo> layerStates;
    std::shared_ptr<Effect> lastRecomputedEffect;
    std::shared_ptr<EffectContext> effectContext;
    ImageDataPtr referenceImage;
    ImageDataPtr referenceThumbnail;
    bool rawDevelopEnabled = true;

private:
    // The image layer's picture that the buffers were last filled from (identity only).
    const void* layerPicture = nullptr;
    const void* layerThumbnail = nullptr;
    // The record the last step wrote of the current pictures, while they still hold its pixels.
    BlendStackEntry inRecorded;
    // Whether the last effect that ran in the step being computed was the raw develop.
    bool developedLast = false;

    static std::shared_ptr<const EffectAdditionalSettings> makeAdditionalSettings(const ImageTransformSettings& ts,
                                                                                  bool fromImageLayer) {
        return std::make_shared<const EffectAdditionalSettings>(
            EffectAdditionalSettings{std::make_shared<const ImageTransformSettings>(ts), fromImageLayer});
    }

    // Whether a recorded step's rectangle covers a request.
    static bool covers(const Rect& recorded, const Rect& request) {
        return request.x >= recorded.x && request.y >= recorded.y && request.right() <= recorded.right() &&
               request.bottom() <= recorded.bottom();
    }

    bool isLastOperation(const Operation* op) const { return !operations.empty() && &operations.back() == op; }

    void blendStep(const Operation* op, const CachedOperation* entry, Rect rect, bool amountPass) {
        if (blendStack.empty()) {
            // Only a list not made by generateOperation gets here; leave the picture as it is.
            render_detail::reportLine("void vexa::ImageProcessorComputeUnit::blend(const vexa::Operation *, const "
                                      "vexa::CachedOperation *, vexa::Rect)",
                                      "Blend stack is empty!");
            return;
        }
        BlendStackEntry popped = std::move(blendStack.back());
        blendStack.pop_back();
        if (entry) {
            extractDataFromCache(entry);
            return;
        }
        if (!imageBuffer.out) imageBuffer.copyToOut();
        if (!thumbnailBuffer.out) thumbnailBuffer.copyToOut();
        Model::blendImage(imageBuffer.in, popped.image, imageBuffer.out, popped.layer, rect, amountPass);
        Model::blendThumbnail(thumbnailBuffer.in, popped.thumbnail, thumbnailBuffer.out, popped.layer, amountPass);
        swapBuffers();
        if (amountPass) popped.layer->setNeedProcessAmount(false);
        else popped.layer->setNeedReblend(false);
        if (cacheEnabled && !isLastOperation(op)) writeDataToCache(*op, true, rect);
    }

    // Develops the raw source at working size; false when no raw developer is available, and
    // the caller then loads the layer's working picture as for any other source.
    bool developRaw(const std::shared_ptr<ImageLayer>& layer, const std::shared_ptr<Image>& source) {
        std::shared_ptr<Effect> effect = Model::makeRawDevelopEffect();
        if (!effect) return false;
        const auto working = layer->getWorkingImageWithLensCorrection();
        if (!working) return false;
        working->copyTo(imageBuffer.in);
        effect->setParametersContext(std::make_shared<const EffectParametersContext>(EffectParametersContext{source}));
        effect->setAdditionalSettings(makeAdditionalSettings(layer->transformSettings(), true));
        effect->setEffectContext(effectContext);
        EffectCallContext call{imageBuffer.in, imageBuffer.in, layer->getWorkingThumbnailWithLensCorrection(),
                               render_detail::truncated(layer->transformSettings().roi), source, nullptr};
        effect->processImage(call);
        if (auto thumb = imageBuffer.in->thumbnail(Size())) thumb->copyTo(thumbnailBuffer.in);
        referenceImage = render_detail::deepCopy(imageBuffer.in);
        referenceThumbnail = render_detail::deepCopy(thumbnailBuffer.in);
        return true;
    }
};

}  // namespace vexa
