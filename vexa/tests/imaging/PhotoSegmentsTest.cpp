#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include <vexa/imaging/LineSegmentDetection.h>
#include <vexa/imaging/LocalLaplacian.h>
#include <vexa/imaging/Resample.h>

#include "support/TestData.h"

// A real photograph: many segments, all near the image; the detail filter stays finite.
TEST(PhotoSegments, RealPhotograph) {
    VX_REQUIRE_TESTDATA(path, "brackets-ghost-people/IMG_0960.JPG");
    const cv::Mat bgr = cv::imread(path.string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    const int w = bgr.cols, h = bgr.rows;
    std::vector<float> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            for (int c = 0; c < 3; ++c) rgb[(size_t(y) * w + x) * 3 + c] = float(p[2 - c]) / 255.0f;
        }
    float* records = nullptr;
    const int n = zaze_line_segment_detection_rgb(rgb.data(), w, h, &records, 2.0f);
    EXPECT_GT(n, 20);
    for (int i = 0; i < n; ++i) {
        const float* s = records + 5 * i;
        // End points lie on the rectangle's centre line, which may reach a little past the border.
        for (int k = 0; k < 4; ++k) EXPECT_TRUE(s[k] >= -3.0f && s[k] <= float((k % 2 ? h : w) + 3)) << i << " " << s[k];
        EXPECT_GE(s[4], 0.5f / 0.8f - 1e-4f);  // narrowed to 0.5 working pixels at the least
    }
    zaze_free_gray(records);

    zaze::local_laplacian_rgb(rgb.data(), w, h, 3ul * w, 1.5f, 0.3f, 8, 0.5f);
    for (float v : rgb) ASSERT_TRUE(std::isfinite(v));
}
