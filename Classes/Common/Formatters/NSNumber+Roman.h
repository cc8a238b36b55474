#pragma once

#include <cstdint>
#include <string>

namespace VXNumberRoman {

// The standard greedy Roman form ("MCMXCIV" for 1994); "0" for 0. A negative number gets a
// leading "-". Beyond a million the form would only be a run of thousands of "M"s (and for the
// largest numbers more than memory holds), so such numbers keep their decimal digits.
std::string romanNumeral(int64_t value);

}  // namespace VXNumberRoman
