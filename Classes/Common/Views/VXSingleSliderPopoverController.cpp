#include "Classes/Common/Views/VXSingleSliderPopoverController.h"

#include "Platform/VXServices/Qt/VXSSliderView.h"

void VXSingleSliderPopoverController::loadView() {
    auto* slider = new VXSSliderView;
    slider_ = slider;
    // The slider takes its bounds as single-precision numbers.
    slider->setMinValue(float(minValue.value_or(0)));
    slider->setMaxValue(float(maxValue.value_or(100)));
    slider->setDefaultValue(float(defaultValue.value_or(0)));
    slider->setFillFromValue(fillFromValue.value_or(minValue.value_or(0)));
    slider->setValue(initialValue.value_or(defaultValue.value_or(0)));
    slider->valueDidChangeBlock = valueDidChangeBlock;
    if (width <= 0) width = 127;
    slider->setFixedWidth(int(width));
    slider->adjustSize();
    setView(slider);
}
