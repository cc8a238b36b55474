#pragma once

#include <optional>
#include <string>

#include "Platform/Foundation/Bundle.h"

namespace VXBundleAdditions {

// The bundle of the application's resources: "Resources" beside the binaries.
const ns::Bundle& appBundle();
// The image library's own resources, inside the application's.
std::string vexaResourcesPath();
// The dictionary of the bundle's resource "<name>.plist"; nothing when it is missing or is not
// a dictionary.
std::optional<ns::Dictionary> dictionaryFromPlistNamed(const ns::Bundle& bundle, const std::string& name);
// The application's shown name ("CFBundleName" of the application's bundle, "CorvaneHDR" without one).
std::string appName();
// The text with every "<AppName>" placeholder of the interface's texts replaced by `appName()`.
std::string replacingAppName(std::string text);

}  // namespace VXBundleAdditions
