/*
 * Implements a slider whose value is a double while its track works in whole positions from 0 to
 * kSteps. A drag runs from pointer to position, through the valueChanged signal to toValue(), and
 * on to sliderDidChangeValue(), which stores and reports the value. Setting a value by program
 * goes the other way through toPosition(), with a flag that keeps the signal from counting as a
 * user change. The track holds a reference to its view and reads colours, fill and disabled state
 * from it while painting. Every drag that begins event tracking with the application must end it
 * again, on release, disabling or destruction.
 */
#include "Platform/VXServices/Qt/VXSSliderView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "Platform/AppKit/Qt/Application.h"

namespace {

constexpr double kKnobRadius = 4.5;
// Also the margin at both ends of the groove, so that the enlarged knob is not cut off at the
// first and last position.
constexpr double kKnobHoverRadius = 5.5;
constexpr double kGrooveHeight = 2.0;
const QColor kGrooveColor(90, 90, 90);
const QColor kFillColor(253, 184, 65);
const QColor kKnobColor(235, 235, 235);
// A disabled slider is drawn at this opacity over its background.
constexpr double kDisabledOpacity = 0.3;
const QColor kTextColor(187, 187, 187);
const QColor kDisabledTextColor(95, 95, 95);
// The columns of a titled slider's line.
constexpr int kTitleWidth = 90;
constexpr int kValueWidth = 32;

}  // namespace

// ---- track

VXSSliderTrack::VXSSliderTrack(VXSSliderView& owner, QWidget* parent) : QSlider(Qt::Horizontal, parent), owner_(owner) {
    setRange(0, VXSSliderView::kSteps);
    setMinimumHeight(int(std::ceil(2 * kKnobHoverRadius)) + 1);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

// This does not call endTracking(), which reports to the owner: as a child widget the track is
// deleted by the QWidget destructor, when the view's own members are already gone.
VXSSliderTrack::~VXSSliderTrack() {
    // A slider destroyed in the middle of a drag must not leave the application tracking.
    if (tracking_) ns::Application::sharedApplication().endEventTracking();
}

// On a track 211 wide the knob travels from 5.5 to 205.5, so position 250 lies at 55.5. The
// optional rounding snaps x to half pixels, for example 55.3 to 55.5.
QPointF VXSSliderTrack::knobCentreForPosition(int position) const {
    const double left = kKnobHoverRadius, right = width() - kKnobHoverRadius;
    const double f = std::clamp(double(position) / VXSSliderView::kSteps, 0.0, 1.0);
    double x = left + (right - left) * f;
    if (owner_.applyHalfPixelRoundingOnDraw()) x = std::round(x * 2) / 2;
    return {x, height() / 2.0};
}

// The inverse of knobCentreForPosition() without its rounding. A pointer dragged past either end
// stays at 0 or kSteps, and a track too narrow for any travel gives 0 instead of dividing by zero.
int VXSSliderTrack::positionAt(double x) const {
    const double left = kKnobHoverRadius, right = width() - kKnobHoverRadius;
    if (right <= left) return 0;
    return int(std::lround(std::clamp((x - left) / (right - left), 0.0, 1.0) * VXSSliderView::kSteps));
}

void VXSSliderTrack::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (owner_.isDisabled()) p.setOpacity(kDisabledOpacity);
    const double left = kKnobHoverRadius, right = width() - kKnobHoverRadius, cy = height() / 2.0;
    const QRectF groove(left, cy - kGrooveHeight / 2, std::max(0.0, right - left), kGrooveHeight);
    const auto& colors = owner_.gradientColors();
    if (colors.size() >= 2) {
        QLinearGradient g(groove.topLeft(), groove.topRight());
        const auto& positions = owner_.gradientColorsPositions();
        // Positions count only when there is one per colour. Otherwise three colours fall at 0,
        // 0.5 and 1; the check for two colours keeps that divisor above zero.
        const bool given = positions.size() == colors.size();
        for (std::size_t i = 0; i < colors.size(); ++i)
            g.setColorAt(std::clamp(given ? positions[i] : double(i) / double(colors.size() - 1), 0.0, 1.0), colors[i]);
        p.fillRect(groove, g);
    } else {
        p.fillRect(groove, kGrooveColor);
        if (owner_.valueFillEnabled()) {
            // The start goes through toPosition(), so a value mapper applies to it as well. The
            // value may lie on either side of the start, hence the min and max below.
            const double from = knobCentreForPosition(owner_.toPosition(owner_.fillFromValue())).x();
            const double to = knobCentreForPosition(value()).x();
            p.fillRect(QRectF(QPointF(std::min(from, to), groove.top()), QPointF(std::max(from, to), groove.bottom())), kFillColor);
        }
    }
    // During a drag the knob stays large even if the pointer leaves the track or growing on hover
    // is switched off.
    const double r = (tracking_ || (hovered_ && owner_.showKnobOnMouseInside())) ? kKnobHoverRadius : kKnobRadius;
    p.setPen(Qt::NoPen);
    p.setBrush(owner_.isDisabled() ? QColor(150, 150, 150) : kKnobColor);
    p.drawEllipse(knobCentreForPosition(value()), r, r);
}

