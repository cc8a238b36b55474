/*
 * Makes a new VXAdjustableGradientSettings on each call for the effect body, whose rows and button
 * come from the base class, and registers the controller class by macro.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXAdjustableGradientEffectViewController/VXAdjustableGradientEffectViewController.h"

#include "Classes/Service/Services/ToolSettings/VXFilterSettings.h"
#include "Platform/VXClasses/VXObject.h"

std::shared_ptr<VXFilterSettingsProtocol> VXAdjustableGradientEffectViewController::makeEffectSettings() const {
    return std::make_shared<VXAdjustableGradientSettings>();
}

VX_REGISTER_CLASS(VXAdjustableGradientEffectViewController)
