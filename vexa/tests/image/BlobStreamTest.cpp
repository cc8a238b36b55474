#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/image/Compressor/ImageCompressorProxy.h>

#include "support/TestData.h"

using namespace vexa;

namespace {

std::vector<unsigned char> fixture(const char* name) {
    std::ifstream in(vxtest::fixturePath(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// The stream behind an image blob's header is read as JPEG only: a stream of another format
// (here a 1 × 1 PPM that matches its header) is refused instead of being handed to whichever
// decoder its bytes suggest.
TEST(ImageBlobStream, OnlyJpegIsDecoded) {
    const std::vector<unsigned char> blob = fixture("image-blob-ppm-stream.blob");
    ASSERT_EQ(blob.size(), 26u);
    const auto previous = std::make_shared<ImageData>(Size{2, 2}, ImageDataColorProfileType_sRGB);
    ImageDataPtr image = previous;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ImageCompressorProxy::uncompress(blob, image));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(image, previous);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}
