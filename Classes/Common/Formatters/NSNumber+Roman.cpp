/*
 * Writes an integer as a Roman numeral by subtracting the largest fitting value again and again.
 */
#include "Classes/Common/Formatters/NSNumber+Roman.h"

namespace VXNumberRoman {

std::string romanNumeral(int64_t value) {
    if (value == 0) return "0";
    const bool negative = value < 0;
    // Negating as unsigned also works for the smallest int64_t, which has no positive counterpart.
    uint64_t rest = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    if (rest > 1000000) return std::to_string(value);
    static const struct {
        uint64_t value;
        const char* text;
    } pairs[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
                 {40, "XL"},  {10, "X"},   {9, "IX"},   {5, "V"},    {4, "IV"},   {1, "I"}};
    std::string out = negative ? "-" : "";
    // Descending order matters: 49 gives XL, then IX.
    for (const auto& p : pairs)
        while (rest >= p.value) {
            out += p.text;
            rest -= p.value;
        }
    return out;
}

}  // namespace VXNumberRoman
