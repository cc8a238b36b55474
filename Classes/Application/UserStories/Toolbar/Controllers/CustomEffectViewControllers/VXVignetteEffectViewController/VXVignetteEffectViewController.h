#pragma once

#include <QPointer>

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXSegmentModeEffectViewController/VXSegmentModeEffectViewController.h"
#include "Classes/Common/Views/VXContainer.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/Foundation/NotificationCenter.h"

// The body of a vignette filter: the style, amount, size, roundness, feather, inner light and
// crop-mode controls and the button of VXModeVingette, in which a click on the canvas places the
// vignette's centre. Only the announcements of this panel's own effect move it. Main thread only.
class VXVignetteEffectViewController : public VXSegmentModeEffectViewController {
public:
    static constexpr double kHeight = 218;
    static constexpr const char* kCenterAdjustedActionName = "Vignette: Center adjusted";

    ~VXVignetteEffectViewController() override;

    VXMode modeForEffect() const override { return VXModeVingette; }
    std::shared_ptr<VXFilterSettingsProtocol> makeEffectSettings() const override;
    QSizeF preferredContentSize() const override { return {0, kHeight}; }
    void setViewModel(const std::shared_ptr<VXEffectViewModel>& viewModel) override;

    void configureView();
    // The canvas stored a new centre in the mode's settings: one history step, the offsets
    // written (the canvas's y grows downwards, the effect's upwards) and the mode left.
    void validateOffset(const ns::Notification& notification);

    VXContainer* styleContainer() const { return styleContainer_; }
    VXContainer* cropModeContainer() const { return cropModeContainer_; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    QPointer<VXContainer> styleContainer_, amountContainer_, sizeContainer_, roundnessContainer_, featherContainer_,
        brightnessContainer_, cropModeContainer_;
    ns::Observation offsetObservation_;
};
