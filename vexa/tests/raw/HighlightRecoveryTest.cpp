#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/raw/Falloff.h>
#include <vexa/raw/RawImageDataRGB.h>

using vexa::PixelRGB;

namespace {

struct Scene {
    int w, h;
    vexa::RawImageDataRGB data;
    std::vector<PixelRGB<float>> image;
    Scene(int width, int height)
        : w(width), h(height), data(width, height, {}, std::make_shared<vexa::ImageProcessingStatus>()),
          image(size_t(width) * height) {
        data.clipMask = vexa::makeLargeArray<uint8_t>(image.size(), true);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image[size_t(y) * w + x] = {0.3f + 0.2f * float(x) / float(w), 0.35f + 0.1f * float(y) / float(h), 0.25f};
    }
    // A disk whose green is clipped at `level`, marked in the mask.
    void clipDisk(int cx, int cy, int r, float level, float redBlue = 3.0f) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
                    PixelRGB<float>& p = image[size_t(y) * w + x];
                    p = {p.r * redBlue, level, p.b * redBlue};
                    data.clipMask[size_t(y) * w + x] = 2;
                }
    }
};

TEST(HighlightRecovery, WithoutClippedGreenTheImageStaysBitForBit) {
    Scene s(300, 200);
    s.data.clipMask[5] = 1 | 4 | 8;  // red and blue clip bits are not read
    const auto before = s.image;
    s.data.highlightsRecovery(s.image.data());
    EXPECT_EQ(std::memcmp(before.data(), s.image.data(), before.size() * sizeof(PixelRGB<float>)), 0);
}

TEST(HighlightRecovery, FullyClippedOrMasklessImagesAreLeftAlone) {
    Scene s(64, 48);
    std::fill_n(s.data.clipMask.get(), s.image.size(), uint8_t(2));
    const auto before = s.image;
    s.data.highlightsRecovery(s.image.data());
    EXPECT_EQ(std::memcmp(before.data(), s.image.data(), before.size() * sizeof(PixelRGB<float>)), 0);
    s.data.clipMask.reset();
    s.data.highlightsRecovery(s.image.data());
    EXPECT_EQ(std::memcmp(before.data(), s.image.data(), before.size() * sizeof(PixelRGB<float>)), 0);
}

TEST(HighlightRecovery, RebuildsClippedGreenAndNeverTouchesRedOrBlue) {
    Scene s(400, 300);
    s.clipDisk(200, 150, 30, 0.6f);
    const auto before = s.image;
    s.data.highlightsRecovery(s.image.data());
    int raised = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        ASSERT_EQ(s.image[i].r, before[i].r) << i;
        ASSERT_EQ(s.image[i].b, before[i].b) << i;
        if (s.data.clipMask[i] && s.image[i].g > before[i].g + 0.05f) ++raised;
    }
    // Around the disk doubled green exceeds red + blue, so the rebuilt green rises above the clip.
    EXPECT_GT(raised, 1000);
    const size_t centre = size_t(150) * 400 + 200;
    EXPECT_TRUE(std::isfinite(s.image[centre].g));
    EXPECT_EQ(s.image[10].g, before[10].g);  // far outside every patch
}

// A clipped green is a lower bound of the light's: where the surroundings have less green than
// red and blue, the rebuilt green would fall below what the sensor recorded, and it keeps the
// recorded value instead.
TEST(HighlightRecovery, RebuiltGreenNeverFallsBelowTheRecordedOne) {
    Scene s(400, 300);
    for (auto& p : s.image) p = {0.5f, 0.2f, 0.5f};
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            if ((x - 200) * (x - 200) + (y - 150) * (y - 150) <= 30 * 30) {
                s.image[size_t(y) * s.w + x] = {0.75f, 0.9f, 0.75f};
                s.data.clipMask[size_t(y) * s.w + x] = 2;
            }
    const auto before = s.image;
    s.data.highlightsRecovery(s.image.data());
    for (size_t i = 0; i < before.size(); ++i) ASSERT_GE(s.image[i].g, before[i].g) << i;
}

TEST(HighlightRecovery, NoUsableSamplesAroundMeansNoPatches) {
    Scene s(300, 200);
    for (auto& p : s.image) p = {0.0f, 0.4f, 0.0f};  // red + blue is 0: nothing to weigh
    s.clipDisk(150, 100, 20, 0.6f);
    const auto before = s.image;
    zaze::cout.muted = false;
    testing::internal::CaptureStdout();
    s.data.highlightsRecovery(s.image.data());
    const std::string out = testing::internal::GetCapturedStdout();
    zaze::cout.muted = true;
    EXPECT_NE(out.find("!\n"), std::string::npos);
    EXPECT_EQ(std::memcmp(before.data(), s.image.data(), before.size() * sizeof(PixelRGB<float>)), 0);
}

