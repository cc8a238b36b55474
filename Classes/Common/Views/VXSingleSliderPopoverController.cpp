#include "Classes/Common/Views/VXSingleSliderPopoverController.h"

#include <QSlider>

#include "Classes/Common/Views/VXVelmoraSliderView.h"

void VXSingleSliderPopoverController::loadView() {
    auto* slider = new VXVelmoraSliderView;
    slider_ = slider;
    // The slider takes its bounds as single-precision numbers.
    if (minValue) slider->setMinValue(float(*minValue));
    if (maxValue) slider->setMaxValue(float(*maxValue));
    if (defaultValue) slider->setDefaultValue(float(*defaultValue));
    if (initialValue) slider->setValue(float(*initialValue));
    slider->setFillValueFrom(fillFromValue);
    slider->valueDidChangeBlock = valueDidChangeBlock;
    if (width == 0) width = 127;
    slider->setFixedWidth(int(width));
    slider->adjustSize();
    setView(slider);
    if (cursorUpdateBlock_) setCursorUpdateBlock(cursorUpdateBlock_);
}

void VXSingleSliderPopoverController::setCursorUpdateBlock(std::function<std::optional<QCursor>()> block) {
    cursorUpdateBlock_ = std::move(block);
    if (!slider_) return;
    slider_->valueDidChangeBlock = [this](double value) {
        if (valueDidChangeBlock) valueDidChangeBlock(value);
        updateSliderSlidingCursor();
    };
}

void VXSingleSliderPopoverController::updateSliderSlidingCursor() {
    if (cursorUpdateBlock_ && slider_) slider_->setSlidingCursor(cursorUpdateBlock_());
}

void VXSingleSliderPopoverController::updateSliderValue(double value) {
    if (slider_) slider_->setValue(value);
}

VXSuperPopoverController* VXSingleSliderPopoverController::superPopoverController() const {
    return slider_ ? VXSuperPopoverController::popoverControllerIfAvailable(slider_->window()) : nullptr;
}

void VXSingleSliderPopoverController::closePopover() {
    if (auto* popover = superPopoverController()) popover->closePopover(nullptr);
}

QRectF VXSingleSliderPopoverController::selectedItemRectForSuperPopover(VXSuperPopoverController& popover) {
    if (!slider_) return {};
    const float lo = float(minValue.value_or(0)), hi = float(maxValue.value_or(0));
    // An empty range has no place along the track: the arrow goes to its start.
    const float fraction = hi != lo ? (float(initialValue.value_or(lo)) - lo) / (hi - lo) : 0.0f;
    const double insets = popover.contentEdgeInsets.left + popover.contentEdgeInsets.right;
    double contentWidth = popover.contentSize().width();
    if (contentWidth <= 0) contentWidth = width + insets;
    QSlider* inner = slider_->slider();
    const double x = (contentWidth - insets) / contentWidth * double(fraction) * inner->width();
    return QRectF(inner->mapTo(slider_, QPointF(x, 0)), QSizeF(0, 0));
}
