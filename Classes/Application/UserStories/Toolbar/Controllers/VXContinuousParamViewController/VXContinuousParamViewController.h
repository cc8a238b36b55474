#pragma once

#include <QColor>
#include <memory>
#include <vector>

#include "Classes/Application/UserStories/Toolbar/Controllers/VXParamViewController/VXParamViewController.h"
#include "Platform/Foundation/Formatters.h"
#include "Platform/Foundation/Value.h"

class VXVelmoraSliderView;

// The slider of a parameter with continuous values. The slider works in the parameter's visible
// range (its visible bounds, else its own); every move by the user is one ordinary change of the
// parameter made while it is marked as in a continuous change, so that a whole drag, during
// which the application tracks the pointer, becomes one history step.
class VXContinuousParamViewController : public VXParamViewController {
public:
    // The catalogue's gradient colours ([red, green, blue, alpha] in 0...1 each).
    static std::vector<QColor> gradientColorsOf(const ns::Array& list);
    // The slider's formatter for the parameter's number format and multiplier; none without.
    static std::shared_ptr<ns::NumberFormatter> numberFormatterFor(const VXIPParameter& parameter);
    VXContinuousParamViewController();

    // While dragging, the preview shows the clipped dark (or bright) pixels with Alt held.
    bool handleBlackPixels() const { return handleBlackPixels_; }
    void setHandleBlackPixels(bool on);
    bool handleWhitePixels() const { return handleWhitePixels_; }
    void setHandleWhitePixels(bool on);

    VXVelmoraSliderView* sliderView() const { return sliderView_; }
    void configureSlider();
    void configureSliderValueBlocks();
    // The linear map between the parameter's range and the visible range. An empty range gives
    // no finite number, and a slider change then writes nothing.
    double visibleParamValueFromValue(double value) const;
    double paramValueFromVisibleValue(double value) const;
    // The disabled state last asked for by the hidden condition; shown once the view exists.
    bool isParameterDisabled() const { return disabled_; }

    void setHighlightedCallback(std::function<void(bool)> callback) override;
    void parameterValueDidChange(const ns::Notification&) override;
    void parameterDisable(const ns::Notification& n) override;
    void parameterDidChange() override { configureSlider(); }
    QSizeF preferredContentSize() const override { return {0, 20}; }

protected:
    void loadView() override;
    void viewDidLoad() override { configureSlider(); }

private:
    double visibleMin() const;
    double visibleMax() const;
    bool handleBlackPixels_ = false;
    bool handleWhitePixels_ = false;
    bool disabled_ = false;
    VXVelmoraSliderView* sliderView_ = nullptr;
};
