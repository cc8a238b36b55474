#pragma once

#include <QCursor>
#include <QRectF>
#include <functional>
#include <optional>

#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Platform/AppKit/Qt/ViewController.h"
#include "Platform/VXServices/Qt/VXSuperPopoverController.h"

// The content of a popover with one slider. Its values are set before the view loads; the view
// is as wide as `width` (127 when none was set). The popover's arrow points at the slider's
// starting value, whatever the value is later.
class VXSingleSliderPopoverController : public ns::ViewController, public VXSuperPopoverControllerDataSource {
public:
    std::optional<double> minValue, maxValue, defaultValue, fillFromValue, initialValue;
    std::function<void(double)> valueDidChangeBlock;
    double width = 0;

    VXVelmoraSliderView* sliderView() const { return slider_; }
    const std::function<std::optional<QCursor>()>& cursorUpdateBlock() const { return cursorUpdateBlock_; }
    // Takes over the slider's change callback: valueDidChangeBlock, then the cursor's update.
    // Reaches the slider only once the view has loaded (the callers present the popover first).
    void setCursorUpdateBlock(std::function<std::optional<QCursor>()> block);
    void updateSliderSlidingCursor();
    void updateSliderValue(double value);
    // Asks the popover showing this content to close; nothing when none does.
    void closePopover();
    VXSuperPopoverController* superPopoverController() const;

    // The arrow's tip: the starting value's place along the inner slider, in this view.
    QRectF selectedItemRectForSuperPopover(VXSuperPopoverController& popover) override;

protected:
    void loadView() override;

private:
    VXVelmoraSliderView* slider_ = nullptr;
    std::function<std::optional<QCursor>()> cursorUpdateBlock_;
};
