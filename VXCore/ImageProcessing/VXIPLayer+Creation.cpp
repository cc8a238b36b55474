// How a layer node comes into being: over a library layer of a library processor, or as an
// image layer over a picture, image data or a file.
#include <vexa/layers/AdjustmentLayer.h>
#include <vexa/layers/ImageLayer.h>
#include <vexa/processor/ImageProcessor.h>
#include <vexa/utils/Files.h>

#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer+Additional.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPLayerFactory.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXImageReader.h"

const char* const kVXLayerDidConfigureWithImageNotification = "kVXLayerDidConfigureWithImageNotification";

std::shared_ptr<VXIPLayer> VXIPLayer::initWithCPPLayer(std::shared_ptr<vexa::BaseLayer> cppLayer,
                                                       const std::shared_ptr<VXParentLayerProtocol>& parent,
                                                       std::shared_ptr<vexa::ImageProcessor> cppProcessor) {
    return makeWrapping<VXIPLayer>(std::move(cppLayer), parent, std::move(cppProcessor));
}

std::shared_ptr<VXIPLayer> VXIPLayer::initWithImage(const std::shared_ptr<vexa::Image>& image) {
    return makeWithImage<VXIPLayer>(image);
}

std::shared_ptr<VXIPLayer> VXIPLayer::initWithImageData(
    const std::shared_ptr<const vexa::_ImageData<vexa::PixelRGB<float>>>& imageData) {
    return makeWithImage<VXIPLayer>(imageOverData(imageData));
}

std::shared_ptr<VXIPLayer> VXIPLayer::initWithURL(const ns::URL& url) { return makeWithURL<VXIPLayer>(url); }

std::shared_ptr<VXIPLayer> VXIPLayer::newLayerOfSameClass() const { return initWithDefaultSettings(); }

std::shared_ptr<vexa::Image> VXIPLayer::imageOverData(const vexa::ImageDataPtrConst& imageData) {
    // Null data gives a null image rather than an image over nothing, and configureWithImage()
    // refuses a null image.
    if (!imageData) return nullptr;
    auto source = std::make_shared<const vexa::ImageSource>(imageData, std::make_shared<vexa::ImageMetadata>());
    return std::make_shared<vexa::Image>(source);
}

// Library values are read into locals inside blocks on the processing queue, and the wrapper's
// fields are written afterwards by the caller's thread. The object must already be owned by a
// shared pointer, since shared_from_this() is used for the children; this cannot run from a
// constructor.
void VXIPLayer::wrapLibraryLayer(std::shared_ptr<vexa::BaseLayer> cppLayer,
                                 const std::shared_ptr<VXParentLayerProtocol>& parent,
                                 std::shared_ptr<vexa::ImageProcessor> cppProcessor) {
    // Set first, because the blocks below are sent to the parent's processing queue.
    setParent(parent);
    cppLayer_ = std::move(cppLayer);
    processor_ = std::move(cppProcessor);
    layerUUID_ = VXStringAdditions::uuidString();

    // These values stand when there is no library layer: not an adjustment, enabled, mask in use,
    // full opacity and effect amount.
    bool adjustment = false, enabled = true, useMask = true;
    double opacity = 1.0, effectAmount = 1.0;
    std::optional<ns::AffineTransform> transform;
    performOnParentProcessingQueueBlock(
        [&] {
            if (!cppLayer_) return;
            adjustment = cppLayer_->type() == vexa::LayerType_Adjustment;
            enabled = cppLayer_->isEnabled();
            useMask = cppLayer_->isUseMask();
            opacity = cppLayer_->opacity();
            transform = getAffineTransformFromCppLayer();
            effectAmount = cppLayer_->getEffectAmount();
        },
        true);
    // The fields are written directly and not through the setters: setMaskEnabled(), for one,
    // would register a history step and write the value back to the library.
    isAdjustmentLayer_ = adjustment;
    isEnabled_ = enabled;
    maskEnabled_ = useMask;
    amount_ = opacity;
    affineTransform_ = transform;
    effectsAmount_ = effectAmount;

    if (adjustment) {
        Effects made;
        const uint64_t type = VXIPLayerFactory::layerTypeForLayer(*this);
        performOnParentProcessingQueueBlock(
            [&] {
                const auto library = vexa::asAdjustmentLayer(cppLayer_);
                // With no adjustment layer behind the pointer the list stays empty and effects_ is
                // left unset.
                if (!library) return;
                for (std::size_t i = 0; i < library->effectsCount(); ++i)
                    if (auto effect = VXIPEffectsProvider::createEffectWithCppEffect(library->effectAtIndex(i), type))
                        made.push_back(std::move(effect));
            },
            true);
        for (const auto& effect : made) {
            effect->setParent(weak_from_this());
            // Created with the first effect, so a layer without effects keeps an empty optional,
            // which applyParamsFromLayer() counts as zero effects.
            if (!effects_) effects_.emplace();
            effects_->push_back(effect);
        }
    }

    // Children come from the processor's depth-first list: the layers after this one, one level
    // deeper, up to the next layer at this level or above.
    std::size_t own = 0, position = 0, count = 0;
    // Without a processor or a library layer, position and count both stay 0 and the walk below
    // does not start.
    performOnParentProcessingQueueBlock(
        [&] {
            if (!processor_ || !cppLayer_) return;
            own = cppLayer_->level();
            position = std::size_t(processor_->layerIndex(cppLayer_) + 1);
            count = processor_->getLayersCount();
        },
        true);
    while (position < count) {
        std::shared_ptr<vexa::BaseLayer> next;
        std::size_t level = 0;
        performOnParentProcessingQueueBlock(
            [&] {
                if (!processor_) return;
                next = processor_->layerAtIndex(position);
                if (next) level = next->level();
            },
            true);
        ++position;
        // A missing layer ends the walk just as a sibling does, so a list that shrinks between two
        // blocks does no harm here.
        if (!next || level <= own) break;
        // Grandchildren are passed over, not taken as children. For a layer at index 3 and level
        // 1, followed by levels 2, 3, 2, 1, the children are those at indexes 4 and 6; index 5 is
        // skipped and index 7 ends the walk.
        if (level != own + 1) continue;
        if (auto child = VXIPLayerFactory::layerWithCppLayer(next, shared_from_this(), processor_))
            mutableSubLayers().push_back(std::move(child));
    }
}

