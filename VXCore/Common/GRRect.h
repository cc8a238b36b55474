#pragma once

#include <cstdint>

#include "Platform/Foundation/Geometry.h"

// Aspect ratios: free, the image's own, and the image's own turned by a quarter.
extern const ns::Size GRAspectRatioFreeform;
extern const ns::Size GRAspectRatioOriginal;    // the largest float in both components
extern const ns::Size GRAspectRatioTransposed;  // its negative

// The crop frame while it is edited: a rectangle turned by any angle about its centre, in the
// image view's y-up coordinates, with an optional fixed aspect ratio and an anchor that stays put
// while it is resized. Corners a, b, c, d run from the lower left clockwise when unrotated
// (a–b left side, b–c top, c–d right, d–a bottom). Several operations round corner coordinates to
// whole numbers through single precision, as the crop tool always has.
class GRRect {
public:
    // Zones: 0–3 corners a–d; 4 left, 5 top, 6 right, 7 bottom side middles; 8–10 the centre.
    static GRRect rectWithCGRect(const ns::Rect& rect, ns::Size aspectRatio, bool keepOrientation = false);
    GRRect(const ns::Rect& rect, ns::Size aspectRatio, bool keepOrientation = false);

    // Radians, counter-clockwise about the centre; kept in [0, 2π].
    void setRotation(double radians);
    // By (dx, dy) along the rectangle's own turned axes, rounded.
    void addTranslation(double dx, double dy);
    // By (dx, dy) along the view's axes, not rounded.
    void addSimpleTranslation(double dx, double dy);
    // Grows by dw in width and dh in height (negative shrinks), keeping the ratio and the anchor.
    void addOffset(double dw, double dh);
    void constrainByRect(const ns::Rect& bounds) { constrainByRect(bounds, 18.0); }
    // Pulls the rectangle back inside the bounds.
    void constrainByRect(const ns::Rect& bounds, double minSide);
    // Orders the ratio's components: ascending gives width ≤ height.
    void swapAspectRatioAscending(bool ascending);

    // Centre for zones outside 0–10.
    ns::Point pointAtZone(int zone) const;
    // Unrotated origin and size, and the rotation; either may be absent.
    void getCGRect(ns::Rect* rect, double* rotation) const;
    double minX() const;
    double maxX() const;
    double minY() const;
    double maxY() const;
    ns::Rect boundingRect() const;

    static ns::Point pointBetweenPoint1(ns::Point p1, ns::Point p2);
    static double distanceBetweenPoint1(ns::Point p1, ns::Point p2);
    // Turned about the origin by the sine and cosine, rounded.
    static ns::Point rotatePoint(ns::Point p, ns::Point origin, double sine, double cosine);
    ns::Point rotatePoint(ns::Point p, ns::Point origin) const { return rotatePoint(p, origin, sin_, cos_); }
    // All four corners by the angle about the centre.
    void rotatePoints(double angle);

    int32_t anchorPoint() const { return anchorPoint_; }
    void setAnchorPoint(int32_t zone) { anchorPoint_ = zone; }
    double rotation() const { return rotation_; }
    ns::Size aspectRatio() const { return aspectRatio_; }
    ns::Point a() const { return a_; }
    ns::Point b() const { return b_; }
    ns::Point c() const { return c_; }
    ns::Point d() const { return d_; }

private:
    enum class Axis { Width, Height };
    void cornerCorrection(int k, double& out, Axis axis, double factor, const ns::Rect& bounds) const;
    void ratioCorrection(int k, double& out, Axis axis, double factor, const ns::Rect& bounds, ns::Point anchor,
                         double w0, double h0) const;
    ns::Point cornerAnchorCorrection(int k1, int k2, int k3, double minSide, const ns::Rect& bounds);

    ns::Point a_, b_, c_, d_;
    double sin_ = 0.0;
    double cos_ = 1.0;
    bool aspectRatioLocked_ = false;
    int32_t anchorPoint_ = 10;
    double rotation_ = 0.0;
    ns::Size aspectRatio_;
};
