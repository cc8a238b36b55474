/*
 * Parses a hexadecimal colour text pair by pair into components from 0 to 1, and gives up with an
 * empty result at the first thing that does not fit.
 */
#include "Platform/VXServices/VXCalibratedColor.h"

#include <cctype>

namespace VXColorAdditions {

namespace {
int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // The cast matters: tolower is undefined for a negative char, which a non-ASCII byte can be.
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}
}  // namespace

std::optional<VXCalibratedColor> vxColorWithCalibratedHEXString(const std::string& text) {
    std::string hex = text;
    if (!hex.empty() && hex[0] == '#')
        hex.erase(0, 1);
    else if (hex.size() > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X'))
        hex.erase(0, 2);
    if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
    double components[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // "#FF8000" gives 1, 128/255 (about 0.502) and 0; with no fourth pair, components[3] keeps
        // its initial 1.
        components[i / 2] = double(hi * 16 + lo) / 255.0;
    }
    return VXCalibratedColor{components[0], components[1], components[2], components[3]};
}

}  // namespace VXColorAdditions
