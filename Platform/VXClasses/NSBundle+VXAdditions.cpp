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

std::string appName() {
    const ns::Dictionary info = appBundle().infoDictionary();
    const ns::Value* name = ns::find(info, "CFBundleName");
    return name && name->asString() && !name->asString()->empty() ? *name->asString() : std::string("CorvaneHDR");
}

std::string replacingAppName(std::string text) {
    static constexpr std::string_view placeholder = "<AppName>";
    const std::string name = appName();
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + name.size()))
        text.replace(at, placeholder.size(), name);
    return text;
}

}  // namespace VXBundleAdditions
