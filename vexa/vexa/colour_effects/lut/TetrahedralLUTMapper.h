#pragma once

#include <functional>
#include <vector>

#include <vexa/core/PixelTypes.h>

namespace vexa {

// A colour transform sampled on a lattice over a box of colours.
class BaseLUTMapper {
public:
    virtual ~BaseLUTMapper() = default;
    virtual PixelRGB<float> MapPixelColor(const PixelRGB<float>& c) const = 0;
    virtual void Update(const std::function<PixelRGB<float>(const PixelRGB<float>&)>& f, int n) = 0;
};

// An n x n x n lattice over [0, 1]^3 read by tetrahedral interpolation: six multiply-adds a
// look-up and exact on the grey axis. Callers clamp colours to [0, 1] before mapping.
class TetrahedralLUTMapper : public BaseLUTMapper {
public:
    PixelRGB<float> MapPixelColor(const PixelRGB<float>& c) const override;
    // grid[i][j][k] = minimum + (maximum - minimum) x f((i, j, k) / (n - 1)) per channel, in
    // parallel; the grid must already hold n points along each axis. An empty f throws
    // std::bad_function_call.
    void Update(const std::function<PixelRGB<float>(const PixelRGB<float>&)>& f, int n) override;

    // A grid of n^3 zeros over [0, 1]^3.
    void resize(int n);

    float minimum[3] = {0.0f, 0.0f, 0.0f};
    float maximum[3] = {1.0f, 1.0f, 1.0f};
    int n = 0;
    std::vector<std::vector<std::vector<PixelRGB<float>>>> grid;
};

}  // namespace vexa
