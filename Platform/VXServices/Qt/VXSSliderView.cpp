#include "Platform/VXServices/Qt/VXSSliderView.h"

#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <algorithm>
#include <cmath>

VXSSliderView::VXSSliderView(QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), valueLabel_(new QLabel(this)), slider_(new QSlider(Qt::Horizontal, this)) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(title_, 0, 0);
    grid->addWidget(valueLabel_, 0, 1, Qt::AlignRight);
    grid->addWidget(slider_, 1, 0, 1, 2);
    slider_->setRange(0, kSteps);
    QObject::connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        if (!settingProgrammatically_) sliderDidChangeValue(toValue(position));
    });
    refreshValueText();
}

void VXSSliderView::setTitle(const QString& title) { title_->setText(title); }
QString VXSSliderView::title() const { return title_->text(); }
void VXSSliderView::setTitleFont(const QFont& font) { title_->setFont(font); }
void VXSSliderView::setValueFont(const QFont& font) { valueLabel_->setFont(font); }
QFont VXSSliderView::titleFont() const { return title_->font(); }
QFont VXSSliderView::valueFont() const { return valueLabel_->font(); }
void VXSSliderView::setDisabled(bool disabled) { setEnabled(!disabled); }

void VXSSliderView::setMinValue(double v) {
    min_ = v;
    setValue(value_);
}
void VXSSliderView::setMaxValue(double v) {
    max_ = v;
    setValue(value_);
}

double VXSSliderView::toValue(int position) const { return min_ + (max_ - min_) * position / double(kSteps); }
int VXSSliderView::toPosition(double value) const {
    if (max_ <= min_) return 0;
    return int(std::lround(std::clamp((value - min_) / (max_ - min_), 0.0, 1.0) * kSteps));
}

void VXSSliderView::setValue(double value) {
    value_ = value;
    settingProgrammatically_ = true;
    slider_->setValue(toPosition(value));
    settingProgrammatically_ = false;
    refreshValueText();
}

void VXSSliderView::sliderDidChangeValue(double value) {
    value_ = value;
    refreshValueText();
    if (valueDidChangeBlock) valueDidChangeBlock(value);
}

QString VXSSliderView::valueText() const { return valueLabel_->text(); }

void VXSSliderView::refreshValueText() {
    valueLabel_->setText(validateStringValue(QString::number(std::lround(value_))));
}
