/*
 * Reads one preset from its dictionary and tests ISO speeds against it; absent keys become 0 or an
 * empty string instead of an error.
 */
#include "Classes/Application/UserStories/Option/Controllers/VXDenoiseModeViewController/VXDenoisePreset.h"

namespace {

const ns::Value* entry(const ns::Dictionary& info, const char* key) {
    const auto it = info.find(key);
    return it == info.end() ? nullptr : &it->second;
}

int64_t integer(const ns::Dictionary& info, const char* key) {
    const ns::Value* v = entry(info, key);
    return v ? v->integerValue() : 0;
}

std::string text(const ns::Dictionary& info, const char* key) {
    const ns::Value* v = entry(info, key);
    return v ? v->stringValue() : std::string();
}

}  // namespace

VXDenoisePreset::VXDenoisePreset(const ns::Dictionary& info)
    : name_(text(info, "Name")),
      identifier_(text(info, "identifier")),
      isoMin_(integer(info, "ISOMinValue")),
      isoMax_(integer(info, "ISOMaxValue")),
      isoAppleMin_(integer(info, "ISOAppleMinValue")),
      isoAppleMax_(integer(info, "ISOAppleMaxValue")),
      discreteValue_(integer(info, "discreteValue")) {
    // Kept whole and not interpreted here; without the key the value stays as default-constructed.
    if (const ns::Value* effects = entry(info, "Effects")) effectsInfo_ = *effects;
}

bool VXDenoisePreset::coversISO(double iso, bool appleCamera) const {
    const double lo = double(appleCamera ? isoAppleMin_ : isoMin_);
    const double hi = double(appleCamera ? isoAppleMax_ : isoMax_);
    // A range absent from the list reads 0 to 0. The first test keeps it from matching a photo of
    // unknown speed, which is looked up as ISO 0.
    return lo != hi && lo <= iso && iso <= hi;
}
