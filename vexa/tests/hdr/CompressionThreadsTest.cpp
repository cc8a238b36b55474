#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <tbb/global_control.h>

#include <vexa/hdr/HDRCompression.h>
#include <vexa/hdr/HDRFusion.h>

using namespace vexa;
using RGB = PixelRGB<float>;

namespace {

struct Scene {
    std::vector<RGB> pixels, middle;
    std::vector<float> weights;
};

// A dark, uneven wall with three small lamps (the rings are measured on every pass) and a broad
// lit patch, with the brightest bracket's weights and the middle bracket.
Scene lampsOnAWall(int w, int h) {
    Scene s;
    const size_t n = size_t(w) * h;
    s.pixels.resize(n), s.middle.resize(n), s.weights.resize(n);
    const float lamps[3][3] = {{0.3f, 0.2f, 0.02f}, {0.7f, 0.6f, 0.01f}, {0.5f, 0.9f, 0.04f}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t hash = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u);
            float v = 0.01f * (1.0f + 0.5f * std::sin(x * 0.05f) * std::cos(y * 0.03f)) * (1.0f + 0.3f * float(hash % 1024u) / 1023.0f);
            for (const auto& l : lamps) {
                const float r = std::max(2.0f, l[2] * float(w));
                if (std::hypot(float(x) - l[0] * float(w), float(y) - l[1] * float(h)) < r) v = 1.0f;
            }
            if (x > w * 4 / 5 && y < h * 3 / 10) v = 0.5f;
            const size_t i = size_t(y) * w + x;
            s.pixels[i] = {v, 0.9f * v, 0.8f * v};
            s.weights[i] = std::min(1.0f, 2.0f * v);
            s.middle[i] = {std::min(1.0f, 1.5f * v), std::min(1.0f, 1.4f * v), std::min(1.0f, 1.2f * v)};
        }
    return s;
}

// A middle bracket handed over a row at a time, each row copied into a buffer of its own as it is
// asked for, counting the calls.
struct RowsOf final : MiddleRows {
    RowsOf(const std::vector<RGB>& middle, int w, int h) : from(middle), w(w), made(size_t(h), 0) {}
    void begin() override {
        ++begun;
        rows.assign(from.size(), RGB{-1.0f, -1.0f, -1.0f});
    }
    const RGB* row(int y) override {
        if (begun == 0) ++early;
        ++made[size_t(y)];
        std::copy_n(from.begin() + ptrdiff_t(y) * w, w, rows.begin() + ptrdiff_t(y) * w);
        return rows.data() + size_t(y) * size_t(w);
    }
    const std::vector<RGB>& from;
    const int w;
    std::vector<RGB> rows;
    std::vector<int> made;  // rows are asked for on the filter's threads, each row once
    int begun = 0;
    std::atomic<int> early{0};
};

std::vector<RGB> compressed(const Scene& scene, int w, int h, float sizeScale) {
    std::vector<RGB> out = scene.pixels;
    HDRCompressionEffect(out.data(), scene.weights.data(), w, h, -50.f, 1.f, sizeScale, scene.middle.data());
    return out;
}

}  // namespace

// The compression's cell grid is worked on the calling thread when small and in parallel when
// large (a tall picture, or small cells); its rows are scaled by whichever thread the filter
// hands them to. Neither may show in the pixels: one thread and all give the same bits, for
// widths that leave lanes over and grids on both sides of the switch.
TEST(HdrCompression, SameBitsOnOneThreadAndOnAll) {
    struct Case {
        int w, h;
        float sizeScale;
    };
    const Case cases[] = {{1080, 1920, 1080 / 1024.0f}, {1201, 997, 0.3f}, {643, 427, 643 / 1024.0f}, {7, 301, 0.007f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << ", size scale " << c.sizeScale);
        const Scene scene = lampsOnAWall(c.w, c.h);
        const std::vector<RGB> all = compressed(scene, c.w, c.h, c.sizeScale);
        std::vector<RGB> one;
        {
            const tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
            one = compressed(scene, c.w, c.h, c.sizeScale);
        }
        ASSERT_EQ(std::memcmp(all.data(), one.data(), all.size() * sizeof(RGB)), 0);
        EXPECT_GT(all[size_t(c.h / 2) * c.w + c.w / 10].r, scene.pixels[size_t(c.h / 2) * c.w + c.w / 10].r);  // lifted
    }
}

// The details and the compression called together give the bits of the two in turn: the
// compression's first luminance is taken from each row as the details leave it, across their
// strips of rows and with the fusion's stretch taken on the way or already made.
TEST(HdrCompression, DetailsAndCompressionTogetherGiveTheBitsOfTheTwoInTurn) {
    struct Case {
        int w, h;
        bool stretched;
    };
    const Case cases[] = {{333, 1203, false}, {333, 1203, true}, {1029, 61, true}, {5, 7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << (c.stretched ? ", stretched" : ""));
        const Scene scene = lampsOnAWall(c.w, c.h);
        const FusionStretch stretch{0.004f, 0.8f};
        const FusionStretch* unstretched = c.stretched ? &stretch : nullptr;
        const float sizeScale = float(c.w) / 1024.0f;
        std::vector<RGB> inTurn = scene.pixels, together = scene.pixels;
        applyDetails(inTurn.data(), c.w, c.h, unstretched);
        HDRCompressionEffect(inTurn.data(), scene.weights.data(), c.w, c.h, -50.f, 1.f, sizeScale, scene.middle.data());
        applyDetailsAndCompression(together.data(), scene.weights.data(), c.w, c.h, unstretched, -50.f, 1.f, sizeScale,
                                   scene.middle.data());
        ASSERT_EQ(std::memcmp(inTurn.data(), together.data(), inTurn.size() * sizeof(RGB)), 0);
        EXPECT_NE(std::memcmp(inTurn.data(), scene.pixels.data(), inTurn.size() * sizeof(RGB)), 0);

        // The middle bracket made row by row by the last step gives the same bits; each row is
        // asked for once, after begin().
        RowsOf rows(scene.middle, c.w, c.h);
        std::vector<RGB> byRows = scene.pixels;
        applyDetailsAndCompression(byRows.data(), scene.weights.data(), c.w, c.h, unstretched, -50.f, 1.f, sizeScale, rows);
        ASSERT_EQ(std::memcmp(inTurn.data(), byRows.data(), inTurn.size() * sizeof(RGB)), 0);
        EXPECT_EQ(rows.begun, 1);
        EXPECT_EQ(rows.made, std::vector<int>(size_t(c.h), 1));
        EXPECT_EQ(rows.early, 0);
    }
}
