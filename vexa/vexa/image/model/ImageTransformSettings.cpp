/*
 * Compares placements, maps canvas points back to the image and builds the transform for an EXIF
 * orientation. The custom transform counts only in mode 1, in equality as in mapping.
 */
#include <vexa/image/model/ImageTransformSettings.h>

namespace vexa {

bool ImageTransformSettings::operator==(const ImageTransformSettings& o) const {
    if (mode != o.mode) return false;
    // In other modes, settings that differ only in the custom transform compare equal.
    if (mode == 1 && (customTransform.index() != o.customTransform.index() || custom() != o.custom())) return false;
    return size == o.size && nearlyEqual(roi.x, o.roi.x) && nearlyEqual(roi.y, o.roi.y) &&
           nearlyEqual(roi.width, o.roi.width) && nearlyEqual(roi.height, o.roi.height) && finalSize == o.finalSize &&
           crop == o.crop && orientation == o.orientation;
}

PointF ImageTransformSettings::transformPointToImageCoordinateSystem(const PointF& p) const {
    AffineTransform toImage = crop.getAffineTransform();
    toImage.invert();
    PointF q = toImage.transformPoint(p);
    // The crop was applied last, so it is undone first; swapping the two steps would generally
    // give another point.
    if (mode == 1) {
        AffineTransform inverse = custom();
        inverse.invert();
        q = inverse.transformPoint(q);
    }
    return q;
}

AffineTransform ImageTransformSettings::transformForOrientation(Size imageSize) const {
    constexpr float halfPi = 1.5707964f;
    const float w = float(imageSize.width), h = float(imageSize.height);
    AffineTransform t;
    // Codes 5 to 8 swap the sides, so their offsets across use h and their offsets down use w.
    switch (orientation) {
    case 2: t.translate(w, 0); t.scale(-1, 1); break;
    case 3: t.translate(w, h); t.scale(-1, -1); break;
    case 4: t.translate(0, h); t.scale(1, -1); break;
    case 5: t.rotate(halfPi); t.scale(-1, 1); break;
    case 6: t.translate(0, w); t.rotate(halfPi); break;
    case 7: t.translate(h, w); t.rotate(halfPi); t.scale(1, -1); break;
    case 8: t.translate(h, 0); t.rotate(-halfPi); break;
    default: break;
    }
    return t;
}

}  // namespace vexa
