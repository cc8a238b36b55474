#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include <vexa/core/Geometry.h>
#include <vexa/core/CropDescription.h>
#include <vexa/effects/Parameter.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/UpdateObserver.h>
#include <vexa/layers/AdjustmentLayer.h>
#include <vexa/layers/BaseLayer.h>
#include <vexa/layers/ImageLayer.h>
#include <vexa/processor/ImageProcessorRenderRoad.h>
#include <vexa/processor/LayerRenderModel.h>

namespace vexa {

// Renders a stack of layers into one picture. This part holds the stack itself: an ordered
// pool from bottom (index 0) to top, where a layer's group is the layer with the consecutive
// layers after it of a greater level (its sub-layers); the crop description; the canvas size;
// the last results; and the update notification that image layers raise when their pixels
// change. No lock: the owner calls it from one serial queue; only the notification may come
// from another thread.
class ImageProcessor : public ImageProcessorRenderRoad<ImageProcessor, LayerRenderModel> {
public:
    ImageProcessor();
    // Deep copies of the layers in the same order, the canvas size, the crop and the show-mask
    // layer (by position); no callback, no results, no display options.
    ImageProcessor(const ImageProcessor& other);
    ImageProcessor& operator=(const ImageProcessor&) = delete;
    ~ImageProcessor();

    void setUpdateCallback(std::function<void()> callback) { updateCallback_ = std::move(callback); }
    // Marks the caches stale and hands back the owner's callback for the notifier to run.
    std::function<void()> update();
    bool isUpdated() const { return updated_.load(); }
    // The next render clears it after dropping its caches.
    void resetUpdated() { updated_.store(false); }

    size_t getLayersCount() const { return layers_.size(); }
    BaseLayerPtr layerAtIndex(size_t index) const;
    // By address; -1 when the layer is not in the pool.
    int layerIndex(const std::shared_ptr<const BaseLayer>& layer) const;
    // Inserts before the layer at index; an index at or past the end appends.
    void addLayer(BaseLayerPtr layer, size_t index);
    // Removes the layer with its group.
    void removeLayer(BaseLayerPtr layer);
    // Moves the layer with its group to index (above the whole group found there when moving up).
    void moveLayer(BaseLayerPtr layer, size_t index);
    AdjustmentLayerPtr convertLayerAtIndexToAdjustmentLayer(size_t index);
    ImageLayerPtr convertLayerAtIndexToImageLayer(size_t index, ImagePtr image);
    std::vector<std::vector<Parameter>> getLayerParameters(size_t index);
    // Every adjustment layer works on the nearest image layer below it; an image layer's
    // lens-correction layer is the last one above it before the next image layer.
    void validateLayers();
    const std::list<BaseLayerPtr>& layers() const { return layers_; }
    // The pool as the render road fills derived processors.
    std::list<BaseLayerPtr>& layersPool() { return layers_; }
    const std::list<BaseLayerPtr>& layersPool() const { return layers_; }

    void setCropDescription(const CropDescription& crop) { crop_ = crop; }
    CropDescription getCropDescription() const { return crop_; }
    // The crop is set through setCropDescription only.
    void setCropRect(Rect) {}
    Size canvasSize() const { return canvasSize_; }
    void setCanvasSize(Size size) { canvasSize_ = size; }
    // The picture's EXIF orientation (1 to 8), which the framework's layers fit textures by.
    OrientationType imageOrientation() const { return imageOrientation_; }
    void setImageOrientation(OrientationType orientation) { imageOrientation_ = orientation; }

    void setShowMaskLayer(BaseLayerPtr layer) { showMaskLayer_ = std::move(layer); }
    const BaseLayerPtr& showMaskLayer() const { return showMaskLayer_; }

private:
    using Iterator = std::list<BaseLayerPtr>::iterator;

    Iterator find(const BaseLayer* layer);
    // One past the last sub-layer of the layer at `first`.
    Iterator groupEnd(Iterator first);
    Listener updateListener() const { return updateFunction_; }
    // Replaces the layer at `at` by `layer`, which takes over its place.
    void replaceAt(Iterator at, BaseLayerPtr layer);

    std::list<BaseLayerPtr> layers_;
    BaseLayerPtr showMaskLayer_;
    CropDescription crop_ = CropDescriptionNone;
    Size canvasSize_;
    OrientationType imageOrientation_ = 1;
    std::function<void()> updateCallback_;
    // Layers hold it weakly, so a notification after the processor is gone does nothing.
    std::shared_ptr<ListenerCallback> updateFunction_;
    std::atomic<bool> updated_{false};
};

using ImageProcessorPtr = std::shared_ptr<ImageProcessor>;

extern template class ImageProcessorRenderRoad<ImageProcessor, LayerRenderModel>;

}  // namespace vexa
