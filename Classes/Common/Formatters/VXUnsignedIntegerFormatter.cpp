/*
 * Turns text into a clamped non-negative integer and back, and judges text while it is typed.
 * Parsing tries a whole integer first and a decimal number second. Display goes through the same
 * parsing, so a shown number obeys the same limits, while the typing check accepts integers only.
 */
#include "Classes/Common/Formatters/VXUnsignedIntegerFormatter.h"

#include <charconv>
#include <cmath>

#include "Classes/Common/Formatters/VXKeystrokeBeep.h"
#include "Platform/Foundation/Scanner.h"
#include "Platform/VXServices/VXSLocalization.h"

namespace {

// The whole text as one number, nothing skipped before or after it.
std::optional<int64_t> wholeInteger(const std::string& text) {
    ns::Scanner scanner(text);
    scanner.setSkipsWhiteSpace(false);
    const auto v = scanner.scanInteger();
    // The scanner stops at the first character it cannot use, so "12a" yields 12 but is refused
    // for what is left.
    return v && scanner.isAtEnd() ? v : std::nullopt;
}

std::optional<float> wholeFloat(const std::string& text) {
    ns::Scanner scanner(text);
    scanner.setSkipsWhiteSpace(false);
    const auto v = scanner.scanFloat();
    return v && scanner.isAtEnd() ? v : std::nullopt;
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "é" is two bytes but counts
// as one.
std::size_t characterCount(const std::string& text) {
    std::size_t n = 0;
    for (const unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

bool VXUnsignedIntegerFormatter::getObjectValue(std::optional<int64_t>* object, const std::string& input,
                                                std::string* errorDescription) const {
    // The default is clamped like typed text.
    const std::string text = input.empty() ? std::to_string(defaultValue) : input;
    const int64_t max = maximumValue == 0 ? 2147483647 : maximumValue;
    if (const auto n = wholeInteger(text)) {
        int64_t value = *n;
        if (value > max)
            value = max;
        else if (value < minValue)
            value = minValue;
        // Reached with a negative number only when a bound is itself negative; with a minimum of
        // 0, "-3" has already become 0.
        if (value < 0) return false;
        if (object) *object = value;
        return true;
    }
    if (const auto f = wholeFloat(text)) {
        // This road does not raise the value to the minimum.
        double value = *f;
        // Compares the whole part, as the fraction is cut off below: with a maximum of 10, 10.7
        // passes and becomes 10. Likewise -0.5 becomes 0, while -1.5 is refused.
        if (std::floor(value) > double(max)) value = double(max);
        if (std::ceil(value) < 0) return false;
        if (object) *object = int64_t(std::trunc(value));
        return true;
    }
    if (errorDescription)
        *errorDescription = VXSLocalization::localizedStringForKey("Couldn\u2019t convert to float", "Error converting");
    return false;
}

std::optional<std::string> VXUnsignedIntegerFormatter::stringForObjectValue(const ns::Value& value) const {
    std::string text;
    if (const std::string* s = value.asString())
        text = *s;
    else if (const int64_t* i = value.asInteger())
        text = std::to_string(*i);
    else if (const bool* b = value.asBool())
        text = *b ? "1" : "0";
    else if (const double* d = value.asReal()) {
        // The shortest exact form of a double fits easily in 64 bytes.
        char buffer[64];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, *d);
        text.assign(buffer, r.ptr);
    } else
        return std::nullopt;
    std::optional<int64_t> number;
    if (!getObjectValue(&number, text, nullptr) || !number) return std::nullopt;
    return std::to_string(*number);
}

bool VXUnsignedIntegerFormatter::isPartialStringValid(const std::string& partial, std::string*, std::string*) const {
    if (partial.empty()) return true;
    if (characterCount(partial) > maxLength) return false;
    if (partial == "-") return false;
    if (partial == "0" && excludeZero) return false;
    // "1.5" is refused here although getObjectValue would take it. Only this last test beeps; the
    // refusals above are silent.
    if (wholeInteger(partial)) return true;
    VXKeystrokeBeep::beep();
    return false;
}
