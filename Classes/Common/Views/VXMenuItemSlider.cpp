#include "Classes/Common/Views/VXMenuItemSlider.h"

VXMenuItemSlider::VXMenuItemSlider(QString title) : VXAppStyleMenuItem(std::move(title), {}, {}) {}

QString VXMenuItemSlider::displayedValue() const {
    return numberFormatter_ ? numberFormatter_(sliderValue_) : QString::number(sliderValue_);
}

void VXMenuItemSlider::validate() {
    if (updateCallback_) updateCallback_(*this);
}

std::optional<QCursor> VXMenuItemSlider::sliderDidChange(double value) {
    sliderValue_ = value;
    return changeCallback_ ? changeCallback_(value) : std::nullopt;
}
