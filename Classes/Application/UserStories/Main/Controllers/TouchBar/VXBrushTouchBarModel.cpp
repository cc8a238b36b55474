/*
 * Reads and writes the brush state straight through the attached settings and keeps no copy;
 * without settings it reads 0 and drops the write.
 */
#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXBrushTouchBarModel.h"

#include "Classes/Service/Services/VXToolSettings.h"

int64_t VXBrushTouchBarModel::drawState() const { return brushSettings() ? brushSettings()->drawState() : 0; }

double VXBrushTouchBarModel::brushRadius() const { return brushSettings() ? brushSettings()->brushRadius() : 0; }

void VXBrushTouchBarModel::updateBrushRadius(double radius) {
    if (brushSettings()) brushSettings()->setBrushRadius(radius);
}
