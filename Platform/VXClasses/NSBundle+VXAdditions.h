#pragma once

#include <string>

#include "Platform/Foundation/Bundle.h"

namespace VXBundleAdditions {

// The bundle of the application's resources: "Resources" beside the binaries.
const ns::Bundle& appBundle();
// The image library's own resources, inside the application's.
std::string vexaResourcesPath();

}  // namespace VXBundleAdditions
