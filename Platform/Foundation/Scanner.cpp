/*
 * Reads integers and floats from a text, moving a position forward past each number read. Both
 * scan methods start at skipped(), mark out the longest stretch that forms a number, and give that
 * stretch to std::from_chars. The position is stored only on success, so a failed read leaves even
 * the white space before it unread.
 */
#include "Platform/Foundation/Scanner.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ns {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Only computes where the next read would start. The cast is needed because std::isspace is
// undefined for negative char values.
std::size_t Scanner::skipped() const {
    std::size_t p = location_;
    if (skipsWhiteSpace_)
        while (p < text_.size() && std::isspace(static_cast<unsigned char>(text_[p]))) ++p;
    return p;
}

// With skipping on, trailing white space counts as the end: after 12 is read from "12 ", this is
// true.
bool Scanner::isAtEnd() const { return skipped() >= text_.size(); }

std::optional<int64_t> Scanner::scanInteger() {
    std::size_t p = skipped();
    const std::size_t start = p;
    bool negative = false;
    if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) negative = text_[p++] == '-';
    const std::size_t digits = p;
    while (p < text_.size() && isDigit(text_[p])) ++p;
    if (p == digits) return std::nullopt;
    int64_t value = 0;
    // std::from_chars accepts a minus but no plus, so "-12" is passed with its sign and "+12" from
    // the digits on. Keeping the minus lets the lowest int64_t be read without overflow.
    const char* first = text_.data() + (negative ? start : digits);
    const auto [ptr, ec] = std::from_chars(first, text_.data() + p, value);
    if (ec == std::errc::result_out_of_range)
        value = negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    else if (ec != std::errc())
        return std::nullopt;
    location_ = p;
    return value;
}

std::optional<float> Scanner::scanFloat() {
    std::size_t p = skipped();
    const std::size_t start = p;
    if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) ++p;
    std::size_t digitCount = 0;
    while (p < text_.size() && isDigit(text_[p])) ++p, ++digitCount;
    if (p < text_.size() && text_[p] == '.') {
        ++p;
        while (p < text_.size() && isDigit(text_[p])) ++p, ++digitCount;
    }
    // Accepts "5." and ".5" but turns down "." and "-".
    if (digitCount == 0) return std::nullopt;
    // An exponent only counts when digits follow it.
    if (p < text_.size() && (text_[p] == 'e' || text_[p] == 'E')) {
        // `q` looks ahead and `p` follows only if digits are found: "2e3" is read whole, while
        // "2em" gives 2 and leaves the position at the "e".
        std::size_t q = p + 1;
        if (q < text_.size() && (text_[q] == '+' || text_[q] == '-')) ++q;
        const std::size_t expDigits = q;
        while (q < text_.size() && isDigit(text_[q])) ++q;
        if (q > expDigits) p = q;
    }
    // from_chars, not strtof: the application's locale may write decimals with a comma.
    const char* first = text_.data() + start;
    const bool negative = *first == '-';
    if (*first == '+') ++first;
    double wide = 0;
    const auto [ptr, ec] = std::from_chars(first, text_.data() + p, wide);
    if (ec == std::errc::result_out_of_range) {
        const std::size_t e = text_.find_first_of("eE", start);
        const bool tiny = e < p && text_[e + 1] == '-';
        wide = tiny ? 0.0 : std::numeric_limits<double>::max();
        if (negative) wide = -wide;
    } else if (ec != std::errc())
        return std::nullopt;
    // Too large for a float gives the largest float, as the platform's scanner does.
    const double limit = std::numeric_limits<float>::max();
    // Clamped while still a double, since converting a value outside the float range is undefined.
    // 1e39 gives the largest float.
    const float value = float(std::clamp(wide, -limit, limit));
    location_ = p;
    return value;
}

}  // namespace ns
