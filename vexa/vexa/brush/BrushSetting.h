#pragma once

namespace vexa {

// The dab parameters passed by value with every brush and clone-stamp point.
struct BrushSetting {
    float radius = 0.0f;    // fraction of the canvas's shorter side
    float opacity = 0.0f;   // 0 to 1: the most one stroke adds to a pixel
    float softness = 0.0f;  // 0 to 1: the soft edge runs from (1 - softness)·R to (1 + softness)·R
};

// 0 paints, 1 erases, any other value pulls the mask towards one half.
using BrushMode = int;

inline constexpr BrushMode BrushModePaint = 0;
inline constexpr BrushMode BrushModeErase = 1;
inline constexpr BrushMode BrushModeTowardsHalf = 2;

// Global settings of a painted mask: density in percent (100 leaves the mask as painted) and
// feather as a blur radius in canvas pixels (0 for none).
struct MaskSetting {
    float density = 100.0f;
    float feather = 0.0f;
};

}  // namespace vexa
