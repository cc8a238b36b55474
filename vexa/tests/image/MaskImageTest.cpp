/*
 * Tests the single-channel mask: filling, inverting, counting zeros, merging two masks, conversion
 * to bytes and thumbnails. Edge values such as negative zero, NaN and masks without pixels are
 * included because comparisons and conversions treat them specially.
 */
#include <gtest/gtest.h>

#include <vexa/image/MaskImage/MaskImage.h>

using namespace vexa;

TEST(MaskImage, FillInvertAndCount) {
    MaskImage m({4, 3}, 0.0f);
    EXPECT_EQ(m.colorProfileType(), ImageDataColorProfileType_Mask);
    EXPECT_EQ(m.zeroPixelsCount(), 12);
    m.setFilled();
    m.invert();
    EXPECT_EQ(m.zeroPixelsCount(), 12);
    m.at(0, 0) = 0.25f;
    m.at(1, 0) = 0.5f;
    m.at(2, 0) = -0.0f;
    m.at(3, 0) = 1e-30f;
    EXPECT_EQ(m.zeroPixelsCount(), 9);  // -0 counts, a tiny positive value does not
    // Inverting twice is exact for 0.25 and 0.5, because 1 - x has no rounding error there. The
    // tiny value at (3, 0) would not survive, since 1 - 1e-30f is 1, and is therefore not
    // compared.
    m.invert();
    m.invert();
    EXPECT_EQ(m.at(0, 0), 0.25f);
    EXPECT_EQ(m.at(1, 0), 0.5f);
    m.setFillWith(0.7f);
    EXPECT_EQ(m.at(3, 2), 0.7f);
    m.setEmpty();
    EXPECT_EQ(m.zeroPixelsCount(), 12);

    const float values[] = {0.1f, 0.2f, 0.3f, 0.4f};
    const MaskImage fromValues(values, {2, 2});
    const MaskImage copy(fromValues);
    EXPECT_EQ(copy.at(1, 1), 0.4f);
    EXPECT_NE(copy.data(), fromValues.data());
}

TEST(MaskImage, UnionSaturatesAndRefusesOtherSizes) {
    MaskImage a({3, 1}, 0.5f), b({3, 1}, 0.5f);
    b.at(1, 0) = 0.25f;
    b.at(2, 0) = -2.0f;
    // The sum is limited, not the inputs: 0.5 + 0.5 = 1, 0.5 + 0.25 = 0.75, and 0.5 - 2 = -1.5
    // becomes 0. Limiting the second mask first would have left 0.5 in the last pixel.
    a.unionWithMask(b);
    EXPECT_EQ(a.at(0, 0), 1.0f);
    EXPECT_EQ(a.at(1, 0), 0.75f);
    EXPECT_EQ(a.at(2, 0), 0.0f);

    // Both masks have 5000 pixels, so comparing only the pixel counts would not notice that the
    // shapes differ.
    MaskImage wide({100, 50}, 0.2f), tall({50, 100}, 0.3f);
    testing::internal::CaptureStderr();
    wide.unionWithMask(tall);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("vexa::MaskImage::unionWithMask"), std::string::npos);
    EXPECT_NE(err.find(" Different sizes.\n"), std::string::npos);
    EXPECT_EQ(wide.at(0, 0), 0.2f);
    EXPECT_EQ(tall.at(0, 0), 0.3f);

    MaskImage empty({0, 5}, 1.0f), empty2({0, 5}, 1.0f);
    empty.unionWithMask(empty2);
    empty.invert();
    EXPECT_EQ(empty.zeroPixelsCount(), 0);
}

TEST(MaskImage, DiscretizeClampsBeforeQuantising) {
    struct Case { float value; unsigned char byte; };
    // Values are multiplied by 255 and cut off: 0.25 gives 63.75 and so 63, 0.999 gives 254.745
    // and so 254. Limiting must come first, as converting an out-of-range float or NaN to a byte
    // is undefined.
    const Case cases[] = {{0.0f, 0}, {0.25f, 63}, {0.5f, 127}, {0.999f, 254}, {1.0f, 255},
                          {1.5f, 255}, {-0.3f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    MaskImage m({int(std::size(cases)), 1}, 0.0f);
    for (size_t i = 0; i < std::size(cases); ++i) m.at(int(i), 0) = cases[i].value;
    // The old content and length must not matter: the vector goes from two bytes to eight here and
    // to none for the empty mask below.
    std::vector<unsigned char> bytes = {9, 9};
    discretizeMask(m, bytes);
    ASSERT_EQ(bytes.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(bytes[i], cases[i].byte) << cases[i].value;

    discretizeMask(MaskImage({0, 0}, 0.0f), bytes);
    EXPECT_TRUE(bytes.empty());
}

TEST(MaskImage, ThumbnailIsAnIndependentMask) {
    MaskImage m({480, 240}, 1.0f);
    const MaskImagePtr t = m.thumbnail();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->size(), Size(120, 60));
    EXPECT_EQ(t->colorProfileType(), ImageDataColorProfileType_Mask);
    EXPECT_EQ(t->at(5, 5), 1.0f);
    // An explicit size is taken literally: 30 x 20 does not keep the mask's 2:1 shape.
    const MaskImagePtr sized = m.thumbnail({30, 20});
    ASSERT_TRUE(sized);
    EXPECT_EQ(sized->size(), Size(30, 20));
}
