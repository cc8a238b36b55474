/*
 * Gives the render templates one type through which they name layers, blend pictures and obtain
 * effects. ImageProcessorRenderRoad and BasicImageProcessorComputeUnit take it as a template
 * argument, so its aliases and static signatures are what they compile against. It has no data
 * members and needs no instance.
 */
#pragma once

#include <memory>

#include <vexa/effects/Effect.h>
#include <vexa/layers/AdjustmentLayer.h>
#include <vexa/layers/BaseLayer.h>
#include <vexa/layers/ImageLayer.h>

namespace vexa {

// The library's layers as the compute unit and the render road see them.
struct LayerRenderModel {
    using BaseLayer = vexa::BaseLayer;
    using ImageLayer = vexa::ImageLayer;
    using AdjustmentLayer = vexa::AdjustmentLayer;

    static std::shared_ptr<ImageLayer> asImageLayer(const std::shared_ptr<BaseLayer>& layer) {
        // The vexa:: prefix is needed: the bare name would find this member first and call itself
        // without end.
        return vexa::asImageLayer(layer);
    }
    static std::shared_ptr<AdjustmentLayer> asAdjustmentLayer(const std::shared_ptr<BaseLayer>& layer) {
        return vexa::asAdjustmentLayer(layer);
    }

    // Inputs are pointers to const pictures; the outcome arrives through `result`, a reference to
    // the caller's pointer.
    static void blendImage(ImageDataPtrConst top, ImageDataPtrConst base, ImageDataPtr& result,
                           const std::shared_ptr<BaseLayer>& layer, Rect rect, bool amountPass);
    static void blendThumbnail(ImageDataPtrConst top, ImageDataPtrConst base, ImageDataPtr& result,
                               const std::shared_ptr<BaseLayer>& layer, bool amountPass);
    // The lower pair comes before the upper one here, whereas blendImage and blendThumbnail take
    // the top picture first.
    static void blendLayers(ImageDataPtrConst lowerImage, ImageDataPtrConst lowerThumbnail,
                            ImageDataPtrConst upperImage, ImageDataPtrConst upperThumbnail, ImageDataPtr& resultImage,
                            ImageDataPtr& resultThumbnail, const std::shared_ptr<BaseLayer>& layer);

    static std::shared_ptr<Effect> makeRawDevelopEffect();
    static std::shared_ptr<Effect> makeMaskFillEffect();
    static std::shared_ptr<Effect> makeOverlayEffect(bool whiteMode);
    static std::shared_ptr<Effect> makeHotColdEffect(bool hot, bool cold);

    static bool isLensCorrectionEffect(const std::shared_ptr<Effect>& effect);
    static ImageDataPtrConst lensBaseImage(const std::shared_ptr<Effect>& effect);
    static void setLensBaseImage(const std::shared_ptr<Effect>& effect, ImageDataPtrConst image);
    // Not a plain query: it also clears the layer's flag.
    static bool takeLensAmountChanged(const std::shared_ptr<ImageLayer>& layer);
};

}  // namespace vexa
