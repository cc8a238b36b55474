#pragma once

#include "Platform/VXServices/Qt/VXSMouseEventTrackingView.h"

// The split line of the compare view: an orange line with a one-point black edge on each side,
// with the left-right resize cursor. Presses and drags go to its delegate.
class VXSSplitLineView : public VXSMouseEventTrackingView {
public:
    explicit VXSSplitLineView(QWidget* parent = nullptr);

    // 0 draws across the view's full width.
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width);

protected:
    void commonInit() override;
    void leftMouseDown(QMouseEvent* event) override;
    void leftMouseDragged(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double lineWidth_ = 0;
};
