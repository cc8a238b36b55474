#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <vexa/imaging/LocalLaplacian.h>

namespace {

// Edges and gradients in 0..1 with colour, `pad` unused floats after each row.
std::vector<float> scene(int w, int h, int pad) {
    std::vector<float> v(size_t(3 * w + pad) * h, -5.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = v.data() + size_t(y) * (3 * w + pad) + 3 * x;
            const float base = (x < w / 2 ? 0.25f : 0.7f) + 0.1f * std::sin(0.7f * float(x) + 0.3f * float(y));
            p[0] = base;
            p[1] = base * 0.8f;
            p[2] = base * 0.6f + 0.05f;
        }
    return v;
}

float contrast(const std::vector<float>& v, int w, int h) {
    double s = 0, s2 = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2 - 4; ++x) {
            const double l = v[(size_t(y) * w + x) * 3];
            s += l;
            s2 += l * l;
        }
    const double n = double(h) * (w / 2 - 4);
    return float(std::sqrt(s2 / n - (s / n) * (s / n)));
}

}  // namespace

// alpha 0 and scale 1 give the luminance back, so the pixels come back; for levels of 3 or
// more a band along the right and bottom borders may differ (the enlarged expand).
TEST(LocalLaplacian, IdentityAcrossLevels) {
    struct Case { int w, h, levels; float beta; };
    const Case cases[] = {{33, 20, 2, 0.0f}, {32, 32, 2, 0.7f}, {40, 24, 3, -0.5f}, {64, 48, 5, 1.0f},
                          {70, 70, 10, -1.0f}, {1, 1, 4, 0.3f}, {9, 1, 3, 0.0f}};
    for (const Case& c : cases) {
        const int pad = 2;
        const auto src = scene(c.w, c.h, pad);
        auto out = src;
        zaze::local_laplacian_rgb(out.data(), c.w, c.h, 3ul * c.w + pad, 0.0f, c.beta, c.levels, 1.0f);
        const int band = c.levels == 2 ? 0 : (1 << (c.levels - 1));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const size_t i = size_t(y) * (3 * c.w + pad) + 3 * x;
                if (x >= c.w - band || y >= c.h - band) continue;
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(out[i + k], src[i + k], 2e-5f) << c.w << "x" << c.h << " L" << c.levels << " at " << x << "," << y;
            }
        for (int y = 0; y < c.h; ++y)  // the stride padding is neither read nor written
            for (int k = 0; k < pad; ++k) ASSERT_EQ(out[size_t(y) * (3 * c.w + pad) + 3 * c.w + k], -5.0f);
    }
}

TEST(LocalLaplacian, DetailAndColour) {
    const int w = 48, h = 32;
    const auto src = scene(w, h, 0);
    auto more = src, less = src;
    zaze::local_laplacian_rgb(more.data(), w, h, 3ul * w, 2.0f, 0.0f, 5, 0.5f);
    zaze::local_laplacian_rgb(less.data(), w, h, 3ul * w, -2.0f, 0.0f, 5, 0.5f);
    EXPECT_GT(contrast(more, w, h), contrast(src, w, h) * 1.05f);
    EXPECT_LT(contrast(less, w, h), contrast(src, w, h) * 0.95f);
    for (size_t i = 0; i < more.size(); i += 3) {  // one ratio per pixel keeps the channel proportions
        ASSERT_TRUE(std::isfinite(more[i]));
        ASSERT_NEAR(more[i + 1] / more[i], src[i + 1] / src[i], 1e-4f);
    }
    std::vector<float> black(3 * 8 * 8, 0.0f);
    zaze::local_laplacian_rgb(black.data(), 8, 8, 24, 3.0f, 0.5f, 3, 0.0f);
    for (float v : black) EXPECT_EQ(v, 0.0f);
}

TEST(LocalLaplacian, RefusesBadArguments) {
    auto img = scene(8, 8, 0);
    const auto before = img;
    struct Case { int w, h; unsigned long stride; int levels; };
    const Case cases[] = {{8, 8, 24, 1}, {8, 8, 24, 11}, {8, 8, 24, -3}, {0, 8, 24, 4}, {8, 0, 24, 4}, {8, 8, 23, 4}};
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        zaze::local_laplacian_rgb(img.data(), c.w, c.h, c.stride, 1.0f, 0.0f, c.levels, 0.5f);
        EXPECT_NE(testing::internal::GetCapturedStderr(), "") << c.levels;
        EXPECT_EQ(img, before);
    }
    zaze::local_laplacian_rgb(nullptr, 8, 8, 24, 1.0f, 0.0f, 4, 0.5f);
}
