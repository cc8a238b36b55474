#pragma once

#include <cmath>

// Between a colour temperature in kelvin and a slider position: 0 is 6500 K, 100 is 25000 K,
// −100 is 2000 K, on an exponential scale.
class VXTemperatureValueMapper {
public:
    static double mapValue(double value, bool reverse) {
        if (!reverse) return (std::pow(4.111111111111111, value / 100) - 1) * 5946.428571428572 + 6500;
        return std::log((value - 6500) * 14000 / 83250000 + 1) * 100 / 1.413693335308005;
    }
};
