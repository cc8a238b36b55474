#include "Classes/Service/Services/VXToolSettings.h"

#include "Classes/Common/VXNotificationNames.h"
#include "Platform/Foundation/NotificationCenter.h"

void VXBrushSettings::setShowMask(bool show) {
    if (show == showMask_) return;
    showMask_ = show;
    ns::NotificationCenter::defaultCenter().post(kVXBrushSettingsShowMaskDidChangeNotification, this);
}
