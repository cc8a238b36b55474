/*
 * Turns pointer drags into crop descriptions and paints the animated crop frame. The saved
 * rectangle and rotation are the baseline of a drag; relativeRect_ and rotation_ are the live
 * values that drawing uses. dragForLocation works from the baseline and leaves its result in
 * sessionRect_, applyCurrentDescription copies that into the live values, and
 * saveRotationAndRelativeRect makes them the next baseline. Drawing reads the live values and
 * schedules its own next pass, which moves the dashes.
 */
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCropLayer/VXCropLayer.h"

#include <QPainterPath>
#include <QPen>
#include <cmath>
#include <numbers>

namespace {

constexpr double kMinSide = 50.0;

// These ratios are markers rather than measured proportions, so callers keep them instead of
// overwriting them with a computed ratio.
bool isGRSentinel(ns::Size r) {
    return r == GRAspectRatioOriginal || r == GRAspectRatioTransposed || r == GRAspectRatioFreeform;
}

// Rounding this way never crosses a whole-number edge that the input respects: origin 10.4 and
// width 89.6 in an image 100 wide become 11 and 89, ending exactly at 100.
ns::Rect ceilOriginFloorSize(const ns::Rect& r) {
    return ns::Rect(std::ceil(r.origin.x), std::ceil(r.origin.y), std::floor(r.size.width), std::floor(r.size.height));
}

}  // namespace

// For A = (10, 0, 200, 100) and R = (0.25, 0.5, 0.5, 0.5) the result is (60, 50, 100, 50).
ns::Rect MultiplyRect(const ns::Rect& A, const ns::Rect& R) {
    return ns::Rect(A.origin.x + A.size.width * R.origin.x, A.origin.y + A.size.height * R.origin.y,
                    A.size.width * R.size.width, A.size.height * R.size.height);
}

VXCropLayer::VXCropLayer() { setAutoresizesWithSuperlayer(true); }

VXCropLayer::~VXCropLayer() = default;

// Without a rotating layer or a view the point comes back unconverted.
ns::Point VXCropLayer::toRotating(ns::Point v) const {
    auto r = rotatingLayer();
    auto view = viewLayer();
    if (!r || !view) return v;
    return r->convertPointFromLayer(v, view.get());
}

// Only the size of relativeRect_ counts, because the frame stays centred and the photograph moves
// under it. In an 800x600 container a 1000x500 image has fit scale 0.72; half its width and full
// height give a 360x360 frame at (220, 120). A null layer gives an empty size.
ns::Rect VXCropLayer::boundsInOriginalImageLayer(const VXOriginalImageLayer* layer) const {
    auto r = rotatingLayer();
    const ns::Rect R = r ? r->bounds() : ns::Rect();
    const ns::Rect B = layer ? layer->oBounds() : ns::Rect();
    const double s = layer ? layer->fitScale() : 0.0;
    const ns::Size size{B.size.width * s * relativeRect_.size.width, B.size.height * s * relativeRect_.size.height};
    return ns::Rect(std::round((R.size.width - size.width) * 0.5), std::round((R.size.height - size.height) * 0.5),
                    size.width, size.height);
}

// Built from the saved values, not the live ones, so repeated drag steps measure from the start of
// the drag and do not add up.
GRRect VXCropLayer::sessionRectWithBounds(const ns::Rect& bounds) const {
    GRRect r = GRRect::rectWithCGRect(MultiplyRect(bounds, savedRelativeRect_), aspectRatio_);
    r.setRotation(savedRotation_);
    return r;
}

