/*
 * Converts between the text of a ratio term and its number, and screens text while it is being
 * typed. The partial check only rejects malformed or negative input, while the limits are applied
 * in the final conversion.
 */
#include "Classes/Application/UserStories/Option/Controllers/VXCropModeViewController/VXCropRatioFormatter.h"

#include <algorithm>
#include <cmath>

#include "Platform/Foundation/Formatters.h"
#include "Platform/Foundation/Scanner.h"
#include "Platform/VXServices/VXSLocalization.h"

bool VXCropRatioFormatter::getObjectValue(std::optional<double>* number, const std::string& input,
                                          std::string* errorDescription) const {
    std::string text;
    for (const char c : input)
        if (c != ',') text += c;
    // Empty text, or text of commas alone, yields the minimum but still reports failure.
    if (text.empty()) {
        if (number) *number = minimum_;
        return false;
    }
    ns::Scanner scanner(text);
    const auto v = scanner.scanFloat();
    if (!v || !scanner.isAtEnd()) {
        if (errorDescription)
            *errorDescription = VXSLocalization::localizedStringForKey("Couldn\u2019t convert to float", "Error converting");
        return false;
    }
    // An out-of-range value is stored clamped yet returns false, so false does not mean that the
    // number was left untouched.
    const float c = std::min(std::max(float(minimum_), *v), float(maximum_));
    if (number) *number = c;
    return *v == c;
}

bool VXCropRatioFormatter::isPartialStringValid(const std::string& partial) const {
    if (partial.empty()) return true;
    if (partial == "-") return false;
    ns::Scanner scanner(partial);
    scanner.setSkipsWhiteSpace(false);
    const auto v = scanner.scanFloat();
    return v && scanner.isAtEnd() && !(*v < 0);
}

std::string VXCropRatioFormatter::stringForNumber(double value) const {
    // Half up at the third decimal, then written without trailing zeros.
    const double rounded = std::floor(value * 1000.0 + 0.5) / 1000.0;
    ns::NumberFormatter f;
    f.setMaximumFractionDigits(3);
    return f.stringFromNumber(rounded);
}
