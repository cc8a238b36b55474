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

// Blobs found by fuzzing the reader, each refused with one diagnostic and the caller's image kept:
// - a 1 × 1 PPM stream matching its header: the stream is read as JPEG only, never handed to
//   whichever decoder its bytes suggest;
// - 119 bytes whose header and JPEG frame agree on 46340 × 46340 pixels: the stream is decoded
//   before the picture is allocated, so its 25 GB are never asked for.
TEST(ImageBlobStream, FuzzedBlobsAreRefused) {
    for (const char* name : {"image-blob-ppm-stream.blob", "image-blob-huge-size.blob"}) {
        const std::vector<unsigned char> blob = fixture(name);
        ASSERT_GT(blob.size(), 12u) << name;
        const auto previous = std::make_shared<ImageData>(Size{2, 2}, ImageDataColorProfileType_sRGB);
        ImageDataPtr image = previous;
        bool ok = true;
        testing::internal::CaptureStderr();
        EXPECT_NO_THROW(ok = ImageCompressorProxy::uncompress(blob, image)) << name;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(ok) << name;
        EXPECT_EQ(image, previous) << name;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << name << ": " << err;
    }
}
