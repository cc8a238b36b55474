#pragma once

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXSegmentModeEffectViewController/VXOutlineOperationEffectViewController.h"
#include "Classes/Service/Services/VXModes.h"

// The body of the adjustable and the neutral-density graduated filters: the effect's rows and the
// button of VXModeAdjGradient, which hands the effect to the active filter model as its top-bottom effect
// so that the canvas handles move its rotation, shifts and blend. Main thread only.
class VXAdjustableGradientEffectViewController : public VXOutlineOperationEffectViewController {
public:
    static constexpr double kButtonRowTopSpace = 16, kButtonRowHeight = 40;
    VXAdjustableGradientEffectViewController()
        : VXOutlineOperationEffectViewController("VXAdjustableGradientEffectViewController", "Place Gradient", kButtonRowHeight,
                                                 kButtonRowTopSpace) {}
    VXMode modeForEffect() const override { return VXModeAdjGradient; }
    std::shared_ptr<VXFilterSettingsProtocol> makeEffectSettings() const override;
};
