/*
 * Keeps a touch-bar view model subscribed to one brush settings object at a time and passes its
 * changes on.
 */
#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXBrushSettingsTouchBarModel.h"

#include "Classes/Service/Services/VXToolSettings.h"

void VXBrushSettingsTouchBarModel::setBrushSettings(VXBrushSettings* settings) {
    // Setting the same object again must not register a second time.
    if (settings == brushSettings_) return;
    if (brushSettings_) brushSettings_->removeObserver(this);
    brushSettings_ = settings;
    if (brushSettings_) brushSettings_->addObserver(shared_from_this());
}

void VXBrushSettingsTouchBarModel::handleChangesWith(VXAbstractModel& model) {
    if (!brushSettings_ || &model != static_cast<VXAbstractModel*>(brushSettings_)) return;
    notifyAboutChanges();
}
