#pragma once

#include <list>
#include <memory>
#include <utility>

#include <vexa/core/Geometry.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/DebugDrawer/DebugDrawer.h>
#include <vexa/image/DebugDrawer/FpsCounter.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/processor/ImageProcessorSettings.h>
#include <vexa/processor/RenderSupport.h>

namespace vexa {

template <class Model>
class BasicImageProcessorComputeUnit;

// The rendering side of an image processor: checks a request against the layer pool, hands
// the enabled layers to the compute unit, finishes the picture (mask display, pixel overlays,
// the copies handed to callers, debug overlay) and answers originals, thumbnails and the
// derived preview and background processors.
//
// The pool itself belongs to Derived, which provides
//   std::list<LayerPtr>& layersPool(); const std::list<LayerPtr>& layersPool() const;
//   Size canvasSize() const; void setCanvasSize(Size);
//   CropDescription getCropDescription() const; void setCropDescription(const CropDescription&);
//   void validateLayers(); void addLayer(LayerPtr, size_t index);
//   LayerPtr showMaskLayer() const; bool isUpdated() const; void resetUpdated();
// where isUpdated tells that a layer's pixels changed since the last render. Model is the compute unit's layer model
// plus, for the finishing steps:
//   static void blendLayers(lowerImage, lowerThumbnail, upperImage, upperThumbnail,
//                           ImageDataPtr& resultImage, ImageDataPtr& resultThumbnail, const LayerPtr&);
//   static std::shared_ptr<Effect> makeMaskFillEffect();               // opaque red fill
//   static std::shared_ptr<Effect> makeOverlayEffect(bool whiteMode);
//   static std::shared_ptr<Effect> makeHotColdEffect(bool hot, bool cold);
//   static bool isLensCorrectionEffect(const std::shared_ptr<Effect>&);
//   static ImageDataPtrConst lensBaseImage(const std::shared_ptr<Effect>&);
//   static void setLensBaseImage(const std::shared_ptr<Effect>&, ImageDataPtrConst);
//   static bool takeLensAmountChanged(const std::shared_ptr<ImageLayer>&);   // reads and clears
// Each factory hook answers empty while its effect is not part of the build; the step it
// serves is then left out.
//
// This header declares the road; its definitions are in ImageProcessorRenderRoadImpl.h, which
// only the translation units that instantiate it include.
template <class Derived, class Model>
class ImageProcessorRenderRoad {
public:
    using Unit = BasicImageProcessorComputeUnit<Model>;
    using BaseLayer = typename Model::BaseLayer;
    using ImageLayer = typename Model::ImageLayer;
    using AdjustmentLayer = typename Model::AdjustmentLayer;
    using LayerPtr = std::shared_ptr<BaseLayer>;

    ImageProcessorRenderRoad();
    // A copy renders on its own: fresh unit, no results, default display options.
    ImageProcessorRenderRoad(const ImageProcessorRenderRoad&);
    ~ImageProcessorRenderRoad();
    ImageProcessorRenderRoad& operator=(const ImageProcessorRenderRoad&) = delete;

    // ---- rendering ----

    void startProcessing(ImageProcessorSettings settings);
    bool prepareProcessing(ImageProcessorSettings& settings);
    std::list<LayerPtr> prepareEnabledLayersPool(RectF& roi, Size& size, bool applyCrop);
    bool postProcessing(const ImageProcessorSettings& settings, Rect finalRect);
    ImageDataPtr getLastResult();
    void clearCache();
    void clearSelf();
    Size thumbSize(bool applyCrop) const;
    Rect getResultImageUpdateRectForUpdateRectInLayer(const LayerPtr& layer, Rect updateRect, RectF roi, Size size);

    LayerPtr getShowMaskLayer() const { return self().showMaskLayer(); }
    void setShowHotPixels(bool show) { showHotPixels = show; }
    void setShowColdPixels(bool show) { showColdPixels = show; }
    void setOverlayPixelsType(OverlayPixelsType type) { overlayPixelsType = type; }

    // ---- originals, thumbnails and derived processors ----

    ImagePtr getOriginalImage() const;
    ImageDataPtr getOriginalImageWithRawDevelop(bool rawDevelop, bool lowResolution);
    ImageDataPtr getOriginalThumbnail();
    ImageDataPtr getLastResultThumbnail();

    LowResScaleFactors lowResScaleFactor() const { return readLowResScaleFactors(); }

    std::pair<std::shared_ptr<Derived>, std::shared_ptr<Derived>> getImageLayerPreviewAndBackgroundProcessors(
        const std::shared_ptr<const BaseLayer>& layer) const;

    // ---- state ----

    // Behind a pointer, so that includers of the processor do not compile the unit.
    std::unique_ptr<Unit> computeUnit;
    ImageDataPtr result;
    ImageDataPtr maskDisplayImage;
    ImageDataPtr resultThumbnail;
    ImageDataPtr maskDisplayThumbnail;
    ImageDataPtr lastResult;
    ImageDataPtr lastResultThumbnail;
    ImageDataPtr originalThumbnail;
    std::list<LayerPtr> enabledLayers;
    bool showHotPixels = false;
    bool showColdPixels = false;
    OverlayPixelsType overlayPixelsType = OverlayPixelsNone;
    int orientation = 1;
    FpsCounter frameCounter;
    DebugDrawer debugDrawer;

private:
    Derived& self() { return static_cast<Derived&>(*this); }
    const Derived& self() const { return static_cast<const Derived&>(*this); }

    static bool fail(const char* signature, const char* message);
    bool isEnabledLayer(const LayerPtr& layer) const;

    // Renders, for each lens-correction layer that needs it, the picture its correction works
    // on (its image layer and that layer's group, at most 1000 pixels on the longer side) and
    // leaves those layers out of the main render.
    std::list<LayerPtr> prepareLensCorrectionPreviews(std::list<LayerPtr> enabled);
    void drawDebugOverlay(const ImageProcessorSettings& settings, const ProcessingTimer& timer);
};

}  // namespace vexa