// Puts a new library layer over the picture in place of the old one, at the same position in the
// processor's list. A null image changes nothing and returns false.
bool VXIPLayer::configureWithImage(const std::shared_ptr<vexa::Image>& image) {
    if (!image) return false;
    // Has to come before cppLayer_ is replaced, while the old picture can still be reached through
    // it.
    saveImageOrTexture();
    const auto old = cppLayer_;
    const auto fresh = std::make_shared<vexa::ImageLayer>(image);
    cppLayer_ = fresh;
    if (old && processor_) {
        performOnParentProcessingQueueBlock(
            [&] {
                // The index is taken before the removal. With the old layer at 2, removing it
                // moves the later ones down, and adding at 2 moves them back, so the stacking
                // order is kept.
                const int at = processor_->layerIndex(old);
                // A layer the processor does not list is not inserted, but this object still goes
                // over to the new library layer.
                if (at < 0) return;
                processor_->removeLayer(old);
                processor_->addLayer(fresh, std::size_t(at));
            },
            true);
    }
    width_ = image->width();
    height_ = image->height();
    amount_ = 1.0;
    effectsAmount_ = 1.0;
    isEnabled_ = true;
    maskEnabled_ = true;
    isAdjustmentLayer_ = false;
    // Posted last, so that an observer reading the layer finds the new size and switches.
    post(kVXLayerDidConfigureWithImageNotification);
    return true;
}

bool VXIPLayer::configureWithImageAtURL(const ns::URL& url) {
    return configureWithImageAtURL(url, VXImageReader::sharedReader().isFastRawPreview());
}

// Unlike configureWithImage(), this neither touches the processor's list nor posts the
// notification. A missing file or a failed read returns before the library layer, the size or the
// URL is changed.
bool VXIPLayer::configureWithImageAtURL(const ns::URL& url, bool fastRawPreview) {
    const std::string path = url.path();
    if (!vexa::fileExists(path)) return false;
    auto& reader = VXImageReader::sharedReader();
    // Published just for the length of the read, so that setReadImageCanceled() can reach the
    // reader from another thread meanwhile; outside a read it finds null.
    imageReader_ = &reader;
    const auto image = reader.readImageWithPath(path, fastRawPreview);
    imageReader_ = nullptr;
    if (!image) {
        VXSLOG("Couldn't read image at path: %s", path.c_str());
        return false;
    }
    cppLayer_ = std::make_shared<vexa::ImageLayer>(image);
    width_ = image->width();
    height_ = image->height();
    isAdjustmentLayer_ = false;
    isEnabled_ = true;
    maskEnabled_ = true;
    amount_ = 1.0;
    effectsAmount_ = 1.0;
    textureURL_ = url;
    return true;
}

void VXIPLayer::setReadImageCanceled(bool canceled) {
    // exchange() returns the previous value, so repeating the same request stops here and does not
    // reach the reader again.
    if (readImageCanceled_.exchange(canceled) == canceled) return;
    if (VXImageReader* reader = imageReader_.load()) reader->cancelReadImage();
}

// Only the first child is looked at; a develop layer further down the list does not count.
// developLayer() relies on this when it returns the front.
bool VXIPLayer::containsDevelop() {
    const auto& subs = mutableSubLayers();
    return !subs.empty() && subs.front() && VXIPLayerAdditional::isDevelopLayer(*subs.front());
}

std::shared_ptr<VXIPLayer> VXIPLayer::developLayer() { return containsDevelop() ? mutableSubLayers().front() : nullptr; }

std::shared_ptr<vexa::Image> VXIPLayer::cppSourceImage() const {
    std::shared_ptr<vexa::Image> image;
    // The block runner is not const, hence the cast; the block itself only reads the library
    // layer.
    const_cast<VXIPLayer*>(this)->performOnParentProcessingQueueBlock(
        [&] {
            image = vexa::sourceImageOf(cppLayer_);
        },
        true);
    return image;
}

// Finds the picture again in another layer that carries the same history texture name, and
// configures this layer with it.
bool VXIPLayer::loadCppImageFromVexa() {
    // An empty name would match the first other layer that has no name either.
    if (historyTextureName_.empty()) return false;
    const auto processor = VXIPLayerAdditional::currentProcessor(*this);
    if (!processor) return false;
    auto candidates = processor->layers();
    // The initial layer goes last, so it is used only when no listed layer has the name.
    candidates.push_back(processor->initialLayer());
    for (const auto& other : candidates) {
        if (!other || other.get() == this || other->historyTextureName() != historyTextureName_) continue;
        const auto picture = other->cppSourceImage();
        // The first match decides: if it has no picture, the result is false and later candidates
        // are not tried.
        return picture && configureWithImage(picture);
    }
    return false;
}
