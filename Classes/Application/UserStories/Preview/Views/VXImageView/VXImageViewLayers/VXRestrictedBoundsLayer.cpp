/*
 * Keeps two geometries in step: the image-pixel one that callers set and the reduced one the layer
 * is really given. setOBounds shrinks the size, setOTransform stretches it back on screen, and the
 * convert functions map between the two by the same ratio. The ratio is read from the bounds in
 * force at the time, so set oBounds before oTransform.
 */
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXRestrictedBoundsLayer.h"

#include <algorithm>
#include <cmath>

void VXRestrictedBoundsLayer::setOBounds(const ns::Rect& b) {
    if (b == oBounds_) return;
    oBounds_ = b;
    // One factor serves both axes and never enlarges: 3400 x 1000 gives 0.5 and a backing of 1700
    // x 500. A zero side divides to infinity, which min passes over.
    const double a = std::min({kMaxBackingSide / b.size.width, kMaxBackingSide / b.size.height, 1.0});
    setBounds(ns::Rect(std::round(a * b.origin.x), std::round(a * b.origin.y), std::round(a * b.size.width),
                       std::round(a * b.size.height)));
}

void VXRestrictedBoundsLayer::setOTransform(const ns::Transform3D& t) {
    if (t == oTransform_) return;
    oTransform_ = t;
    setTransform(adaptTransform(t));
}

ns::Transform3D VXRestrictedBoundsLayer::adaptTransform(const ns::Transform3D& t) const {
    const ns::Rect b = bounds();
    if (!(b.size.width > 0 && b.size.height > 0)) return t;
    return ns::Transform3D::concat(
        t, ns::Transform3D::makeScale(oBounds_.size.width / b.size.width, oBounds_.size.height / b.size.height, 1));
}

// Taken per axis because each side was rounded on its own: 3401 x 1001 is backed by 1700 x 500, so
// the factors are about 2.0006 and 2.002.
ns::Size VXRestrictedBoundsLayer::toOriginalFactor() const {
    const ns::Rect b = bounds();
    // A layer without backing has nothing to scale by; keep coordinates as they are.
    if (!(b.size.width > 0 && b.size.height > 0)) return {1, 1};
    return {oBounds_.size.width / b.size.width, oBounds_.size.height / b.size.height};
}

ns::Point VXRestrictedBoundsLayer::convertPointToOriginal(ns::Point p) const {
    const ns::Size f = toOriginalFactor();
    return {p.x * f.width, p.y * f.height};
}

ns::Point VXRestrictedBoundsLayer::convertPointFromOriginal(ns::Point p) const {
    const ns::Size f = toOriginalFactor();
    return {p.x / f.width, p.y / f.height};
}

ns::Rect VXRestrictedBoundsLayer::convertRectToOriginal(const ns::Rect& r) const {
    const ns::Size f = toOriginalFactor();
    return ns::Rect(r.origin.x * f.width, r.origin.y * f.height, r.size.width * f.width, r.size.height * f.height);
}

ns::Rect VXRestrictedBoundsLayer::convertRectFromOriginal(const ns::Rect& r) const {
    const ns::Size f = toOriginalFactor();
    return ns::Rect(r.origin.x / f.width, r.origin.y / f.height, r.size.width / f.width, r.size.height / f.height);
}
