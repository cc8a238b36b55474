#pragma once

#include <QColor>
#include <QImage>
#include <utility>

#include "Classes/Application/UserStories/Preview/Views/VXGradientControlView/VXGradientControlView.h"

// The gradient tool's linear control drawn as a graduated filter: dark-bordered lines with a gap in
// the middle line around a centre handle. It draws even while waiting for a first gradient; its
// owner parks the geometry outside the view then.
class VXGraduatedNDControlView : public VXGradientControlView {
public:
    struct LineStyle {
        QColor borderColor;
        QColor lineColor;
        double lineWidth;
        double borderWidth;
    };
    using Segment = std::pair<ns::Point, ns::Point>;

    explicit VXGraduatedNDControlView(QWidget* parent = nullptr);

    // Settings of an angle read-out; stored only.
    bool angleOnlyAboveZero() const { return angleOnlyAboveZero_; }
    void setAngleOnlyAboveZero(bool v) { angleOnlyAboveZero_ = v; }
    bool invertAngleTitle() const { return invertAngleTitle_; }
    void setInvertAngleTitle(bool v) { invertAngleTitle_ = v; }
    double deltaAngleForShowing() const { return deltaAngleForShowing_; }
    void setDeltaAngleForShowing(double v) { deltaAngleForShowing_ = v; }

    // Vertical shift from the top: the centre goes to (0.5, 1 − shift).
    double shift() const { return shift_; }
    void setShift(double shift);
    void updateRelativePoint();
    using VXGradientControlView::setTilt;
    void setTilt(double tilt, bool needUpdateRelativeOrigin) override;

    static LineStyle outerLineStyle();
    static LineStyle middleLineStyle();
    // The two pieces of the middle line on either side of the centre handle, in view coordinates.
    std::pair<Segment, Segment> middleLineSegments();
    const QImage& centerControlImage();

protected:
    void commonInit() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void drawLine(class QPainter& painter, ns::Point from, ns::Point to, const LineStyle& style);

    bool angleOnlyAboveZero_ = true;
    bool invertAngleTitle_ = false;
    double shift_ = 0;
    double deltaAngleForShowing_ = 0;
    QImage centerControlImage_;
};

// The adjustable-gradient tool's control: in the move state as soon as it is placed in a view, so
// that hovering works without a first drawing drag.
class VXAdjustableGradientControlView : public VXGradientControlView {
public:
    using VXGradientControlView::VXGradientControlView;

protected:
    bool event(QEvent* event) override;
};
