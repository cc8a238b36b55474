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
    return ns::path::appendingPathComponent(presetsFolderPath(), VXBatchOptions::properFileNameFromName(name, 0) + "." +
                                                                    kVXBatchOptionsPresetExtension);
}

bool VXBatchOptionsViewController::saveBatchOptionsPreset(const std::string& name) {
    if (!ns::FileManager::defaultManager().createDirectoryAtPath(presetsFolderPath(), true)) return false;
    return batchOptions_.writeToFile(presetPathForName(name));
}
