// The colour-filter road gives the same bits whatever the number of threads.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/noise/NoiseProfile.h>
#include <vexa/raw/RawImageDataCFABayer.h>

namespace {

using vexa::PixelRGB;
using vexa::Rect;
using Image = vexa::_ImageData<PixelRGB<float>>;

// A textured RGGB scene with clipped lamps of several sizes across the frame, so that the
// recovery's patches overlap and cross every split of the rows: demosaiced, recovered and
// finished, as an open renders it.
std::vector<float> rendered(size_t threads) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    const int W = 640, H = 480;
    auto status = std::make_shared<vexa::ImageProcessingStatus>(std::make_shared<bool>(false));
    auto data = std::make_shared<vexa::RawImageDataCFABayer>(W, H, Rect{0, 0, W, H}, 0, 0, status);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int c = (x & 1) + (y & 1);
            float v = 0.15f + 0.3f * float(x) / W + 0.2f * float(c) * float(y) / H +
                      0.05f * std::sin(float(x) * 0.7f) * std::cos(float(y) * 0.45f);
            for (const auto& [cx, cy, r] : {std::array<int, 3>{100, 90, 30}, {320, 240, 70}, {520, 400, 45}, {600, 60, 12}})
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r) v = 1.0f;
            data->rawValues[size_t(y) * W + x] = uint16_t(std::lround(std::min(v, 1.0f) * 65535.0f));
        }
    data->extractClippedWhitesMask(0.95f);
    Image out(vexa::Size{W, H}, vexa::ImageDataColorProfileType_KelvraRGB);
    const noiseprofile_t noise;
    const vexa::QuarnelExifData exif;
    data->render(Rect{0, 0, W, H}, &out, 0.5f, 1.0f, 0.7f, false, 0.0f, noise, {}, nullptr, exif);
    std::vector<float> bits(size_t(W) * H * 3);
    std::memcpy(bits.data(), out.data(), bits.size() * sizeof(float));
    return bits;
}

}  // namespace

TEST(SensorRender, SameBitsAtOneThreadAndAtMany) {
    const std::vector<float> one = rendered(1);
    // The lamps were recovered: the render is not the mosaic's grey.
    ASSERT_FALSE(one.empty());
    EXPECT_NE(std::count(one.begin(), one.end(), one[0]), std::ptrdiff_t(one.size()));
    for (size_t threads : {2, 7, 16}) EXPECT_TRUE(rendered(threads) == one) << threads << " threads";
}
