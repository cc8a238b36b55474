#pragma once

#include <cstdint>
#include <memory>

#include "Platform/Foundation/AffineTransform.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Value.h"

// A crop: a rectangle in canvas pixels with the origin at the bottom left, a rotation in
// radians, and the size of the canvas it was made on.
// Aspect-ratio markers: no fixed ratio, the image's own, and the image's own turned. The crop
// frame hands them to its crop rectangle unchanged, so they carry that rectangle's own marker
// values (the largest float and its negative).
inline constexpr ns::Size VXAspectRatioFreeform{0, 0};
inline constexpr ns::Size VXAspectRatioOriginal{3.4028234663852886e38, 3.4028234663852886e38};
inline constexpr ns::Size VXAspectRatioTransposed{-3.4028234663852886e38, -3.4028234663852886e38};

// Fixed proportions, width by height as the name reads (8x11 is a letter page, 8.5 by 11).
inline constexpr ns::Size VXAspectRatio1x1{1, 1};
inline constexpr ns::Size VXAspectRatio2x3{2, 3};
inline constexpr ns::Size VXAspectRatio3x2{3, 2};
inline constexpr ns::Size VXAspectRatio3x4{3, 4};
inline constexpr ns::Size VXAspectRatio4x3{4, 3};
inline constexpr ns::Size VXAspectRatio4x5{4, 5};
inline constexpr ns::Size VXAspectRatio5x4{5, 4};
inline constexpr ns::Size VXAspectRatio5x7{5, 7};
inline constexpr ns::Size VXAspectRatio7x5{7, 5};
inline constexpr ns::Size VXAspectRatio8x11{8.5, 11};
inline constexpr ns::Size VXAspectRatio11x8{11, 8.5};
inline constexpr ns::Size VXAspectRatio9x16{9, 16};
inline constexpr ns::Size VXAspectRatio16x9{16, 9};
inline constexpr ns::Size VXAspectRatio10x16{10, 16};
inline constexpr ns::Size VXAspectRatio16x10{16, 10};
// A page's cover photo as a desktop shows it (820 by 312) and a picture in the feed at the
// link-preview size (1200 by 630).
inline constexpr ns::Size VXAspectRatioFacebookCover{820, 312};
inline constexpr ns::Size VXAspectRatioFacebookFeed{1200, 630};

class VXTCropDescription {
public:
    VXTCropDescription() = default;
    VXTCropDescription(ns::Rect cropRect, double rotation, ns::Size imageSize)
        : cropRect_(cropRect), rotation_(rotation), imageSize_(imageSize) {}
    // Empty pointer when the dictionary does not describe a crop.
    static std::shared_ptr<VXTCropDescription> initWithDictionary(const ns::Dictionary& dictionary);
    // Covers the whole image: the rectangle is the image, nothing turned.
    static std::shared_ptr<VXTCropDescription> descriptionForImageSize(ns::Size imageSize);
    // An independent description with the same values (and the same settings back-reference).
    std::shared_ptr<VXTCropDescription> copy() const { return std::make_shared<VXTCropDescription>(*this); }

    // Same proportion, whichever way round (2:3 equals 3:2). Markers equal only themselves.
    static bool cropRatioIsEqualToRatio(ns::Size a, ns::Size b);
    // With respectOrientation a proportion differs from its turned counterpart.
    static bool cropRatioIsEqualToRatio(ns::Size a, ns::Size b, bool respectOrientation);
    static bool isAspectRatioMarker(ns::Size ratio);

    ns::Rect cropRect() const { return cropRect_; }
    void setCropRect(ns::Rect r) { cropRect_ = r; }
    double rotation() const { return rotation_; }
    void setRotation(double r) { rotation_ = r; }
    ns::Size imageSize() const { return imageSize_; }
    void setImageSize(ns::Size s) { imageSize_ = s; }
    // The ratio the crop keeps while it is resized, or one of the markers above.
    ns::Size aspectRatio() const { return aspectRatio_; }
    void setAspectRatio(ns::Size r) { aspectRatio_ = r; }
    // The guide grid the crop frame showed.
    uint64_t guidesType() const { return guidesType_; }
    void setGuidesType(uint64_t t) { guidesType_ = t; }
    // The crop frame was being turned when the description was taken.
    bool isAdjustingRotation() const { return isAdjustingRotation_; }
    void setIsAdjustingRotation(bool a) { isAdjustingRotation_ = a; }
    // The crop settings that hold the description; weak, so a description never keeps them
    // alive. The settings' type belongs to the application, so it is passed untyped.
    std::shared_ptr<void> cropModeSettings() const { return cropModeSettings_.lock(); }
    void setCropModeSettings(const std::shared_ptr<void>& settings) { cropModeSettings_ = settings; }
    // The crop rectangle grown about its centre to at least the size given.
    ns::Rect adjustCropRectForMinSize(ns::Size minSize) const;
    // From canvas pixels into pixels of the cropped picture (both with the origin at the bottom
    // left): the crop's origin moved to zero and its rotation taken back about its centre.
    // Identity for a crop that crops nothing.
    ns::AffineTransform appropriateAffineTransform() const;

    // Crops and rotates nothing: no rotation, and no rectangle or the whole canvas.
    bool isIdentity() const;
    bool isEqual(const VXTCropDescription& other) const;
    // "CropRect" and "ImageSize" as texts ("{{x, y}, {w, h}}", "{w, h}"), "Rotation" a real.
    ns::Dictionary cropDescriptionDictionary() const;
    // The same crop on a canvas of another size (the rectangle scaled with it).
    std::shared_ptr<VXTCropDescription> convertToImageSize(ns::Size size) const;

private:
    ns::Rect cropRect_;
    double rotation_ = 0.0;
    ns::Size imageSize_;
    ns::Size aspectRatio_ = VXAspectRatioFreeform;
    uint64_t guidesType_ = 0;
    bool isAdjustingRotation_ = false;
    std::weak_ptr<void> cropModeSettings_;
};
