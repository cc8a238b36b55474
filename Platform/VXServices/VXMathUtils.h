#pragma once

#include <cmath>

class VXMathUtils {
public:
    // True when the two differ by no more than the tolerance.
    static bool isFloat(double a, double equal, double epsilon) { return std::fabs(a - equal) <= epsilon; }
};
