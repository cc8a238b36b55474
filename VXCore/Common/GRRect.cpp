/*
 * Keeps the crop frame as four corner points plus an angle with its cached sine and cosine, and
 * edits it by moving the corners. Resizing goes through addOffset, which grows the frame away from
 * corner c, fits the ratio and then slides the result until the anchor is back in place.
 * constrainByRect measures how far corners lie outside the bounds and feeds that back as negative
 * size changes. The angle, its sine and cosine and the corners must change together, because the
 * resizing steps read the cached values.
 */
#include "VXCore/Common/GRRect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

const ns::Size GRAspectRatioFreeform{0.0, 0.0};
// Markers, not usable ratios: the constructor matches them by exact equality and puts the
// rectangle's own width and height in their place.
const ns::Size GRAspectRatioOriginal{3.4028234663852886e38, 3.4028234663852886e38};
const ns::Size GRAspectRatioTransposed{-3.4028234663852886e38, -3.4028234663852886e38};

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Through single precision, half away from zero.
double roundF(double v) { return double(std::roundf(float(v))); }

bool isFree(ns::Size r) { return r.width == 0.0 && r.height == 0.0; }

ns::Point mid(ns::Point p, ns::Point q) { return GRRect::pointBetweenPoint1(p, q); }

}  // namespace

GRRect GRRect::rectWithCGRect(const ns::Rect& rect, ns::Size aspectRatio, bool keepOrientation) {
    return GRRect(rect, aspectRatio, keepOrientation);
}

GRRect::GRRect(const ns::Rect& rect, ns::Size ratio, bool) {
    anchorPoint_ = 10;
    // The out-of-range angle -1 keeps setRotation from returning early, so the sine and cosine get
    // set. The corners are filled in afterwards, or they would be turned and rounded on the way.
    rotation_ = -1.0;
    setRotation(0.0);
    a_ = {rect.minX(), rect.minY()};
    b_ = {rect.minX(), rect.maxY()};
    c_ = {rect.maxX(), rect.maxY()};
    d_ = {rect.maxX(), rect.minY()};
    if (ratio == GRAspectRatioOriginal || ratio == GRAspectRatioTransposed) ratio = {rect.width(), rect.height()};
    aspectRatio_ = ratio;
    if (!isFree(aspectRatio_)) {
        // The larger component becomes 1, so 3:2 is kept as 1 and 0.667. std::max would pass on a
        // NaN width, hence the separate test.
        const double larger = std::isnan(aspectRatio_.width) ? aspectRatio_.height
                                                             : std::max(aspectRatio_.width, aspectRatio_.height);
        aspectRatio_ = {aspectRatio_.width / larger, aspectRatio_.height / larger};
    }
}

ns::Point GRRect::pointBetweenPoint1(ns::Point p1, ns::Point p2) {
    return {p1.x + (p2.x - p1.x) * 0.5, p1.y + (p2.y - p1.y) * 0.5};
}

double GRRect::distanceBetweenPoint1(ns::Point p1, ns::Point p2) { return std::hypot(p2.x - p1.x, p2.y - p1.y); }

ns::Point GRRect::rotatePoint(ns::Point p, ns::Point o, double s, double c) {
    return {roundF((p.x - o.x) * c - (p.y - o.y) * s + o.x), roundF((p.y - o.y) * c + (p.x - o.x) * s + o.y)};
}

ns::Point GRRect::pointAtZone(int zone) const {
    switch (zone) {
        case 0: return a_;
        case 1: return b_;
        case 2: return c_;
        case 3: return d_;
        case 4: return mid(a_, b_);
        case 5: return mid(b_, c_);
        case 6: return mid(c_, d_);
        case 7: return mid(d_, a_);
        default: return mid(a_, c_);
    }
}

void GRRect::rotatePoints(double angle) {
    // Taken before a corner moves: the centre derives from a and c, so it would drift if computed
    // again midway.
    const ns::Point centre = pointAtZone(10);
    const double s = std::sin(angle), c = std::cos(angle);
    a_ = rotatePoint(a_, centre, s, c);
    b_ = rotatePoint(b_, centre, s, c);
    c_ = rotatePoint(c_, centre, s, c);
    d_ = rotatePoint(d_, centre, s, c);
}

