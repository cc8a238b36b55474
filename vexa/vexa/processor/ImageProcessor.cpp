/*
 * Keeps the ordered stack of layers, bottom first, and the links between them. Groups are not
 * stored as such: a group is a layer plus the directly following layers of a deeper level, so
 * removing or moving a layer takes that run along. Adding, converting and copying end in one pass
 * that ties each adjustment layer to the nearest image layer below it. Image layers added here
 * also receive this processor's update listener, through which they can flag that something
 * changed.
 */
#include <vexa/processor/ImageProcessor.h>

#include <algorithm>
#include <iterator>

#include <vexa/core/Diagnostics.h>
#include <vexa/layers/LayerBlending.h>
#include <vexa/utils/Log/Log.h>

namespace vexa {

// The listener captures `this`, so it belongs to one processor and must not be shared with a copy.
ImageProcessor::ImageProcessor()
    : updateFunction_(std::make_shared<ListenerCallback>([this] { return update(); })) {}

// Delegates to the default constructor to get a listener of its own, then copies each layer in
// order. The update callback is not taken over.
ImageProcessor::ImageProcessor(const ImageProcessor& other) : ImageProcessor() {
    for (const auto& layer : other.layers_) {
        auto copy = layer->copy();
        if (auto image = asImageLayer(copy)) image->setUpdateCallback(updateListener());
        layers_.push_back(std::move(copy));
    }
    canvasSize_ = other.canvasSize_;
    crop_ = other.crop_;
    imageOrientation_ = other.imageOrientation_;
    if (other.showMaskLayer_) {
        const int at = other.layerIndex(other.showMaskLayer_);
        // The mask layer is found by position, since the copied stack has the same order; pointing
        // at the other processor's layer would name one that is not in this stack.
        if (at >= 0) showMaskLayer_ = *std::next(layers_.begin(), at);
    }
    // Ties the copies to each other, so that base and lens correction links stay within this
    // processor.
    validateLayers();
}

ImageProcessor::~ImageProcessor() = default;

// Records the change, then hands the callback back for the caller to run instead of calling it
// here.
std::function<void()> ImageProcessor::update() {
    updated_.store(true);
    return updateCallback_;
}

// Matches by identity, not by content. A null pointer finds nothing, because addLayer refuses null
// layers.
ImageProcessor::Iterator ImageProcessor::find(const BaseLayer* layer) {
    return std::find_if(layers_.begin(), layers_.end(), [layer](const BaseLayerPtr& l) { return l.get() == layer; });
}

// `first` must point at a layer, as it is dereferenced. With levels 0, 1, 2, 1, 0 the group of the
// second layer ends at the fourth: level 2 is deeper than 1, the next level 1 is not.
ImageProcessor::Iterator ImageProcessor::groupEnd(Iterator first) {
    const size_t level = (*first)->level();
    auto it = std::next(first);
    while (it != layers_.end() && (*it)->level() > level) ++it;
    return it;
}

BaseLayerPtr ImageProcessor::layerAtIndex(size_t index) const {
    if (index >= layers_.size()) {
        writeDiagnostic("Index is out of bounds!");
        return nullptr;
    }
    return *std::next(layers_.begin(), std::ptrdiff_t(index));
}

int ImageProcessor::layerIndex(const std::shared_ptr<const BaseLayer>& layer) const {
    int i = 0;
    for (const auto& l : layers_) {
        if (l == layer) return i;
        ++i;
    }
    return -1;
}

void ImageProcessor::addLayer(BaseLayerPtr layer, size_t index) {
    if (!layer) {
        writeDiagnostic("Layer is null!");
        return;
    }
    if (find(layer.get()) != layers_.end()) {
        // A second entry would make the layer's group and position ambiguous.
        writeDiagnostic("Layer is already in ImageProcessor's layers pool");
        return;
    }
    const auto image = asImageLayer(layer);
    // An image that goes to the bottom sets the canvas size. This comes before the transform is
    // filled in, so the layer itself already gets the new size.
    if ((index == 0 || layers_.empty()) && image && image->getSourceImage())
        canvasSize_ = image->getSourceImage()->size();

    ImageTransformSettings settings = layer->transformSettings();
    settings.size = canvasSize_;
    if (!layers_.empty()) {
        // Region, final size and crop are shared by the stack, so a new layer takes them from the
        // bottom layer as it stands before the insertion.
        const ImageTransformSettings first = layers_.front()->transformSettings();
        settings.roi = first.roi;
        settings.finalSize = first.finalSize;
        settings.crop = first.crop;
    }
    layer->setTransform(settings);
    layer->setNeedProcessing(true);
    if (image) image->setUpdateCallback(updateListener());

    layers_.insert(std::next(layers_.begin(), std::ptrdiff_t(std::min(index, layers_.size()))), std::move(layer));
    validateLayers();
}

// Removes the layer with its whole group. Lens corrections in the group are detached from their
// image layer first, while the link to it is still there.
void ImageProcessor::removeLayer(BaseLayerPtr layer) {
    const auto first = find(layer.get());
    if (first == layers_.end()) {
        writeDiagnostic("Can't remove layer! There is no such layer in ImageProcessor's layers pool");
        return;
    }
    const auto last = groupEnd(first);
    for (auto it = first; it != last; ++it) {
        const auto adjustment = asAdjustmentLayer(*it);
        if (!adjustment || !adjustment->isLensCorrectionLayer()) continue;
        if (const auto base = adjustment->getBaseImageLayer()) {
            base->setNeedProcessing(true);
            // The corrected pictures, their masks and the raw development built on them all
            // carry the correction.
            base->resetCachedImages();
            base->setLensCorrectionLayer(nullptr);
        }
        adjustment->setBaseImageLayer(nullptr);
    }
    const bool atBottom = first == layers_.begin();
    // Held before the erase, since the iterator to the first layer is invalid afterwards. The
    // layer below is then marked for processing, or the new bottom layer if there was none.
    const BaseLayerPtr below = atBottom ? nullptr : *std::prev(first);
    layers_.erase(first, last);
    if (layers_.empty()) return;
    (below ? below : layers_.front())->setNeedProcessing(true);
}

// `index` counts in the list as it is before the move, while `position` counts in the list with
// the group taken out. For a move down the two agree, because nothing before the target is
// removed.
void ImageProcessor::moveLayer(BaseLayerPtr layer, size_t index) {
    const auto first = find(layer.get());
    if (first == layers_.end()) {
        writeDiagnostic("Can't move layer! There is no such layer in ImageProcessor's layers pool");
        return;
    }
    const auto last = groupEnd(first);
    const size_t p = size_t(std::distance(layers_.begin(), first));
    const size_t g = size_t(std::distance(first, last));
    const size_t count = layers_.size();

    size_t position = index;
    bool stays = false;
    if (p < index) {
        if (index >= count) {
            position = count - g;
        } else if (index < p + g) {
            stays = true;  // into its own group: it is already there
        } else {
            std::vector<size_t> levels;
            levels.reserve(count);
            for (const auto& l : layers_) levels.push_back(l->level());
            // Moving up places the group after the target and everything nested in it, so that it
            // does not split another group. With levels 0, 0, 1, 0, moving the first layer to
            // index 1 advances t to 2 and gives position 2 - 1 + 1 = 2, just after the nested
            // layer.
            size_t t = index;
            while (t + 1 < count && levels[t + 1] > levels[index]) ++t;
            position = t - g + 1;
        }
    }
    if (!stays) {
        std::list<BaseLayerPtr> group;
        // Splicing relinks the list nodes, so the group keeps its inner order and no layer is
        // copied.
        group.splice(group.begin(), layers_, first, last);
        position = std::min(position, layers_.size());
        layers_.splice(std::next(layers_.begin(), std::ptrdiff_t(position)), group);
    }
    layers_.front()->setNeedProcessing(true);
}

void ImageProcessor::replaceAt(Iterator at, BaseLayerPtr layer) {
    // Compared before the assignment, while the slot still holds the old layer; the mask reference
    // then follows the conversion.
    if (showMaskLayer_ == *at) showMaskLayer_ = layer;
    *at = std::move(layer);
}

AdjustmentLayerPtr ImageProcessor::convertLayerAtIndexToAdjustmentLayer(size_t index) {
    if (index >= layers_.size()) {
        writeDiagnostic("Index is out of bounds!");
        return nullptr;
    }
    const auto at = std::next(layers_.begin(), std::ptrdiff_t(index));
    const BaseLayerPtr layer = *at;
    if (const auto image = asImageLayer(layer)) {
        auto converted = convertLayer(std::shared_ptr<const ImageLayer>(image));
        converted->setNeedProcessing(true);
        replaceAt(at, converted);
        // Layers above were tied to the image layer just replaced; they now fall back to the next
        // image layer below, or to none.
        validateLayers();
        return converted;
    }
    if (auto already = asAdjustmentLayer(layer)) {
        LogComment("%s", "Layer is already Adjustment");
        validateLayers();
        return already;
    }
    writeDiagnostic("Undefined layer type");
    return nullptr;
}

ImageLayerPtr ImageProcessor::convertLayerAtIndexToImageLayer(size_t index, ImagePtr image) {
    if (index >= layers_.size()) {
        writeDiagnostic("Index is out of bounds!");
        return nullptr;
    }
    const auto at = std::next(layers_.begin(), std::ptrdiff_t(index));
    const BaseLayerPtr layer = *at;
    if (const auto adjustment = asAdjustmentLayer(layer)) {
        auto converted = convertLayer(std::shared_ptr<const AdjustmentLayer>(adjustment), std::move(image));
        converted->setNeedProcessing(true);
        // A converted layer has not gone through addLayer, so it is given the listener here.
        converted->setUpdateCallback(updateListener());
        replaceAt(at, converted);
        validateLayers();
        return converted;
    }
    // The layer is returned as it is and the `image` argument is not used.
    if (const auto already = asImageLayer(layer)) {
        LogComment("%s", "Layer is already Image");
        validateLayers();
        return already;
    }
    writeDiagnostic("Undefined layer type");
    return nullptr;
}

std::vector<std::vector<Parameter>> ImageProcessor::getLayerParameters(size_t index) {
    if (index >= layers_.size()) {
        writeDiagnosticf(std::source_location::current(), "Incorrect idx: %zu of %zu layers", index, layers_.size());
        return {};
    }
    const auto adjustment = asAdjustmentLayer(*std::next(layers_.begin(), std::ptrdiff_t(index)));
    if (!adjustment) {
        writeDiagnostic("Itsn't a Adjustment layer");
        return {};
    }
    return adjustment->getAllEffectsParameters();
}

// Rebuilds the links in one walk from the bottom. For image A, lens correction L, adjustment X,
// image B, adjustment Y, it ties L and X to A and Y to B, and gives A the correction L and B none.
void ImageProcessor::validateLayers() {
    std::shared_ptr<ImageLayer> current;
    for (const auto& layer : layers_) {
        if (auto image = asImageLayer(layer)) {
            // Cleared first, so a correction that no longer sits above this image is forgotten. If
            // several do, the topmost one is kept, as each overwrites the last.
            image->setLensCorrectionLayer(nullptr);
            current = std::move(image);
        } else if (const auto adjustment = asAdjustmentLayer(layer)) {
            // Below every image layer there is nothing to work on: drop a stale link rather
            // than keep a layer alive that may have left the pool.
            adjustment->setBaseImageLayer(current);
            if (current && adjustment->isLensCorrectionLayer())
                current->setLensCorrectionLayer(adjustment);
        }
    }
}

}  // namespace vexa
