#pragma once

#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXBrushSettingsTouchBarModel.h"
#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXTouchBarMaskModelProtocol.h"
#include "Classes/Service/Services/VXToolSettings.h"

// The radial group's view model: whether the mask is shown.
class VXRadialTouchBarModel : public VXBrushSettingsTouchBarModel, public VXTouchBarMaskModelProtocol {
public:
    bool isShowMask() const override { return brushSettings() && brushSettings()->showMask(); }
};