void GRRect::setRotation(double r) {
    if (r == rotation_) return;
    // A value that is not finite would never leave these loops.
    if (!std::isfinite(r)) return;
    while (r < 0) r += kTwoPi;
    while (r > kTwoPi) r -= kTwoPi;
    // The corners return to upright by the old angle and then take the new one, so rotation_ is
    // overwritten only afterwards. Both passes round.
    rotatePoints(-rotation_);
    rotatePoints(r);
    rotation_ = r;
    sin_ = std::sin(r);
    cos_ = std::cos(r);
}

void GRRect::addTranslation(double dx, double dy) {
    // Each corner serves as its own origin, so only the offset is turned: at a quarter turn, (10,
    // 0) moves a corner by (0, 10).
    for (ns::Point* p : {&a_, &b_, &c_, &d_}) *p = rotatePoint({p->x + dx, p->y + dy}, *p);
}

void GRRect::addSimpleTranslation(double dx, double dy) {
    for (ns::Point* p : {&a_, &b_, &c_, &d_}) *p = {p->x + dx, p->y + dy};
}

void GRRect::getCGRect(ns::Rect* rect, double* rotation) const {
    if (rect) {
        // Turns corner a back to upright. The cosine is the same for either sign of the angle, so
        // only the sine needs the negated one.
        const ns::Point origin = rotatePoint(a_, pointAtZone(10), std::sin(-rotation_), std::cos(rotation_));
        *rect = ns::Rect(origin.x, origin.y, roundF(distanceBetweenPoint1(a_, d_)), roundF(distanceBetweenPoint1(a_, b_)));
    }
    if (rotation) *rotation = rotation_;
}

double GRRect::minX() const { return std::min({a_.x, b_.x, c_.x, d_.x}); }
double GRRect::maxX() const { return std::max({a_.x, b_.x, c_.x, d_.x}); }
double GRRect::minY() const { return std::min({a_.y, b_.y, c_.y, d_.y}); }
double GRRect::maxY() const { return std::max({a_.y, b_.y, c_.y, d_.y}); }
ns::Rect GRRect::boundingRect() const { return ns::Rect(minX(), minY(), maxX() - minX(), maxY() - minY()); }

void GRRect::swapAspectRatioAscending(bool ascending) {
    // The lock is held during constrainByRect, so shrinking a frame past a square there does not
    // flip its ratio between landscape and portrait.
    if (aspectRatioLocked_) return;
    const double lo = std::min(aspectRatio_.width, aspectRatio_.height);
    const double hi = std::max(aspectRatio_.width, aspectRatio_.height);
    aspectRatio_ = ascending ? ns::Size{lo, hi} : ns::Size{hi, lo};
}

