/*
 * Holds the parts of Date and Value that need more than a line: reading the clock, storing large
 * unsigned integers, converting between kinds, comparing, and looking up dictionary keys. Each
 * conversion tries the kinds it understands through the typed accessors and falls back to false,
 * zero or an empty string.
 */
#include "Platform/Foundation/Value.h"

#include <charconv>
#include <chrono>
#include <cstdlib>

namespace ns {

Date Date::now() {
    const auto t = std::chrono::system_clock::now().time_since_epoch();
    return Date(std::chrono::duration<double>(t).count());
}

Value::Value(unsigned long i) : Value((unsigned long long)i) {}

Value::Value(unsigned long long i) {
    // 9223372036854775807 is the last value kept as an integer; one more becomes a real.
    if (i <= (unsigned long long)INT64_MAX)
        v_ = int64_t(i);
    else
        v_ = double(i);  // beyond a property list's integers
}

bool Value::boolValue() const {
    if (const bool* b = asBool()) return *b;
    if (const int64_t* i = asInteger()) return *i != 0;
    if (const double* d = asReal()) return *d != 0.0;
    if (const std::string* s = asString()) {
        // As the platform reads it: leading "Y", "y", "T", "t" or a non-zero digit.
        std::size_t k = s->find_first_not_of(" \t\n");
        if (k == std::string::npos) return false;
        // One sign and then leading zeros are skipped: "-05" is true through its 5, while "0.5"
        // stops at the point and is false.
        if (k < s->size() && ((*s)[k] == '+' || (*s)[k] == '-')) ++k;
        while (k < s->size() && (*s)[k] == '0') ++k;
        if (k >= s->size()) return false;
        const char c = (*s)[k];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    return false;
}

int64_t Value::integerValue() const {
    if (const bool* b = asBool()) return *b ? 1 : 0;
    if (const int64_t* i = asInteger()) return *i;
    if (const double* d = asReal()) {
        // Only NaN differs from itself. The limits below are needed because casting an
        // out-of-range double to int64_t is undefined; 1e19 gives INT64_MAX, and -2.7 is cut to
        // -2.
        if (!(*d == *d)) return 0;
        if (*d >= 9.2233720368547758e18) return INT64_MAX;
        if (*d <= -9.2233720368547758e18) return INT64_MIN;
        return int64_t(*d);
    }
    // Reads the leading number only: "12abc" gives 12 and "abc" gives 0.
    if (const std::string* s = asString()) return std::strtoll(s->c_str(), nullptr, 10);
    return 0;
}

double Value::doubleValue() const {
    if (const bool* b = asBool()) return *b ? 1.0 : 0.0;
    if (const int64_t* i = asInteger()) return double(*i);
    if (const double* d = asReal()) return *d;
    if (const std::string* s = asString()) {
        const char* p = s->c_str();
        while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
        // from_chars accepts neither leading blanks nor a plus sign, so both are stepped over
        // first. It ignores the locale and leaves v at 0.0 when no number is found.
        if (*p == '+') ++p;
        double v = 0.0;
        std::from_chars(p, s->c_str() + s->size(), v);
        return v;
    }
    return 0.0;
}

std::string Value::stringValue() const {
    const std::string* s = asString();
    return s ? *s : std::string();
}

bool Value::operator==(const Value& o) const { return v_ == o.v_; }

const Value* find(const Dictionary& dictionary, const std::string& key) {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

std::optional<Value> find(Dictionary&& dictionary, const std::string& key) {
    auto it = dictionary.find(key);
    if (it == dictionary.end()) return std::nullopt;
    // The dictionary is a temporary, so its value can be moved out instead of copied.
    return std::move(it->second);
}

}  // namespace ns