std::shared_ptr<VXTCropDescription> VXCropLayer::dragForLocation(ns::Point v, const VXOriginalImageLayer* L) {
    if (!L) return nullptr;
    const ns::Rect B = L->oBounds();
    const double s = L->fitScale();
    // Offsets are divided by the fit scale; without a picture there is nothing to crop.
    if (!(B.size.width > 0 && B.size.height > 0) || !(s > 0) || !std::isfinite(s)) return nullptr;
    const ns::Point P = toRotating(v);
    const VXCropSideType side = activeSide_;
    const ns::Point S = startDragLocation_;
    // Start minus current: a pull to the right gives a negative x.
    const ns::Point D{S.x - P.x, S.y - P.y};
    GRRect R = sessionRectWithBounds(B);
    const ns::Size m = VXOriginalImageLayer::minCropSize();

    if (side & VXCropSideInside) {
        // The crop moves against the pointer, as the photograph is what appears to be dragged: 36
        // points to the right at scale 0.72 move the crop 50 image pixels left.
        R.addTranslation(D.x / s, D.y / s);
        R.setAnchorPoint(10);
    } else if (side == VXCropSideRotate) {
        // The far rotation zone: nothing to do.
    } else if (side & VXCropSideRotate) {
        // Switches drawGrid to the dense grid and stays set until setIsAdjustingRotation clears
        // it.
        isAdjustingRotation_ = true;
        const ns::Rect F = boundsInOriginalImageLayer(L);
        const ns::Point c{F.origin.x + F.size.width * 0.5, F.origin.y + F.size.height * 0.5};
        const ns::Point Q = prevDragLocation_;
        const float a1 = std::atan2(float(Q.x - c.x), float(Q.y - c.y));
        const float a2 = std::atan2(float(P.x - c.x), float(P.y - c.y));
        // Half the angle swept around the frame's centre since prevDragLocation_ is added to
        // savedRotation_ itself. Unlike the other branches this one accumulates, so the caller
        // must advance prevDragLocation_ between steps or the same sweep counts twice.
        double g = savedRotation_ + double(a2 - a1) * 0.5;
        const double twoPi = 2 * std::numbers::pi;
        while (g < 0) g += twoPi;
        while (g > twoPi) g -= twoPi;
        // Accepts up to 45 degrees either way, with negative angles wrapped: 0.1 plus half of -0.4
        // is -0.1, stored as about 6.18. A step beyond the limit is dropped, not clamped.
        if ((g >= 0 && g <= 0.7853981633974483) || (g >= 5.497787143782138 && g <= twoPi)) {
            savedRotation_ = g;
            rotation_ = g;
            R.setRotation(g);
        }
    } else {
        const bool l = side & VXCropSideLeft, r = side & VXCropSideRight, t = side & VXCropSideTop,
                   b = side & VXCropSideBottom;
        ns::Point o{D.x, D.y};
        // Corners come before edges because a corner also passes the single-edge tests. The signs
        // make an outward pull positive: the right edge pulled 36 points right has D.x = -36 and
        // o.x = 36, which at scale 0.72 becomes 100 pixels of extra width.
        if (r && t) { R.setAnchorPoint(0); o = {-D.x, -D.y}; }
        else if (l && t) { R.setAnchorPoint(3); o = {D.x, -D.y}; }
        else if (l && b) { R.setAnchorPoint(2); o = {D.x, D.y}; }
        else if (r && b) { R.setAnchorPoint(1); o = {-D.x, D.y}; }
        else if (t) { R.setAnchorPoint(7); o = {0, -D.y}; }
        else if (b) { R.setAnchorPoint(5); o = {0, D.y}; }
        else if (l) { R.setAnchorPoint(6); o = {D.x, 0}; }
        else if (r) { R.setAnchorPoint(4); o = {-D.x, 0}; }
        // The frame grows on both sides while it stays centred.
        o = {2 * o.x / s, 2 * o.y / s};
        ns::Rect r0;
        sessionRectWithBounds(B).getCGRect(&r0, nullptr);
        // Limits shrinking against the size at the start of the drag: for a width of 300 and a
        // minimum of 50, an offset of -280 becomes -250.
        if (o.x + r0.size.width < m.width) o.x = m.width - r0.size.width;
        if (o.y + r0.size.height < m.height) o.y = m.height - r0.size.height;
        R.addOffset(o.x, o.y);
    }

    // Each branch passes through this constraint, even the far rotation zone that changes nothing.
    R.constrainByRect(B, kMinSide);
    ns::Rect rr;
    double theta = 0.0;
    R.getCGRect(&rr, &theta);
    const ns::Rect rel(rr.origin.x / B.size.width, rr.origin.y / B.size.height, rr.size.width / B.size.width,
                       rr.size.height / B.size.height);
    const ns::Size ratio = isGRSentinel(aspectRatio_) ? aspectRatio_ : R.aspectRatio();
    auto description = std::make_shared<VXTCropDescription>();
    description->setGuidesType(guidesType_);
    description->setRotation(theta);
    description->setImageSize(B.size);
    description->setAspectRatio(ratio);
    const ns::Rect crop = MultiplyRect(B, rel);
    description->setCropRect(cropRectForRelativeRect(B, rel));
    if (ratio == VXAspectRatioOriginal || ratio == VXAspectRatioTransposed) {
        // A 1500x2000 crop of a 4000x3000 image has the other orientation, so it is reported as
        // transposed. A square counts as wide.
        const bool turned = (crop.size.width >= crop.size.height) != (B.size.width >= B.size.height);
        description->setAspectRatio(turned ? VXAspectRatioTransposed : VXAspectRatioOriginal);
    }
    // Kept unrounded, while the description carries whole pixels. relativeRect_ changes only once
    // applyCurrentDescription runs.
    sessionRect_ = R;
    originalSize_ = B.size;
    return description;
}

