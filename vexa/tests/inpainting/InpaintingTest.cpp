/*
 * Tests the public inpaint_image call for behaviour that does not depend on how an engine fills
 * the hole. The plain tests cover the limit on mask size, the empty mask, the window that gets
 * rewritten, refused buffers, the progress counter and the Lab conversion. The InpaintRun tests
 * repeat for methods 0, 1 and 2 and cover progress, cancelling, NaN input and a null callback.
 * Most outputs are prefilled with a sentinel colour, so a test can tell whether a refused or
 * cancelled run wrote anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include <vexa/inpainting/ColorConvertor.h>
#include <vexa/inpainting/ImageInpainterBase.h>
#include <vexa/inpainting/ImageInpainting.h>
#include <vexa/imaging/ZazeCout.h>

#include "InpaintingFixtures.h"

namespace {

using namespace inpainting_test;
using vexa::Rect;

// The value lies far outside the range of the pictures used here, so it cannot be mistaken for a
// result.
constexpr RGB kSentinel{-7.0f, -7.0f, -7.0f};

// A single pixel that differs from the sentinel is enough to return false.
bool untouched(const vexa::ImageData& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!(img.at(x, y) == kSentinel)) return false;
    return true;
}

// The values stay within 0 and 1 (red between 0 and 0.6, blue between 0.2 and 0.8), so clamping
// does not affect comparisons with this picture.
RGB texture(int x, int y) {
    const float v = 0.3f + 0.2f * std::sin(x * 0.7f) + 0.1f * std::cos(y * 0.9f);
    return {v, 0.8f * v, 0.5f + 0.3f * std::sin((x + y) * 0.3f)};
}

TEST(InpaintImage, MaskOfHalfTheImageIsRefusedOnePixelLessIsFilled) {
    const int w = 40, h = 20;  // 800 pixels: the left half is exactly 400
    auto in = makeImage(w, h, texture);
    auto mask = rectMask(w, h, {0, 0, 20, 20});
    auto out = filled(w, h, kSentinel);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(in, out, mask, 1, 0.5f), vexa::EImageInpaintStatusFailed);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Large mask canceled"), std::string::npos);
    EXPECT_TRUE(untouched(*out));

    // This leaves 399 of 800 pixels masked, just under half, and the same buffers are accepted.
    mask->at(19, 19) = 0.0f;
    EXPECT_EQ(run(in, out, mask, 1, 0.5f), vexa::EImageInpaintStatusOk);
    // Columns 20 to 25 lie right beside the hole, where patches can overlap it and mix colours.
    // From column 26 on only the truncation to 1/255 steps may change a value.
    for (int y = 0; y < h; ++y)
        for (int x = 26; x < w; ++x) EXPECT_FLOAT_EQ(out->at(x, y).r, truncated(in->at(x, y).r)) << x << "," << y;
    EXPECT_FALSE(untouched(*out));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 20; ++x) EXPECT_NE(out->at(x, y).r, kSentinel.r);
}

TEST(InpaintImage, MaskWithNothingAtHalfOrMoreCopiesTheInput) {
    auto in = makeImage(64, 48, texture);
    // Every mask value is just below the 0.5 threshold, so no pixel counts as masked.
    auto mask = std::make_shared<vexa::MaskImage>(vexa::Size{64, 48}, 0.49f);
    auto out = filled(64, 48, kSentinel);
    EXPECT_EQ(run(in, out, mask, 1, 0.5f), vexa::EImageInpaintStatusOk);
    // The comparison is exact: this path must copy the floats as they are, without the truncation
    // that a filled window goes through.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) EXPECT_EQ(out->at(x, y), in->at(x, y));
}

TEST(InpaintImage, WindowIsTheMaskBoxWithMarginsClippedAtTheBorder) {
    struct Case {
        vexa::Size image;
        Rect box;
        float quality;
        Rect window;
    };
    // The margin per axis is the larger of 50 and the box size on that axis. A 10 pixel box at 495
    // starts at 445 and is 10 + 2 * 50 = 110 wide. The 200 x 100 box gets margins of 200 and 100,
    // giving 600 x 300. At the corners the part outside the image is cut off, and quality 1 takes
    // the whole image.
    const Case cases[] = {
        {{1000, 800}, {495, 395, 10, 10}, 0.5f, {445, 345, 110, 110}},
        {{1000, 800}, {495, 395, 10, 10}, 0.0f, {445, 345, 110, 110}},
        {{1000, 800}, {495, 395, 10, 10}, 1.0f, {0, 0, 1000, 800}},
        {{1000, 800}, {0, 0, 10, 10}, 0.5f, {0, 0, 60, 60}},
        {{1000, 800}, {990, 795, 10, 5}, 0.5f, {940, 745, 60, 55}},
        {{1000, 800}, {400, 300, 200, 100}, 0.5f, {200, 200, 600, 300}},
    };
    for (const Case& c : cases) EXPECT_EQ(vexa::inpaintWindow(c.image, c.box, c.quality), c.window);
}

// Values half-way between 1/255 steps come back truncated only inside the window; values above 1
// survive outside it and are clamped inside.
TEST(InpaintImage, OnlyTheWindowIsRewritten) {
    const int w = 300, h = 260;
    auto in = makeImage(w, h, [](int x, int y) {
        // The added 0.5 puts red exactly between two steps, so a pixel that went through the
        // write-back must differ from its input.
        const float v = (float((x * 7 + y * 3) % 200) + 0.5f) / 255.0f;
        return RGB{v, (x % 5 == 0) ? 1.5f : v, 0.25f};
    });
    const Rect hole{145, 125, 10, 10};
    // The hole with 50 pixels on each side: 145 - 50 = 95, 125 - 50 = 75 and 10 + 100 = 110.
    const Rect window{95, 75, 110, 110};
    auto out = filled(w, h, kSentinel);
    ASSERT_EQ(run(in, out, rectMask(w, h, hole), 1, 0.5f), vexa::EImageInpaintStatusOk);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const RGB& o = out->at(x, y);
            if (!inside(window, x, y)) {
                // Exact equality here also proves that the green values of 1.5 pass through
                // unclamped outside the window.
                ASSERT_EQ(o, in->at(x, y)) << x << "," << y;
            } else {
                ASSERT_NE(o.r, in->at(x, y).r) << x << "," << y;
                ASSERT_LE(o.g, 1.0f);
            }
        }
}

TEST(InpaintImage, MissingOrMismatchedBuffersFailWithoutWriting) {
    auto in = makeImage(32, 24, texture);
    auto mask = rectMask(32, 24, {10, 10, 4, 4});
    struct Case {
        const char* name;
        vexa::ImageDataPtr input;
        vexa::MaskImagePtr mask;
        vexa::ImageDataPtr output;
        const char* message;
    };
    // Each row breaks one thing and names a piece of the message expected for it. Sizes are tried
    // both too small and too large, because any mismatch must be refused, not only buffers that
    // are too short.
    const Case cases[] = {
        {"NoMask", in, nullptr, filled(32, 24, kSentinel), "Empty mask"},
        {"NoInput", nullptr, mask, filled(32, 24, kSentinel), "Empty inputImage"},
        {"NoOutput", in, mask, nullptr, "Empty outputImage"},
        {"SmallerMask", in, rectMask(16, 24, {1, 1, 2, 2}), filled(32, 24, kSentinel), "Mask size 16x24"},
        {"LargerMask", in, rectMask(64, 48, {1, 1, 2, 2}), filled(32, 24, kSentinel), "Mask size 64x48"},
        {"SmallerOutput", in, mask, filled(31, 24, kSentinel), "Output size 31x24"},
        {"TallerOutput", in, mask, filled(32, 40, kSentinel), "Output size 32x40"},
    };
    for (const Case& c : cases) {
        // Both engines must refuse the same input in the same way.
        for (int method : {0, 1}) {
            testing::internal::CaptureStderr();
            EXPECT_EQ(run(c.input, c.output, c.mask, method, 0.5f), vexa::EImageInpaintStatusFailed) << c.name;
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
            // The message must also name the function that refused the call.
            EXPECT_NE(err.find("vexa::inpaint_image("), std::string::npos) << c.name;
            // The row without an output has no buffer to inspect.
            if (c.output) {
                EXPECT_TRUE(untouched(*c.output)) << c.name;
            }
        }
    }
}

TEST(InpaintProgress, ReportsCeilOfThePercentageCappedAt100) {
    std::vector<double> seen;
    // The progress state is static and shared by the whole process, so the test sets each field it
    // relies on before counting. The lambda captures nothing, which lets it serve as a plain
    // function pointer, and the vector travels through user_data.
    CImageInpainterBase::progress_callback = [](double p, void* user) { static_cast<std::vector<double>*>(user)->push_back(p); };
    CImageInpainterBase::user_data = &seen;
    CImageInpainterBase::cancel_flag = nullptr;
    CImageInpainterBase::progress_max = 3;
    CImageInpainterBase::progress_step = 0;
    CImageInpainterBase::progress_curr = CImageInpainterBase::progress_prev = 0;
    // With a maximum of 3 the steps give 33.3, 66.7, 100 and 133.3 percent, reported as 34, 67,
    // 100 and 100. A step size of 0 reports on each call.
    for (int i = 0; i < 4; ++i) on_inpaint_progress_step(1);
    EXPECT_EQ(seen, (std::vector<double>{34, 67, 100, 100}));

    seen.clear();
    CImageInpainterBase::progress_max = 1000;
    CImageInpainterBase::progress_step = 10;
    CImageInpainterBase::progress_curr = CImageInpainterBase::progress_prev = 0;
    for (int i = 0; i < 25; ++i) on_inpaint_progress_step(1);  // a report every 10 units
    // 25 units pass the marks at 10 and 20, which are 1 and 2 percent of 1000. The last 5 units do
    // not reach another mark.
    EXPECT_EQ(seen, (std::vector<double>{1, 2}));
}

TEST(InpaintColour, LabRoundTripAndWhite) {
    auto img = std::make_shared<MaskedImage>(4, 1);
    const float colours[4][3] = {{255, 255, 255}, {0, 0, 0}, {200, 30, 90}, {12, 240, 130}};
    for (int i = 0; i < 4; ++i) img->at(i, 0) = {colours[i][0], colours[i][1], colours[i][2], 0, 0, 0, 0};
    ColorConvertor convert(img);
    // The conversion works in place: afterwards r, g and b hold L, a and b until the way back is
    // called.
    convert.RGB_to_CIELab();
    EXPECT_NEAR(img->at(0, 0).r, 100.0f, 0.05f);  // L of white
    EXPECT_NEAR(img->at(1, 0).r, 0.0f, 1e-3f);
    EXPECT_NEAR(img->at(1, 0).g, 100.0f, 1e-3f);  // a and b carry +100
    convert.CIELab_to_RGB();
    for (int i = 0; i < 4; ++i) {
        // The tolerance of 0.6 is on the 0 to 255 scale, so the round trip may be off by a little
        // more than half a step.
        EXPECT_NEAR(img->at(i, 0).r, colours[i][0], 0.6f) << i;
        EXPECT_NEAR(img->at(i, 0).g, colours[i][1], 0.6f) << i;
        EXPECT_NEAR(img->at(i, 0).b, colours[i][2], 0.6f) << i;
    }
}

// Collects progress values. record is static so that it fits the callback's function pointer type,
// and it finds its object through the user pointer.
struct Reports {
    std::vector<double> values;
    static void record(double p, void* user) { static_cast<Reports*>(user)->values.push_back(p); }
};

// The parameter is the method number passed to run.
class InpaintRun : public ::testing::TestWithParam<int> {};

TEST_P(InpaintRun, ProgressNeverGoesDownAndEndsAt100) {
    const int w = 120, h = 90;
    auto in = makeImage(w, h, texture);
    auto out = filled(w, h, kSentinel);
    Reports reports;
    ASSERT_EQ(run(in, out, rectMask(w, h, {50, 40, 16, 12}), GetParam(), 0.5f, nullptr, Reports::record, &reports),
              vexa::EImageInpaintStatusOk);
    ASSERT_FALSE(reports.values.empty());
    for (size_t i = 0; i < reports.values.size(); ++i) {
        const double p = reports.values[i];
        EXPECT_GE(p, 0.0);
        EXPECT_LE(p, 100.0);
        // Reports are rounded up to whole percentages, so a fractional value would mean the
        // rounding was skipped.
        EXPECT_EQ(p, std::ceil(p));
        if (i > 0) {
            EXPECT_GE(p, reports.values[i - 1]);
        }
    }
    // Callers can take 100 as the sign of completion, so a successful run must end with it.
    EXPECT_EQ(reports.values.back(), 100.0);
}

// The first report wakes a second thread that raises the cancel byte; the report returns once it
// sees the byte, so the check right after it must stop the run.
struct CancelProbe {
    // inpaint_image takes a plain byte pointer, so the byte itself is not atomic. The probe and
    // the second thread therefore reach it through atomic_ref.
    uint8_t cancel = 0;
    std::mutex m;
    std::condition_variable cv;
    bool asked = false;
    int reports = 0;
    static void onProgress(double, void* user) {
        auto* p = static_cast<CancelProbe*>(user);
        // Later reports return at once, since only the first one needs to hand over to the other
        // thread.
        if (p->reports++ > 0) return;
        {
            // The flag changes under the mutex so that the waiting thread cannot miss the wake-up
            // between testing the flag and going to sleep.
            std::lock_guard<std::mutex> lock(p->m);
            p->asked = true;
        }
        p->cv.notify_all();
        // The deadline keeps this callback from blocking forever if the byte is never raised.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::atomic_ref<uint8_t>(p->cancel).load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

TEST_P(InpaintRun, CancelFromAnotherThreadStopsWithoutWriting) {
    const int w = 120, h = 90;
    auto in = makeImage(w, h, texture);
    auto out = filled(w, h, kSentinel);
    CancelProbe probe;
    std::thread canceller([&] {
        std::unique_lock<std::mutex> lock(probe.m);
        // The predicate covers both orders: if the report came before this wait, asked is already
        // true and the wait returns at once.
        probe.cv.wait(lock, [&] { return probe.asked; });
        std::atomic_ref<uint8_t>(probe.cancel).store(1);
    });
    // The cancel message goes through zaze::cout, so it must be unmuted to be captured, and it is
    // muted again afterwards because other tests rely on the default.
    zaze::cout.muted = false;
    testing::internal::CaptureStdout();
    const auto status = run(in, out, rectMask(w, h, {50, 40, 16, 12}), GetParam(), 0.5f, &probe.cancel,
                            CancelProbe::onProgress, &probe);
    const std::string said = testing::internal::GetCapturedStdout();
    zaze::cout.muted = true;
    // The thread uses probe by reference and must end before probe goes out of scope.
    canceller.join();
    EXPECT_EQ(status, vexa::EImageInpaintStatusCancelled);
    EXPECT_NE(said.find("Cancelled"), std::string::npos);
    EXPECT_TRUE(untouched(*out));
}

TEST_P(InpaintRun, SetCancelByteStopsAtTheFirstCheck) {
    auto in = makeImage(80, 60, texture);
    auto out = filled(80, 60, kSentinel);
    // The byte is set before the call, so no timing or second thread is involved.
    uint8_t cancel = 1;
    EXPECT_EQ(run(in, out, rectMask(80, 60, {30, 20, 10, 10}), GetParam(), 0.5f, &cancel),
              vexa::EImageInpaintStatusCancelled);
    EXPECT_TRUE(untouched(*out));
}

TEST_P(InpaintRun, NaNPixelsDoNotBreakTheRun) {
    auto in = makeImage(90, 70, texture);
    // Multiplying by 37 and 11 scatters 40 different pixels over the picture. The rewritten window
    // covers the whole 90 x 70 image here, so the engines do meet them.
    for (int i = 0; i < 40; ++i) in->at((i * 37) % 90, (i * 11) % 70).g = std::numeric_limits<float>::quiet_NaN();
    auto out = filled(90, 70, kSentinel);
    const auto status = run(in, out, rectMask(90, 70, {40, 30, 8, 8}), GetParam(), 0.5f);
    // Either result is accepted, because the point is that the run returns with a proper status.
    EXPECT_TRUE(status == vexa::EImageInpaintStatusOk || status == vexa::EImageInpaintStatusFailed) << status;
}

TEST_P(InpaintRun, MissingProgressCallbackDoesNotCrash) {
    auto in = makeImage(80, 60, texture);
    auto out = filled(80, 60, kSentinel);
    // The null callback has to be passed explicitly, as run otherwise supplies noProgress.
    EXPECT_EQ(run(in, out, rectMask(80, 60, {30, 20, 10, 10}), GetParam(), 0.5f, nullptr, nullptr),
              vexa::EImageInpaintStatusOk);
}

// Names the instances by engine, so a failing test shows which method it ran.
INSTANTIATE_TEST_SUITE_P(Engines, InpaintRun, ::testing::Values(0, 1, 2), [](const auto& info) {
    return std::string(info.param == 0 ? "Exemplar" : info.param == 1 ? "PatchMatch" : "PatchMatchWide");
});

}  // namespace