// Corner c stays, a moves by both amounts, b and d by one each, along the frame's own axes. Even a
// zero offset rounds a, b and d.
void GRRect::addOffset(double dw, double dh) {
    ns::Point na = rotatePoint({a_.x - dw, a_.y - dh}, a_);
    ns::Point nb = rotatePoint({b_.x - dw, b_.y}, b_);
    ns::Point nd = rotatePoint({d_.x, d_.y - dh}, d_);
    ns::Point nc = c_;

    if (!isFree(aspectRatio_)) {
        const double W = distanceBetweenPoint1(na, nd), H = distanceBetweenPoint1(na, nb);
        double tw = W, th = H;
        switch (anchorPoint_) {
            case 0:
            case 1:
            case 2:
            case 3:
                // From a corner, the result is the largest rectangle of the ratio that fits into W
                // by H. With 3:2 and 300 by 100, f is 150 and k is 1, giving 150 by 100; with 120
                // by 100, k is 0.8, giving 120 by 80.
                if (W >= H) {
                    swapAspectRatioAscending(false);
                    const double f = aspectRatio_.width * H / aspectRatio_.height;
                    double k = std::min(1.0, W / f);
                    if (std::isnan(k)) k = 1.0;
                    tw = f * k;
                    th = k * H;
                } else {
                    swapAspectRatioAscending(true);
                    const double f = aspectRatio_.height * W / aspectRatio_.width;
                    double k = std::min(1.0, H / f);
                    if (std::isnan(k)) k = 1.0;
                    tw = W * k;
                    th = k * f;
                }
                break;
            // With a left or right anchor the width leads and the height follows; top and bottom
            // do the reverse. Centre anchors get no ratio here, so constrainByRect restores it
            // itself.
            case 4:
            case 6: th = aspectRatio_.height * W / aspectRatio_.width; break;
            case 5:
            case 7: tw = aspectRatio_.width * H / aspectRatio_.height; break;
            default: break;
        }
        // The fit changes only one dimension: either the left side moves by the excess width, or
        // the top by the excess height. A negative excess enlarges the frame. The tolerance
        // absorbs floating-point noise from dividing and multiplying by f.
        const double ew = W - tw;
        if (std::fabs(ew) > 1e-9) {
            na = {na.x + ew * cos_, na.y + ew * sin_};
            nb = {nb.x + ew * cos_, nb.y + ew * sin_};
        } else {
            const double eh = H - th;
            if (std::fabs(eh) > 1e-9) {
                nb = {nb.x + eh * sin_, nb.y - eh * cos_};
                nc = {nc.x + eh * sin_, nc.y - eh * cos_};
            }
        }
    }

    // Must be read before the corners are overwritten; the difference from the new position is
    // what brings the anchor back.
    const ns::Point oldAnchor = pointAtZone(anchorPoint_);
    const bool shifts = anchorPoint_ >= 0 && anchorPoint_ <= 10;
    a_ = na;
    b_ = nb;
    c_ = nc;
    d_ = nd;
    if (!shifts) return;
    const ns::Point newAnchor = pointAtZone(anchorPoint_);
    addSimpleTranslation(oldAnchor.x - newAnchor.x, oldAnchor.y - newAnchor.y);
}

// Lowers out to the size change that brings corner k back to the bounds when one dimension
// changes. v is the corner's outward direction, w the same after the turn. An upright corner c at
// x = 110 with the right edge at 100 has overshoot 10 and speed 1, so t is -10. The factor m
// converts between dimensions, and doubles the change where two ends share it.
void GRRect::cornerCorrection(int k, double& out, Axis axis, double m, const ns::Rect& bounds) const {
    ns::Point v;
    if (axis == Axis::Width)
        v = (k == 0 || k == 1) ? ns::Point{-1, 0} : ns::Point{1, 0};
    else
        v = (k == 0 || k == 3) ? ns::Point{0, -1} : ns::Point{0, 1};
    const ns::Point w{v.x * cos_ - v.y * sin_, v.x * sin_ + v.y * cos_};
    const ns::Point p = pointAtZone(k);
    const double e[4] = {p.x - bounds.maxX(), p.y - bounds.maxY(), bounds.minX() - p.x, bounds.minY() - p.y};
    const double s[4] = {w.x, w.y, -w.x, -w.y};
    for (int i = 0; i < 4; ++i) {
        // The corner travels parallel to this edge and cannot reach it; the division would have no
        // meaning.
        if (s[i] == 0.0) continue;
        const double t = -std::max(0.0, e[i]) / s[i] * m;
        out = std::isnan(out) ? t : std::min(out, t);
    }
}

// Finds the size at which corner k, sliding along the line from anchor P as the frame scales,
// meets an edge it has crossed. On the width axis t is a height and t * q a width. With P at x =
// 0, an upright frame 300 wide, q = 1.5 and the right edge at 150, t is 100 and the candidate
// -150.
void GRRect::ratioCorrection(int k, double& out, Axis axis, double m, const ns::Rect& bounds, ns::Point P, double w0,
                             double h0) const {
    const double q = aspectRatio_.width / aspectRatio_.height, r = aspectRatio_.height / aspectRatio_.width;
    const double sx = (k == 0 || k == 1) ? -1.0 : 1.0;
    const double sy = (k == 0 || k == 3) ? -1.0 : 1.0;
    // Side-middle anchors pass m = 2, because the corner then lies only half of the other
    // dimension away from P.
    const double X = axis == Axis::Width ? q : 1.0 / m;
    const double Y = axis == Axis::Width ? 1.0 / m : r;
    const double dx = sx * X * cos_ - sy * Y * sin_;  // x per unit of t
    const double dy = sx * X * sin_ + sy * Y * cos_;  // y per unit of t
    const ns::Point p = pointAtZone(k);
    auto consider = [&](double t) {
        const double candidate = axis == Axis::Width ? t * q - w0 : t * r - h0;
        if (std::isnan(candidate)) return;
        out = std::min(out, candidate);
    };
    if (p.x > bounds.maxX()) consider((bounds.maxX() - P.x) / dx);
    if (p.x < bounds.minX()) consider((bounds.minX() - P.x) / dx);
    if (p.y > bounds.maxY()) consider((bounds.maxY() - P.y) / dy);
    if (p.y < bounds.minY()) consider((bounds.minY() - P.y) / dy);
}

