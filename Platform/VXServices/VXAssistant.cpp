/*
 * Joins a fixed folder name to the application support directory and requests the folder's
 * creation on each call, returning the path whatever the outcome.
 */
#include "Platform/VXServices/VXAssistant.h"

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"

std::string VXAssistant::vxAppContainerFolderName() { return "CorvaneHDR2018"; }

std::string VXAssistant::vxAppContainerPath() {
    const std::string p =
        ns::path::appendingPathComponent(ns::FileManager::applicationSupportDirectory(), vxAppContainerFolderName());
    ns::FileManager::defaultManager().createDirectoryAtPath(p, true);
    return p;
}
