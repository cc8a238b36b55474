#pragma once

#include <QCursor>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "Classes/Common/VXSliderValues.h"
#include "VXSharedClasses/VXAppStyleMenuItem.h"

// A popover-menu row with a titled slider. The update callback refreshes the value whenever the
// menu validates the item; the change callback takes a new value from the slider and may answer
// the cursor to show while sliding.
class VXMenuItemSlider : public VXAppStyleMenuItem {
public:
    using UpdateCallback = std::function<void(VXMenuItemSlider&)>;
    using ChangeCallback = std::function<std::optional<QCursor>(double)>;
    using NumberFormatter = std::function<QString(double)>;

    explicit VXMenuItemSlider(QString title = {});

    const QString& sliderTitle() const { return title(); }
    double sliderValue() const { return sliderValue_; }
    void setSliderValue(double v) { sliderValue_ = v; }
    const VXSliderValues& sliderParam() const { return sliderParam_; }
    void setSliderParam(VXSliderValues v) { sliderParam_ = v; }
    int64_t sliderType() const { return sliderType_; }
    void setSliderType(int64_t t) { sliderType_ = t; }
    const NumberFormatter& numberFormatter() const { return numberFormatter_; }
    void setNumberFormatter(NumberFormatter f) { numberFormatter_ = std::move(f); }
    void setUpdateCallback(UpdateCallback c) { updateCallback_ = std::move(c); }
    void setChangeCallback(ChangeCallback c) { changeCallback_ = std::move(c); }

    // The value as the slider shows it: through the formatter when there is one.
    QString displayedValue() const;
    void validate() override;
    // The slider moved to the value: stored, then handed to the change callback.
    std::optional<QCursor> sliderDidChange(double value);
    // The value at a horizontal position of the row: the track runs between the margins.
    double valueAtPosition(double x, const QRectF& row) const;

    double controlRowHeight() const override { return 44; }
    void paintControlRow(QPainter& painter, const QRectF& row) const override;
    void trackControlRow(QWidget* view, const QPointF& position, const QRectF& row) override;

private:
    double sliderValue_ = 0;
    VXSliderValues sliderParam_{0, 100, 0};
    int64_t sliderType_ = 0;
    NumberFormatter numberFormatter_;
    UpdateCallback updateCallback_;
    ChangeCallback changeCallback_;
};
