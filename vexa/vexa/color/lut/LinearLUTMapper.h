#pragma once

#include <vector>

#include <vexa/color/lut/BaseLUTMapper.h>

namespace vexa {

// Three independent curves, one per channel, read by linear interpolation; the result is
// normalised from the table's domain to [0, 1].
class LinearLUTMapper : public BaseLUTMapper {
public:
    // Channels are clamped to [0, 1] (NaN counts as 0). A table shorter than `size` is read only
    // as far as it goes; an empty one gives the colour back.
    PixelRGB<float> MapPixelColor(const PixelRGB<float>& c) const override;
    // Curves come from files only: nothing to refill.
    void Update(const ColourFunction& f, int32_t n) override;

    // Entry i holds the red, green and blue curve values at index i.
    std::vector<PixelRGB<float>> table;
};

}  // namespace vexa
