/*
 * Answers from the attached brush settings, and with false when there are none.
 */
#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXGradientTouchBarModel.h"

#include "Classes/Service/Services/VXToolSettings.h"

bool VXGradientTouchBarModel::isShowMask() const { return brushSettings() && brushSettings()->showMask(); }