void VXSSliderTrack::mousePressEvent(QMouseEvent* event) {
    if (owner_.isDisabled() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    tracking_ = true;
    ns::Application::sharedApplication().beginEventTracking();
    if (owner_.slidingCursor()) setCursor(*owner_.slidingCursor());
    owner_.setHighlighted(true);
    // The knob jumps to the pointer at once. This reports a value only if the position changes,
    // and after the highlight callback has run.
    setValue(positionAt(event->position().x()));
    update();
}

void VXSSliderTrack::mouseMoveEvent(QMouseEvent* event) {
    if (!tracking_) {
        event->ignore();
        return;
    }
    event->accept();
    setValue(positionAt(event->position().x()));
}

void VXSSliderTrack::mouseReleaseEvent(QMouseEvent* event) {
    if (!tracking_) {
        event->ignore();
        return;
    }
    event->accept();
    setValue(positionAt(event->position().x()));
    endTracking();
}

void VXSSliderTrack::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click puts the slider back to its default value, as one change by the user.
    if (owner_.isDisabled() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // The first call stores and reports the default as a user change, while setValue() then moves
    // the knob without reporting again. No drag starts here, so the release that follows is
    // ignored.
    owner_.sliderDidChangeValue(owner_.defaultValue());
    owner_.setValue(owner_.defaultValue());
    owner_.sliderDidEndChangingValue();
}

void VXSSliderTrack::endTracking() {
    if (!tracking_) return;
    // Cleared before the callbacks run, so that a callback which disables the slider does not end
    // the same drag twice.
    tracking_ = false;
    unsetCursor();
    owner_.setHighlighted(false);
    owner_.sliderDidEndChangingValue();
    ns::Application::sharedApplication().endEventTracking();
    update();
}

void VXSSliderTrack::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QSlider::enterEvent(event);
}

void VXSSliderTrack::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QSlider::leaveEvent(event);
}

// ---- slider view

VXSSliderView::VXSSliderView(QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), valueLabel_(new QLabel(this)), slider_(new VXSSliderTrack(*this, this)) {
    // One line: the title, the track, the value; a slider without a title is all track.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(title_);
    row->addWidget(slider_, 1);
    row->addWidget(valueLabel_);
    title_->setMinimumWidth(0);
    valueLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    valueLabel_->setFixedWidth(kValueWidth);
    QPalette text = palette();
    // Each colour group is set, so setDisabled() only has to switch the labels' enabled state to
    // change their colour.
    text.setColor(QPalette::Active, QPalette::WindowText, kTextColor);
    text.setColor(QPalette::Inactive, QPalette::WindowText, kTextColor);
    text.setColor(QPalette::Disabled, QPalette::WindowText, kDisabledTextColor);
    title_->setPalette(text);
    valueLabel_->setPalette(text);
    title_->hide();
    // Positions that setValue() sets are left out; the others come from the user and are converted
    // to values. With a range of 0 to 100 a drag therefore moves in steps of 0.1.
    QObject::connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        if (!settingProgrammatically_) sliderDidChangeValue(toValue(position));
    });
    // In the constructor this reaches the base validateStringValue(); a subclass's version first
    // applies at the next refresh.
    refreshValueText();
}

void VXSSliderView::setTitle(const QString& title) {
    title_->setText(title);
    title_->setVisible(!title.isEmpty());
    fitTitle();
}
// Titles share one width so the tracks line up; a longer one widens its own slider's title
// instead of being cut ("Filters Amou").
void VXSSliderView::fitTitle() {
    const QString text = title_->text();
    // A title 70 pixels wide gets the common 90, one of 120 gets 122.
    title_->setFixedWidth(text.isEmpty() ? 0 : std::max(kTitleWidth, title_->fontMetrics().horizontalAdvance(text) + 2));
}
QString VXSSliderView::title() const { return title_->text(); }
void VXSSliderView::setTitleFont(const QFont& font) {
    title_->setFont(font);
    fitTitle();
}
void VXSSliderView::setValueFont(const QFont& font) { valueLabel_->setFont(font); }
QFont VXSSliderView::titleFont() const { return title_->font(); }
QFont VXSSliderView::valueFont() const { return valueLabel_->font(); }

void VXSSliderView::setDisabled(bool disabled) {
    if (disabled == disabled_) return;
    disabled_ = disabled;
    // The labels grey out with the track; the track itself ignores presses while disabled.
    title_->setEnabled(!disabled);
    valueLabel_->setEnabled(!disabled);
    // The end of the drag is still reported, with the last value, as for a release.
    if (disabled && slider_->isTracking()) slider_->endTracking();
    slider_->update();
}

