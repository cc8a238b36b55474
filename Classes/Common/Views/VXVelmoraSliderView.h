#pragma once

#include "Platform/VXServices/Qt/VXSSliderView.h"

// The labelled slider of the adjustment panels: an untouched slider at 0 shows no number.
class VXVelmoraSliderView : public VXSSliderView {
public:
    explicit VXVelmoraSliderView(QWidget* parent = nullptr);

    bool isChangedValue() const { return isChangedValue_; }
    void sliderDidChangeValue(double value) override;
    // After loading from an interface file.
    void awakeFromNib() { applyFonts(); }

protected:
    QString validateStringValue(const QString& text) override;

private:
    void applyFonts();
    bool isChangedValue_ = false;
};
