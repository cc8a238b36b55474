/*
 * Gives the sun-rays panel a new settings object for its mode on each call and registers the
 * class; its layout comes from the base class.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXSunLightRaysEffectViewController/VXSunLightRaysEffectViewController.h"

#include "Classes/Service/Services/ToolSettings/VXFilterSettings.h"
#include "Platform/VXClasses/VXObject.h"

std::shared_ptr<VXFilterSettingsProtocol> VXSunLightRaysEffectViewController::makeEffectSettings() const {
    return std::make_shared<VXSunLightRaysSettings>();
}

VX_REGISTER_CLASS(VXSunLightRaysEffectViewController)
