#pragma once

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QSlider>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Foundation/Formatters.h"

class QLabel;
class VXSSliderView;

// The track of the framework's slider: it draws the gradient or plain groove, the value fill and
// the knob, and turns presses and drags into positions (the pointer's place, not page steps).
// While pressed the application tracks the pointer (ns::Application::beginEventTracking).
class VXSSliderTrack : public QSlider {
public:
    explicit VXSSliderTrack(VXSSliderView& owner, QWidget* parent = nullptr);
    ~VXSSliderTrack() override;
    bool isTracking() const { return tracking_; }
    // The knob's centre for a position of the slider, in the track's coordinates.
    QPointF knobCentreForPosition(int position) const;
    // Lets the knob go as a release would (the slider was disabled or is going away).
    void endTracking();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int positionAt(double x) const;
    VXSSliderView& owner_;
    bool tracking_ = false;
    bool hovered_ = false;
};

// The framework's labelled slider: a title, a value text and a track between a minimum and a
// maximum, filled from a start value. The value text passes through validateStringValue()
// before it is shown; a move by the user goes through sliderDidChangeValue(), the end of a drag
// through sliderDidEndChangingValue().
class VXSSliderView : public QWidget {
public:
    explicit VXSSliderView(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setTitleString(const QString& title) { setTitle(title); }
    QString title() const;
    void setTitleFont(const QFont& font);
    void setValueFont(const QFont& font);
    QFont titleFont() const;
    QFont valueFont() const;
    // Greys the slider out; it ignores the pointer meanwhile.
    void setDisabled(bool disabled);
    bool isDisabled() const { return disabled_; }

    void setMinValue(double v);
    void setMaxValue(double v);
    void setMinimumValue(double v) { setMinValue(v); }
    void setMaximumValue(double v) { setMaxValue(v); }
    void setDefaultValue(double v);
    // Where the value fill starts; none fills from the default value.
    void setFillFromValue(double v) { setFillValueFrom(v); }
    void setFillValueFrom(std::optional<double> v);
    double minValue() const { return min_; }
    double maxValue() const { return max_; }
    double minimumValue() const { return min_; }
    double maximumValue() const { return max_; }
    double defaultValue() const { return defaultValue_; }
    double fillFromValue() const { return fillFromValue_.value_or(defaultValue_); }
    const std::optional<double>& fillValueFrom() const { return fillFromValue_; }
    double value() const { return value_; }
    // Sets the value as the program does (no user change).
    void setValue(double value);
    std::function<void(double)> valueDidChangeBlock;
    std::function<void(double)> valueDidEndChangingBlock;
    void setSliderDidChangeValueBlock(std::function<void(double)> block) { valueDidChangeBlock = std::move(block); }
    void setSliderDidEndChangingValueBlock(std::function<void(double)> block) { valueDidEndChangingBlock = std::move(block); }

    // Colours along the track instead of the plain groove (two at least), at positions 0...1
    // (spread evenly when none or not one per colour).
    void setGradientColors(std::vector<QColor> colors);
    const std::vector<QColor>& gradientColors() const { return gradientColors_; }
    void setGradientColorsPositions(std::vector<double> positions);
    const std::vector<double>& gradientColorsPositions() const { return gradientPositions_; }
    // The value text through the formatter; none: the value rounded to a whole number.
    void setNumberFormatter(std::shared_ptr<const ns::NumberFormatter> formatter);
    const std::shared_ptr<const ns::NumberFormatter>& numberFormatter() const { return formatter_; }
    // (to position, value) → mapped: the track shows and moves in mapped positions.
    void setValueMapper(std::function<double(bool, double)> mapper);
    // The knob grows while the pointer is over the track.
    void setShowKnobOnMouseInside(bool on);
    bool showKnobOnMouseInside() const { return showKnobOnMouseInside_; }
    void setValueFillEnabled(bool on);
    bool valueFillEnabled() const { return valueFillEnabled_; }
    void setHideValueWhenDefault(bool on);
    bool hideValueWhenDefault() const { return hideValueWhenDefault_; }
    void setApplyHalfPixelRoundingOnDraw(bool on);
    bool applyHalfPixelRoundingOnDraw() const { return halfPixelRounding_; }
    // Told true when the user takes the knob and false when it is let go.
    void setHighlightedCallback(std::function<void(bool)> callback) { highlightedCallback_ = std::move(callback); }
    const std::function<void(bool)>& highlightedCallback() const { return highlightedCallback_; }
    bool isHighlighted() const { return highlighted_; }
    // Shown over the track while the user drags.
    void setSlidingCursor(const std::optional<QCursor>& cursor);
    const std::optional<QCursor>& slidingCursor() const { return slidingCursor_; }

    // The text shown for the value now.
    QString valueText() const;
    QSlider* slider() const { return slider_; }
    VXSSliderTrack* track() const { return slider_; }

    // A move by the user: stores the value, shows it and calls valueDidChangeBlock.
    virtual void sliderDidChangeValue(double value);
    // The user let the knob go.
    virtual void sliderDidEndChangingValue();

    // Track positions (0...kSteps) and values.
    static constexpr int kSteps = 1000;
    double toValue(int position) const;
    int toPosition(double value) const;

protected:
    virtual QString validateStringValue(const QString& text) { return text; }
    void refreshValueText();

private:
    friend class VXSSliderTrack;
    void setHighlighted(bool on);
    void fitTitle();

    QLabel* title_;
    QLabel* valueLabel_;
    VXSSliderTrack* slider_;
    double min_ = 0, max_ = 100, defaultValue_ = 0, value_ = 0;
    std::optional<double> fillFromValue_;
    bool settingProgrammatically_ = false;
    bool disabled_ = false;
    std::vector<QColor> gradientColors_;
    std::vector<double> gradientPositions_;
    std::shared_ptr<const ns::NumberFormatter> formatter_;
    std::function<double(bool, double)> valueMapper_;
    bool showKnobOnMouseInside_ = true;
    bool valueFillEnabled_ = true;
    bool hideValueWhenDefault_ = false;
    bool halfPixelRounding_ = false;
    bool highlighted_ = false;
    std::function<void(bool)> highlightedCallback_;
    std::optional<QCursor> slidingCursor_;
};
