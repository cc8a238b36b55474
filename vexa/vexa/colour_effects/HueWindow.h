#pragma once

// A hue band with a rising and a falling ramp, for the effects that act on one band of hues.
namespace vexa {

struct HueWindow {
    float start, peak, end;           // fractions of a turn
    float riseSlope, riseOffset;      // on degrees
    float fallSlope, fallOffset;

    // Weight of a hue in degrees: the ramps inside the band, 0 at and beyond its ends.
    float operator()(float H) const {
        const float l = H * 0.0027777778f;
        if (start < l && l < peak) return riseSlope * H + riseOffset;
        if (peak <= l && l < end) return fallSlope * H + fallOffset;
        return 0.0f;
    }
};

}  // namespace vexa
