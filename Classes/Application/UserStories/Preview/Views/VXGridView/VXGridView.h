#pragma once

#include <QWidget>

#include "Platform/Foundation/Geometry.h"

// The overlay grid of the canvas: light lines every 40 points, symmetric about the view's centre,
// each with a dark shadow line beside it.
class VXGridView : public QWidget {
public:
    static constexpr double kStep = 40;

    explicit VXGridView(QWidget* parent = nullptr);

    // Kept for the tool overlays, which hide the grid during a zoom and restore it afterwards.
    bool isVisibleBeforeZoom() const { return isVisibleBeforeZoom_; }
    void setIsVisibleBeforeZoom(bool visible) { isVisibleBeforeZoom_ = visible; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawGrid(class QPainter& painter);
    void drawHorisontalByStep(QPainter& painter, double step);
    void drawVerticalByStep(QPainter& painter, double step);
    // p and q in view coordinates (y up).
    void drawLineFromPoint(QPainter& painter, ns::Point p, ns::Point q, ns::Point outerOffset);

    bool isVisibleBeforeZoom_ = false;
};