// Serves corner anchors with a free ratio. Upright, k1 moves with the width, k2 with the height
// and k3, opposite the anchor, with both. The first two are corrected at once; what k3 still needs
// is measured on the changed frame, split and returned for the caller to apply.
ns::Point GRRect::cornerAnchorCorrection(int k1, int k2, int k3, double minSide, const ns::Rect& bounds) {
    double x = 0.0, y = 0.0;
    cornerCorrection(k1, x, Axis::Width, 1.0, bounds);
    cornerCorrection(k2, y, Axis::Height, 1.0, bounds);
    addOffset(x, y);
    x = 0.0;
    y = 0.0;
    cornerCorrection(k3, x, Axis::Width, 1.0, bounds);
    cornerCorrection(k3, y, Axis::Height, 1.0, bounds);
    const double H = distanceBetweenPoint1(a_, b_), W = distanceBetweenPoint1(a_, d_);
    double f;
    if (H == minSide) {
        f = 1.0;
    } else if (W == minSide) {
        f = 0.0;
    } else {
        // f is the width's share of the correction, weighted by how far each side exceeds minSide.
        // With g = 0.5 and minSide 18, a frame 68 wide and 118 high gives 0.25, and 118 by 68
        // gives 0.75.
        const double s2 = sin_ * sin_;
        const double g = x * s2 == 0.0 ? 0.5 : s2;
        if (H > W) {
            f = g * (W - minSide) / (H - minSide);
        } else {
            const double rho = (H - minSide) / (W - minSide);
            f = (1.0 - rho) * (1.0 - g) + g;
        }
    }
    return {x * f, y * (1.0 - f)};
}

