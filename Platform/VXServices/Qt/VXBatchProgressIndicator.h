#pragma once

#include <QColor>
#include <QWidget>

// A flat bar filled from the left in proportion to currentValue between minValue and maxValue.
class VXBatchProgressIndicator : public QWidget {
public:
    explicit VXBatchProgressIndicator(QWidget* parent = nullptr) : QWidget(parent) {}

    double minValue() const { return minValue_; }
    void setMinValue(double v) { minValue_ = v; update(); }
    double maxValue() const { return maxValue_; }
    void setMaxValue(double v) { maxValue_ = v; update(); }
    double currentValue() const { return currentValue_; }
    void setCurrentValue(double v) { currentValue_ = v; update(); }
    QColor fillColor() const { return fillColor_; }
    void setFillColor(const QColor& c) { fillColor_ = c; update(); }
    // 0 to 1; an empty or reversed range reads 0.
    double fraction() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double minValue_ = 0, maxValue_ = 1, currentValue_ = 0;
    QColor fillColor_ = QColor(0x2f, 0x8f, 0xe8);
};
