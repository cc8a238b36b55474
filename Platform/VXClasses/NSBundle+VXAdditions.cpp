#include "Platform/VXClasses/NSBundle+VXAdditions.h"

#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"

namespace VXBundleAdditions {

const ns::Bundle& appBundle() { return ns::Bundle::mainBundle(); }

std::string vexaResourcesPath() {
    return ns::path::appendingPathComponent(appBundle().resourcePath(), "VEXAResources");
}

std::optional<ns::Dictionary> dictionaryFromPlistNamed(const ns::Bundle& bundle, const std::string& name) {
    const std::string p = bundle.pathForResource(name, "plist");
    if (p.empty()) return std::nullopt;
    auto v = ns::PropertyListSerialization::propertyListWithContentsOfFile(p);
    if (!v || !v->asDictionary()) return std::nullopt;
    return *v->asDictionary();
}

}  // namespace VXBundleAdditions
