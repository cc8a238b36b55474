#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include <Platform/Accelerate/AccelerateConvolve.h>

namespace {

// The convolution runs by bands of rows when the kernel is small, pictures of little work in
// one call; every pixel must still get the value one call over the whole picture gives, edges
// included: bands of a few rows and of many, a last band shorter than the rest, one call.
TEST(AccelerateConvolve, BandsGiveTheWholePicturesValuesBitForBit) {
    struct Case {
        int width, height, channels, kernelSide;
    };
    const Case cases[] = {{97, 203, 1, 11}, {64, 3, 1, 11}, {5, 40, 4, 3},     {300, 257, 4, 9},  {31, 17, 1, 13},
                          {40, 1, 1, 3},    {2000, 301, 1, 5}, {3, 9001, 1, 3}, {200, 151, 1, 5}, {1024, 97, 4, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << "x" << c.channels << " kernel " << c.kernelSide);
        const size_t n = size_t(c.width) * c.height * c.channels;
        std::vector<float> src(n), got(n, -1.0f), want(n, -2.0f);
        unsigned seed = 12345;
        for (float& v : src) v = float((seed = seed * 1103515245u + 12345u) >> 8 & 0xffff) / 65535.0f;
        std::vector<float> kernel(size_t(c.kernelSide) * c.kernelSide);
        for (size_t i = 0; i < kernel.size(); ++i) kernel[i] = 0.01f + 0.003f * float(i % 7);
        ASSERT_TRUE(accelerate::convolveEdgeExtend(src.data(), got.data(), c.width, c.height, c.channels, kernel.data(),
                                                   c.kernelSide, c.kernelSide));
        const int type = c.channels == 1 ? CV_32FC1 : CV_32FC4;
        const cv::Mat in(c.height, c.width, type, src.data());
        cv::Mat out(c.height, c.width, type, want.data());
        cv::filter2D(in, out, CV_32F, cv::Mat(c.kernelSide, c.kernelSide, CV_32FC1, kernel.data()), cv::Point(-1, -1), 0.0,
                     cv::BORDER_REPLICATE);
        EXPECT_EQ(std::memcmp(got.data(), want.data(), n * sizeof(float)), 0);
    }
}

}  // namespace
