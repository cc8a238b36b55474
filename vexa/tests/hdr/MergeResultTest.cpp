#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <vexa/hdr/HDRCompression.h>
#include <vexa/hdr/HDRDeghosting.h>
#include <vexa/hdr/HDRExposure.h>
#include <vexa/hdr/HDRFrameAlignment.h>
#include <vexa/hdr/HDRFusion.h>

#include "support/TestData.h"

using namespace vexa;

namespace {

using RGB = PixelRGB<float>;
constexpr int kW = 600, kH = 400, kBlock = 10;

// Linear radiance of a scene of discs on a gradient; integer arithmetic for the layout so the
// picture is the same with any standard library.
std::vector<float> radiance() {
    std::vector<float> L(size_t(kW + 40) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW + 40; ++x) L[size_t(y) * (kW + 40) + x] = 0.03f + 0.5f * float(x) / float(kW + 40) + 0.2f * float(y) / kH;
    std::mt19937 rng(7);
    for (int i = 0; i < 500; ++i) {
        const int cx = int(rng() % (kW + 40)), cy = int(rng() % kH), r = 3 + int(rng() % 14);
        const float v = 0.02f + float(rng() % 1000) / 1000.0f;
        for (int y = std::max(0, cy - r); y < std::min(kH, cy + r + 1); ++y)
            for (int x = std::max(0, cx - r); x < std::min(kW + 40, cx + r + 1); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) L[size_t(y) * (kW + 40) + x] = v;
    }
    return L;
}

// Bracket at 2^stops seen `dx` pixels further right, with a block that moves between frames.
hdr_frame_t bracket(const std::vector<float>& L, float stops, int dx, int ghostX) {
    hdr_frame_t f;
    f.data = std::make_shared<ImageData>(Size{kW, kH}, ImageDataColorProfileType_KelvraRGB);
    f.ev = stops;
    const float gain = std::exp2(stops);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            float l = L[size_t(y) * (kW + 40) + x + dx];
            if (x >= ghostX && x < ghostX + 60 && y >= 150 && y < 230) l = 0.9f;
            const float v = std::min(1.0f, std::sqrt(l * gain * 0.5f));
            f.data->at(x, y) = {v, v * 0.93f, v * 0.85f};
        }
    return f;
}

// The merge's steps on three brackets, as the bracket road runs them.
ImageDataPtr merge(bool ghosts) {
    const std::vector<float> L = radiance();
    std::vector<hdr_frame_t> frames;
    frames.push_back(bracket(L, -2, 0, 100));
    frames.push_back(bracket(L, 0, 20, 100));
    frames.push_back(bracket(L, 2, 20, ghosts ? 300 : 100));
    alignFrames(frames, 1, true);
    fillEVsAndSort(frames);
    if (ghosts) processDeghosting(frames, 0, 1);
    const Size size = frames[0].data->size();
    auto out = std::make_shared<ImageData>(size, ImageDataColorProfileType_KelvraRGB);
    ImageDataF weights(size, ImageDataColorProfileType_Mask);
    computeFusionDebevec(frames, out->data(), weights.data());
    applyDetails(out->data(), size.width, size.height);
    HDRCompressionEffect(out->data(), weights.data(), size.width, size.height, -50.f, 1.f, float(size.width) / 1024.f);
    return out;
}

// Means of 10x10 blocks, channel by channel, then the picture's width and height (the
// recorded files hold these as native 32-bit floats).
std::vector<float> blockMeans(const ImageData& img) {
    std::vector<float> means;
    for (int by = 0; by + kBlock <= img.height(); by += kBlock)
        for (int bx = 0; bx + kBlock <= img.width(); bx += kBlock) {
            double s[3] = {0, 0, 0};
            for (int y = by; y < by + kBlock; ++y)
                for (int x = bx; x < bx + kBlock; ++x) {
                    const RGB p = img.at(x, y);
                    s[0] += p.r;
                    s[1] += p.g;
                    s[2] += p.b;
                }
            for (double v : s) means.push_back(float(v / (kBlock * kBlock)));
        }
    means.push_back(float(img.width()));
    means.push_back(float(img.height()));
    return means;
}

std::vector<float> readFloats(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<float> v;
    float f;
    while (in.read(reinterpret_cast<char*>(&f), sizeof f)) v.push_back(f);
    return v;
}

}  // namespace

// The merged pictures of shifted brackets, without and with a moving object, against the result
// recorded from an earlier implementation of the same steps (recorded anew when the fusion came
// to trust clipped and near-black bracket pixels less and still frames kept the identity, when
// the compression stopped darkening the dark wall round small, very bright discs, when that
// trust came to weigh brightness as it weighs colour, when the detail boosts came to stop at
// each pixel's neighbours, and when the compression came to bring what it leaves above white
// under it, scaled whole: the brightest discs, clipped to a pale yellow before, keep their warm
// hue just under white). The
// tolerance only absorbs another maths library's last bits; a changed sum order in a filter
// shows far above it.
TEST(HdrMergeResult, MatchesTheRecordedMergeOfShiftedBrackets) {
    for (const bool ghosts : {false, true}) {
        const char* name = ghosts ? "hdr/merge-ghost-blocks.f32" : "hdr/merge-blocks.f32";
        const std::vector<float> got = blockMeans(*merge(ghosts));
        // $VX_HDR_RECORD_FIXTURES names the source folder's tests/data to record into, when a
        // deliberate change of the pictures makes new recordings due.
        if (const char* record = std::getenv("VX_HDR_RECORD_FIXTURES")) {
            std::ofstream out(std::filesystem::path(record) / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(got.data()), std::streamsize(got.size() * sizeof(float)));
        }
        const std::vector<float> want = readFloats(vxtest::fixturePath(name));
        ASSERT_EQ(got.size(), want.size()) << name;
        float worst = 0;
        size_t at = 0;
        for (size_t i = 0; i < got.size(); ++i)
            if (std::abs(got[i] - want[i]) > worst) worst = std::abs(got[i] - want[i]), at = i;
        EXPECT_LT(worst, 1e-4f) << name << " block value " << at << ": " << got[at] << " vs " << want[at];
    }
}