ns::Rect VXCropLayer::cropRectForRelativeRect(const ns::Rect& B, const ns::Rect& rel) {
    return ceilOriginFloorSize(MultiplyRect(B, rel));
}

void VXCropLayer::applyCurrentDescription() {
    if (sessionRect_) updateSessionRect(*sessionRect_, originalSize_);
}

// S is a divisor and must have non-zero sides. An M of {0, 0} means no upper limit; otherwise the
// size is cut while the origin stays put.
void VXCropLayer::updateSessionRect(const GRRect& R, ns::Size S, ns::Size M) {
    ns::Rect r;
    double theta = 0.0;
    R.getCGRect(&r, &theta);
    if (M.width != 0 || M.height != 0) {
        r.size.width = std::min(r.size.width, M.width);
        r.size.height = std::min(r.size.height, M.height);
    }
    rotation_ = theta;
    relativeRect_ = ns::Rect(r.origin.x / S.width, r.origin.y / S.height, r.size.width / S.width, r.size.height / S.height);
    if (!isGRSentinel(aspectRatio_)) aspectRatio_ = R.aspectRatio();
}

// Until this runs, the next move or resize starts again from the old crop.
void VXCropLayer::saveRotationAndRelativeRect() {
    savedRotation_ = rotation_;
    savedRelativeRect_ = relativeRect_;
}

// A side holds two corner handles of length a and a middle one of 2a, plus 20 points for gaps. A
// side of 60 gives 10; from 84 up it is 16, and from 44 down it is 6.
double VXCropLayer::handleLength(double x) {
    double a = 16;
    while (4 * a + 20 > x && a > 6) a -= 1;
    return std::max(6.0, a);
}

void VXCropLayer::drawLine(QPainter& p, ns::Point from, ns::Point to, std::optional<QColor> inner,
                           std::optional<QColor> outer, ns::Point o, bool dashed) {
    QPen pen = p.pen();
    pen.setWidthF(1.0);
    if (dashed) {
        pen.setCapStyle(Qt::RoundCap);
        pen.setDashPattern({3, 3});
        pen.setDashOffset(dashPhase_);
    } else {
        pen.setStyle(Qt::SolidLine);
        pen.setCapStyle(Qt::FlatCap);
    }
    QPainterPath path(QPointF(from.x, from.y));
    path.lineTo(to.x, to.y);
    // A missing colour leaves the pen as it was, so without an outer colour the second line
    // repeats the first one's.
    if (inner) pen.setColor(*inner);
    p.strokePath(path, pen);
    if (outer) pen.setColor(*outer);
    p.strokePath(path.translated(o.x, o.y), pen);
}

// The sides are traced in one continuous direction so the dashes crawl around the frame; each
// shadow is shifted inwards.
void VXCropLayer::drawGridFrame(QPainter& p, const ns::Rect& G) {
    const QColor ci = frameLineColor(), co = frameLineShadowColor();
    drawLine(p, {G.minX(), G.minY()}, {G.maxX(), G.minY()}, ci, co, {0, 1}, true);
    drawLine(p, {G.maxX(), G.minY()}, {G.maxX(), G.maxY()}, ci, co, {-1, 0}, true);
    drawLine(p, {G.maxX(), G.maxY()}, {G.minX(), G.maxY()}, ci, co, {0, -1}, true);
    drawLine(p, {G.minX(), G.maxY()}, {G.minX(), G.minY()}, ci, co, {1, 0}, true);
}

void VXCropLayer::drawInnerGrid(QPainter& p, const ns::Rect& G) {
    const double x0 = std::round(G.minX()), x1 = std::round(G.maxX()), y0 = std::round(G.minY()),
                 y1 = std::round(G.maxY());
    // Across a width of 240, guides type 1 puts lines at 90 and 150, other types at 80 and 160.
    const double f[2] = {guidesType_ == 1 ? 0.375 : 1.0 / 3, guidesType_ == 1 ? 0.625 : 2.0 / 3};
    for (double k : f) {
        const double x = x0 + (x1 - x0) * k;
        drawLine(p, {x, y0}, {x, y1}, innerGridLineColor(), innerGridLineShadowColor(), {1, 0}, false);
    }
    for (double k : f) {
        const double y = y0 + (y1 - y0) * k;
        drawLine(p, {x0 + 1, y}, {x1 - 1, y}, innerGridLineColor(), innerGridLineShadowColor(), {0, -1}, false);
    }
}

