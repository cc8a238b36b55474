#pragma once

#include <cstdint>
#include <string>

#include "Platform/Foundation/Value.h"

// One strength preset of the denoise tool, as "BundleDenoisePresetInfo.plist" lists it: its ISO
// ranges (for Apple's cameras and for the others), the level it gives the noise reduction and
// the effect chain it hands it. Read-only; a missing number reads 0.
class VXDenoisePreset {
public:
    explicit VXDenoisePreset(const ns::Dictionary& info);

    const std::string& name() const { return name_; }
    const std::string& identifier() const { return identifier_; }
    int64_t iSOMinValue() const { return isoMin_; }
    int64_t iSOMaxValue() const { return isoMax_; }
    int64_t iSOAppleMinValue() const { return isoAppleMin_; }
    int64_t iSOAppleMaxValue() const { return isoAppleMax_; }
    int64_t discreteValue() const { return discreteValue_; }
    // The chain as read: identifier, then its values by parameter name, and so on.
    const ns::Value& effectsInfo() const { return effectsInfo_; }

    // Whether the ISO speed falls in the range for the camera (both ends count); a range of one
    // value never does.
    bool coversISO(double iso, bool appleCamera) const;

private:
    std::string name_, identifier_;
    int64_t isoMin_ = 0, isoMax_ = 0, isoAppleMin_ = 0, isoAppleMax_ = 0, discreteValue_ = 0;
    ns::Value effectsInfo_;
};
