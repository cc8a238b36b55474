#include "Platform/VXServices/VXServiceUtils.h"

#include "Platform/VXClasses/NSBundle+VXAdditions.h"

ns::Dictionary VXServiceUtils::externalProperties() {
    return VXBundleAdditions::dictionaryFromPlistNamed(VXBundleAdditions::appBundle(), "ExternalProperties")
        .value_or(ns::Dictionary());
}
