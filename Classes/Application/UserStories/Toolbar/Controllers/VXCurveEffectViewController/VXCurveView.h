#pragma once

#include <QColor>
#include <QImage>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "Classes/Application/UserStories/Toolbar/Controllers/VXCurveEffectViewController/VXToneCurve.h"
#include "Platform/VXServices/Qt/VXSMouseEventTrackingView.h"

// The square curve editor of the curve panel: a background, the other channels' curves behind,
// the edited curve with its knots, and below it the black, grey and white adjusters. Knots are
// points of the unit square (x the input level); view coordinates have their origin at the
// bottom left. Every change discards the cached curve, redraws and calls `action`. Main thread.
class VXCurveView : public VXSMouseEventTrackingView {
public:
    static constexpr int64_t kNotFound = std::numeric_limits<int64_t>::max();
    static constexpr int kMaxKnots = 10;

    explicit VXCurveView(QWidget* parent = nullptr);
    ~VXCurveView() override;

    const VXToneCurve& toneCurve() const;
    // Applies the curve's power first (remapping the current knots), then takes its knots; no
    // curve drops the knots and sets the power to 0.
    void setToneCurve(const std::optional<VXToneCurve>& curve);
    const std::vector<ns::Point>& knots() const;
    void setKnots(std::vector<ns::Point> knots) { knots_ = std::move(knots); }
    void setKnots(std::vector<ns::Point> knots, float power);
    double power() const { return power_; }
    // Moves the inner knots so that they keep their place on the warped axis; no redraw.
    void setPower(double power);

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isDragging() const { return dragging_; }
    std::function<void(VXCurveView&)> action;

    QColor curveColor;
    QColor lineColor;
    std::vector<VXToneCurve> additionalCurves;
    std::vector<QColor> additionalCurvesColors;
    QImage leftArrowImage, rightArrowImage, middleArrowImage;
    QImage backgroundImage, pointImage, sliderCenterImage;
    // A picture drawn behind the curves over the curve area (the channel's histogram); none by
    // default.
    void setHistogramPicture(const QImage& picture);
    const QImage& histogramPicture() const { return histogramPicture_; }

    static ns::Rect curveBounds() { return {5, 21, 200, 200}; }
    static ns::Rect backgroundBounds() { return {5, 21, 200, 200}; }
    static ns::Rect adjustersBounds() { return {5, 0, 200, 2}; }
    static ns::Point convertRelativePoint(ns::Point relative, ns::Rect rect);
    static ns::Point convertPoint(ns::Point point, ns::Rect rect);

    int64_t knotIndexAtPoint(ns::Point point) const;
    int64_t adjusterIndexAtPoint(ns::Point point) const;
    ns::Rect rectForAdjusterIndex(int64_t index) const;
    const QImage* adjusterImageAtIndex(int64_t index) const;
    int64_t addKnot(ns::Point point);
    void resetKnotAtIndex(int64_t index);
    void moveKnotAnIndex(int64_t index, ns::Point relative);
    void moveActiveKnotToPoint(ns::Point point);
    void moveActiveAdjusterToPointX(double x);
    void performChanges();

    int64_t activeKnotIndex() const { return activeKnotIndex_; }
    int64_t activeAdjusterIndex() const { return activeAdjusterIndex_; }

    // The whole picture, for the benchmark and the panel.
    void drawInto(QPainter& painter);

protected:
    void paintEvent(QPaintEvent*) override;
    void leftMouseDown(QMouseEvent* event) override;
    void leftMouseDragged(QMouseEvent* event) override;
    void leftMouseUp(QMouseEvent* event) override;

private:
    void drawBackgroundAndGrid(QPainter& painter);
    void drawToneCurve(QPainter& painter, const VXToneCurve& curve, const QColor& color, bool drawKnots);
    void drawAdjusters(QPainter& painter);
    QRectF toWidget(ns::Rect rect) const;
    std::vector<ns::Point>& mutableKnots() const;

    mutable std::optional<VXToneCurve> toneCurve_;
    mutable std::vector<ns::Point> knots_;
    double power_ = 0.5;
    bool enabled_ = true;
    bool dragging_ = false;
    bool tracking_ = false;
    int64_t activeKnotIndex_ = kNotFound;
    int64_t activeAdjusterIndex_ = kNotFound;
    int64_t lastCreatedKnotIndex_ = kNotFound;
    QImage histogramPicture_;
};
