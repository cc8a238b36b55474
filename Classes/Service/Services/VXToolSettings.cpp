#include "Classes/Service/Services/VXToolSettings.h"

#include "Classes/Common/VXNotificationNames.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/VXObject.h"

namespace {
void post(const char* name, const void* settings) { ns::NotificationCenter::defaultCenter().post(name, settings); }
}  // namespace

void VXCloneAndStampSettings::setEraseMode(bool erase) {
    if (erase == eraseMode_) return;
    eraseMode_ = erase;
    post(kVXCloneAndStampEraseModeDidChange, vxIdentity(this));
}

void VXCloneAndStampSettings::setBrushRadius(double radius) {
    if (radius == brushRadius_) return;
    brushRadius_ = radius;
    post(kVXCloneAndStampBrushRadiusDidChange, vxIdentity(this));
}

void VXEraseSettings::setDrawMode(int64_t mode) {
    if (mode == drawMode_) return;
    drawMode_ = mode;
    post(kVXEraseSettingsModeDidChangeNotification, vxIdentity(this));
}

void VXEraseSettings::setBrushRadius(double radius) {
    brushRadius_ = radius;
    post(VXCursorDidChangeNotification, vxIdentity(this));
}
