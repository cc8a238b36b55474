/*
 * Holds a crop as rectangle, rotation and canvas size, and converts it to and from a dictionary,
 * to another canvas size and to a transform. Only those three values are written out and compared;
 * the aspect ratio, guides and settings link live only in the object and its copies. isIdentity
 * decides whether the transform is worked out at all.
 */
#include "Platform/VXClasses/VXTCropDescription.h"

#include <algorithm>
#include <cmath>

std::shared_ptr<VXTCropDescription> VXTCropDescription::initWithDictionary(const ns::Dictionary& d) {
    const ns::Value* rect = ns::find(d, "CropRect");
    // Only the rectangle is required: a missing rotation stays 0 and a missing image size stays at
    // its default.
    if (!rect || !rect->asString()) return nullptr;
    auto c = std::make_shared<VXTCropDescription>();
    c->cropRect_ = ns::rectFromString(*rect->asString());
    if (const ns::Value* r = ns::find(d, "Rotation")) c->rotation_ = r->doubleValue();
    if (const ns::Value* s = ns::find(d, "ImageSize"); s && s->asString()) c->imageSize_ = ns::sizeFromString(*s->asString());
    // A NaN would compare unequal even to itself and spread through the sine and cosine into the
    // whole transform.
    if (!std::isfinite(c->rotation_)) c->rotation_ = 0.0;
    return c;
}

std::shared_ptr<VXTCropDescription> VXTCropDescription::descriptionForImageSize(ns::Size imageSize) {
    return std::make_shared<VXTCropDescription>(ns::Rect(0, 0, imageSize.width, imageSize.height), 0.0, imageSize);
}

bool VXTCropDescription::isAspectRatioMarker(ns::Size r) {
    return r == VXAspectRatioFreeform || r == VXAspectRatioOriginal || r == VXAspectRatioTransposed;
}

bool VXTCropDescription::cropRatioIsEqualToRatio(ns::Size a, ns::Size b) { return cropRatioIsEqualToRatio(a, b, false); }

bool VXTCropDescription::cropRatioIsEqualToRatio(ns::Size a, ns::Size b, bool respectOrientation) {
    // Must come before the division: the Original marker has two equal positive terms, so its
    // ratio is 1 and it would otherwise match 1x1.
    if (isAspectRatioMarker(a) || isAspectRatioMarker(b)) return a == b;
    // Terms typed by the user may be zero or negative: such a size is no proportion.
    if (!(a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0)) return a == b;
    // Ratios of small whole terms; a relative tolerance absorbs the rounding of typed decimals.
    constexpr double kTolerance = 1e-4;
    // Relative to the larger ratio: 8.5:11 is 0.772727, so a typed 0.7727:1 differs by about
    // 0.00003 and passes, the limit there being about 0.00008.
    const auto same = [](double x, double y) { return std::fabs(x - y) <= kTolerance * std::max(x, y); };
    const double ra = a.width / a.height, rb = b.width / b.height;
    if (same(ra, rb)) return true;
    // Inverting one ratio turns it: for 2:3 against 3:2, ra is 0.667 and 1 / rb is 0.667 too.
    return !respectOrientation && same(ra, 1.0 / rb);
}

bool VXTCropDescription::isIdentity() const {
    if (rotation_ != 0.0) return false;
    // A default rectangle means no crop was set, so it counts as identity whatever the canvas
    // size.
    if (cropRect_ == ns::Rect()) return true;
    return cropRect_ == ns::Rect(0, 0, imageSize_.width, imageSize_.height);
}

ns::Rect VXTCropDescription::adjustCropRectForMinSize(ns::Size m) const {
    ns::Rect r = cropRect_;
    // Each side grows on its own, half the shortfall going to either end: x 100 with width 40 and
    // a minimum of 100 becomes x 70 with width 100, the centre staying at 120.
    if (r.size.width < m.width) {
        r.origin.x -= (m.width - r.size.width) / 2;
        r.size.width = m.width;
    }
    if (r.size.height < m.height) {
        r.origin.y -= (m.height - r.size.height) / 2;
        r.size.height = m.height;
    }
    return r;
}

ns::AffineTransform VXTCropDescription::appropriateAffineTransform() const {
    if (isIdentity()) return {};
    const double c = std::cos(rotation_), s = std::sin(rotation_);
    const double cx = cropRect_.size.width / 2, cy = cropRect_.size.height / 2;
    // The crop's centre in canvas pixels, which the transform must send to (cx, cy). For a crop at
    // (10, 20) sized 100 by 50 and turned by π/2, the centre (60, 45) gives offsets 5 and 85 and
    // lands on (50, 25).
    const double px = cropRect_.origin.x + cx, py = cropRect_.origin.y + cy;
    // q = centre + R(-θ)(p − origin − centre)
    return ns::AffineTransform(ns::AffineTransformStruct{c, -s, s, c, cx - (c * px + s * py), cy - (-s * px + c * py)});
}

bool VXTCropDescription::isEqual(const VXTCropDescription& o) const {
    return cropRect_ == o.cropRect_ && rotation_ == o.rotation_ && imageSize_ == o.imageSize_;
}

ns::Dictionary VXTCropDescription::cropDescriptionDictionary() const {
    return {{"CropRect", ns::stringFromRect(cropRect_)},
            {"Rotation", rotation_},
            {"ImageSize", ns::stringFromSize(imageSize_)}};
}

std::shared_ptr<VXTCropDescription> VXTCropDescription::convertToImageSize(ns::Size size) const {
    // Starting from a full copy carries over the rotation, aspect ratio, guides and settings link
    // unchanged.
    auto c = std::make_shared<VXTCropDescription>(*this);
    // Without a known canvas there is nothing to scale by.
    if (imageSize_.width > 0 && imageSize_.height > 0) {
        // The axes scale separately: from 200x100 to 400x300 the factors are 2 and 3, so {{10,
        // 10}, {50, 20}} becomes {{20, 30}, {100, 60}}.
        const double sx = size.width / imageSize_.width, sy = size.height / imageSize_.height;
        c->cropRect_ = ns::Rect(cropRect_.origin.x * sx, cropRect_.origin.y * sy, cropRect_.size.width * sx,
                                cropRect_.size.height * sy);
    }
    c->imageSize_ = size;
    return c;
}
