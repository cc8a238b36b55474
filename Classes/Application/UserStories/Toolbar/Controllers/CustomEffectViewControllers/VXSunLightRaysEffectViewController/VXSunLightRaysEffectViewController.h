#pragma once

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXSegmentModeEffectViewController/VXOutlineOperationEffectViewController.h"
#include "Classes/Service/Services/VXModes.h"

// The body of a sun-rays filter: the effect's rows and the button of VXModeSunLightRays, in which the
// sun's place ("X", "Y") is moved on the canvas. Main thread only.
class VXSunLightRaysEffectViewController : public VXOutlineOperationEffectViewController {
public:
    static constexpr double kButtonRowHeight = 29;
    VXSunLightRaysEffectViewController()
        : VXOutlineOperationEffectViewController("VXSunLightRaysEffectViewController", "Set Sun Position", kButtonRowHeight, 0) {}
    VXMode modeForEffect() const override { return VXModeSunLightRays; }
    std::shared_ptr<VXFilterSettingsProtocol> makeEffectSettings() const override;
};
