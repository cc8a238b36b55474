#pragma once

#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QSlider;

// The framework's labelled slider: a title, a value text and a track between a minimum and a
// maximum, filled from a start value. The value text passes through validateStringValue()
// before it is shown; a move by the user goes through sliderDidChangeValue().
class VXSSliderView : public QWidget {
public:
    explicit VXSSliderView(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void setTitleFont(const QFont& font);
    void setValueFont(const QFont& font);
    QFont titleFont() const;
    QFont valueFont() const;
    void setDisabled(bool disabled);

    void setMinValue(double v);
    void setMaxValue(double v);
    void setDefaultValue(double v) { defaultValue_ = v; }
    void setFillFromValue(double v) { fillFromValue_ = v; }
    double minValue() const { return min_; }
    double maxValue() const { return max_; }
    double defaultValue() const { return defaultValue_; }
    double fillFromValue() const { return fillFromValue_; }
    double value() const { return value_; }
    // Sets the value as the program does (no user change).
    void setValue(double value);
    std::function<void(double)> valueDidChangeBlock;

    // The text shown for the value now.
    QString valueText() const;
    QSlider* slider() const { return slider_; }

    // A move by the user: stores the value, shows it and calls valueDidChangeBlock.
    virtual void sliderDidChangeValue(double value);

protected:
    virtual QString validateStringValue(const QString& text) { return text; }
    void refreshValueText();

private:
    static constexpr int kSteps = 1000;
    double toValue(int position) const;
    int toPosition(double value) const;

    QLabel* title_;
    QLabel* valueLabel_;
    QSlider* slider_;
    double min_ = 0, max_ = 100, defaultValue_ = 0, fillFromValue_ = 0, value_ = 0;
    bool settingProgrammatically_ = false;
};
