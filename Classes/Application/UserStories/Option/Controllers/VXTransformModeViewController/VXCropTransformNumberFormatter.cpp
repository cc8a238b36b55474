/*
 * Reads a pixel-size field's committed text into a whole number within the limits, and separately
 * judges half-typed text by its form alone, so a number outside the limits can be typed and is
 * corrected only on commit.
 */
#include "Classes/Application/UserStories/Option/Controllers/VXTransformModeViewController/VXCropTransformNumberFormatter.h"

#include <algorithm>
#include <cmath>

#include "Classes/Common/Formatters/VXKeystrokeBeep.h"
#include "Platform/Foundation/Scanner.h"
#include "Platform/VXServices/VXSLocalization.h"

bool VXCropTransformNumberFormatter::getObjectValue(std::optional<uint64_t>* number, const std::string& text,
                                                    std::string* errorDescription) const {
    if (text.empty()) {
        if (number) *number = uint64_t(std::max(minimum_, 0.0));
        return false;
    }
    ns::Scanner scanner(text);
    if (const auto v = scanner.scanInteger(); v && scanner.isAtEnd()) {
        // With the default limits "0" becomes 1 and "100000" becomes 99999, both with false, while
        // "640" stays 640 with true.
        const int64_t c = std::min(std::max(int64_t(minimum_), *v), int64_t(maximum_));
        if (number) *number = uint64_t(std::max<int64_t>(c, 0));
        return c == *v;
    }
    // The float read goes on from where the integer read stopped, so "12.5" is 12 then .5.
    if (const auto v = scanner.scanFloat(); v && scanner.isAtEnd()) {
        const float c = std::min(std::max(float(minimum_), *v), float(maximum_));
        if (number) *number = uint64_t(std::max(0.0f, std::trunc(c)));
        return false;
    }
    // Neither read used up the text, so number is left untouched and the caller can tell from an
    // empty optional that it needs its own fallback.
    if (errorDescription)
        *errorDescription = VXSLocalization::localizedStringForKey("Couldn\u2019t convert to float", "Error converting");
    return false;
}

bool VXCropTransformNumberFormatter::isPartialStringValid(const std::string& partial) const {
    if (partial.empty()) return true;
    if (partial == "-") return false;
    ns::Scanner scanner(partial);
    // Were white space skipped, a leading blank as in " 12" would pass as part of a number.
    scanner.setSkipsWhiteSpace(false);
    if (const auto v = scanner.scanInteger(); v && scanner.isAtEnd() && *v >= 0) return true;
    VXKeystrokeBeep::beep();
    return false;
}
