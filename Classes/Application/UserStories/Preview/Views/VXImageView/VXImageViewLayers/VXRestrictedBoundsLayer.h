#pragma once

#include "Platform/AppKit/Qt/Layer.h"

// A layer spoken to in image pixels (oBounds, oTransform) whose real backing stays at most
// 1700 points on its longer side; the real transform makes up the difference on screen.
class VXRestrictedBoundsLayer : public ns::Layer {
public:
    static constexpr double kMaxBackingSide = 1700.0;

    const ns::Rect& oBounds() const { return oBounds_; }
    virtual void setOBounds(const ns::Rect& bounds);
    const ns::Transform3D& oTransform() const { return oTransform_; }
    void setOTransform(const ns::Transform3D& transform);
    ns::Transform3D adaptTransform(const ns::Transform3D& transform) const;

    ns::Point convertPointToOriginal(ns::Point p) const;
    ns::Point convertPointFromOriginal(ns::Point p) const;
    ns::Rect convertRectToOriginal(const ns::Rect& r) const;
    ns::Rect convertRectFromOriginal(const ns::Rect& r) const;

private:
    ns::Size toOriginalFactor() const;

    ns::Rect oBounds_;
    ns::Transform3D oTransform_;
};
