/*
 * Reads a property list into a dictionary once and answers numeric limits from it, turning
 * whatever cannot serve as a limit into kNoLimit.
 */
#include "VXCore/Settings/VXLayerSettings.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"

const VXLayerSettings& VXLayerSettings::settings() {
    static const std::shared_ptr<VXLayerSettings> shared =
        initWithFilePath(VXBundleAdditions::appBundle().pathForResource("VXLayerSettings", "plist"));
    return *shared;
}

std::shared_ptr<VXLayerSettings> VXLayerSettings::initWithFilePath(const std::string& path) {
    auto made = std::make_shared<VXLayerSettings>();
    if (!path.empty())
        if (auto value = ns::PropertyListSerialization::propertyListWithContentsOfFile(path))
            if (const ns::Dictionary* d = value->asDictionary()) made->settingsDic_ = *d;
    return made;
}

uint64_t VXLayerSettings::unsignedIntegerForKey(const std::string& key) const {
    const ns::Value* v = settingsDic_ ? ns::find(*settingsDic_, key) : nullptr;
    if (!v) return kNoLimit;
    if (const int64_t* i = v->asInteger()) return *i < 0 ? kNoLimit : uint64_t(*i);
    // The negated test also catches NaN. A value of 2.9 gives 2, and values from 2 to the power of
    // 64 upwards, which would not fit the cast, mean no limit.
    if (const double* d = v->asReal()) return !(*d >= 0) || *d >= 18446744073709551615.0 ? kNoLimit : uint64_t(*d);
    if (const bool* b = v->asBool()) return *b ? 1 : 0;
    return kNoLimit;
}
