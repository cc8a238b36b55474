/*
 * Checks the Gaussian blurs, the general 2-D filter and the affine warp against slow, plain
 * computations done in the test itself. Images come from testPlane as interleaved floats in rows
 * without padding; reference works out the expected result by direct correlation, and maxDiff
 * compares it with the library's output under a small tolerance. Where two library routes should
 * do the same arithmetic, the vectors are compared for exact equality instead. Refused calls run
 * inside stderrOf, and the returned text is searched for the message. Mind the argument order: the
 * RGB and F blurs take the destination first, the Ipp calls take the source first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include <vexa/color/IppFilters.h>

#include "support/Capture.h"

using namespace vexa;
using RGB = PixelRGB<float>;

namespace {

using vxtest::stderrOf;

// Ramps with a bright impulse: edges and gradients, so border and tap errors show.
std::vector<float> testPlane(int w, int h, int channels) {
    // Channel c of pixel (x, y) sits at (y * w + x) * channels + c. The impulse of 5 lands at (w /
    // 3, h / 2), which is (4, 5) in a 12 x 10 image. The vertical slope grows with c, so mixed-up
    // channels change the result.
    std::vector<float> v(size_t(w) * h * channels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                v[(size_t(y) * w + x) * channels + c] = 0.01f * x + 0.02f * y * (c + 1) + ((x == w / 3 && y == h / 2) ? 5.f : 0.f);
    return v;
}

// Direct 2-D correlation with replicated edges, in double.
std::vector<float> reference(const std::vector<float>& in, int w, int h, int ch, const std::vector<double>& k, int kw,
                             int kh) {
    std::vector<float> out(in.size());
    // The anchor rounds down for even sizes: width 3 gives 1, width 2 gives 0.
    const int ax = (kw - 1) / 2, ay = (kh - 1) / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < ch; ++c) {
                double s = 0;
                for (int j = 0; j < kh; ++j)
                    for (int i = 0; i < kw; ++i) {
                        // Clamping the sample position repeats the border pixel: with w = 7, x = 6
                        // and a tap offset of +2, the read goes to column 6 rather than 8.
                        const int sx = std::clamp(x + i - ax, 0, w - 1), sy = std::clamp(y + j - ay, 0, h - 1);
                        s += k[size_t(j) * kw + i] * in[(size_t(sy) * w + sx) * ch + c];
                    }
                out[(size_t(y) * w + x) * ch + c] = float(s);
            }
    return out;
}

// Builds the kernel as the product of two 1-D bells and divides by sum * sum, so the weights add
// up to 1 even though the tails are cut off. It expects an odd k: only then is the peak at k / 2
// also the anchor (k - 1) / 2 that reference uses.
std::vector<double> gaussian2D(int k, double sigma) {
    std::vector<double> g(k);
    double sum = 0;
    for (int i = 0; i < k; ++i) sum += g[i] = std::exp(-std::pow(i - k / 2, 2) / (2 * sigma * sigma));
    std::vector<double> out(size_t(k) * k);
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) out[size_t(j) * k + i] = g[i] * g[j] / (sum * sum);
    return out;
}

// Only the length of a bounds the loop, so b must hold at least as many values.
float maxDiff(const std::vector<float>& a, const std::vector<float>& b) {
    float m = 0;
    for (size_t i = 0; i < a.size(); ++i) m = std::max(m, std::fabs(a[i] - b[i]));
    return m;
}

// Views the vector's own storage as pixels, without a copy. This relies on PixelRGB<float> being
// three packed floats, and the pointer is good only until the vector reallocates.
RGB* rgb(std::vector<float>& v) { return reinterpret_cast<RGB*>(v.data()); }

}  // namespace

TEST(IppFilters, GaussianKernelSizeAndSigmaFromRadius) {
    struct Case { float radius; int kernel; float sigma; };
    // The kernel sizes follow 2 * ceil(radius) + 1: 0.3 gives 3, 2.5 gives 7 and 10 gives 21.
    const Case cases[] = {{0.3f, 3, 0.0780390f}, {10.f, 21, 2.6013005f}, {2.5f, 7, 0.65032513f}};
    for (const Case& c : cases) {
        // The product is taken in double and rounded once. The exact comparison with the radius
        // call below needs the same sigma down to the last bit.
        const float sigma = float(double(c.radius) * 0.2601300519633807);
        EXPECT_NEAR(sigma, c.sigma, 1e-7f);
        for (Size s : {Size(37, 23), Size(9, 80)}) {  // one narrower than the kernel, one cut in strips
            const auto in = testPlane(s.width, s.height, 3);
            std::vector<float> byRadius(in.size()), explicitK(in.size()), wrongK(in.size());
            GaussianBlurRGB(rgb(byRadius), reinterpret_cast<const RGB*>(in.data()), s.width, s.height, c.radius);
            ASSERT_TRUE(gaussianBlurIpp(in.data(), explicitK.data(), s, 3, c.kernel, sigma));
            ASSERT_TRUE(gaussianBlurIpp(in.data(), wrongK.data(), s, 3, c.kernel + 2, sigma));
            EXPECT_EQ(byRadius, explicitK) << c.radius;
            // At radius 0.3 the first tap off centre already weighs about exp(-82), so two more
            // taps change nothing a float can hold. The check for a different result therefore
            // makes sense only for the larger radii.
            if (c.radius > 1) {
                EXPECT_NE(byRadius, wrongK) << c.radius;  // the kernel really is cut there
            }
            EXPECT_LT(maxDiff(byRadius, reference(in, s.width, s.height, 3, gaussian2D(c.kernel, sigma), c.kernel, c.kernel)), 2e-5f);

            // The one-channel blur is the same filter on each plane.
            std::vector<float> plane(size_t(s.area())), planeOut(plane.size());
            // Takes the green plane, channel 1, out of the interleaved image.
            for (size_t i = 0; i < plane.size(); ++i) plane[i] = in[3 * i + 1];
            GaussianBlurF(planeOut.data(), plane.data(), s.width, s.height, c.radius);
            for (size_t i = 0; i < plane.size(); ++i) ASSERT_NEAR(planeOut[i], byRadius[3 * i + 1], 1e-6f);
        }
    }
}

TEST(IppFilters, ConstantStaysConstantAndInPlaceEqualsOutOfPlace) {
    const int w = 64, h = 150;
    const std::vector<float> flat(size_t(w) * h * 3, 0.625f);
    const auto ramp = testPlane(w, h, 3);
    const std::vector<float> kernel = {0.1f, 0.2f, 0.1f, 0.05f, 0.1f, 0.05f, 0.1f, 0.2f, 0.1f};  // sums to 1
    using Filter = std::function<void(const std::vector<float>&, std::vector<float>&)>;
    const std::pair<const char*, Filter> filters[] = {
        {"gaussian r12", [&](const auto& in, auto& out) { GaussianBlurRGB(rgb(out), reinterpret_cast<const RGB*>(in.data()), w, h, 12.f); }},
        {"fast r30", [&](const auto& in, auto& out) { FastGaussianBlurRGB(rgb(out), reinterpret_cast<const RGB*>(in.data()), w, h, 30.f); }},
        {"filter 3x3", [&](const auto& in, auto& out) { ASSERT_TRUE(imageFilterIpp(in.data(), out.data(), {w, h}, 3, kernel.data(), {3, 3})); }},
    };
    // A constant image shows that the weights sum to 1 at the borders as well as inside. The
    // second half passes one vector as both source and destination, so a filter that read pixels
    // it had already overwritten would differ from the separate run.
    for (const auto& [name, f] : filters) {
        std::vector<float> out(flat.size());
        f(flat, out);
        for (float v : out) ASSERT_NEAR(v, 0.625f, 1e-5f) << name;
        std::vector<float> separate(ramp.size()), inplace = ramp;
        f(ramp, separate);
        f(inplace, inplace);
        EXPECT_EQ(separate, inplace) << name;
    }
}

TEST(IppFilters, FastGaussianIsThreeBoxPasses) {
    const int w = 40, h = 31;
    const auto in = testPlane(w, h, 1);
    std::vector<float> out(in.size());
    FastGaussianBlurF(out.data(), in.data(), w, h, 10.f);  // ceil(3.9) = 4: a 9 x 9 box
    std::vector<double> box(81, 1.0 / 81);
    // The edges are replicated anew before each pass, so near the border one pass with a combined
    // kernel would not give the same numbers.
    auto want = reference(in, w, h, 1, box, 9, 9);
    want = reference(want, w, h, 1, box, 9, 9);
    want = reference(want, w, h, 1, box, 9, 9);
    EXPECT_LT(maxDiff(out, want), 1e-5f);

    // A radius of zero or below means a plain copy. The -1 filling would show up if the call
    // returned without writing.
    for (float radius : {0.f, -3.f}) {
        std::vector<float> copy(in.size(), -1.f);
        FastGaussianBlurF(copy.data(), in.data(), w, h, radius);
        EXPECT_EQ(copy, in);
    }
}

TEST(IppFilters, ExplicitGaussianArguments) {
    const Size s{12, 10};
    const auto in = testPlane(s.width, s.height, 3);
    std::vector<float> out(in.size(), -1.f), three(in.size());
    // A kernel size of 0 is refused silently and leaves the destination alone, unlike the later
    // refusals, which print a message.
    std::string said = stderrOf([&] { EXPECT_FALSE(gaussianBlurIpp(in.data(), out.data(), s, 3, 0, 1.f)); });
    EXPECT_TRUE(said.empty());
    EXPECT_EQ(out[0], -1.f);
    // An even size is raised to the next odd one, so 2 must give exactly the result of 3.
    ASSERT_TRUE(gaussianBlurIpp(in.data(), out.data(), s, 3, 2, 0.8f));
    ASSERT_TRUE(gaussianBlurIpp(in.data(), three.data(), s, 3, 3, 0.8f));
    EXPECT_EQ(out, three);
    said = stderrOf([&] { EXPECT_FALSE(gaussianBlurIpp(in.data(), out.data(), s, 1, 3, 0.8f)); });
    EXPECT_NE(said.find("gaussianBlurIpp"), std::string::npos);
    EXPECT_NE(said.find(" isn't implemented!\n"), std::string::npos);
    // A filter-layer refusal (no pixels) prints its status text and writes nothing.
    said = stderrOf([&] { EXPECT_FALSE(gaussianBlurIpp(in.data(), out.data(), {0, 10}, 3, 5, 0.8f)); });
    EXPECT_NE(said.find("ippStsSizeErr"), std::string::npos);
    std::vector<float> untouched(in.size(), -2.f);
    // GaussianBlurF hands back no status here, so the printed text and the untouched buffer are
    // the only signs of the refusal.
    said = stderrOf([&] { GaussianBlurF(untouched.data(), in.data(), -1, 10, 3.f); });
    EXPECT_NE(said.find("ippStsSizeErr"), std::string::npos);
    EXPECT_EQ(untouched[0], -2.f);
}

TEST(IppFilters, GeneralFilterUsesKernelInDirectOrder) {
    const int w = 7, h = 5;
    const auto in = testPlane(w, h, 3);
    // Each kernel has a single 1, so the filter becomes a shift by (dx, dy), the position of that
    // tap minus the anchor. In {0, 0, 1} the tap is at 2 and the anchor at 1, giving +1; a flipped
    // kernel would give -1.
    struct Case { std::vector<float> k; Size ks; int dx, dy; };
    const Case cases[] = {
        {{0, 0, 1}, {3, 1}, 1, 0},        // right-hand tap reads the right neighbour
        {{1, 0, 0}, {1, 3}, 0, -1},       // top tap reads the row above
        {{1, 0}, {2, 1}, 0, 0},           // even width: anchor (w - 1) / 2 = 0
        {{0, 0, 0, 0, 1}, {5, 1}, 2, 0},  // reaches past the right edge: replicated
    };
    for (const Case& c : cases) {
        std::vector<float> out(in.size());
        ASSERT_TRUE(imageFilterIpp(in.data(), out.data(), {w, h}, 3, c.k.data(), c.ks));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int sx = std::clamp(x + c.dx, 0, w - 1), sy = std::clamp(y + c.dy, 0, h - 1);
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_FLOAT_EQ(out[(size_t(y) * w + x) * 3 + ch], in[(size_t(sy) * w + sx) * 3 + ch]);
            }
    }
    std::vector<float> out(in.size());
    const float k[1] = {1};
    std::string said = stderrOf([&] {
        // The one-tap kernel is valid in itself, so the channel count of 1 is what imageFilterIpp
        // turns down.
        EXPECT_FALSE(imageFilterIpp(in.data(), out.data(), {w, h}, 1, k, {1, 1}));
        EXPECT_FALSE(imageConvolutionIpp(in.data(), out.data(), {w, h}, k, {1, 1}));
    });
    EXPECT_NE(said.find("imageFilterIpp"), std::string::npos);
    EXPECT_NE(said.find("imageConvolutionIpp"), std::string::npos);
}

TEST(IppFilters, AffineWarp) {
    const int w = 6, h = 4;
    const auto in = testPlane(w, h, 3);
    // The stride is counted in pixels, not floats or bytes, and is the width of the image being
    // read: w for the source, h for the turned one.
    auto px = [&](const std::vector<float>& v, int stride, int x, int y, int c) { return v[(size_t(y) * stride + x) * 3 + c]; };

    // A quarter turn counter-clockwise, shifted back into view: dst(y, w - 1 - x) = src(x, y).
    std::vector<float> turned(in.size(), -1.f);
    // The destination is 4 wide and 6 high. Source pixel (5, 0) arrives at (0, 0) and source pixel
    // (0, 0) at (0, 5), which is why the vertical shift is w - 1 = 5.
    ASSERT_TRUE(warpAffineIpp(in.data(), {w, h}, turned.data(), {h, w}, 90.f, 0, w - 1, false));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) ASSERT_NEAR(px(turned, h, y, w - 1 - x, c), px(in, w, x, y, c), 1e-4f);

    // A pure shift: uncovered pixels keep their value, or take the edge when replicating.
    for (bool replicate : {false, true}) {
        std::vector<float> out(in.size(), -1.f);
        ASSERT_TRUE(warpAffineIpp(in.data(), {w, h}, out.data(), {w, h}, 0.f, 2, 1, replicate));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // With a shift of (2, 1), the first two columns and the first row have no source
                // pixel. When replicating, output (0, 0) would read (-2, -1) and takes (0, 0)
                // instead.
                const bool covered = x >= 2 && y >= 1;
                const float want = covered ? px(in, w, x - 2, y - 1, 0)
                                           : (replicate ? px(in, w, std::max(x - 2, 0), std::max(y - 1, 0), 0) : -1.f);
                ASSERT_NEAR(px(out, w, x, y, 0), want, 1e-5f) << x << "," << y << " " << replicate;
            }
    }
    std::vector<float> out(in.size());
    // No turn and no shift must reproduce the source exactly, so sampling at whole positions may
    // not add rounding.
    ASSERT_TRUE(warpAffineIpp(in.data(), {w, h}, out.data(), {w, h}, 0.f, 0, 0, true));
    EXPECT_EQ(out, in);
}
