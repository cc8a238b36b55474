#pragma once

#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXBrushSettingsTouchBarModel.h"
#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXTouchBarMaskModelProtocol.h"

// The gradient group's view model: whether the mask is shown.
class VXGradientTouchBarModel : public VXBrushSettingsTouchBarModel, public VXTouchBarMaskModelProtocol {
public:
    bool isShowMask() const override;
};
