/*
 * Holds the options being edited and passes them to the start callback, or reports Back through
 * the cancel callback. Saving goes through presetPathForName, which turns the typed name into a
 * file inside the folder given by presetsFolderPath; a subclass that overrides that folder moves
 * the saved files too.
 */
#include "Platform/VXServices/Qt/VXBatchOptionsViewController.h"

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/VXServices/VXAssistant.h"

VXBatchOptionsViewController::VXBatchOptionsViewController() : batchOptions_(newBatchOptions()) {}

void VXBatchOptionsViewController::startButtonPressed() {
    if (startCallback_) startCallback_(batchOptions_);
}

void VXBatchOptionsViewController::backButtonPressed() {
    if (cancelCallback_) cancelCallback_();
}

std::string VXBatchOptionsViewController::presetsFolderPath() const {
    return ns::path::appendingPathComponent(VXAssistant::vxAppContainerPath(), "BatchOptionsPresets");
}

std::string VXBatchOptionsViewController::presetPathForName(const std::string& name) const {
    std::string file = VXBatchOptions::safeFileName(name, 0);
    // A set's name is read back from its file name, so the trailing spaces a user typed stay.
    const size_t typedEnd = name.find_last_not_of(' ');
    // Spaces go back on only if they made no difference to the safe name. If "Soft " and "Soft"
    // both give "Soft", the file becomes "Soft "; a name of spaces alone has no typedEnd and is
    // left as safeFileName made it.
    if (typedEnd != std::string::npos && file == VXBatchOptions::safeFileName(name.substr(0, typedEnd + 1), 0))
        file += name.substr(typedEnd + 1);
    return ns::path::appendingPathComponent(presetsFolderPath(), file + "." + kVXBatchOptionsPresetExtension);
}

bool VXBatchOptionsViewController::saveBatchOptionsPreset(const std::string& name) {
    // The folder must exist before the write, so failing to create it ends the save.
    if (!ns::FileManager::defaultManager().createDirectoryAtPath(presetsFolderPath(), true)) return false;
    return batchOptions_.writeToFile(presetPathForName(name));
}
