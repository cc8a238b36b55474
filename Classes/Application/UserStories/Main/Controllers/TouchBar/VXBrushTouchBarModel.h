#pragma once

#include <cstdint>

#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXBrushSettingsTouchBarModel.h"

// The brush group's view model: draw or erase, and the brush radius.
class VXBrushTouchBarModel : public VXBrushSettingsTouchBarModel {
public:
    // 0 draw, 1 erase (0 without settings).
    int64_t drawState() const;
    double brushRadius() const;
    void updateBrushRadius(double radius);
};
