#pragma once

#include <functional>
#include <optional>

#include "Platform/AppKit/Qt/ViewController.h"

class VXSSliderView;

// The content of a popover with one slider. Its values are set before the view loads; the view
// is as wide as `width` (127 when none was set).
class VXSingleSliderPopoverController : public ns::ViewController {
public:
    std::optional<double> minValue, maxValue, defaultValue, fillFromValue, initialValue;
    std::function<void(double)> valueDidChangeBlock;
    double width = 0;

    VXSSliderView* sliderView() const { return slider_; }

protected:
    void loadView() override;

private:
    VXSSliderView* slider_ = nullptr;
};
