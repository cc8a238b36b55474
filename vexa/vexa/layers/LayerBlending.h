#pragma once

#include <memory>

#include <vexa/core/Geometry.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/layers/AdjustmentLayer.h>
#include <vexa/layers/BaseLayer.h>
#include <vexa/layers/ImageLayer.h>

namespace vexa {

using MaskPlanePtrConst = std::shared_ptr<const ImageDataF>;

// The product of two masks clamped to [0, 1], computed in `rect` (the zero rectangle: all,
// clipped to the masks) and 1 elsewhere. An empty first mask gives the second; an empty
// second one, or masks of different sizes, give the first.
MaskPlanePtrConst blendMasks(MaskPlanePtrConst first, MaskPlanePtrConst second, Rect rect);

// Blends the layer's output (top) over what lies below (base) with the layer's opacity, mode
// and masks; with amountPass, fades top towards base by the effect amount instead, without
// masks. False when the blend refused the images (already reported).
bool blendTwoImage(ImageDataPtrConst top, ImageDataPtrConst base, ImageDataPtr& result,
                   const std::shared_ptr<BaseLayer>& layer, Rect rect, bool amountPass);
// The same over the thumbnails, always whole.
bool blendTwoThumbnail(ImageDataPtrConst top, ImageDataPtrConst base, ImageDataPtr& result,
                       const std::shared_ptr<BaseLayer>& layer, bool amountPass);
// blendTwoImage and blendTwoThumbnail without the amount pass; a result may be its base.
bool blendTwoLayers(ImageDataPtrConst topImage, ImageDataPtrConst topThumbnail, ImageDataPtrConst baseImage,
                    ImageDataPtrConst baseThumbnail, ImageDataPtr& resultImage, ImageDataPtr& resultThumbnail,
                    const std::shared_ptr<BaseLayer>& layer);

// A new layer of the other kind carrying the source's blend mode, opacity, visibility,
// need-processing flag, geometry and mask (a new mask unit over the same mask); level, tags,
// effect amount, use-mask, effects and pictures are not carried over. An empty source is
// reported and gives an empty pointer.
std::shared_ptr<ImageLayer> convertLayer(std::shared_ptr<const AdjustmentLayer> source, ImagePtr image);
std::shared_ptr<AdjustmentLayer> convertLayer(std::shared_ptr<const ImageLayer> source);

}  // namespace vexa
