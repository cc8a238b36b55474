/*
 * Maps 5 from 0..10 to 100..200 as (5 - 0) * 10 + 100 = 150.
 */
#pragma once

// Linear range mapping, unclamped.
namespace KLCommon {

inline double slopeWithOldMin(double oldMin, double oldMax, double newMin, double newMax) {
    // The old bounds must differ, since their difference is the divisor.
    return (newMax - newMin) / (oldMax - oldMin);
}
// Takes a ready slope, so many values can share one division.
inline double mapValue(double value, double slope, double oldMin, double newMin) {
    return (value - oldMin) * slope + newMin;
}
inline double mappedValue(double value, double oldMin, double oldMax, double newMin, double newMax) {
    return mapValue(value, slopeWithOldMin(oldMin, oldMax, newMin, newMax), oldMin, newMin);
}

}  // namespace KLCommon
