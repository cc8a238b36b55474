/*
 * Copies a clone stamp context either at full size or resampled to a view. The copy constructor
 * shares the images; copy then gives the new context its own, while copyPreviewContext replaces
 * them with resampled ones. The shift stays in canvas pixels in both, and mappedShift converts it
 * on use.
 */
#include <vexa/brush/CloneAndStampContext.h>

#include <algorithm>
#include <cmath>

#include <vexa/image/ImageDataComputeUnit/ImageDataComputeUnit.h>

namespace vexa {

namespace {

ImageDataPtr resampledImage(const ImageDataPtr& image, const ImageTransformSettings& settings) {
    if (!image) return nullptr;
    ImageDataComputeUnit<ImageData, ImageData> unit(image);
    unit.setTransform(settings);
    const ImageDataPtr view = unit.workingImage();
    // The unit may hand out its input when no resampling is needed, so a real copy is made;
    // otherwise drawing in the preview would change the original context's image.
    return view ? std::make_shared<ImageData>(*view) : nullptr;
}

}  // namespace

CloneAndStampContext::CloneAndStampContext(const CloneAndStampContext& o)
    : BaseBrushContext(o),
      sourceImage(o.sourceImage),
      resultImage(o.resultImage),
      processMask(o.processMask),
      shift(o.shift),
      previewRect(o.previewRect) {}

void CloneAndStampContext::init() {
    sourceImage.reset();
    resultImage.reset();
    processMask.reset();
    shift = {0, 0};
    previewRect = RectZero;
}

std::shared_ptr<BaseBrushContext> CloneAndStampContext::copy() const {
    auto c = std::make_shared<CloneAndStampContext>(*this);
    c->transformSettings = transformSettings;
    c->deepCopyBuffers();
    if (sourceImage) c->sourceImage = std::make_shared<ImageData>(*sourceImage);
    if (resultImage) c->resultImage = std::make_shared<ImageData>(*resultImage);
    if (processMask) c->processMask = std::make_shared<MaskImage>(*processMask);
    return c;
}

std::shared_ptr<BaseBrushContext> CloneAndStampContext::copyPreviewContext(ImageTransformSettings settings) const {
    auto c = std::make_shared<CloneAndStampContext>(*this);
    c->convertToPreviewContext(settings);
    return c;
}

void CloneAndStampContext::convertToPreviewContext(ImageTransformSettings settings) {
    BaseBrushContext::convertToPreviewContext(settings);
    sourceImage = resampledImage(sourceImage, settings);
    resultImage = resampledImage(resultImage, settings);
    if (processMask) processMask = resampledMask(processMask, settings);

    const RectF& roi = settings.roi;
    // Cuts the rectangle to the visible region, then moves and scales it. For a region starting at
    // x = 100, 400 wide and shown in 200 pixels, a rectangle from 80 to 180 is cut to 100 to 180
    // and becomes x = 0, width 40.
    const float ix0 = std::max(float(previewRect.x), roi.x), iy0 = std::max(float(previewRect.y), roi.y);
    const float ix1 = std::min(float(previewRect.right()), roi.x + roi.width);
    const float iy1 = std::min(float(previewRect.bottom()), roi.y + roi.height);
    if (previewRect.isEmpty() || !(ix1 > ix0 && iy1 > iy0) || !(roi.width > 0.0f) || !(roi.height > 0.0f)) {
        previewRect = RectZero;
        return;
    }
    const float sx = float(settings.finalSize.width) / roi.width, sy = float(settings.finalSize.height) / roi.height;
    previewRect = {int((ix0 - roi.x) * sx), int((iy0 - roi.y) * sy), int((ix1 - ix0) * sx), int((iy1 - iy0) * sy)};
}

Point CloneAndStampContext::mappedShift(Point s) const {
    if (!isPreview) return s;
    const ImageTransformSettings& ts = transformSettings;
    const float sx = ts.roi.width > 0.0f ? float(ts.finalSize.width) / ts.roi.width : 0.0f;
    const float sy = ts.roi.height > 0.0f ? float(ts.finalSize.height) / ts.roi.height : 0.0f;
    // A shift is a difference, so the region's origin plays no part. Rounding down treats both
    // signs alike: at scale 0.5, -3 becomes -2 and 3 becomes 1.
    return {int(std::floor(float(s.x) * sx)), int(std::floor(float(s.y) * sy))};
}

bool CloneAndStampContext::hasConsistentImages() const {
    return sourceImage && resultImage && sourceImage->size() == resultImage->size();
}

}  // namespace vexa
