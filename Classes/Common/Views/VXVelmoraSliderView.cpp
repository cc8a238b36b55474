#include "Classes/Common/Views/VXVelmoraSliderView.h"

#include "Classes/Common/Categories/NSFont+VXSystemFaces.h"

VXVelmoraSliderView::VXVelmoraSliderView(QWidget* parent) : VXSSliderView(parent) {
    applyFonts();
    refreshValueText();  // the base showed its text before this class's hook was in place
}

void VXVelmoraSliderView::applyFonts() {
    const QFont font = VXSystemFaces::fontWithName("SF UI Text Regular", 11);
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
