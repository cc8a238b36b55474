#pragma once

#include <optional>
#include <string>

// A colour of calibrated (device-independent) RGB components with alpha, each 0 to 1.
struct VXCalibratedColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const VXCalibratedColor&) const = default;
};

namespace VXColorAdditions {

// "#RRGGBB" or "#RRGGBBAA" ("0x" may stand for "#"); hexadecimal digits in either case. Alpha is
// 1 without its pair. Empty for any other text.
std::optional<VXCalibratedColor> vxColorWithCalibratedHEXString(const std::string& text);

}  // namespace VXColorAdditions