void VXSSliderView::setMinValue(double v) {
    min_ = v;
    // The value is not clamped to the new range, only its knob is placed anew: 150 with a maximum
    // of 100 stays 150 and shows at the right end.
    setValue(value_);
}
void VXSSliderView::setMaxValue(double v) {
    max_ = v;
    setValue(value_);
}
void VXSSliderView::setDefaultValue(double v) {
    defaultValue_ = v;
    refreshValueText();
    slider_->update();
}
void VXSSliderView::setFillValueFrom(std::optional<double> v) {
    fillFromValue_ = v;
    slider_->update();
}

void VXSSliderView::setGradientColors(std::vector<QColor> colors) {
    gradientColors_ = std::move(colors);
    slider_->update();
}
void VXSSliderView::setGradientColorsPositions(std::vector<double> positions) {
    gradientPositions_ = std::move(positions);
    slider_->update();
}
void VXSSliderView::setNumberFormatter(std::shared_ptr<const ns::NumberFormatter> formatter) {
    formatter_ = std::move(formatter);
    refreshValueText();
}
void VXSSliderView::setValueMapper(std::function<double(bool, double)> mapper) {
    valueMapper_ = std::move(mapper);
    setValue(value_);
}
void VXSSliderView::setShowKnobOnMouseInside(bool on) {
    showKnobOnMouseInside_ = on;
    slider_->update();
}
void VXSSliderView::setValueFillEnabled(bool on) {
    valueFillEnabled_ = on;
    slider_->update();
}
void VXSSliderView::setHideValueWhenDefault(bool on) {
    hideValueWhenDefault_ = on;
    refreshValueText();
}
void VXSSliderView::setApplyHalfPixelRoundingOnDraw(bool on) {
    halfPixelRounding_ = on;
    slider_->update();
}
void VXSSliderView::setSlidingCursor(const std::optional<QCursor>& cursor) {
    slidingCursor_ = cursor;
    // A drag under way takes the new cursor now; otherwise the next press picks it up.
    if (slider_->isTracking()) {
        if (cursor)
            slider_->setCursor(*cursor);
        else
            slider_->unsetCursor();
    }
}

void VXSSliderView::setHighlighted(bool on) {
    highlighted_ = on;
    if (highlightedCallback_) highlightedCallback_(on);
}

double VXSSliderView::toValue(int position) const {
    const double f = double(position) / double(kSteps);
    // The track is linear in mapped space. With a base 10 logarithm as mapper and a range of 1 to
    // 100, the ends map to 0 and 2, so position 500 gives 1, which maps back to 10.
    if (valueMapper_) {
        const double lo = valueMapper_(true, min_), hi = valueMapper_(true, max_);
        return valueMapper_(false, lo + (hi - lo) * f);
    }
    return min_ + (max_ - min_) * f;
}

int VXSSliderView::toPosition(double value) const {
    double lo = min_, hi = max_, v = value;
    if (valueMapper_) {
        lo = valueMapper_(true, min_);
        hi = valueMapper_(true, max_);
        v = valueMapper_(true, value);
    }
    // An empty or reversed range, a NaN bound or a value that maps to infinity puts the knob at 0;
    // the test is written so that NaN fails it too.
    if (!(hi > lo) || !std::isfinite(v)) return 0;
    return int(std::lround(std::clamp((v - lo) / (hi - lo), 0.0, 1.0) * kSteps));
}

void VXSSliderView::setValue(double value) {
    value_ = value;
    // QSlider emits valueChanged during setValue(), so the flag covers just that call. Without it
    // the value would come back rounded to a step: 33.333 in 0 to 100 sits at position 333 and
    // would return as 33.3.
    settingProgrammatically_ = true;
    slider_->setValue(toPosition(value));
    settingProgrammatically_ = false;
    refreshValueText();
    // The position may be unchanged, yet the fill start can have moved when the range or mapper
    // changed.
    slider_->update();
}

void VXSSliderView::sliderDidChangeValue(double value) {
    // Stored before the block runs, so value() already agrees with the argument. The knob is not
    // moved here.
    value_ = value;
    refreshValueText();
    if (valueDidChangeBlock) valueDidChangeBlock(value);
}

void VXSSliderView::sliderDidEndChangingValue() {
    if (valueDidEndChangingBlock) valueDidEndChangingBlock(value_);
}

QString VXSSliderView::valueText() const { return valueLabel_->text(); }

void VXSSliderView::refreshValueText() {
    // The comparison is exact, so a value merely close to the default is still shown. The empty
    // text passes through validateStringValue() too, which lets a subclass replace it.
    if (hideValueWhenDefault_ && value_ == defaultValue_) {
        valueLabel_->setText(validateStringValue(QString()));
        return;
    }
    // Without a formatter a value that is not finite shows as 0, since lround() has no defined
    // result for it.
    const QString text = formatter_ ? QString::fromStdString(formatter_->stringFromNumber(value_))
                                    : QString::number(std::isfinite(value_) ? std::lround(value_) : 0);
    valueLabel_->setText(validateStringValue(text));
}
