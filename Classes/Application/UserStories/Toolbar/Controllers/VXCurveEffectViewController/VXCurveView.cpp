/*
 * Shows a tone curve with its knots and three adjusters below it, and turns mouse presses and
 * drags into edits of that curve. The editable state is the knots and the power; toneCurve builds
 * the curve from them on demand and keeps it until performChanges drops it, redraws and calls
 * action. A press picks a knot or an adjuster, or adds a knot, and the drag then moves what was
 * picked until the release clears the choice. Geometry has its origin at the bottom left, and
 * toWidget flips it for Qt.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXCurveEffectViewController/VXCurveView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "Classes/Common/Views/VXBundleImage.h"
#include "Platform/AppKit/Qt/Application.h"

namespace {

bool contains(const ns::Rect& r, ns::Point p) {
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y && p.y < r.origin.y + r.size.height;
}

ns::Point clampedToUnit(ns::Point p) { return {std::clamp(p.x, 0.0, 1.0), std::clamp(p.y, 0.0, 1.0)}; }

// The distance from an end at which moveKnotAnIndex and moveActiveAdjusterToPointX start to hold
// the middle adjuster off, in the curve's unit range.
constexpr double kMinimumGreyGap = 0.05;

}  // namespace

VXCurveView::VXCurveView(QWidget* parent) : VXSMouseEventTrackingView(parent) {
    setObjectName("curveView");
    setFixedSize(210, 222);
    lineColor = QColor::fromRgbF(28 / 255.0f, 28 / 255.0f, 28 / 255.0f);
    leftArrowImage = VXBundleImage::imageNamed("histogram_slider_thumb_black");
    middleArrowImage = VXBundleImage::imageNamed("histogram_slider_thumb_grey");
    rightArrowImage = VXBundleImage::imageNamed("histogram_slider_thumb_white");
    backgroundImage = VXBundleImage::imageNamed("curves_back");
    pointImage = VXBundleImage::imageNamed("curves_point");
    sliderCenterImage = VXBundleImage::imageNamed("slider_center");
}

VXCurveView::~VXCurveView() {
    // Destroyed during a drag, the view gets no release, so the tracking begun by the press is
    // ended here.
    if (tracking_) ns::Application::sharedApplication().endEventTracking();
}

std::vector<ns::Point>& VXCurveView::mutableKnots() const {
    // A curve needs two ends: front and back are read without checks elsewhere, so a shorter list
    // is replaced with the diagonal.
    if (knots_.size() < 2) knots_ = {{0, 0}, {1, 1}};
    return knots_;
}

const std::vector<ns::Point>& VXCurveView::knots() const { return mutableKnots(); }

const VXToneCurve& VXCurveView::toneCurve() const {
    if (!toneCurve_) toneCurve_ = VXToneCurve::curveWithPoints(knots(), power_);
    return *toneCurve_;
}

void VXCurveView::setToneCurve(const std::optional<VXToneCurve>& curve) {
    if (!curve) {
        toneCurve_.reset();
        knots_.clear();
        power_ = 0;
        update();
        return;
    }
    // Has to come before the knots are replaced, because setPower re-spaces the knots held at that
    // moment and the incoming ones are to be taken unchanged.
    setPower(curve->power());
    knots_ = curve->controlPoints();
    toneCurve_ = curve;
    update();
}

void VXCurveView::setKnots(std::vector<ns::Point> knots, float power) {
    knots_ = std::move(knots);
    setPower(power);
}

// Moving the power slides the inner knots along with it. Each knot's place t between the ends is
// freed of the old exponent and given the new one: with exponents 1 and 2, t goes from 0.5 to
// 0.25. The ends stay put, and equal end x values skip the step, which would divide by zero.
void VXCurveView::setPower(double power) {
    if (power == power_) return;
    const double target = VXToneCurvePowerFunction(power), current = VXToneCurvePowerFunction(power_);
    auto& k = mutableKnots();
    const double f = k.front().x, l = k.back().x;
    if (k.size() > 2 && l != f)
        for (std::size_t i = 1; i + 1 < k.size(); ++i) {
            const double t = (k[i].x - f) / (l - f);
            k[i].x = std::pow(std::pow(t, 1 / current), target) * (l - f) + f;
        }
    power_ = power;
}

void VXCurveView::setEnabled(bool enabled) {
    enabled_ = enabled;
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

void VXCurveView::setHistogramPicture(const QImage& picture) {
    histogramPicture_ = picture;
    update();
}

ns::Point VXCurveView::convertRelativePoint(ns::Point r, ns::Rect rect) {
    return {std::round(r.x * (rect.size.width - 1)) + rect.origin.x, std::round(r.y * (rect.size.height - 1)) + rect.origin.y};
}

ns::Point VXCurveView::convertPoint(ns::Point p, ns::Rect rect) {
    return {(p.x - rect.origin.x) / (rect.size.width - 1), (p.y - rect.origin.y) / (rect.size.height - 1)};
}

int64_t VXCurveView::knotIndexAtPoint(ns::Point point) const {
    const auto& k = knots();
    for (std::size_t i = 0; i < k.size(); ++i) {
        const ns::Point c = convertRelativePoint(clampedToUnit(k[i]), curveBounds());
        if (contains({c.x - 8, c.y - 8, 17, 17}, point)) return int64_t(i);
    }
    return kNotFound;
}

const QImage* VXCurveView::adjusterImageAtIndex(int64_t index) const {
    const QImage* image = index == 0 ? &leftArrowImage : index == 1 ? &middleArrowImage : index == 2 ? &rightArrowImage : nullptr;
    return image && !image->isNull() ? image : nullptr;
}

ns::Rect VXCurveView::rectForAdjusterIndex(int64_t index) const {
    const auto& k = knots();
    const double first = k.front().x, last = k.back().x;
    // The middle adjuster stands at the power's share of the way between the ends: with ends at
    // 0.2 and 0.8 and a power of 0.25 it is at 0.35.
    const double x = index == 0 ? first : index == 2 ? last : index == 1 ? first + power_ * (last - first) : 0;
    const QImage* image = adjusterImageAtIndex(index);
    const double w = image ? image->width() : 7, h = image ? image->height() : 14;
    return {std::round(x * adjustersBounds().size.width) + adjustersBounds().origin.x - std::floor(w / 2), 0, w, h};
}

int64_t VXCurveView::adjusterIndexAtPoint(ns::Point point) const {
    for (int64_t i = 0; i < 3; ++i)
        if (contains(rectForAdjusterIndex(i), point)) return i;
    return kNotFound;
}

int64_t VXCurveView::addKnot(ns::Point point) {
    const ns::Point r = convertPoint(point, curveBounds());
    if (r.x < 0 || r.x > 1 || r.y < 0 || r.y > 1) return kNotFound;
    auto& k = mutableKnots();
    // A new knot has to lie strictly between the ends, which therefore stay first and last after
    // the sort. A refusal comes back as kNotFound.
    if (r.x >= k.back().x || r.x <= k.front().x || k.size() >= kMaxKnots) return kNotFound;
    for (const ns::Point& q : k)
        if (q.x == r.x && q.y == r.y) return kNotFound;
    k.push_back(r);
    std::stable_sort(k.begin(), k.end(), [](const ns::Point& a, const ns::Point& b) { return a.x < b.x; });
    // Sorting may have moved the new knot, so its index is looked up by value; the check above
    // made sure no other knot has both coordinates.
    for (std::size_t i = 0; i < k.size(); ++i)
        if (k[i].x == r.x && k[i].y == r.y) return int64_t(i);
    return kNotFound;
}

// An end goes back to its corner and so remains in the list; an inner knot is removed.
void VXCurveView::resetKnotAtIndex(int64_t index) {
    auto& k = mutableKnots();
    if (index < 0 || index >= int64_t(k.size())) return;
    if (index == 0)
        k.front() = {0, 0};
    else if (index == int64_t(k.size()) - 1)
        k.back() = {1, 1};
    else
        k.erase(k.begin() + index);
    performChanges();
}

// Moves an end knot and changes the power when the middle adjuster would come too close to an end.
// With the black end at 0, a power of 0.1 and the white end dragged to 0.4, the middle would be at
// 0.04, so the power becomes 0.05 / 0.4 = 0.125. With a power of 0.5 and the ends 0.08 apart there
// is no room for that, and the move is refused with nothing changed.
void VXCurveView::moveKnotAnIndex(int64_t index, ns::Point r) {
    auto& k = mutableKnots();
    const int64_t last = int64_t(k.size()) - 1;
    if (index != 0 && index != last) return;
    const double left = index == 0 ? r.x : k.front().x, right = index == 0 ? k.back().x : r.x;
    const double d = right - left, mid = left + power_ * d;
    const auto refused = [&](double g) { return g > 1 || g < 0 || std::fabs(right - (left + d * g)) < kMinimumGreyGap; };
    if (std::fabs(mid - left) < kMinimumGreyGap) {
        const double g = kMinimumGreyGap / d;
        if (refused(g)) return;
        // Set directly, because setPower would bend the inner knots, and they are rescaled in
        // proportion below.
        power_ = g;
    } else if (std::fabs(right - mid) < kMinimumGreyGap) {
        const double g = (right - kMinimumGreyGap - left) / d;
        if (refused(g)) return;
        power_ = g;
    } else if (left > right) {
        return;
    }
    // The inner knots keep their place between the end points.
    const ns::Point F = k.front(), L = k.back();
    const ns::Point F2 = index == 0 ? r : F, L2 = index == 0 ? L : r;
    // If the white end moves from 1 to 0.8 while black stays at 0, an inner knot at 0.5 goes to
    // 0.4. An axis on which the old ends coincide has no proportion and is left alone.
    for (int64_t i = 1; i < last; ++i) {
        if (L.x != F.x) k[i].x = (k[i].x - F.x) / (L.x - F.x) * (L2.x - F2.x) + F2.x;
        if (L.y != F.y) k[i].y = (k[i].y - F.y) / (L.y - F.y) * (L2.y - F2.y) + F2.y;
    }
    k[std::size_t(index)] = r;
}

void VXCurveView::moveActiveKnotToPoint(ns::Point point) {
    if (activeKnotIndex_ == kNotFound) return;
    auto& k = mutableKnots();
    const int64_t last = int64_t(k.size()) - 1;
    if (activeKnotIndex_ < 0 || activeKnotIndex_ > last) return;
    // A pointer outside the plot still moves the knot, along the nearest edge.
    const ns::Point p{std::clamp(point.x, 6.0, 204.0), std::clamp(point.y, 22.0, 220.0)};
    const ns::Point r = convertPoint(p, curveBounds());
    if (activeKnotIndex_ == 0 || activeKnotIndex_ == last) {
        moveKnotAnIndex(activeKnotIndex_, r);
        performChanges();
        return;
    }
    int64_t target = kNotFound;
    for (int64_t i = 0; i <= last; ++i) {
        if (i == activeKnotIndex_) continue;
        const double kx = convertRelativePoint(k[std::size_t(i)], curveBounds()).x;
        // An inner knot keeps 5 points from every other knot's x.
        if (p.x >= kx - 5 && p.x < kx + 6) return;
        // Passing other knots changes the order. Going left, the target is the lowest index
        // passed, going right the highest.
        const bool passedLeft = kx > p.x && i < activeKnotIndex_, passedRight = kx < p.x && i > activeKnotIndex_;
        if (passedLeft && (target == kNotFound || i < target)) target = i;
        if (passedRight && (target == kNotFound || i > target)) target = i;
    }
    if (target == kNotFound) {
        k[std::size_t(activeKnotIndex_)] = r;
    } else {
        // It cannot pass the black or the white point.
        if (target == 0 || target == last) return;
        // Erasing first makes the target the final index in both directions: moving 1 past 2
        // erases slot 1, knot 2 slides into it, and the insert at 2 lands behind.
        k.erase(k.begin() + activeKnotIndex_);
        k.insert(k.begin() + target, r);
        activeKnotIndex_ = target;
    }
    performChanges();
}

void VXCurveView::moveActiveAdjusterToPointX(double px) {
    if (activeAdjusterIndex_ == kNotFound) return;
    const double x = convertPoint({px, 0}, adjustersBounds()).x;
    auto& k = mutableKnots();
    const int64_t last = int64_t(k.size()) - 1;
    if (activeAdjusterIndex_ == 1) {
        double f = k.front().x, l = k.back().x;
        // Pushed against an end, the middle adjuster shoves that end along. With ends at 0.2 and
        // 0.8, x at 0.1 moves the black end to 0.05, and the power becomes (0.1 - 0.05) / 0.75,
        // about 0.067.
        if (f + kMinimumGreyGap > x) {
            f = std::max(0.0, x - kMinimumGreyGap);
            moveKnotAnIndex(0, {f, k.front().y});
        } else if (x > l - kMinimumGreyGap) {
            l = std::min(1.0, x + kMinimumGreyGap);
            moveKnotAnIndex(last, {l, k.back().y});
        }
        setPower((std::max(std::min(x, l - kMinimumGreyGap), f + kMinimumGreyGap) - f) / (l - f));
    } else {
        const int64_t index = activeAdjusterIndex_ == 0 ? 0 : last;
        // Borrows the knot drag for an end and gives the index back afterwards; left set, the knot
        // move that follows in leftMouseDragged would act on it as well.
        activeKnotIndex_ = index;
        moveActiveKnotToPoint(convertRelativePoint({x, k[std::size_t(index)].y}, curveBounds()));
        activeKnotIndex_ = kNotFound;
    }
    performChanges();
}

void VXCurveView::performChanges() {
    // The cached curve goes first, because the controller's action reads toneCurve and has to get
    // the new one.
    toneCurve_.reset();
    update();
    if (action) action(*this);
}

void VXCurveView::leftMouseDown(QMouseEvent* event) {
    const ns::Point p = convertFromWidget(event->position());
    const bool twice = event->type() == QEvent::MouseButtonDblClick;
    // The writes of one press and its drags fold into one history step, as a slider's do.
    if (!tracking_) {
        // Stays set until the release or the destructor ends the tracking, so beginEventTracking
        // and endEventTracking remain balanced even when a second press arrives first.
        tracking_ = true;
        ns::Application::sharedApplication().beginEventTracking();
    }
    activeKnotIndex_ = knotIndexAtPoint(p);
    activeAdjusterIndex_ = adjusterIndexAtPoint(p);
    if (activeKnotIndex_ != kNotFound) {
        if (twice) {
            resetKnotAtIndex(activeKnotIndex_);
            activeKnotIndex_ = kNotFound;
        }
    } else if (activeAdjusterIndex_ != kNotFound) {
        if (twice) {
            if (activeAdjusterIndex_ == 0) resetKnotAtIndex(0);
            if (activeAdjusterIndex_ == 2) resetKnotAtIndex(int64_t(knots().size()) - 1);
            if (activeAdjusterIndex_ == 1) setPower(0.5);
        }
    } else {
        activeKnotIndex_ = addKnot(p);
        lastCreatedKnotIndex_ = activeKnotIndex_;
    }
    performChanges();
}

void VXCurveView::leftMouseDragged(QMouseEvent* event) {
    dragging_ = true;
    const ns::Point p = convertFromWidget(event->position());
    moveActiveAdjusterToPointX(p.x);
    moveActiveKnotToPoint(p);
    performChanges();
}

void VXCurveView::leftMouseUp(QMouseEvent* event) {
    dragging_ = false;
    const ns::Point p = convertFromWidget(event->position());
    const ns::Rect b = curveBounds();
    const ns::Rect grown{b.origin.x - 15, b.origin.y - 15, b.size.width + 30, b.size.height + 30};
    const int64_t last = int64_t(knots().size()) - 1;
    // An inner knot dragged out of the area is removed, unless this very press made it.
    if (activeKnotIndex_ != kNotFound && !contains(grown, p) && lastCreatedKnotIndex_ != activeKnotIndex_ &&
        activeKnotIndex_ != 0 && activeKnotIndex_ != last)
        resetKnotAtIndex(activeKnotIndex_);
    activeKnotIndex_ = activeAdjusterIndex_ = lastCreatedKnotIndex_ = kNotFound;
    update();
    // Tracking ends after a removal above, so that its change still belongs to the gesture.
    if (tracking_) {
        tracking_ = false;
        ns::Application::sharedApplication().endEventTracking();
    }
}

QRectF VXCurveView::toWidget(ns::Rect r) const {
    // In a view 222 high, a rect from 0 to 14 above the bottom gets its top at 208.
    return QRectF(r.origin.x, height() - r.origin.y - r.size.height, r.size.width, r.size.height);
}

void VXCurveView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawInto(painter);
}

void VXCurveView::drawInto(QPainter& painter) {
    drawBackgroundAndGrid(painter);
    if (!histogramPicture_.isNull()) {
        painter.setOpacity(0.5);
        painter.drawImage(toWidget(curveBounds()), histogramPicture_);
        painter.setOpacity(1);
    }
    if (additionalCurves.size() == additionalCurvesColors.size())
        for (std::size_t i = 0; i < additionalCurves.size(); ++i)
            if (!additionalCurves[i].isIdentical()) drawToneCurve(painter, additionalCurves[i], additionalCurvesColors[i], false);
    drawToneCurve(painter, toneCurve(), curveColor, true);
    drawAdjusters(painter);
}

void VXCurveView::drawBackgroundAndGrid(QPainter& painter) {
    if (backgroundImage.isNull()) return;
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(toWidget(backgroundBounds()), backgroundImage);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void VXCurveView::drawToneCurve(QPainter& painter, const VXToneCurve& curve, const QColor& color, bool drawKnots) {
    const int n = int((curveBounds().size.width - 1) * 4);
    const VXToneCurveTable table = curve.tableWithNumberOfElements(n);
    const QColor c = color.isValid() ? color : QColor(Qt::white);
    const double H = height();
    QPainterPath path;
    bool started = false;
    double previous = 21;
    const auto& values = table.elements();
    for (int i = 0; i < n && i < int(values.size()); ++i) {
        const double x = 199.0 * (double(i) / n) + 5;
        // Keeps the line at least a point above the base, where a value of 0 would give 21.
        const double y = std::max(199.0 * values[std::size_t(i)] + 21, 22.0);
        if (std::isnan(x) || std::isnan(y)) continue;
        if (!started) {
            path.moveTo(x, H - y);
            started = true;
        } else {
            path.lineTo(x, H - y);
        }
        // Flat stretches get a dot at each sample so that they look solid.
        if (std::fabs(y - previous) < 200.0 / n) painter.fillRect(QRectF(x, H - y - 0.5, 0.5, 0.5), c);
        previous = y;
    }
    painter.setPen(QPen(c, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    if (!drawKnots) return;
    const auto& points = curve.controlPoints();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const ns::Point p = clampedToUnit(points[i]);
        const double x = 199 * p.x + 5, y = 199 * p.y + 21;
        if (!pointImage.isNull()) {
            const double w = pointImage.width(), h = pointImage.height();
            painter.setOpacity(int64_t(i) == activeKnotIndex_ ? 0.5 : 1.0);
            painter.drawImage(toWidget({x - std::ceil(w / 2), y - std::ceil(h / 2), w, h}), pointImage);
            painter.setOpacity(1);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::red);
            painter.drawEllipse(toWidget({x - 5, y - 5, 11, 11}));
        }
    }
}

void VXCurveView::drawAdjusters(QPainter& painter) {
    const ns::Rect r0 = rectForAdjusterIndex(0), r2 = rectForAdjusterIndex(2);
    if (!sliderCenterImage.isNull()) {
        // The bar runs between the centres of the outer adjusters; min and fabs keep its width
        // from going negative if the ends are swapped.
        const double a = r0.origin.x + r0.size.width / 2, b = r2.origin.x + r2.size.width / 2;
        const double y = r0.origin.y + std::floor((r0.size.height - sliderCenterImage.height()) / 2);
        painter.drawImage(toWidget({std::min(a, b), y, std::fabs(b - a), double(sliderCenterImage.height())}), sliderCenterImage);
    }
    for (int64_t i = 0; i < 3; ++i) {
        const ns::Rect r = rectForAdjusterIndex(i);
        if (const QImage* image = adjusterImageAtIndex(i)) {
            painter.drawImage(toWidget(r), *image);
            continue;
        }
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QColor(Qt::gray));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(toWidget({r.origin.x, r.origin.y, r.size.width - 1, r.size.height - 5}));
        painter.fillRect(toWidget({r.origin.x + 1, r.origin.y + 1, r.size.width - 2, r.size.height - 6}),
                         i == 0 ? QColor(Qt::black) : i == 1 ? QColor(Qt::darkGray) : QColor(Qt::white));
        const double H = height();
        QPainterPath triangle;
        // The path does not pass through toWidget, so y is flipped by hand; the tip is at the top
        // edge of the rect, towards the curve.
        triangle.moveTo(r.origin.x, H - (r.origin.y + 10));
        triangle.lineTo(r.origin.x + 1 + (r.size.width - 2) / 2, H - (r.origin.y + r.size.height));
        triangle.lineTo(r.origin.x + r.size.width, H - (r.origin.y + 10));
        triangle.closeSubpath();
        painter.fillPath(triangle, QColor(Qt::gray));
    }
}
