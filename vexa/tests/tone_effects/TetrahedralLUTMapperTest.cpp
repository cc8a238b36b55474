#include <functional>

#include <gtest/gtest.h>

#include <vexa/color/lut/TetrahedralLUTMapper.h>

namespace {

using vexa::PixelRGB;
using vexa::TetrahedralLUTMapper;

TEST(TetrahedralLUTMapper, ReproducesLinearMapsAndScalesToTheDomain) {
    TetrahedralLUTMapper lut;
    lut.resize(33);
    // Any affine map is reproduced exactly between the lattice points.
    lut.Update([](const PixelRGB<float>& c) { return PixelRGB<float>{0.2f * c.r + 0.5f * c.g, c.b, 1.0f - c.g}; }, 33);
    const PixelRGB<float> samples[] = {{0.1f, 0.7f, 0.33f}, {0.9f, 0.2f, 0.5f}, {0.5f, 0.5f, 0.5f}, {1, 1, 1}, {0, 0, 0},
                                       {0.3f, 0.9f, 0.6f},  {0.8f, 0.1f, 0.9f}};
    for (const auto& c : samples) {
        const auto m = lut.MapPixelColor(c);
        EXPECT_NEAR(m.r, 0.2f * c.r + 0.5f * c.g, 1e-5f);
        EXPECT_NEAR(m.g, c.b, 1e-5f);
        EXPECT_NEAR(m.b, 1.0f - c.g, 1e-5f);
    }
    // Colours off the domain are held to it rather than read past the grid.
    const auto out = lut.MapPixelColor({1.5f, -2.0f, 0.5f});
    EXPECT_NEAR(out.r, 0.2f, 1e-5f);

    lut.domainMin[0] = 1.0f;
    lut.domainMax[0] = 3.0f;
    lut.Update([](const PixelRGB<float>& c) { return c; }, 33);
    EXPECT_NEAR(lut.MapPixelColor({0.5f, 0.5f, 0.5f}).r, 2.0f, 1e-5f);

    EXPECT_THROW(lut.Update(std::function<PixelRGB<float>(const PixelRGB<float>&)>(), 33), std::bad_function_call);
}

}  // namespace
