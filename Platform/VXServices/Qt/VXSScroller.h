#pragma once

#include <QColor>
#include <QScrollBar>

#include "Platform/VXServices/Qt/VXSuperMenuSettings.h"

class QAbstractScrollArea;

// A thin overlay-style scroller: a rounded knob in a slot, drawn without arrows.
class VXSScroller : public QScrollBar {
public:
    explicit VXSScroller(Qt::Orientation orientation, QWidget* parent = nullptr);

    double cornerRadius = 5;
    QColor knobColor = QColor(255, 255, 255, 51);
    double scrollerWidth = 3;
    double knobSlotWidth = 3;
    void setCornerRadius(double r) { cornerRadius = r; }
    void setKnobColor(const QColor& c) { knobColor = c; }
    void setScrollerWidth(double w);
    void setKnobSlotWidth(double w) { knobSlotWidth = w; }

    // The scroll view's scroller insets (top, left, bottom, right); the scroller keeps clear of
    // them along its length.
    static void setScrollerInsets(QAbstractScrollArea* scrollView, const VXEdgeInsets& insets);
    static VXEdgeInsets scrollerInsets(const QAbstractScrollArea* scrollView);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};
