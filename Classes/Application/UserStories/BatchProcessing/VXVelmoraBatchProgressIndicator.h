#pragma once

#include "Platform/VXServices/Qt/VXBatchProgressIndicator.h"

// The processing step's bar: a rounded track in progressColor, filled from the left.
class VXVelmoraBatchProgressIndicator : public VXBatchProgressIndicator {
public:
    explicit VXVelmoraBatchProgressIndicator(QWidget* parent = nullptr);
    QColor progressColor() const { return progressColor_; }
    void setProgressColor(const QColor& c) {
        progressColor_ = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor progressColor_ = QColor(0x12, 0x16, 0x1B);
};
