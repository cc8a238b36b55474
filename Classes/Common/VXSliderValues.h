#pragma once

#include <cstdint>

// Minimum, maximum and default of a tool value.
struct VXSliderValues {
    int64_t min = 0;
    int64_t max = 0;
    int64_t def = 0;
    bool operator==(const VXSliderValues&) const = default;
};
