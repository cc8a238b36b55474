/*
 * Builds an extended menu item and gives it a new settings object holding the application's item
 * look.
 */
#include "VXSharedClasses/VXAppStyleMenuItem.h"

#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

VXAppStyleMenuItem::VXAppStyleMenuItem(QString title, QString imageName, Action action)
    : VXExtendedSuperMenuItem(std::move(title), std::move(imageName), std::move(action)) {
    setSettings(VXSuperMenuItemSettingsApplicationStyle::applicationStyle());
}
