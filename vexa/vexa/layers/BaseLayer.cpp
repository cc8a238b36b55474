/*
 * Holds the state layers have in common: transform, blending, opacity, effect amount, tags and an
 * optional mask. Setters record what a change costs, either a full recompute through
 * needProcessing_, a new blend through needReblend_, or a change of effect amount through its own
 * flags. The mask lives in a compute unit that has to follow the layer's transform, so replacing
 * the mask or storing a transform passes the settings on to it. While a mask is being painted, the
 * brush queue or controller supplies a picture newer than the unit's.
 */
#include <vexa/layers/BaseLayer.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include <vexa/core/Diagnostics.h>
#include <vexa/utils/Log/Log.h>

namespace vexa {

namespace {

bool countsAsOne(float v) { return v == 1.0f || std::isnan(v); }

}  // namespace

BaseLayer::BaseLayer() = default;

// The mask unit is duplicated so that the two layers don't share one. The brush controller stays
// with the original; the copy takes only its queue, from which workingMask and maskThumbnail fetch
// the painted state.
BaseLayer::BaseLayer(const BaseLayer& other)
    : transformSettings_(other.transformSettings_),
      blendMode_(other.blendMode_),
      useMask_(other.useMask_),
      enabled_(other.enabled_),
      opacity_(other.opacity_),
      level_(other.level_),
      tags_(other.tags_),
      effectAmount_(other.effectAmount_) {
    if (other.maskUnit_) maskUnit_ = std::make_shared<MaskComputeUnit>(*other.maskUnit_);
    if (other.brushController_) brushQueue_ = other.brushController_->getQueue();
    // The flags follow from the amount: 0.5 sets both, while 1 or NaN leaves both clear.
    needProcessAmount_ = effectAmountTouched_ = !countsAsOne(effectAmount_);
}

// Narrower than the copy constructor: level, tags, useMask_, the effect amount and the brush
// members keep this layer's own values, while the processing flag is taken over.
BaseLayer& BaseLayer::operator=(const BaseLayer& other) {
    if (this == &other) return *this;
    blendMode_ = other.blendMode_;
    needProcessing_ = other.needProcessing_;
    maskUnit_ = other.maskUnit_ ? std::make_shared<MaskComputeUnit>(*other.maskUnit_) : nullptr;
    opacity_ = other.opacity_;
    enabled_ = other.enabled_;
    transformSettings_ = other.transformSettings_;
    return *this;
}

BaseLayer::~BaseLayer() = default;

// The mask gets the layer's settings with the mode and custom transform reset, so these two never
// reach the mask unit from the layer's transform.
ImageTransformSettings BaseLayer::maskSettingsFor(const ImageTransformSettings& settings) {
    ImageTransformSettings s = settings;
    s.mode = 0;
    s.customTransform = AffineTransform(0, 0, 0, 0, 0, 0);
    return s;
}

// Stores without comparing; setTransform is the entry that skips equal settings and so avoids a
// needless recompute.
void BaseLayer::storeTransform(const ImageTransformSettings& settings) {
    transformSettings_ = settings;
    if (maskUnit_) maskUnit_->setTransform(maskSettingsFor(settings));
    needProcessing_ = true;
}

void BaseLayer::setTransform(const ImageTransformSettings& settings) {
    if (settings == transformSettings_) return;
    storeTransform(settings);
}

// A NaN opacity counts as full here. A mask matters only while its use is switched on, so a layer
// can keep one without needing a blend for it.
bool BaseLayer::isNeedBlend() const {
    const bool partialOpacity = opacity_ != 1.0f && !std::isnan(opacity_);
    return partialOpacity || blendMode_ != BlendModeType_Normal || needReblend_ || (maskUnit_ && useMask_);
}

bool BaseLayer::isNeedProcessing() { return needProcessing_; }

void BaseLayer::setBlendMode(BlendModeType mode) {
    // The comparison needs the old mode, so it comes before the assignment.
    if (mode != blendMode_) needReblend_ = true;
    blendMode_ = mode;
}

void BaseLayer::setUseMask(bool use) {
    if (use != useMask_) needReblend_ = true;
    useMask_ = use;
}

void BaseLayer::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    needProcessing_ = true;
}

void BaseLayer::setLevel(size_t level) {
    level_ = level;
    needProcessing_ = true;
}

void BaseLayer::setOpacity(float value) {
    // Written as a negated range test so that NaN, which fails both comparisons, is caught too.
    // NaN becomes 0 here, whereas setEffectAmount turns it into 1.
    if (!(value >= 0.0f && value <= 1.0f)) {
        writeDiagnostic("Opacity isn't in range [0..1]");
        value = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    }
    // The old value decides which flag is raised: 0.5 to 1 asks for processing, while 1 to 0.5 or
    // 0.3 to 0.6 asks only for a new blend.
    const float old = opacity_;
    if (value == old) return;
    const float diff = std::abs(old - value);
    if (old != 0.0f && value != 0.0f && diff >= FLT_MIN && diff / (std::abs(old) + std::abs(value)) < 1e-8f) return;
    // Back to fully opaque the layer may drop its blend step altogether, which the
    // operation list only learns from a full recompute.
    if (old == 1.0f || value != 1.0f)
        needReblend_ = true;
    else
        needProcessing_ = true;
    opacity_ = value;
}