// Discs of several sizes, two close enough that their patches overlap, others against the
// borders, on a width that is no multiple of four; and strips whose reduced grid is one to
// three rows high; dim discs whose rebuilt green only partly rises: the rebuilt green, bit for bit, as the plain one-pixel-at-a-time search
// made it.
TEST(HighlightRecovery, RebuiltGreenIsThatOfThePlainSearch) {
    struct Disc {
        int x, y, r;
        float level, redBlue = 3.0f;
    };
    struct Case {
        int w, h;
        std::vector<Disc> discs;
        uint64_t hash;
    };
    const Case cases[] = {
        {311, 203,
         {{60, 50, 25, 0.6f}, {200, 120, 40, 0.7f}, {306, 8, 17, 0.65f}, {150, 199, 12, 0.6f},
          {95, 150, 10, 0.62f}, {118, 151, 11, 0.62f}, {2, 190, 6, 0.6f}},
         0x4562cb42d9094e4aull},
        {201, 150, {{100, 75, 20, 0.3f, 0.6f}, {30, 30, 9, 0.25f, 0.8f}}, 0xeb772caee904e10aull},
        {3000, 4, {{1000, 2, 3, 0.6f}, {2990, 0, 2, 0.6f}}, 0xe7231af68d3acb25ull},
        {3000, 9, {{500, 4, 5, 0.6f}, {1800, 8, 3, 0.6f}}, 0xdfcf4cda83a7b7eeull},
    };
    for (const Case& c : cases) {
        Scene s(c.w, c.h);
        for (const Disc& d : c.discs) s.clipDisk(d.x, d.y, d.r, d.level, d.redBlue);
        const auto before = s.image;
        s.data.highlightsRecovery(s.image.data());
        size_t raised = 0;
        for (size_t i = 0; i < before.size(); ++i) raised += s.image[i].g > before[i].g;
        EXPECT_GT(raised, 0u) << c.w << "x" << c.h;
        uint64_t h = 1469598103934665603ull;
        for (const PixelRGB<float>& p : s.image) {
            unsigned char b[sizeof(float)];
            std::memcpy(b, &p.g, sizeof b);
            for (unsigned char v : b) h = (h ^ v) * 1099511628211ull;
        }
        EXPECT_EQ(h, c.hash) << c.w << "x" << c.h;
    }
}

TEST(HighlightRecovery, CancelledRecoveryLeavesTheImage) {
    Scene s(200, 100);
    s.clipDisk(100, 50, 10, 0.6f);
    const auto before = s.image;
    s.data.status->cancel = std::make_shared<bool>(true);
    EXPECT_THROW(s.data.highlightsRecovery(s.image.data()), vexa::ImageProcessingStatus::cancelException);
    EXPECT_EQ(std::memcmp(before.data(), s.image.data(), before.size() * sizeof(PixelRGB<float>)), 0);
}

TEST(Falloff, KernelsAreRightAndStayPutWhileOthersGrowTheTable) {
    const std::vector<float>& k4 = vexa::Falloff::instance().prepare(4);
    ASSERT_EQ(k4.size(), 81u);
    EXPECT_FLOAT_EQ(k4[4 * 9 + 4], 1.0f);                      // centre
    EXPECT_NEAR(k4[4 * 9 + 8], std::exp(-7.3890561f), 1e-7f);   // rim: e^-e^2
    const float* where = k4.data();
    // Other threads add many radii while this one keeps reading row 4.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int r = 5 + t; r < 400; r += 4) vexa::Falloff::instance().prepare(r);
        });
    double sum = 0;
    for (int i = 0; i < 20000; ++i) sum += k4[size_t(i % 81)];
    for (auto& t : threads) t.join();
    EXPECT_GT(sum, 0.0);
    EXPECT_EQ(vexa::Falloff::instance().prepare(4).data(), where);
    const std::vector<float>& k399 = vexa::Falloff::instance().prepare(399);
    EXPECT_EQ(k399.size(), size_t(799) * 799);
    EXPECT_FLOAT_EQ(k399[size_t(399) * 799 + 399], 1.0f);
}

}  // namespace
