// Placing an image layer's picture on the canvas: the free transform, the scale modes, and the
// crop and orientation handed down the tree.
#include <algorithm>
#include <cmath>

#include <vexa/layers/ImageLayer.h>
#include <vexa/processor/ImageProcessor.h>

#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXClasses/VXTCropDescription.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer+Additional.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

const char* const kVXLayerDidChangeTransformNotification = "kVXLayerDidChangeTransformNotification";
const char* const kVXLayerDidChangeScaleTextureNotification = "kVXLayerDidChangeScaleTextureNotification";

namespace {

// The off-diagonal terms trade places: m21 is passed second and m12 third, and fromLibrary reads
// m10 before m01 to undo that. Doubles narrow to float here, so a transform that has been through
// the library may differ in its last digits.
vexa::AffineTransform toLibrary(const ns::AffineTransform& t) {
    const auto& s = t.transformStruct();
    return vexa::AffineTransform(float(s.m11), float(s.m21), float(s.m12), float(s.m22), float(s.tX), float(s.tY));
}

ns::AffineTransform fromLibrary(const vexa::AffineTransform& a) {
    return ns::AffineTransform(ns::AffineTransformStruct{a.m00, a.m10, a.m01, a.m11, a.tx, a.ty});
}

}  // namespace

// Carries a transform between a y-up canvas and the y-down library; H is the canvas height, h the
// picture's. With H 100, h 40 and an identity transform, row 0 goes to 60, flips to 40 and flips
// back to 60, so the picture rests on the bottom edge. Applying the conversion twice gives the
// first transform back, so one function serves both directions.
ns::AffineTransform VXIPLayer::convertedTransform(const ns::AffineTransform& transform, double H, double h) {
    ns::AffineTransform shift, flip(ns::AffineTransformStruct{1, 0, 0, -1, 0, H});
    shift.translateBy(0, H - h);
    ns::AffineTransform out;
    out.appendTransform(shift);
    out.appendTransform(flip);
    out.appendTransform(transform);
    out.appendTransform(flip);
    return out;
}

ns::AffineTransform VXIPLayer::getAffineTransformFromCppLayer() const {
    if (!cppLayer_) return {};
    const vexa::ImageTransformSettings settings = cppLayer_->transformSettings();
    // Mode 0 reads as identity whatever matrix is stored. The result is then still a shift by the
    // canvas height less the picture height, not an identity.
    const vexa::AffineTransform library = settings.mode == 0 ? vexa::AffineTransform() : settings.custom();
    const auto picture = vexa::sourceImageOf(cppLayer_);
    return convertedTransform(fromLibrary(library), settings.size.height, picture ? picture->height() : 0);
}

void VXIPLayer::setAffineTransform(const std::optional<ns::AffineTransform>& transform) {
    if (transform == affineTransform_) return;
    registerHistory("Free Transform Tool: Apply");
    setState(nullptr);
    affineTransform_ = transform;
    // Set directly, not through setTextureScaleMode, so a manual placement ends the automatic fit
    // without a second history step or a scale notice.
    textureScaleMode_ = 0;
    // The job may run after this method returns, so it holds its own copy of transform. Starting
    // from the current settings keeps the other fields, such as orientation.
    performWithSelf([transform](VXIPLayer& self) {
        if (!self.cppLayer_) return;
        vexa::ImageTransformSettings settings = self.cppLayer_->transformSettings();
        if (transform) {
            const auto picture = vexa::sourceImageOf(self.cppLayer_);
            settings.mode = 1;
            settings.customTransform = toLibrary(convertedTransform(*transform, settings.size.height, picture ? picture->height() : 0));
        } else {
            settings.mode = 0;
            settings.customTransform = vexa::AffineTransform(0, 0, 0, 0, 0, 0);
        }
        self.cppLayer_->setTransform(settings);
    });
    post(kVXLayerDidChangeTransformNotification);
    tellParent({{kVXChangeTypeStateInfoKey, kVXLayerDidChangeTransformNotification}});
}

void VXIPLayer::setTextureScaleMode(uint64_t mode, bool adjustTransform, bool applyOriginalOrientation) {
    // Asking for the mode already held does nothing, so it does not fit the picture again after
    // the canvas has changed.
    if (mode == textureScaleMode_) return;
    registerHistory(name_ + ": Texture Scale Mode Changed");
    setState(nullptr);
    textureScaleMode_ = mode;
    if (!adjustTransform) {
        post(kVXLayerDidChangeScaleTextureNotification);
        return;
    }
    std::weak_ptr<VXIPLayer> weak = weak_from_this();
    performWithSelf([weak, mode, applyOriginalOrientation](VXIPLayer& self) {
        self.adjustTransformForScaleMode(mode, applyOriginalOrientation);
        const ns::AffineTransform fitted = self.getAffineTransformFromCppLayer();
        ns::MainQueue::async([weak, fitted] {
            const auto layer = weak.lock();
            if (!layer) return;
            // Stored directly, because setAffineTransform would put the scale mode back to 0 and
            // register another step. The state is dropped again below, since one built while the
            // fit was pending would hold the old placement.
            layer->affineTransform_ = fitted;
            layer->post(kVXLayerDidChangeScaleTextureNotification);
            layer->post(kVXLayerDidChangeTransformNotification);
            layer->tellParent({{kVXChangeTypeStateInfoKey, kVXLayerDidChangeTransformNotification}});
            layer->setState(nullptr);
        }, ns::MainQueue::RunInline);
    });
}