void BaseLayer::setEffectAmount(float value) {
    // Skipped only when both the old and new amounts count as 1. Going from 0.5 to 1 passes, and
    // so does setting 0.5 twice, which raises the flags again.
    if (countsAsOne(value) && countsAsOne(effectAmount_)) return;
    needProcessAmount_ = true;
    effectAmountTouched_ = true;
    if (!(value >= 0.0f && value <= 1.0f)) {
        LogComment("Invalid value %f for range 0.0f, 1.0f", double(value));
        value = std::isnan(value) ? 1.0f : std::min(std::max(0.0f, value), 1.0f);
    }
    effectAmount_ = value;
    lensAmountChanged_ = true;
}

MaskImagePtr BaseLayer::mask() const { return maskUnit_ ? maskUnit_->image() : nullptr; }

std::shared_ptr<ImageDataF> BaseLayer::workingMask() const {
    if (!maskUnit_) return nullptr;
    // Must be read before the steps below, because storing a painted mask or asking for the
    // working image can give the unit one.
    const bool hadWorkingMask = maskUnit_->hasWorkingImage();
    if (brushQueue_) {
        // A copy taken while painting: the mask as the painting will leave it.
        if (auto painted = brushQueue_->getMaskPreview(maskUnit_->imageTransformSettings()))
            maskUnit_->setWorkingImage(std::move(painted));
    }
    // The controller is told only when the unit had no working mask on entry, and before that mask
    // is fetched.
    if (!hadWorkingMask && brushController_) brushController_->shouldCreateWorkingMask();
    return maskUnit_->workingImage();
}

std::shared_ptr<ImageDataF> BaseLayer::maskThumbnail() const {
    if (!maskUnit_) return nullptr;
    const bool hadThumbnail = maskUnit_->hasThumbnail();
    if (brushQueue_) {
        // Works on a copy of the settings, narrowed to the thumbnail's region and size, so the
        // unit's own transform is unchanged.
        ImageTransformSettings s = maskUnit_->imageTransformSettings();
        s.roi = maskUnit_->getThumbnailRoi();
        s.finalSize = maskUnit_->getThumbnailSize();
        if (auto painted = brushQueue_->getMaskPreview(s)) maskUnit_->setThumbnail(std::move(painted));
    }
    if (!hadThumbnail && brushController_) brushController_->shouldCreateMaskThumbnail();
    return maskUnit_->thumbnail();
}

std::shared_ptr<ImageDataF> BaseLayer::maskPreview() const { return maskUnit_ ? maskUnit_->preview() : nullptr; }

// The controller's painted preview wins; without one, the stored mask image is rendered with the
// given settings.
std::shared_ptr<ImageDataF> BaseLayer::maskPreviewForTransform(ImageTransformSettings settings) const {
    if (brushController_) {
        if (auto painted = brushController_->getMaskPreviewForTransformSettings(settings)) return painted;
    }
    if (!maskUnit_ || !maskUnit_->image()) return nullptr;
    // A temporary unit takes the transform, leaving the layer's own unit with its settings and
    // working image.
    MaskComputeUnit unit(maskUnit_->image());
    unit.setTransform(settings);
    return unit.workingImage();
}

// The common way in for a new mask. The unit gets the layer's current transform at once, since
// storeTransform reaches only a unit that is already attached. A null unit drops the mask and
// still asks for a blend.
void BaseLayer::adoptMaskUnit(MaskComputeUnitPtr unit) {
    maskUnit_ = std::move(unit);
    if (maskUnit_) maskUnit_->setTransform(maskSettingsFor(transformSettings_));
    needReblend_ = true;
}

void BaseLayer::createMaskWithSize(Size size, float value) {
    auto unit = std::make_shared<MaskComputeUnit>(size);
    unit->image()->setFillWith(value);
    adoptMaskUnit(std::move(unit));
}

void BaseLayer::setMask(std::shared_ptr<MaskImage> mask) {
    adoptMaskUnit(mask ? std::make_shared<MaskComputeUnit>(std::move(mask)) : nullptr);
}

// The const mask is copied because the unit takes a modifiable one; the caller's mask stays
// independent of the layer.
void BaseLayer::setMask(std::shared_ptr<const MaskImage> mask) {
    setMask(mask ? std::make_shared<MaskImage>(*mask) : std::shared_ptr<MaskImage>());
}

// Brings the working image and the preview up to date within the rectangle, so a brush stroke
// needs a new blend but no full recompute. Without a mask it does nothing.
void BaseLayer::updateMask(std::shared_ptr<const MaskImage> part, Rect rect) {
    if (!maskUnit_) return;
    maskUnit_->updateWorkingImage(part, rect);
    maskUnit_->updatePreview(part, rect);
    needReblend_ = true;
}

void BaseLayer::removeMask() {
    // Checked before the reset, so removing a mask that isn't there causes no blend.
    if (maskUnit_) needReblend_ = true;
    maskUnit_.reset();
}

void BaseLayer::resetMaskCache() {
    if (maskUnit_) maskUnit_->clearCache();
}

Rect BaseLayer::getWorkingMaskUpdateRect() { return maskUnit_ ? maskUnit_->getWorkingImageUpdateRect() : Rect(); }

Rect BaseLayer::getMaskPreviewUpdateRect() { return maskUnit_ ? maskUnit_->getPreviewUpdateRect() : Rect(); }

void BaseLayer::setTag(const std::string& tag) {
    // Each tag is added once, and the order of first insertion is kept.
    if (!isTagPresent(tag)) tags_.push_back(tag);
}

bool BaseLayer::isTagPresent(const std::string& tag) const {
    return std::find(tags_.begin(), tags_.end(), tag) != tags_.end();
}

}  // namespace vexa
