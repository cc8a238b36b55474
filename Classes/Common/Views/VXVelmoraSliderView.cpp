#include "Classes/Common/Views/VXVelmoraSliderView.h"

VXVelmoraSliderView::VXVelmoraSliderView(QWidget* parent) : VXSSliderView(parent) {
    applyFonts();
    refreshValueText();  // the base showed its text before this class's hook was in place
}

void VXVelmoraSliderView::applyFonts() {
    const QFont font("DejaVu Sans", 11);  // "SF UI Text Regular"
    setTitleFont(font);
    setValueFont(font);
}

void VXVelmoraSliderView::sliderDidChangeValue(double value) {
    VXSSliderView::sliderDidChangeValue(value);
    isChangedValue_ = true;
    refreshValueText();
}

QString VXVelmoraSliderView::validateStringValue(const QString& text) {
    if (!isChangedValue_ && text.toDouble() == 0) return QString();
    return text;
}