void VXCropLayer::drawNarrowInnerGrid(QPainter& p, const ns::Rect& G) {
    const double x0 = std::round(G.minX()), x1 = std::round(G.maxX()), y0 = std::round(G.minY()),
                 y1 = std::round(G.maxY()), xm = std::round(G.midX()), ym = std::round(G.midY());
    // Lines are 40 apart with the centre midway between two of them. From 0 to 200 the six
    // candidates run from -40 to 160, and the strict test below keeps 40, 80, 120 and 160.
    const int nx = 2 * int(std::ceil((xm + 20 - x0) / 40)), ny = 2 * int(std::ceil((ym + 20 - y0) / 40));
    for (int i = 0; i < nx; ++i) {
        const double x = xm - 20 - (nx / 2) * 40 + 40 * i;
        if (x0 < x && x < x1)
            drawLine(p, {x, y0}, {x, y1}, innerGridLineColor(), innerGridLineShadowColor(), {1, 0}, false);
    }
    for (int j = 0; j < ny; ++j) {
        const double y = ym - 20 - (ny / 2) * 40 + 40 * j;
        if (y0 < y && y < y1)
            drawLine(p, {x0, y}, {x1, y}, innerGridLineColor(), innerGridLineShadowColor(), {0, -1}, false);
    }
}

void VXCropLayer::drawOuterFrameForRect(QPainter& p, const ns::Rect& G) {
    const double L = handleLength(G.size.width), M = handleLength(G.size.height);
    const double x0 = G.minX() - 1, x1 = G.maxX() + 1, y0 = G.minY() - 1, y1 = G.maxY() + 1;
    const double xm = G.midX(), ym = G.midY(), k = contentsScale() > 1 ? 1.5 : 1.0;
    const QColor c = frameThumbColor();
    // Both strokes share one colour and the second is shifted outwards, which makes the handle two
    // units thick.
    auto h = [&](ns::Point a, ns::Point b, ns::Point o) { drawLine(p, a, b, c, c, o, false); };
    h({x0 - k, y0}, {x0 + L, y0}, {0, -1});
    h({xm - L, y0}, {xm + L, y0}, {0, -1});
    h({x1 - L, y0}, {x1 + 1.5, y0}, {0, -1});
    h({x0 - k, y1}, {x0 + L, y1}, {0, 1});
    h({xm - L, y1}, {xm + L, y1}, {0, 1});
    h({x1 - L, y1}, {x1 + 1.5, y1}, {0, 1});
    h({x0, y0}, {x0, y0 + M}, {-1, 0});
    h({x0, ym - M}, {x0, ym + M}, {-1, 0});
    h({x0, y1 - M}, {x0, y1}, {-1, 0});
    h({x1, y0}, {x1, y0 + M}, {1, 0});
    h({x1, ym - M}, {x1, ym + M}, {1, 0});
    h({x1, y1 - M}, {x1, y1}, {1, 0});
}

void VXCropLayer::drawGrid(QPainter& p, const VXOriginalImageLayer* layer) {
    p.save();
    const ns::Rect F = ceilOriginFloorSize(boundsInOriginalImageLayer(layer));
    const ns::Rect b = bounds();
    p.fillRect(QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height), QColor::fromRgbF(0, 0, 0, 0.52));
    // Source mode replaces the dimming with transparency; painting transparent in the normal mode
    // would leave it unchanged.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRectF(F.origin.x, F.origin.y, F.size.width, F.size.height), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing, false);
    const double d = contentsScale() > 1 ? 0.5 : 0.0;
    const ns::Rect G(F.origin.x + d, F.origin.y + d, F.size.width - 1, F.size.height - 1);
    drawGridFrame(p, G);
    if (isAdjustingRotation_)
        drawNarrowInnerGrid(p, G);
    else
        drawInnerGrid(p, G);
    drawOuterFrameForRect(p, G);
    p.restore();
    // The phase advances on each draw, whatever caused it.
    dashPhase_ += 1;
    loopDrawing();
}

void VXCropLayer::drawInContext(QPainter& painter) {
    auto original = originalImageLayer_.lock();
    drawGrid(painter, original.get());
}

// Each draw arms one shot, whose timeout asks for the next draw, so the animation runs only while
// the layer is being drawn. The layer owns the timer, so the captured pointer cannot outlive it.
void VXCropLayer::loopDrawing() {
    if (!redraw_) {
        redraw_ = std::make_unique<QTimer>();
        redraw_->setSingleShot(true);
        redraw_->setInterval(50);
        QObject::connect(redraw_.get(), &QTimer::timeout, [this] { setNeedsDisplay(); });
    }
    redraw_->start();  // a pending call is replaced, not added
}
