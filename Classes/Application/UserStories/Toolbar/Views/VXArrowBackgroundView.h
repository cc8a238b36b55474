#pragma once

#include <QRect>

#include "Platform/VXServices/Qt/VXSView.h"

// A coloured background over which the pointer is always the arrow, whatever lies below; its
// cursor area follows its bounds.
class VXArrowBackgroundView : public VXSView {
public:
    explicit VXArrowBackgroundView(QWidget* parent = nullptr);
    const QRect& trackingArea() const { return trackingArea_; }
    void updateTrackingAreas();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect trackingArea_;
};
