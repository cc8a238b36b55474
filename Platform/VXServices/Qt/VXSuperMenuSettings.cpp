/*
 * Makes a new object with the default look on each call, so changing one owner's settings leaves
 * others alone.
 */
#include "Platform/VXServices/Qt/VXSuperMenuSettings.h"

std::shared_ptr<VXSuperMenuItemSettings> VXSuperMenuItemSettings::defaultSettings() {
    return std::make_shared<VXSuperMenuItemSettings>();
}

std::shared_ptr<VXSuperMenuSettings> VXSuperMenuSettings::defaultSettings() {
    return std::make_shared<VXSuperMenuSettings>();
}
