/*
 * Serves the pictures of a layer that is backed by a source image, at working size and as a
 * thumbnail. The compute unit renders the plain picture, lensCorrected applies a pending lens
 * correction taken from an adjustment layer, and rawDeveloped then develops raw sources. Each
 * stage is computed on first request and cached in the layer. The lens stage also stores a process
 * mask, which the raw stage and isNeedBlend read through processWorkingMask and
 * processMaskThumbnail. setTransform drops the cached pictures once the unit no longer has the
 * image they came from.
 */
#include <vexa/layers/ImageLayer.h>

#include <vexa/effects/EffectFactory.h>
#include <vexa/layers/AdjustmentLayer.h>
#include <vexa/layers/BlendModes.h>

namespace vexa {

namespace {

// The casts cut towards zero, separately for position and size: x = 10.7 with width 20.6 becomes
// 10 and 20, so the right edge moves from 31.3 to 30.
Rect truncatedRect(const RectF& r) { return {int(r.x), int(r.y), int(r.width), int(r.height)}; }

// Runs the effect with the layer's settings; a failed run leaves `output` as it was given.
void runEffect(Effect& effect, const ImageTransformSettings& settings, ImageDataPtrConst input, ImageDataPtr& output,
               ImageDataPtrConst reference, std::shared_ptr<Image> source) {
    auto additional = std::make_shared<EffectAdditionalSettings>();
    // The effect gets its own shared copy of the settings, so it does not depend on the caller's
    // object staying alive.
    additional->transformSettings = std::make_shared<const ImageTransformSettings>(settings);
    additional->fromImageLayer = true;
    effect.setAdditionalSettings(additional);
    EffectCallContext ctx;
    ctx.input = std::move(input);
    ctx.output = output;
    ctx.reference = std::move(reference);
    ctx.roi = truncatedRect(settings.roi);
    ctx.image = std::move(source);
    effect.processImageWrapper(ctx);
    // The effect may put a different image into the context, so the pointer is taken back; a null
    // one is ignored and the caller keeps its picture.
    if (ctx.output) output = ctx.output;
}

}  // namespace

ImageLayer::ImageLayer(std::shared_ptr<Image> image) {
    // Without an image there is no unit, and the getters below answer null, 0 or LOAD_ERROR.
    if (image) unit_ = std::make_shared<ImageComputeUnit>(std::move(image));
}

// Gives the copy a compute unit of its own. Cached pictures, process masks and the link to the
// lens correction layer are not carried over, so the copy renders again on demand.
ImageLayer::ImageLayer(const ImageLayer& other) : BaseLayer(other) {
    if (other.unit_) unit_ = std::make_shared<ImageComputeUnit>(*other.unit_);
}

// Takes the base layer state from other but builds the unit on the given image; a null image
// leaves the layer without one.
ImageLayer::ImageLayer(const ImageLayer& other, std::shared_ptr<Image> image) : BaseLayer(other) {
    if (image) unit_ = std::make_shared<ImageComputeUnit>(std::move(image));
}

ImageLayer::~ImageLayer() = default;

std::shared_ptr<BaseLayer> ImageLayer::copy() const { return std::make_shared<ImageLayer>(*this); }

void ImageLayer::clearCache() {
    if (unit_) unit_->clearCache();
}

std::shared_ptr<Image> ImageLayer::getSourceImage() const { return unit_ ? unit_->image() : nullptr; }
ImageDataPtr ImageLayer::getSourceThumbnail() { return unit_ ? unit_->thumbnail() : nullptr; }
ImageDataPtr ImageLayer::getWorkingImage() { return unit_ ? unit_->workingImage() : nullptr; }

// Drops the layer's own results, while the unit keeps its pictures. The process masks go too,
// because they were produced together with the corrected images.
void ImageLayer::resetCachedImages() {
    workingImageWithRawDevelop_.reset();
    workingThumbnailWithRawDevelop_.reset();
    workingImageWithLensCorrection_.reset();
    workingThumbnailWithLensCorrection_.reset();
    workingImageForCompare_.reset();
    processWorkingMask_.reset();
    processMaskThumbnail_.reset();
}

// A mask left by the layer's lens correction run takes precedence over the one held by the unit.
std::shared_ptr<ImageDataF> ImageLayer::processWorkingMask() const {
    if (processWorkingMask_) return processWorkingMask_;
    return unit_ ? unit_->getWorkingProcessMask() : nullptr;
}

std::shared_ptr<ImageDataF> ImageLayer::processMaskThumbnail() const {
    if (processMaskThumbnail_) return processMaskThumbnail_;
    return unit_ ? unit_->getProcessMaskThumbnail() : nullptr;
}

void ImageLayer::setUpdateCallback(Listener listener) {
    // Without a unit the listener is dropped, not kept for later.
    if (unit_) unit_->setUpdateCallback(std::move(listener));
}

ImageLoadState ImageLayer::getLoadState() const { return unit_ ? unit_->getLoadState() : LOAD_ERROR; }

int ImageLayer::distortionCorrectionType() const { return unit_ ? unit_->distortionCorrectionType() : 0; }

// A process mask forces a blend even where the base class sees no need for one.
bool ImageLayer::isNeedBlend() const { return BaseLayer::isNeedBlend() || bool(processWorkingMask()); }

// Finds the lens correction still to be applied, or null. Only the first effect of the linked
// layer counts, and the layer is held weakly, so one that has been destroyed simply yields null.
// The ProcessMaskEffect test is what allows lensCorrected to cast to a reference without a throw.
std::shared_ptr<Effect> ImageLayer::pendingLensCorrection() const {
    const auto layer = lensCorrectionLayer_.lock();
    if (!layer || !layer->hasEffects()) return nullptr;
    auto effect = layer->effectAtIndex(0);
    if (!effect || effect->id() != kLensCorrectionEffectId || !dynamic_cast<ProcessMaskEffect*>(effect.get()))
        return nullptr;
    return effect->isNeedProcessing() ? effect : nullptr;
}

// The layer's settings with the region and size of the thumbnail, so that an effect run on the
// small picture is not given the working image's region.
ImageTransformSettings ImageLayer::thumbnailSettings() const {
    ImageTransformSettings s = transformSettings();
    if (unit_) {
        s.roi = unit_->getThumbnailRoi();
        s.finalSize = unit_->getThumbnailSize();
    }
    return s;
}

// With no correction pending this returns start itself, not a copy, so the caller's cache then
// shares the unit's image. Callers must have checked unit_ before calling.
ImageDataPtr ImageLayer::lensCorrected(const ImageDataPtr& start, const ImageTransformSettings& settings,
                                       std::shared_ptr<ImageDataF>& processMask) {
    // Cleared before any early return, so a mask from an earlier correction cannot outlive it.
    processMask.reset();
    const auto effect = pendingLensCorrection();
    if (!effect || !start) return start;
    // The effect writes into a copy, because start belongs to the unit and is also the source for
    // the comparison picture.
    ImageDataPtr output = start->copy(Rect());
    if (!output) return start;
    runEffect(*effect, settings, start, output, unit_->thumbnail(), unit_->image());
    processMask = dynamic_cast<ProcessMaskEffect&>(*effect).getLastProcessMask();
    return output;
}

ImageDataPtr ImageLayer::getWorkingImageWithLensCorrection() {
    if (workingImageWithLensCorrection_) return workingImageWithLensCorrection_;
    if (!unit_) return nullptr;
    // Fills the picture and its process mask in one call. A null result does not count as cached,
    // so the next request tries again.
    workingImageWithLensCorrection_ = lensCorrected(unit_->workingImage(), transformSettings(), processWorkingMask_);
    return workingImageWithLensCorrection_;
}

ImageDataPtrConst ImageLayer::workingImageSharedWithSource() const {
    // A pending lens correction makes the working image differ from the source, so sharing is
    // refused.
    if (!unit_ || pendingLensCorrection()) return nullptr;
    return unit_->workingImageSharedWithImage();
}

ImageDataPtr ImageLayer::getWorkingThumbnailWithLensCorrection() {
    if (workingThumbnailWithLensCorrection_) return workingThumbnailWithLensCorrection_;
    if (!unit_) return nullptr;
    workingThumbnailWithLensCorrection_ = lensCorrected(unit_->thumbnail(), thumbnailSettings(), processMaskThumbnail_);
    return workingThumbnailWithLensCorrection_;
}

// Develops a raw picture and returns everything else unchanged as the same pointer: pictures that
// are not raw, have no metadata or are still a preview, and those for which no effect could be
// made.
ImageDataPtr ImageLayer::rawDeveloped(const ImageDataPtr& picture, const ImageTransformSettings& settings,
                                      bool thumbnail, const std::shared_ptr<ImageDataF>& processMask) {
    if (!picture || !unit_ || !unit_->image()) return picture;
    const auto source = unit_->image();
    const auto metadata = source->imageSource() ? source->imageSource()->metadata() : nullptr;
    // Load state 1 is the camera's embedded preview, shown while the raw still decodes.
    if (!metadata || !metadata->exif.isRaw || picture->getLoadState() == THUMBNAIL) return picture;

    auto context = std::make_shared<EffectParametersContext>();
    context->sourceImage = source;
    const auto effect = EffectFactory::instance().makeEffectWithID(kRawDevelopEffectId, context);
    if (!effect) return picture;  // the factory has reported it

    ImageDataPtr output;
    ImageDataPtrConst reference;
    if (thumbnail) {
        // A fresh picture in the input's colour space, so that the masked blend below can
        // combine the two.
        output = std::make_shared<ImageData>(picture->size(), picture->colorProfileType());
        output->setLoadState(picture->getLoadState());
    } else {
        // Starting from a copy means that a failed run still leaves the undeveloped picture, not a
        // blank one.
        output = picture->copy(Rect());
        reference = unit_->thumbnail();
    }
    if (!output) return picture;
    runEffect(*effect, settings, picture, output, reference, source);
    // The mask decides how much of the development shows: 0 keeps the input and 1 the developed
    // value. An input of 0.4 developed to 0.8 under a mask of 0.25 gives 0.5.
    if (processMask) blendTwoImageData(output, picture, output, 1.0f, BlendModeType_Normal, processMask, Rect());
    return output;
}

ImageDataPtr ImageLayer::getWorkingImageWithRawDevelop() {
    if (workingImageWithRawDevelop_) return workingImageWithRawDevelop_;
    // This must come before the mask is read in the next statement, since the lens correction step
    // is what sets it.
    const auto picture = getWorkingImageWithLensCorrection();
    workingImageWithRawDevelop_ = rawDeveloped(picture, transformSettings(), false, processWorkingMask());
    return workingImageWithRawDevelop_;
}

ImageDataPtr ImageLayer::getWorkingThumbnailWithRawDevelop() {
    if (workingThumbnailWithRawDevelop_) return workingThumbnailWithRawDevelop_;
    const auto picture = getWorkingThumbnailWithLensCorrection();
    workingThumbnailWithRawDevelop_ = rawDeveloped(picture, thumbnailSettings(), true, processMaskThumbnail());
    return workingThumbnailWithRawDevelop_;
}

ImageDataPtr ImageLayer::getWorkingImageForCompare() {
    if (workingImageForCompare_) return workingImageForCompare_;
    if (!unit_) return nullptr;
    // Starts from the unit's picture, so the comparison shows the raw development without the
    // layer's lens correction.
    workingImageForCompare_ = rawDeveloped(unit_->workingImage(), transformSettings(), false, processWorkingMask());
    return workingImageForCompare_;
}

void ImageLayer::setTransform(const ImageTransformSettings& settings) {
    if (settings != transformSettings()) storeTransform(settings);
    if (!unit_) return;
    // Passed on even when the settings are unchanged; the unit's state afterwards decides which
    // caches are stale.
    unit_->setTransform(settings);
    if (!unit_->hasWorkingImage()) {
        workingImageWithRawDevelop_.reset();
        workingImageWithLensCorrection_.reset();
        workingImageForCompare_.reset();
        const auto lens = lensCorrectionLayer_.lock();
        const auto first = lens ? lens->effectAtIndex(0) : nullptr;
        // A lens correction that still has work to do must run again on the new working image, so
        // the renderer is asked to process and blend the layer.
        if (first && first->isNeedProcessing()) {
            setNeedReblend(true);
            setNeedProcessing(true);
        }
    }
    // Checked apart from the working image, so a transform that leaves the unit's thumbnail in
    // place also keeps the small pictures derived from it.
    if (!unit_->hasThumbnail()) {
        workingThumbnailWithRawDevelop_.reset();
        workingThumbnailWithLensCorrection_.reset();
    }
}

}  // namespace vexa
