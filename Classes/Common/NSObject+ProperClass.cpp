/*
 * Derives the "VXCor" name for a class name and makes an object of that class if the registry has
 * it, otherwise of the class asked for.
 */
#include "Classes/Common/NSObject+ProperClass.h"

namespace VXProperClass {

std::string properClassName(const std::string& className) {
    // Without this test "VXCorDocument" would become "VXCorCorDocument", as its first "VX" would
    // be replaced again.
    if (className.find("VXCor") != std::string::npos) return className;
    const auto at = className.find("VX");
    if (at == std::string::npos) return className;
    std::string name = className;
    name.replace(at, 2, "VXCor");
    return name;
}

std::optional<std::string> properClass(const std::string& className) {
    const std::string name = properClassName(className);
    if (!VXClassRegistry::hasClass(name)) return std::nullopt;
    return name;
}

std::shared_ptr<VXObject> newSubclassInstance(const std::string& className) {
    const auto name = properClass(className);
    return name ? VXClassRegistry::makeInstance(*name) : nullptr;
}

std::shared_ptr<VXObject> newInstance(const std::string& className) {
    if (auto o = newSubclassInstance(className)) return o;
    return VXClassRegistry::makeInstance(className);
}

}  // namespace VXProperClass
