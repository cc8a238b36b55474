/*
 * Turns a layer's settings into calls to blendTwoImageData, for the full picture and for its
 * thumbnail, and builds a layer of one kind from the other. A blend first gathers its masks: an
 * image layer contributes its process mask, and the layer's own mask is multiplied in when it is
 * in use. The amount pass takes neither mask, just the effect amount and the normal mode. Nothing
 * is kept here between calls; the layer supplies the opacity, mode and masks.
 */
#include <vexa/layers/LayerBlending.h>

#include <algorithm>

#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/layers/BlendModes.h>

namespace vexa {

namespace {

// The image layer's process mask (working or thumbnail size); none for other layers.
MaskPlanePtrConst processMaskOf(const std::shared_ptr<BaseLayer>& layer, bool thumbnail) {
    // Dereferences without a check, so callers must have ruled out a null layer first.
    const ImageLayer* image = asImageLayer(*layer);
    if (!image) return nullptr;
    return thumbnail ? image->processMaskThumbnail() : image->processWorkingMask();
}

// A layer can hold a mask that is switched off; it then blends as if it had none.
bool usesLayerMask(const BaseLayer& layer) { return layer.hasMask() && layer.mask() && layer.isUseMask(); }

}  // namespace

MaskPlanePtrConst blendMasks(MaskPlanePtrConst first, MaskPlanePtrConst second, Rect rect) {
    // With one mask missing, the other comes back as the same object, neither copied nor clamped
    // nor limited to `rect`.
    if (!first) return second;
    if (!second || first->size() != second->size()) return first;
    auto result = std::make_shared<MaskImage>(first->size(), 1.0f);
    const float* a = first->data();
    const float* b = second->data();
    float* out = result->data();
    // The clamp acts on the product, not on the factors: 1.5 and 0.5 give 0.75, while 1.5 and 0.8
    // give 1.
    const auto product = [&](size_t i) { out[i] = std::clamp(a[i] * b[i], 0.0f, 1.0f); };
    if (rect.isEmpty()) {
        forEachPixel(result->width(), result->height(), product);
        return result;
    }
    const int w = result->width();
    const int x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
    // The far edge is summed in 64 bits, since x plus width may not fit an int. With a mask 100
    // wide, x = -10 and width 50 give columns 0 to 39.
    const int x1 = int(std::min<int64_t>(int64_t(rect.x) + rect.width, w));
    const int y1 = int(std::min<int64_t>(int64_t(rect.y) + rect.height, result->height()));
    // A rectangle wholly outside the masks leaves the result at its initial 1 everywhere.
    if (x1 <= x0 || y1 <= y0) return result;
    forEachRowOf(Rect(x0, y0, x1 - x0, y1 - y0), [&](int y) {
        for (int x = x0; x < x1; ++x) product(size_t(y) * size_t(w) + size_t(x));
    });
    return result;
}

bool blendTwoImage(ImageDataPtrConst top, ImageDataPtrConst base, ImageDataPtr& result,
                   const std::shared_ptr<BaseLayer>& layer, Rect rect, bool amountPass) {
    if (!layer) {
        writeDiagnostic("Layer is null!");
        return false;
    }
    if (amountPass)
        return blendTwoImageData(std::move(top), std::move(base), result, layer->getEffectAmount(),
                                 BlendModeType_Normal, nullptr, rect);
    MaskPlanePtrConst mask = processMaskOf(layer, false);
    // For a layer without a process mask this yields the working mask itself.
    if (usesLayerMask(*layer)) mask = blendMasks(mask, layer->workingMask(), rect);
    return blendTwoImageData(std::move(top), std::move(base), result, layer->opacity(), layer->blendMode(),
                             std::move(mask), rect);
}

bool blendTwoThumbnail(ImageDataPtrConst top, ImageDataPtrConst base, ImageDataPtr& result,
                       const std::shared_ptr<BaseLayer>& layer, bool amountPass) {
    if (!layer) {
        writeDiagnostic("Layer is null!");
        return false;
    }
    // The amount pass stays unmasked as on the working image: the blend pass applies the
    // masks, and applying them twice would make the thumbnail disagree with the picture.
    if (amountPass)
        return blendTwoImageData(std::move(top), std::move(base), result, layer->getEffectAmount(),
                                 BlendModeType_Normal, nullptr, Rect());
    MaskPlanePtrConst mask = processMaskOf(layer, true);
    // Uses the thumbnail-sized masks, because blendMasks drops the second mask when the sizes
    // differ.
    if (usesLayerMask(*layer)) mask = blendMasks(mask, layer->maskThumbnail(), Rect());
    return blendTwoImageData(std::move(top), std::move(base), result, layer->opacity(), layer->blendMode(),
                             std::move(mask), Rect());
}

bool blendTwoLayers(ImageDataPtrConst topImage, ImageDataPtrConst topThumbnail, ImageDataPtrConst baseImage,
                    ImageDataPtrConst baseThumbnail, ImageDataPtr& resultImage, ImageDataPtr& resultThumbnail,
                    const std::shared_ptr<BaseLayer>& layer) {
    const bool image = blendTwoImage(std::move(topImage), std::move(baseImage), resultImage, layer, Rect(), false);
    // Runs even when the full-size blend failed, so one result may be filled although the function
    // returns false.
    const bool thumbnail = blendTwoThumbnail(std::move(topThumbnail), std::move(baseThumbnail), resultThumbnail, layer, false);
    return image && thumbnail;
}

std::shared_ptr<ImageLayer> convertLayer(std::shared_ptr<const AdjustmentLayer> source, ImagePtr image) {
    if (!source) {
        writeDiagnostic("Can't convert layer");
        return nullptr;
    }
    auto layer = std::make_shared<ImageLayer>(std::move(image));
    // The casts select BaseLayer's assignment, so the new layer keeps its own kind and the image
    // unit its constructor made.
    static_cast<BaseLayer&>(*layer) = static_cast<const BaseLayer&>(*source);
    return layer;
}

std::shared_ptr<AdjustmentLayer> convertLayer(std::shared_ptr<const ImageLayer> source) {
    if (!source) {
        writeDiagnostic("Can't convert layer");
        return nullptr;
    }
    auto layer = std::make_shared<AdjustmentLayer>(0);
    static_cast<BaseLayer&>(*layer) = static_cast<const BaseLayer&>(*source);
    return layer;
}

}  // namespace vexa