void GRRect::constrainByRect(const ns::Rect& bounds, double minSide) {
    aspectRatioLocked_ = true;
    const double rw = aspectRatio_.width, rh = aspectRatio_.height;
    const bool ratioSet = !isFree(aspectRatio_);
    if (anchorPoint_ == 10 || anchorPoint_ == 8 || anchorPoint_ == 9) {
        if (ratioSet) {
            const double W = distanceBetweenPoint1(a_, d_), H = distanceBetweenPoint1(a_, b_);
            const bool alongHeight = anchorPoint_ == 8 || (anchorPoint_ == 10 && rw > rh);
            if (alongHeight)
                addOffset(0, W * rh / rw - H);
            else
                addOffset(H * rw / rh - W, 0);
        }
        // Fits the turned frame's bounding box into the bounds without enlarging it: a box 400
        // wide in bounds 300 wide gives s = 0.75 and k = 0.25, so both sides lose a quarter.
        double s = bounds.width() / (maxX() - minX());
        const double sh = bounds.height() / (maxY() - minY());
        s = std::isnan(s) ? sh : std::min(s, sh);
        double k = 1.0 - std::min(1.0, s);
        if (std::isnan(k)) k = 0.0;
        if (k != 0.0) addOffset(-distanceBetweenPoint1(a_, d_) * k, -distanceBetweenPoint1(a_, b_) * k);
        auto pos = [](double v) { return std::isnan(v) ? 0.0 : std::max(0.0, v); };
        const double l = pos(bounds.minX() - minX()), r = pos(maxX() - bounds.maxX());
        const double bo = pos(bounds.minY() - minY()), t = pos(maxY() - bounds.maxY());
        if (l - r != 0.0 || bo - t != 0.0) addSimpleTranslation(l - r, bo - t);
        aspectRatioLocked_ = false;
        return;
    }

    const ns::Point P = pointAtZone(anchorPoint_);
    const double w0 = distanceBetweenPoint1(a_, d_), h0 = distanceBetweenPoint1(a_, b_);
    // Both are NaN for a free ratio; only the fixed-ratio branch reads them.
    const double q = rw / rh, r = rh / rw;
    ns::Point O{0.0, 0.0};
    constexpr int A = 0, B = 1, C = 2, D = 3;
    const Axis Wd = Axis::Width, Ht = Axis::Height;
    if (!ratioSet) {
        switch (anchorPoint_) {
            case 0: O = cornerAnchorCorrection(D, B, C, minSide, bounds); break;
            case 1: O = cornerAnchorCorrection(C, A, D, minSide, bounds); break;
            case 2: O = cornerAnchorCorrection(B, D, A, minSide, bounds); break;
            case 3: O = cornerAnchorCorrection(A, C, B, minSide, bounds); break;
            case 4: cornerCorrection(C, O.x, Wd, 1, bounds), cornerCorrection(D, O.x, Wd, 1, bounds); break;
            case 5: cornerCorrection(A, O.y, Ht, 1, bounds), cornerCorrection(D, O.y, Ht, 1, bounds); break;
            case 6: cornerCorrection(A, O.x, Wd, 1, bounds), cornerCorrection(B, O.x, Wd, 1, bounds); break;
            case 7: cornerCorrection(B, O.y, Ht, 1, bounds), cornerCorrection(C, O.y, Ht, 1, bounds); break;
            default: break;
        }
    } else {
        auto ratio = [&](int k, double& o, Axis axis, double m) { ratioCorrection(k, o, axis, m, bounds, P, w0, h0); };
        // One component of O is enough here, because addOffset derives the other dimension. Height
        // corrections are multiplied by q to count as widths, width corrections by r to count as
        // heights.
        switch (anchorPoint_) {
            case 0:
                cornerCorrection(B, O.x, Ht, q, bounds), cornerCorrection(D, O.x, Wd, 1, bounds), ratio(C, O.x, Wd, 1);
                break;
            case 1:
                cornerCorrection(C, O.x, Wd, 1, bounds), cornerCorrection(A, O.x, Ht, q, bounds), ratio(D, O.x, Wd, 1);
                break;
            case 2:
                cornerCorrection(B, O.x, Wd, 1, bounds), cornerCorrection(D, O.x, Ht, q, bounds), ratio(A, O.x, Wd, 1);
                break;
            case 3:
                cornerCorrection(A, O.x, Wd, 1, bounds), cornerCorrection(C, O.x, Ht, q, bounds), ratio(B, O.x, Wd, 1);
                break;
            case 4:
                cornerCorrection(A, O.x, Ht, 2 * q, bounds), cornerCorrection(B, O.x, Ht, 2 * q, bounds);
                ratio(C, O.x, Wd, 2), ratio(D, O.x, Wd, 2);
                break;
            case 5:
                cornerCorrection(B, O.y, Wd, 2 * r, bounds), cornerCorrection(C, O.y, Wd, 2 * r, bounds);
                ratio(A, O.y, Ht, 2), ratio(D, O.y, Ht, 2);
                break;
            case 6:
                cornerCorrection(C, O.x, Ht, 2 * q, bounds), cornerCorrection(D, O.x, Ht, 2 * q, bounds);
                ratio(A, O.x, Wd, 2), ratio(B, O.x, Wd, 2);
                break;
            case 7:
                cornerCorrection(A, O.y, Wd, 2 * r, bounds), cornerCorrection(D, O.y, Wd, 2 * r, bounds);
                ratio(B, O.y, Ht, 2), ratio(C, O.y, Ht, 2);
                break;
            default: break;
        }
    }
    // For a corner anchor with a free ratio this is the second offset, after the one made inside
    // cornerAnchorCorrection. The lock has to outlast it.
    addOffset(O.x, O.y);
    aspectRatioLocked_ = false;
}
