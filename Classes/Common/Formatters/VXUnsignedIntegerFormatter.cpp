#include "Classes/Common/Formatters/VXUnsignedIntegerFormatter.h"

#include <QApplication>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "Platform/VXServices/VXSLocalization.h"

namespace {

std::function<void()>& beeper() {
    static std::function<void()> beep = [] { QApplication::beep(); };
    return beep;
}

// The whole text as one integer: an optional sign and digits, nothing skipped. Out of range
// saturates, as the platform's scanner does.
std::optional<int64_t> scanInteger(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* digits = begin;
    if (*digits == '+' || *digits == '-') ++digits;
    if (digits == end) return std::nullopt;
    for (const char* p = digits; p != end; ++p)
        if (*p < '0' || *p > '9') return std::nullopt;
    int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(*begin == '+' ? begin + 1 : begin, end, value);
    if (ec == std::errc::result_out_of_range)
        return *begin == '-' ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// The whole text as one finite float: sign, digits with one point, an optional exponent.
std::optional<float> scanFloat(const std::string& text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    for (const char c : text)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E'))
            return std::nullopt;
    char* stop = nullptr;
    const float f = std::strtof(text.c_str(), &stop);
    if (stop != text.c_str() + text.size() || !std::isfinite(f)) return std::nullopt;
    return f;
}

std::size_t characterCount(const std::string& text) {
    std::size_t n = 0;
    for (const unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

void VXUnsignedIntegerFormatter::setBeep(std::function<void()> beep) { beeper() = std::move(beep); }

bool VXUnsignedIntegerFormatter::getObjectValue(std::optional<int64_t>* object, const std::string& input,
                                                std::string* errorDescription) const {
    const std::string text = input.empty() ? std::to_string(defaultValue) : input;
    const int64_t max = maximumValue == 0 ? 2147483647 : maximumValue;
    if (const auto n = scanInteger(text)) {
        int64_t value = *n;
        if (value > max)
            value = max;
        else if (value < minValue)
            value = minValue;
        if (value < 0) return false;
        if (object) *object = value;
        return true;
    }
    if (const auto f = scanFloat(text)) {
        // This road does not raise the value to the minimum.
        double value = *f;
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
    if (scanInteger(partial)) return true;
    if (beeper()) beeper()();
    return false;
}
