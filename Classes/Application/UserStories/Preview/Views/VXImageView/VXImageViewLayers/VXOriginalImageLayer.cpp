/*
 * Scales the photograph to fit its container and places it so that the crop's centre sits in the
 * middle, turned against the crop's rotation.
 */
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXOriginalImageLayer.h"

#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCropLayer/VXCropLayer.h"

#include <algorithm>
#include <cmath>

double VXOriginalImageLayer::fitScale() const {
    auto r = rotatingLayer();
    const ns::Rect R = r ? r->bounds() : ns::Rect();
    const ns::Rect B = oBounds();
    if (B.size.width == 0 || B.size.height == 0) return 0.0;
    const double a = (R.size.width - 80) / B.size.width, b = (R.size.height - 80) / B.size.height;
    // std::min would return a NaN first argument, so the height ratio is used instead.
    if (std::isnan(a)) return b;
    return std::min(a, b);
}

void VXOriginalImageLayer::validatePositioning(const ns::Rect& rel, double rotation) {
    if (contents().isNull()) return;
    const ns::Point a{rel.midX(), rel.midY()};
    const ns::Size z = bounds().size;
    const ns::Point old = anchorPoint();
    const ns::Point p0 = transform().applyAffine({old.x * z.width, old.y * z.height});
    const ns::Point p1 = transform().applyAffine({a.x * z.width, a.y * z.height});
    // Offsets the anchor change so the picture does not jump: an untransformed layer 1000 wide
    // going from anchor 0.5 to 0.25 shifts by -250. A rotating layer, when present, then overrides
    // this with its centre.
    setPosition({position().x - p0.x + p1.x, position().y - p0.y + p1.y});
    setAnchorPoint(a);
    const double s = fitScale();
    setOTransform(ns::Transform3D::makeScale(s, s, 1));
    if (auto r = rotatingLayer()) setPosition({r->bounds().midX(), r->bounds().midY()});
    setOTransform(oTransform().rotated(-rotation));
}

// Reads the live crop values, so a drag shows only after applyCurrentDescription.
void VXOriginalImageLayer::validatePositioningWithCropLayer(const VXCropLayer& crop) {
    validatePositioning(crop.relativeRect(), crop.rotation());
}
