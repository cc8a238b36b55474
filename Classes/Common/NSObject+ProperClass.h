#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Platform/VXClasses/VXObject.h"

// Product classes: a generic class "VX…" may have a product subclass "VXCor…", which is made in
// its place when it exists.
namespace VXProperClass {

// "VXDocument" → "VXCorDocument": the first "VX" becomes "VXCor"; a name that already holds
// "VXCor", or holds no "VX", stays as it is.
std::string properClassName(const std::string& className);
// The name of the product class when one is registered under it.
std::optional<std::string> properClass(const std::string& className);
std::shared_ptr<VXObject> newSubclassInstance(const std::string& className);
// The product class's object, else one of the class itself (nothing when neither is known).
std::shared_ptr<VXObject> newInstance(const std::string& className);

template <class T>
std::shared_ptr<T> newInstanceAs(const std::string& className) {
    return std::dynamic_pointer_cast<T>(newInstance(className));
}

}  // namespace VXProperClass
