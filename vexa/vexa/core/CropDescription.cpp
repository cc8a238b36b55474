/*
 * Converts points and rectangles between the whole image and the straightened crop canvas. Both
 * rectangle conversions send the corners through a rotation about the crop's centre and keep the
 * clamped bounding box, so a round trip at a nonzero angle can return a larger rectangle than it
 * was given.
 */
#include <vexa/core/CropDescription.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vexa {

namespace {

// (dx cos θ + dy sin θ, −dx sin θ + dy cos θ)
PointF rotated(float dx, float dy, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return {dx * c + dy * s, -dx * s + dy * c};
}

template <typename Map>
RectF mappedBounds(const RectF& r, float maxX, float maxY, Map map) {
    // Any corner can become the extreme one after a rotation, so all four are mapped.
    const PointF corners[4] = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
    float left = std::numeric_limits<float>::max(), top = left;
    float right = -std::numeric_limits<float>::max(), bottom = right;
    for (const PointF& corner : corners) {
        const PointF p = map(corner);
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // Edges are clamped before the size is taken: -20 to 30 becomes 0 to 30, width 30, and a box
    // wholly outside gets zero width or height. maxX and maxY must not be negative, as std::clamp
    // needs ordered limits.
    left = std::clamp(left, 0.0f, maxX);
    right = std::clamp(right, 0.0f, maxX);
    top = std::clamp(top, 0.0f, maxY);
    bottom = std::clamp(bottom, 0.0f, maxY);
    return {left, top, right - left, bottom - top};
}

}  // namespace

bool CropDescription::isNone() const { return nearlyEqual(angle, 0.0f) && rect == Rect(); }

AffineTransform CropDescription::getAffineTransform() const {
    AffineTransform t;
    if (isNone()) return t;
    const float w = float(rect.width), h = float(rect.height);
    // Read these calls from the bottom up: a point first loses the crop origin, then is centred,
    // rotated and moved back. With no rotation, the image point at the crop origin lands on (0,
    // 0).
    t.translate(w * 0.5f, h * 0.5f);
    t.rotate(-angle);
    t.translate(-w * 0.5f, -h * 0.5f);
    t.translate(-float(rect.x), -float(rect.y));
    return t;
}

RectF CropDescription::workRoiForRoi(RectF roi, Size imageSize) const {
    const float cx = float(rect.width) * 0.5f, cy = float(rect.height) * 0.5f;
    const float ox = float(rect.x), oy = float(rect.y);
    return mappedBounds(roi, float(imageSize.width), float(imageSize.height), [&](PointF p) {
        // Turns by +angle, undoing the -angle of getAffineTransform; the origin is added last
        // because the rotation is about the crop's centre.
        const PointF q = rotated(p.x - cx, p.y - cy, angle);
        return PointF{q.x + cx + ox, q.y + cy + oy};
    });
}

RectF CropDescription::roiForWorkingRoi(RectF workingRoi) const {
    const float w = float(rect.width), h = float(rect.height);
    const float cx = w * 0.5f, cy = h * 0.5f;
    const float ox = float(rect.x), oy = float(rect.y);
    return mappedBounds(workingRoi, w, h, [&](PointF p) {
        const PointF q = rotated(p.x - ox - cx, p.y - oy - cy, -angle);
        return PointF{q.x + cx, q.y + cy};
    });
}

}  // namespace vexa