void VXIPLayer::adjustTransformForScaleMode(uint64_t mode, bool applyOriginalOrientation) {
    const auto picture = vexa::sourceImageOf(cppLayer_);
    if (!picture) return;
    const double w = picture->width(), h = picture->height();
    vexa::ImageTransformSettings settings = cppLayer_->transformSettings();
    double cw = settings.size.width, ch = settings.size.height;
    vexa::CropDescription crop = vexa::CropDescriptionNone;
    vexa::OrientationType orientation = settings.orientation;
    if (processor_) {
        cw = processor_->canvasSize().width;
        ch = processor_->canvasSize().height;
        crop = processor_->getCropDescription();
        orientation = processor_->imageOrientation();
    }
    if (!crop.isNone()) {
        cw = crop.rect.width;
        ch = crop.rect.height;
    }
    const bool turned = orientation > 4 && applyOriginalOrientation;
    const double W = turned ? h : w, V = turned ? w : h;
    if (!(W > 0) || !(V > 0)) return;
    double sx = cw / W, sy = ch / V;
    // Mode 2 covers the target, mode 3 fits inside it, and other values stretch the two sides
    // separately. A 500 x 200 picture on 1000 x 800 has ratios 2 and 4: mode 2 gives 2000 x 800 at
    // x offset -500, mode 3 gives 1000 x 400 at y offset 200.
    if (mode == 2) sx = sy = std::max(cw / W, ch / V);
    if (mode == 3) sx = sy = std::min(cw / W, ch / V);
    const double fittedW = std::round(W * sx), fittedV = std::round(V * sy);

    vexa::AffineTransform placed;
    // transformForOrientation works from the settings, so the orientation goes in first. The steps
    // then append in order: turn the picture, scale and centre it in the crop, and undo the crop's
    // own transform. A crop transform with no inverse is left out.
    settings.orientation = orientation;
    if (applyOriginalOrientation) placed = settings.transformForOrientation(vexa::Size{int(w), int(h)});
    placed.append(vexa::AffineTransform(float(sx), 0, 0, float(sy), float((cw - fittedW) / 2), float((ch - fittedV) / 2)));
    vexa::AffineTransform back = crop.getAffineTransform();
    if (back.invert()) placed.append(back);
    settings.mode = 1;
    settings.customTransform = placed;
    cppLayer_->setTransform(settings);
}

void VXIPLayer::setCropDescription(const std::shared_ptr<VXTCropDescription>& crop) {
    if (crop == cropDescription_) return;
    if (crop && cropDescription_ && crop->isEqual(*cropDescription_)) return;
    cropDescription_ = crop;
    // Walks a copy, so a change to the list during the calls cannot upset the loop.
    for (const auto& sub : Layers(mutableSubLayers())) sub->setCropDescription(cropDescription_);
    // A fitted picture keeps where it is and stops following the canvas.
    setTextureScaleMode(0, false);
}

void VXIPLayer::setImageOrientation(uint64_t orientation) {
    if (orientation == imageOrientation_) return;
    imageOrientation_ = orientation;
    for (const auto& sub : Layers(mutableSubLayers())) sub->setImageOrientation(imageOrientation_);
    setTextureScaleMode(0, false);
}

ns::Size VXIPLayer::canvasSize() const {
    if (const auto processor = VXIPLayerAdditional::currentProcessor(*this)) {
        const ns::Size size = processor->canvasSize();
        // A size of 0 x 0 counts as not known yet, and the library layer's settings answer
        // instead.
        if (size.width != 0 || size.height != 0) return size;
    }
    ns::Size size;
    const_cast<VXIPLayer*>(this)->performOnParentProcessingQueueBlock(
        [&] {
            if (!cppLayer_) return;
            const auto s = cppLayer_->transformSettings().size;
            size = ns::Size{double(s.width), double(s.height)};
        },
        true);
    return size;
}

ns::Size VXIPLayer::imageSize() const {
    ns::Size size;
    // The block writes to a local by reference, which works because the last argument makes the
    // call wait. Without a picture the size stays 0 x 0.
    const_cast<VXIPLayer*>(this)->performOnParentProcessingQueueBlock(
        [&] {
            if (const auto picture = vexa::sourceImageOf(cppLayer_))
                size = ns::Size{double(picture->width()), double(picture->height())};
        },
        true);
    return size;
}
