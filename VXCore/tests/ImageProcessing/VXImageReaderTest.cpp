/*
 * Checks how two switches of the shared image reader and two call arguments combine into the open
 * flags, and that a missing file yields no image.
 */
#include <gtest/gtest.h>

#include "VXCore/ImageProcessing/VXImageReader.h"

namespace {

TEST(ImageReaderTest, SwitchesAndArgumentsMakeTheOpenFlags) {
    auto& reader = VXImageReader::sharedReader();
    EXPECT_EQ(&reader, &VXImageReader::sharedReader());
    const bool newOpen = reader.isUseNewOpenMethod(), fine = reader.isFineDenoise();
    EXPECT_EQ(reader.openFlags(true, true), 0xE7Eu);  // every switch on, as made
    reader.setUseNewOpenMethod(false);
    reader.setFineDenoise(false);
    // With both switches off the base is 0x81E; the first argument adds 0x40, the second 0x400.
    EXPECT_EQ(reader.openFlags(false, false), 0x81Eu);
    EXPECT_EQ(reader.openFlags(true, false), 0x85Eu);
    EXPECT_EQ(reader.openFlags(false, true), 0xC1Eu);
    // The reader is shared, so changed switches would leak into later tests.
    reader.setUseNewOpenMethod(newOpen);
    reader.setFineDenoise(fine);
    EXPECT_FALSE(reader.readImageWithPath("/nonexistent/picture.tif"));
}

}  // namespace
