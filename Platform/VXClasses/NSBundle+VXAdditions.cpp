#include "Platform/VXClasses/NSBundle+VXAdditions.h"

#include "Platform/Foundation/Path.h"

namespace VXBundleAdditions {

const ns::Bundle& appBundle() { return ns::Bundle::mainBundle(); }

std::string vexaResourcesPath() {
    return ns::path::appendingPathComponent(appBundle().resourcePath(), "VEXAResources");
}

}  // namespace VXBundleAdditions
