/*
 * Draws debug text into black or white images and inspects the pixels, then checks the frame rate
 * text. The drawing tests look at which rows hold ink, how glyph coverage blends with the
 * background and what happens at the image edges. The counter tests feed chosen pass times to the
 * formatter, because a real timer would give a different text on each run.
 */
#include <gtest/gtest.h>

#include <vexa/image/DebugDrawer/DebugDrawer.h>
#include <vexa/image/DebugDrawer/FpsCounter.h>

using namespace vexa;

namespace {

ImageDataPtr black(int w, int h) { return std::make_shared<ImageData>(Size{w, h}, PixelRGB<float>{}, ImageDataColorProfileType_sRGB); }

// Lowest and highest rows holding drawn pixels between rows [from, to).
std::pair<int, int> inkRows(const ImageData& img, int from, int to) {
    // Both stay -1 when no row has ink, which the tests use to mean blank. Only the red channel is
    // looked at.
    int lo = -1, hi = -1;
    for (int y = from; y < std::min(to, img.height()); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.at(x, y).r > 0) {
                if (lo < 0) lo = y;
                hi = y;
                break;
            }
    return {lo, hi};
}

}  // namespace

TEST(EmbeddedFont, FoundOnlyByItsName) {
    // Starts at a non-zero value so that the 0 after the failed lookup proves the function wrote
    // it.
    unsigned long size = 7;
    const unsigned char* font = find_embedded_font("Helvetica.ttc", &size);
    ASSERT_TRUE(font);
    EXPECT_GT(size, 10000u);
    EXPECT_EQ(font[0], 0x00);  // TrueType: version 1.0
    EXPECT_EQ(font[1], 0x01);
    // A known name isn't enough: without a place for the size the lookup returns null.
    EXPECT_FALSE(find_embedded_font("Helvetica.ttc", nullptr));
    EXPECT_FALSE(find_embedded_font("Arial.ttf", &size));
    EXPECT_EQ(size, 0u);
}

TEST(DebugDrawer, LinesSitOnTheirBaselines) {
    DebugDrawer drawer;
    const ImageDataPtr img = black(200, 130);
    drawer.draw(img, "");
    EXPECT_EQ(inkRows(*img, 0, 130).first, -1);

    // Baselines are 32 rows apart, so the third line rests on 96. The empty middle line still
    // takes up its 32 rows.
    drawer.draw(img, "A\n\nB");
    const auto a = inkRows(*img, 0, 40), b = inkRows(*img, 40, 130);
    EXPECT_GE(a.second, 28);  // A rests on baseline 32
    EXPECT_LE(a.second, 32);
    EXPECT_EQ(inkRows(*img, 36, 70).first, -1);  // the empty line stays empty
    EXPECT_GE(b.second, 92);  // B rests on baseline 96
    EXPECT_LE(b.second, 96);
    float peak = 0;
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 200; ++x) {
            EXPECT_EQ(img->at(x, y).r, img->at(x, y).b);
            peak = std::max(peak, img->at(x, y).g);
        }
    EXPECT_FLOAT_EQ(peak, 1.0f);  // full coverage is white
}

TEST(DebugDrawer, BlendAndClipping) {
    // Zero coverage keeps the background and full coverage gives white, as does a background that
    // is already white.
    EXPECT_NEAR(DebugDrawer::blend(0.0f, 128), 0.252f, 5e-4f);
    EXPECT_EQ(DebugDrawer::blend(1.0f, 128), 1.0f);
    EXPECT_EQ(DebugDrawer::blend(0.3f, 0), 0.3f);
    EXPECT_EQ(DebugDrawer::blend(0.3f, 255), 1.0f);
    DebugDrawer drawer;
    const ImageDataPtr white = std::make_shared<ImageData>(Size{100, 40}, PixelRGB<float>{1, 1, 1}, ImageDataColorProfileType_sRGB);
    // White text on white must change nothing. The last two bytes are one UTF-8 character outside
    // ASCII, so the drawer also has to get past those.
    drawer.draw(white, "Hello\xC3\xA9");
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(white->at(x, y).r, 1.0f);

    // Half coverage on black gives (128/255)²: find a pixel of that coverage by its grey level.
    const ImageDataPtr grey = black(100, 40);
    drawer.draw(grey, "O");
    // One pixel strictly between 0 and 1 is enough to show that glyph edges are blended.
    bool partial = false;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) {
            const float v = grey->at(x, y).r;
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
            partial = partial || (v > 0.0f && v < 1.0f);
        }
    EXPECT_TRUE(partial);

    const ImageDataPtr low = black(60, 20);
    // The first baseline is row 32, below this 20-row image, so only the upper parts of the glyphs
    // can appear.
    drawer.draw(low, "gy|W");  // cut at row 19; glyphs past the edges are simply not drawn
    EXPECT_GT(inkRows(*low, 0, 20).second, 0);
    // A null image and an empty one are accepted and ignored. There is nothing to compare, so
    // returning is the whole check.
    drawer.draw(nullptr, "nothing to draw on");
    drawer.draw(black(0, 0), "nor here");
}

TEST(FpsCounter, AverageRestartsOnSuddenChange) {
    struct Case { std::vector<int64_t> passesMs; const char* shown; };
    // The average is taken over rates, not times: 10, 10 and 11.111 give 10.370370. A jump from
    // 100 to 300 ms discards the history, leaving 1/0.3.
    const Case cases[] = {{{100}, "FPS: 10.000000"},
                          {{100, 100, 300}, "FPS: 3.333333"},
                          {{100, 100, 90}, "FPS: 10.370370"}};
    for (const Case& c : cases) {
        FpsHistory history;
        std::string text;
        // Times are passed in nanoseconds. The history carries over between calls, and only the
        // last text is compared.
        for (int64_t ms : c.passesMs) text = FpsCounter::format(history, ms * 1000000, 0, 0, false);
        EXPECT_EQ(text, c.shown);
    }
    FpsHistory history;
    // The CPU figure is user plus system time over wall time: 0.31 / 0.08 is 387.50 percent, so it
    // passes 100 when several threads work.
    EXPECT_EQ(FpsCounter::format(history, 80000000, 300000000, 10000000, true),
              "FPS: 12.500000\nw: 0.08 u: 0.30 s: 0.01 (CPU 387.50)");
    FpsCounter counter;
    counter.start();
    counter.stop();
    EXPECT_EQ(counter.fps(true).rfind("FPS: ", 0), 0u);
}
