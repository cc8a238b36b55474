#pragma once

#include <vector>

#include <vexa/color/lut/BaseLUTMapper.h>

namespace vexa {

// A size x size x size lattice indexed [r][g][b], read by tetrahedral interpolation: four
// entries a look-up and exact on the grey axis. Results are in the table's own units.
class TetrahedralLUTMapper : public BaseLUTMapper {
public:
    // Channels outside [0, 1] are held to the edge of the grid; a NaN channel gives (0, 0, 0)
    // without touching the table. A mapper whose table is smaller than `size` gives the colour back.
    PixelRGB<float> MapPixelColor(const PixelRGB<float>& c) const override;
    // table[i][j][k] = domainMin + (domainMax - domainMin) x f((i, j, k) / (n - 1)) per channel,
    // in parallel over i; neither `size` nor the domain change. n = 0 does nothing; a table that
    // does not hold n points along each axis is reported and left alone. An empty f throws
    // std::bad_function_call.
    void Update(const ColourFunction& f, int32_t n) override;

    // `size` = n and a table of n^3 zeros, the state a baking effect starts from.
    void resize(int32_t n);

    std::vector<std::vector<std::vector<PixelRGB<float>>>> table;
};

}  // namespace vexa
