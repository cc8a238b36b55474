/*
 * Checks quarter turns, mirror flips and the 16-bit to float conversion on tiny buffers, along
 * with the error codes for shapes that do not fit and for null data.
 */
#include <gtest/gtest.h>

#include <Platform/Accelerate/AccelerateImage.h>

namespace {

TEST(AccelerateImage, TurnsAndRefusesMismatchedBuffers) {
    float src[2 * 1 * 4] = {1, 1, 1, 1, 2, 2, 2, 2};  // two pixels in a row
    float dst[8] = {};
    // The numbers are height, width and bytes per row: two pixels of 16 bytes make 32, and the
    // turned image has one per row.
    const accelerate::Buffer s{src, 1, 2, 32}, d{dst, 2, 1, 16};
    EXPECT_EQ(accelerate::rotate90ARGBFFFF(s, d, 3), accelerate::NoError);  // clockwise: left pixel on top
    EXPECT_EQ(dst[0], 1.0f);
    EXPECT_EQ(dst[4], 2.0f);
    EXPECT_EQ(accelerate::rotate90ARGBFFFF(s, d, 1), accelerate::NoError);
    EXPECT_EQ(dst[0], 2.0f);
    EXPECT_EQ(accelerate::rotate90ARGBFFFF(s, s, 1), accelerate::BufferSizeMismatch);
    EXPECT_EQ(accelerate::horizontalReflectARGBFFFF(s, d), accelerate::BufferSizeMismatch);
    EXPECT_EQ(accelerate::verticalReflectARGBFFFF(accelerate::Buffer{}, s), accelerate::NullPointerArgument);
    const uint16_t half[2] = {0, 65535};
    float f[2];
    EXPECT_EQ(accelerate::convert16UToF({const_cast<uint16_t*>(half), 1, 2, 4}, {f, 1, 2, 8}, 0, 1.0f / 65535),
              accelerate::NoError);
    EXPECT_FLOAT_EQ(f[1], 1.0f);
}

}  // namespace
