/*
 * Declares the touch-bar group that holds a radius slider and a draw and an erase button. The
 * controller owns all three through shared pointers and lends them out as raw ones.
 */
#pragma once

#include <memory>

#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXTouchBarButton.h"
#include "Classes/Common/VXVelAbstractViewController.h"
#include "Platform/AppKit/TouchBar.h"
#include "Platform/AppKit/TouchBarButton.h"

// The brush group: draw or erase, and the brush size. Its view model is a VXBrushTouchBarModel.
class VXBrushTouchBarController : public VXVelAbstractViewController {
public:
    VXBrushTouchBarController();

    // Borrowed pointer: it must not be kept longer than the slider's owner lives.
    ns::TouchBarSlider* brushRadiusSlider() const { return brushRadiusSlider_.get(); }
    VXTouchBarButton* brushStateDrawButton() const { return brushStateDrawButton_.get(); }
    VXTouchBarButton* brushStateEraseButton() const { return brushStateEraseButton_.get(); }

    void onSize(ns::TouchBarSlider& slider);
    void reloadUI() override;

    static ns::RGBAColor highlightColor() { return ns::RGBAColor::fromRGB255(242, 162, 23); }

private:
    std::shared_ptr<ns::TouchBarSlider> brushRadiusSlider_ = std::make_shared<ns::TouchBarSlider>();
    // Unlike the slider, these two start out null, so their getters return null until something
    // assigns them.
    std::shared_ptr<VXTouchBarButton> brushStateDrawButton_, brushStateEraseButton_;
};
