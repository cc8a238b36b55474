/*
 * Builds a small layer tree, the preview picture as a sublayer plus an optional mask, and keeps
 * the preview in place as the engine layer's transform changes. One method recomputes the
 * placement from the current transforms and sizes; it runs at the end of the build, on each
 * setOBounds and on each transform notice. The image layer is held weakly, so something else must
 * own it; once it is gone the preview is placed with the identity transform.
 */
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXTransformedImageMaskLayer/VXTransformedImageMaskLayer.h"

#include <array>

#include "VXCore/ImageProcessing/VXIPLayer.h"

// The filter name is made from the identifier: "Multiply" gives "CIMultiplyBlendMode". An
// identifier outside the table gives nothing, and initWithImageLayer then leaves the blend mode as
// it is.
std::optional<std::pair<std::string, ns::LayerBlendMode>> VXTransformedImageMaskLayer::blendForIdentifier(
    const std::string& identifier) {
    using M = ns::LayerBlendMode;
    static const std::array<std::pair<const char*, M>, 13> table = {{
        {"Multiply", M::Multiply}, {"ColorBurn", M::ColorBurn}, {"Screen", M::Screen}, {"Overlay", M::Overlay},
        {"SoftLight", M::SoftLight}, {"Darken", M::Darken}, {"HardLight", M::HardLight}, {"Lighten", M::Lighten},
        {"Difference", M::Difference}, {"Subtract", M::Subtract}, {"Luminosity", M::Luminosity}, {"Hue", M::Hue},
        {"Color", M::Color},
    }};
    for (const auto& [name, mode] : table)
        if (identifier == name) return std::make_pair("CI" + identifier + "BlendMode", mode);
    return std::nullopt;
}

std::shared_ptr<VXTransformedImageMaskLayer> VXTransformedImageMaskLayer::initWithImageLayer(
    const std::shared_ptr<VXTransformableLayerProtocol>& L, const std::shared_ptr<VXCanvasImage>& M,
    const std::shared_ptr<VXCanvasImage>& P) {
    auto self = std::make_shared<VXTransformedImageMaskLayer>();
    self->imageLayer_ = L;
    self->observeNotificationsFromImageLayer(L);

    const ns::Size size = L ? L->imageSize() : ns::Size();
    self->preview_->setOBounds(ns::Rect(0, 0, size.width, size.height));
    self->addSublayer(self->preview_);
    // With no picture the contents are a null image, and with no layer the opacity is 0; the
    // sublayer itself exists either way, so the placement code needs no null check for it.
    self->preview_->setContents(P ? P->CGImage() : QImage());
    self->preview_->setOpacity(L ? L->amount() : 0.0);

    if (L)
        if (auto blend = blendForIdentifier(L->blendModeIdentifier())) {
            self->filterName_ = blend->first;
            self->setBlendMode(blend->second);
        }

    if (M) {
        auto mask = std::make_shared<ns::Layer>();
        mask->setBounds(ns::Rect(0, 0, double(M->imageWidth()), double(M->imageHeight())));
        mask->setContents(M->CGImage());
        mask->setFrame(self->bounds());
        mask->setAutoresizesWithSuperlayer(true);
        self->setMask(mask);
    }
    self->adjustTransformedImagePreviewLayerTransform();
    self->setMasksToBounds(true);
    return self;
}

// The base class must resize the backing first, since the placement divides the new bounds by the
// new oBounds.
void VXTransformedImageMaskLayer::setOBounds(const ns::Rect& bounds) {
    VXRestrictedBoundsLayer::setOBounds(bounds);
    adjustTransformedImagePreviewLayerTransform();
}

void VXTransformedImageMaskLayer::adjustTransformedImagePreviewLayerTransform() {
    const ns::Rect ob = oBounds();
    // An empty size would be a zero divisor below, so the preview stays as it was until there is
    // one.
    if (!(ob.size.width > 0 && ob.size.height > 0)) return;
    const ns::Size W = preview_->oBounds().size;
    const ns::Point a = preview_->anchorPoint();
    // The transform is split in two, as a layer turns about its anchor: where the anchor lands
    // becomes the position, the 2 x 2 part becomes the layer transform. A 200 x 100 preview
    // anchored at (0.5, 0.5) has p = (100, 50); a move by (30, 10) takes it to (130, 60), which is
    // (65, 30) in a backing of half size.
    const ns::Point p{W.width * a.x, W.height * a.y};

    ns::AffineTransform T;
    // The free transform acts first, on the layer image's own pixels; the crop transform is
    // appended after it.
    if (auto L = imageLayer()) {
        if (auto t = L->affineTransform()) T = *t;
        if (auto c = L->cropAffineTransform()) T.appendTransform(*c);
    }
    const ns::Point q = T.transformPoint(p);
    const auto& s = T.transformStruct();
    ns::Transform3D A;
    A.m[0][0] = s.m11;
    A.m[0][1] = s.m12;
    A.m[1][0] = s.m21;
    A.m[1][1] = s.m22;
    const double sx = bounds().size.width / ob.size.width, sy = bounds().size.height / ob.size.height;
    preview_->setPosition({q.x * sx, q.y * sy});
    preview_->setOTransform(ns::Transform3D::concat(ns::Transform3D::makeScale(sx, sy, 1), A));
}

void VXTransformedImageMaskLayer::observeNotificationsFromImageLayer(
    const std::shared_ptr<VXTransformableLayerProtocol>& L) {
    // A null object would mean every layer's notices.
    if (!L || !L->notificationObject()) return;
    observedObject_ = L->notificationObject();
    // The observation is a member and ends with this layer, so the handler never outlives it.
    observation_ = ns::NotificationCenter::defaultCenter().addObserver(
        kVXLayerDidChangeTransformNotification, observedObject_,
        [this](const ns::Notification& n) { layerTransformDidChange(n); });
}

void VXTransformedImageMaskLayer::stopObservingNotificationsFromImageLayer(
    const std::shared_ptr<VXTransformableLayerProtocol>& L) {
    // A layer other than the observed one is ignored, so a late call for an old layer can't end
    // the current observation.
    if (!L || L->notificationObject() != observedObject_) return;
    observation_.remove();
    observedObject_ = nullptr;
}

// The notice is a mere signal; the new transform is read back from the image layer.
void VXTransformedImageMaskLayer::layerTransformDidChange(const ns::Notification&) {
    adjustTransformedImagePreviewLayerTransform();
}
