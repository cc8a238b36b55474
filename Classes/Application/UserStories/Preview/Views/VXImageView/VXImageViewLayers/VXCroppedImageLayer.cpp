/*
 * Works out which part of a zoomed and panned picture is visible, how many pixels it needs, and
 * where it may be moved. Geometry is compared in the rotating layer's coordinates, where frame()
 * and rotatingBounds() meet. Proposed positions pass through offsetForFrame, which centres a small
 * picture and limits the gap beside a large one. updatePreviuosParameters stores a snapshot that
 * isParametersNotChange later compares with the current state.
 */
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCroppedImageLayer.h"

#include <algorithm>
#include <cmath>

namespace {
// Touching edges count as contained.
bool contains(const ns::Rect& outer, const ns::Rect& inner) {
    return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() &&
           inner.maxY() <= outer.maxY();
}
}  // namespace

ns::Rect VXCroppedImageLayer::rotatingBounds() const {
    auto r = rotatingLayer();
    return r ? r->bounds() : ns::Rect();
}

double VXCroppedImageLayer::viewContentsScale() const {
    auto v = viewLayer();
    return v ? v->contentsScale() : 1.0;
}

// The origin is rounded and the size rounded up: x 10.6 with width 100.2 becomes 11 with width
// 101.
ns::Rect VXCroppedImageLayer::overlayerFrame() const {
    const ns::Rect I = rotatingBounds().intersection(frame());
    const double x = std::round(I.origin.x), y = std::round(I.origin.y);
    return ns::Rect(x, y, std::ceil(x + I.size.width) - x, std::ceil(y + I.size.height) - y);
}

ns::Rect VXCroppedImageLayer::visibleRegion() const {
    const ns::Rect O = oBounds();
    // A picture wholly inside the container is visible in full, so no conversion is needed.
    if (contains(rotatingBounds(), frame())) return O;
    auto v = viewLayer();
    if (!v) return O;
    ns::Rect r = convertRectToOriginal(convertRectFromLayer(v->bounds(), v.get()));
    r = ns::Rect(std::ceil(r.origin.x), std::ceil(r.origin.y), std::ceil(r.size.width), std::ceil(r.size.height));
    return r.intersection(O);
}

// Never asks for more pixels than the image has there: an 800x600 area at contents scale 2 wants
// 1600x1200, but a 500x375 region yields 500x375. visibleSizeScale is then 3.2.
ns::Size VXCroppedImageLayer::visibleSize() const {
    const double k = viewContentsScale();
    const ns::Size S{overlayerFrame().size.width * k, overlayerFrame().size.height * k};
    const ns::Size G = visibleRegion().size;
    if (S.width > G.width || S.height > G.height) return {std::round(G.width), std::round(G.height)};
    return S;
}

double VXCroppedImageLayer::visibleSizeScale() const {
    return overlayerFrame().size.width * viewContentsScale() / visibleSize().width;
}

double VXCroppedImageLayer::fitToContainerScale() const {
    const ns::Rect R = rotatingBounds(), O = oBounds();
    // Leaves 40 points on each side. An 880x680 container and a 1600x1000 image give 0.5, or 1.0
    // at contents scale 2.
    return std::min((R.size.width - 80) / O.size.width, (R.size.height - 80) / O.size.height) * viewContentsScale();
}

ns::Point VXCroppedImageLayer::anchorPointForVisibleCenter() const {
    const ns::Rect R = rotatingBounds(), F = frame();
    if (F.size.width == 0 || F.size.height == 0) return {0, 0};
    // With the container at 0 and 800 wide, a frame 1600 wide starting at -200 gives (400 + 200) /
    // 1600 = 0.375.
    return {(R.size.width * 0.5 + R.origin.x + (R.origin.x - F.origin.x)) / F.size.width,
            (R.size.height * 0.5 + R.origin.y + (R.origin.y - F.origin.y)) / F.size.height};
}

bool VXCroppedImageLayer::isAnimating() const {
    return std::any_of(animationKeys().begin(), animationKeys().end(), [](const auto& k) { return k != "contents"; });
}

// Reports whether the edge that would be pulled inwards is still within the margin. For a diagonal
// direction one free axis is enough; a zero direction gives false.
bool VXCroppedImageLayer::canMoveInOffsetDirection(ns::Size d) const {
    const ns::Rect R = rotatingBounds(), F = frame();
    if (contains(R, F)) return false;
    bool r = false;
    if (d.height > 0) r = F.minY() <= R.minY() + kMargin;
    if (d.height < 0) r = F.maxY() >= R.maxY() - kMargin;
    if (d.width > 0) r = r || F.minX() <= R.minX() + kMargin;
    if (d.width < 0) r = r || F.maxX() >= R.maxX() - kMargin;
    return r;
}

bool VXCroppedImageLayer::isImageMoveable() const {
    return canMoveInOffsetDirection({1, 0}) || canMoveInOffsetDirection({-1, 0}) ||
           canMoveInOffsetDirection({0, 1}) || canMoveInOffsetDirection({0, -1});
}

ns::Point VXCroppedImageLayer::offsetForFrame(const ns::Rect& P) const {
    const ns::Rect R = rotatingBounds();
    // A shorter picture is centred; a longer one may leave a gap of at most kMargin. In a
    // container from 0 to 800, a frame from 100 to 1100 moves by -60, and one from -500 to 700
    // moves by 60.
    auto axis = [](double pMin, double pMax, double pLen, double rMin, double rMax, double rLen) {
        if (pLen < rLen) return (rLen - pLen) / 2 - pMin;
        if (pMin > rMin + kMargin) return rMin + kMargin - pMin;
        if (rMax > pMax + kMargin) return rMax - pMax - kMargin;
        return 0.0;
    };
    return {axis(P.minX(), P.maxX(), P.size.width, R.minX(), R.maxX(), R.size.width),
            axis(P.minY(), P.maxY(), P.size.height, R.minY(), R.maxY(), R.size.height)};
}

// Tests the frame as it would be at p without moving the layer, then adds the correction.
ns::Point VXCroppedImageLayer::newPosition(ns::Point p) const {
    const double dx = p.x - position().x, dy = p.y - position().y;
    const ns::Point o = offsetForFrame(frame().offsetBy(dx, dy));
    return {p.x + o.x, p.y + o.y};
}

void VXCroppedImageLayer::updatePosition(ns::Point p) {
    setPosition(newPosition(p));
}

ns::Point VXCroppedImageLayer::adjustedDeltaForDeltaPoint(ns::Point d) const {
    auto r = rotatingLayer();
    auto v = viewLayer();
    if (!r || !v) return {d.x, d.y};
    // Converting the origin as well and subtracting it cancels any translation, leaving only the
    // turn and scale of the delta.
    const ns::Point z = r->convertPointFromLayer({0, 0}, v.get());
    const ns::Point e = r->convertPointFromLayer({d.x, -d.y}, v.get());
    return {e.x - z.x, z.y - e.y};
}

void VXCroppedImageLayer::updatePreviuosParameters() {
    previuosParameters_ = {overlayerFrame(), visibleRegion(), currentScale() * viewContentsScale()};
}

bool VXCroppedImageLayer::isParametersNotChange() const {
    // Exact comparison works because the snapshot is computed by the same expressions. The
    // contents scale is included, so a change of display density counts as a change.
    return visibleRegion() == previuosParameters_.visibleRegion &&
           overlayerFrame() == previuosParameters_.overlayerFrame &&
           currentScale() * viewContentsScale() == previuosParameters_.currentScale;
}
