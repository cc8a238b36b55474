/*
 * Compares effects and per-pixel operators on OpenCL with the CPU road or with values worked out
 * here. An effect's road is settled when it is built: one made before cltest::OpenCLEffects stays
 * on the CPU, one made while that object lives uses the device, so the order of declarations
 * matters in the comparisons. The operator tests work one level lower, on segments, contexts and
 * table buffers. Runs go round the contexts in turn, which is why some tests repeat them or change
 * the buffers of all contexts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <lcms2.h>

#include <vexa/blur_detail_effects/BlurEffect.h>
#include <vexa/color/ColorTransform.h>
#include <vexa/colour_effects/LUTMappingEffect.h>
#include <vexa/colour_effects/SaturationEffect.h>
#include <vexa/colour_effects/VibranceEffect.h>
#include <vexa/creative_effects/GrainNewEffect.h>
#include <vexa/gpu/PerPixelOCL.h>
#include <vexa/gpu/TiledProcessorsManager.h>

#include "../tone_effects/ToneTestSupport.h"
#include "OpenCLTestSupport.h"
#include "support/TestData.h"

namespace {

using namespace tonetest;

// A seed fixes the image, because the braces evaluate r, g and b from left to right. Bounds
// outside 0 to 1 give negative and HDR colours.
ImageDataPtr noiseImage(int w, int h, unsigned seed, float lo = 0.0f, float hi = 1.0f) {
    auto img = std::make_shared<ImageData>(Size{w, h}, ImageDataColorProfileType_KelvraRGB);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(lo, hi);
    for (int64_t i = 0; i < img->area(); ++i) img->data()[i] = {u(rng), u(rng), u(rng)};
    return img;
}

TEST(OpenCLEffects, SaturationMatchesTheCpu) {
    VX_REQUIRE_OPENCL();
    // Built before the switch below, so it stays on the CPU even while the switch is on, as the
    // first assertion checks.
    SaturationEffect cpu;
    cltest::OpenCLEffects on;
    SaturationEffect ocl;
    ASSERT_FALSE(cpu.usesOpenCL());
    ASSERT_TRUE(ocl.usesOpenCL());
    const auto in = noiseImage(97, 61, 1, -0.2f, 1.3f);
    for (float s : {-100.0f, -35.0f, 0.0f, 60.0f, 100.0f}) {
        setValue(cpu, "Saturation", s);
        setValue(ocl, "Saturation", s);
        EXPECT_LE(maxAbsDiff(*run(cpu, in), *run(ocl, in)), 1e-6f) << s;
    }
}

TEST(OpenCLEffects, VibranceMatchesTheCpu) {
    VX_REQUIRE_OPENCL();
    VibranceEffect cpu;
    cltest::OpenCLEffects on;
    VibranceEffect ocl;
    ASSERT_TRUE(ocl.usesOpenCL());
    // Away from white: above it the CPU road's sampled transfer curves and the kernel's power
    // functions part by up to 0.03.
    const auto in = noiseImage(80, 50, 2, 0.0f, 0.9f);
    for (float v : {-100.0f, -30.0f, 0.0f, 45.0f, 100.0f}) {
        setValue(cpu, "Vibrance", v);
        setValue(ocl, "Vibrance", v);
        // Looser than the bound for saturation, because sampled curves on one road face power
        // functions on the other.
        EXPECT_LT(maxAbsDiff(*run(cpu, in), *run(ocl, in)), 0.02f) << v;
    }
}

TEST(PerPixelOperators, SegmentsCountPixelsInIntegers) {
    VX_REQUIRE_OPENCL();
    SaturationPPOCL op;
    struct Case {
        int w, h;
        std::vector<size_t> lengths;
    };
    // 67108864 is 8192 * 8192, the most pixels a segment takes here, and one more must open a
    // second segment of length 1. Counted in float, 67108865 would round to 67108864 and the last
    // pixel would be lost.
    for (const Case& c : {Case{0, 10, {}}, Case{8192, 8192, {67108864}}, Case{67108865, 1, {67108864, 1}}}) {
        op.setBaseParams(nullptr, nullptr, c.w, c.h);
        ASSERT_EQ(op.segments.size(), c.lengths.size()) << c.w;
        for (size_t k = 0; k < c.lengths.size(); ++k) {
            EXPECT_EQ(op.segments[k].length, c.lengths[k]);
            EXPECT_EQ(op.segments[k].begin, k * 67108864);
        }
    }
    // The last case left the split for 67108865 x 1 in op, so the next call repeats its arguments
    // and the vector must not move.
    const auto before = op.segments.data();
    op.setBaseParams(nullptr, nullptr, 67108865, 1);
    EXPECT_EQ(op.segments.data(), before);  // unchanged arguments keep the split
    op.setBaseParams(nullptr, nullptr, 0, 10);
    op.apply();  // no segments: nothing to do
}

// A table that halves every node, written straight into each context's buffer.
class HalvingTable final : public LUTBaseEffectOCL {
public:
    // side is set first because the table's size follows from it, and initLUT runs before makeLUT,
    // which writes into lutBuffers. Called from this constructor, makeLUT is the version below.
    HalvingTable() {
        side = 5;
        initLUT();
        makeLUT();
    }
    ~HalvingTable() { dropLUT(); }
    void makeLUT() override {
        std::vector<float> t(size_t(side) * side * side * 3);
        for (int c = 0; c < side; ++c)
            for (int b = 0; b < side; ++b)
                for (int a = 0; a < side; ++a) {
                    // a, the red axis, runs fastest, with three floats per node: a = 4, b = 0, c =
                    // 0 is node 4, starts at float 12 and holds (0.5, 0, 0).
                    float* n = &t[size_t(a + b * side + c * side * side) * 3];
                    n[0] = 0.5f * float(a) / float(side - 1);
                    n[1] = 0.5f * float(b) / float(side - 1);
                    n[2] = 0.5f * float(c) / float(side - 1);
                }
        // Each context has its own buffer and apply may run on any of them, so all get the 375
        // floats.
        for (size_t k = 0; k < contexts.size(); ++k) contexts[k]->writeBuffer(t.data(), t.size() * 4, lutBuffers[k], true);
    }
};

TEST(PerPixelOperators, TableLookupCarriesTheExcessThrough) {
    VX_REQUIRE_OPENCL();
    HalvingTable table;
    const std::vector<PixelRGB<float>> in = {{1.2f, 0.5f, 0.25f}, {0.0f, 0.75f, 1.0f}, {-0.3f, 0.3f, 0.9f}};
    std::vector<PixelRGB<float>> out(in.size());
    table.setBaseParams(in.data(), out.data(), int(in.size()), 1);
    table.apply();
    // The lookup sees the input cut to 0 to 1, and what was cut off is added back: 1.2 looks up 1,
    // gets 0.5 and ends at 0.7; -0.3 looks up 0, gets 0 and ends at -0.3.
    const std::vector<PixelRGB<float>> expected = {{0.7f, 0.25f, 0.125f}, {0.0f, 0.375f, 0.5f}, {-0.3f, 0.15f, 0.45f}};
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_NEAR(out[i].r, expected[i].r, 1e-6f) << i;
        EXPECT_NEAR(out[i].g, expected[i].g, 1e-6f) << i;
        EXPECT_NEAR(out[i].b, expected[i].b, 1e-6f) << i;
    }
}

TEST(PerPixelOperators, VibranceTablesAreRebuiltOnlyForANewAmount) {
    VX_REQUIRE_OPENCL();
    VibranceOCL op;
    const auto in = noiseImage(33, 7, 3);
    std::vector<PixelRGB<float>> first(size_t(in->area())), again(first.size());
    op.setParams(in->data(), first.data(), in->width(), in->height(), 0.3f);
    op.apply();
    // Clears the tables without the operator knowing, on all contexts since the next apply may use
    // any. With the same amount the output must then be 0; a rebuild would have brought the
    // colours back.
    for (size_t k = 0; k < op.contexts.size(); ++k) ASSERT_EQ(op.contexts[k]->zeroing(op.lutBuffers[k]), CL_SUCCESS);
    op.setParams(in->data(), again.data(), in->width(), in->height(), 0.3f);
    op.apply();
    EXPECT_EQ(again.front().r, 0.0f);  // the cleared tables stayed
    // A step of only 0.01 must still rebuild the tables, and the result comes back near the first
    // one.
    op.setParams(in->data(), again.data(), in->width(), in->height(), 0.31f);
    op.apply();
    EXPECT_NEAR(again.front().r, first.front().r, 0.02f);
    EXPECT_NE(again.front().r, 0.0f);
}

TEST(OpenCLEffects, BlurIsTheWindowMeanCutAtTheEdges) {
    VX_REQUIRE_OPENCL();
    cltest::OpenCLEffects on;
    BlurEffect blur;
    ASSERT_TRUE(blur.processesWithOpenCL());
    setValue(blur, "radius", 35);
    const int w = 60, h = 40;
    const auto in = noiseImage(w, h, 4);
    EffectCallContext ctx;
    ctx.input = in;
    ctx.output = std::make_shared<ImageData>(in->size(), ImageDataColorProfileType_KelvraRGB);
    ctx.roi = Rect(0, 0, 10 * w, h);  // the input is a tenth of the picture's width: r = 3
    ASSERT_TRUE(blur.processImage(ctx));
    // 35 * 60 / 600 = 3.5, and the fraction is dropped.
    const int r = 3;
    float d = 0.0f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float s[3] = {0, 0, 0};
            int n = 0;
            // The sum is divided by the pixels left in the window: 49 inside the picture, but 4 *
            // 4 = 16 in a corner. Dividing by 49 there would darken the border.
            for (int yy = std::max(0, y - r); yy < std::min(h, y + r + 1); ++yy)
                for (int xx = std::max(0, x - r); xx < std::min(w, x + r + 1); ++xx, ++n) {
                    s[0] += in->at(xx, yy).r;
                    s[1] += in->at(xx, yy).g;
                    s[2] += in->at(xx, yy).b;
                }
            const PixelRGB<float> o = ctx.output->at(x, y);
            d = std::max({d, std::fabs(o.r - s[0] / float(n)), std::fabs(o.g - s[1] / float(n)),
                          std::fabs(o.b - s[2] / float(n))});
        }
    EXPECT_LT(d, 1e-5f);
}

void setTable(Effect& effect, const std::string& path, float amount = 100) {
    // list is a copy, so nothing changes before setParameters. The path goes into the first
    // parameter, which ties this helper to effects that keep their file there.
    auto list = effect.getCurrentParameters();
    list[0].setOptionalData(path);
    for (auto& p : list)
        if (p.name == "Amount") p.setValue(amount);
    effect.setParameters(list);
}

// sRGB colours in the working space, away from the sRGB gamut's edge: there the two roads'
// colour conversions agree (outside it the device road moves negative sRGB values up, the CPU
// road keeps them, and table nodes next to the edge already differ).
ImageDataPtr moderateColours() {
    auto img = noiseImage(40, 30, 5, 0.3f, 0.7f);
    cmsHTRANSFORM t = createSRgbKelvraTransformFloat();
    // EXPECT_NE and not ASSERT_NE, because the latter returns without a value and this function
    // has to return an image.
    EXPECT_NE(t, nullptr);
    cmsDoTransform(t, img->data(), img->data(), cmsUInt32Number(img->area()));
    cmsDeleteTransform(t);
    return img;
}

// Tables whose domains, shapers and depths the device road once got wrong: a cube over [0, 2]
// with a 1-D shaper over [0, 4], a csp whose pre-tables bend the input, and a 16-bit 3dl.
std::vector<std::string> writtenTables(const vxtest::TempDir& dir) {
    // Binary mode keeps the line ends as written. The temporary stream closes at the end of its
    // statement, so the file is complete before its path is returned.
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    };
    // The channels follow their indices in different ways, so swapped axes show: for 0, 1 and 2
    // and scale 1, red is 0.2, 0.8, 1.4, green 0, 0.25, 1 and blue 1, 0.5, 0.
    auto node = [](int r, int g, int b, float scale) {
        return std::to_string(scale * (0.2f + 0.6f * float(r))) + " " + std::to_string(scale * float(g) * float(g) / 4.0f) +
               " " + std::to_string(scale * (1.0f - 0.5f * float(b))) + "\n";
    };
    std::string cube = "LUT_1D_SIZE 3\nLUT_1D_INPUT_RANGE 0 4\nLUT_3D_SIZE 3\nLUT_3D_INPUT_RANGE 0 2\n";
    // The shaper bends its input: 2, the middle of its range, becomes 1.5 before the cube is read.
    for (float v : {0.0f, 1.5f, 2.0f}) cube += std::to_string(v) + " " + std::to_string(v) + " " + std::to_string(v) + "\n";
    std::string domain = "LUT_3D_SIZE 3\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n";
    for (int b = 0; b < 3; ++b)
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < 3; ++r) cube += node(r, g, b, 1.0f), domain += node(r, g, b, 0.5f);
    std::string csp = "CSPLUTV100\n3D\n\n";
    for (int c = 0; c < 3; ++c) csp += "3\n0.0 0.25 1.0\n0.0 0.6 1.0\n";
    csp += "\n2 2 2\n";
    // With two nodes per side, green and blue get the indices 0 and 2, so that they span their
    // full range.
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) csp += node(r, 2 * g, 2 * b, 1.0f);
    // The outputs go up to 65535 although this line ends at 1023, so it must not be taken for the
    // output depth.
    std::string dl = "0 1023\n";
    for (int r = 0; r < 2; ++r)  // blue fastest
        for (int g = 0; g < 2; ++g)
            for (int b = 0; b < 2; ++b)
                dl += std::to_string(10000 + 50000 * r) + " " + std::to_string(65535 * g) + " " + std::to_string(30000 * b + 2000) + "\n";
    // The order counts: the caller keeps these four in front and later takes paths[1], the domain
    // table.
    return {write("shaped.cube", cube), write("domain.cube", domain), write("pre.csp", csp), write("deep.3dl", dl)};
}

// Every table the CPU road can use maps the same on the device, over HDR input too; a table
// it cannot use fails on both.
TEST(OpenCLEffects, LookUpTablesMatchTheCpuOverHdrInput) {
    VX_REQUIRE_OPENCL();
    vxtest::TempDir dir;
    std::vector<std::string> paths = writtenTables(dir);
    std::error_code ec;
    if (const auto root = vxtest::testDataRoot(); !root.empty())  // the shared tables join when present
        for (const auto& f : std::filesystem::recursive_directory_iterator(root / "luts", ec))
            if (f.is_regular_file() && f.path().extension() != ".md") paths.push_back(f.path().string());
    // Directory order is unspecified, so the shared tables are sorted to make runs repeatable,
    // while the four written ones keep their places.
    std::sort(paths.begin() + 4, paths.end());

    auto in = noiseImage(61, 37, 7, -0.3f, 3.0f);
    for (int i = 0; i < 27; ++i)  // grid nodes and the edges of the unit cube
        in->data()[i] = {0.5f * float(i % 3), 0.5f * float(i / 3 % 3), 0.5f * float(i / 9)};
    struct Setting {
        float amount, contrast, saturation;
    };
    int compared = 0;
    float worst = 0.0f;
    for (const std::string& path : paths) {
        for (const Setting& k : {Setting{100, 0, 0}, Setting{60, 40, -30}}) {
            LUTMappingEffect cpu;
            setTable(cpu, path, k.amount);
            setValue(cpu, "Contrast", k.contrast);
            setValue(cpu, "Saturation", k.saturation);
            EffectCallContext c1 = callFor(in);
            const bool cpuLoads = cpu.processImage(c1);
            // Lives to the end of this round, so the next round's cpu is again built with no
            // switch in force.
            cltest::OpenCLEffects on;
            LUTMappingEffect ocl;
            ASSERT_TRUE(ocl.usesOpenCL());
            setTable(ocl, path, k.amount);
            setValue(ocl, "Contrast", k.contrast);
            setValue(ocl, "Saturation", k.saturation);
            EffectCallContext c2 = callFor(in);
            // Both roads must accept or refuse a table alike. A refusal passes the input on
            // unchanged and leaves a reason in loadFailure.
            EXPECT_EQ(ocl.processImage(c2), cpuLoads) << path;
            if (!cpuLoads) {
                EXPECT_TRUE(sameBytes(*c2.output, *in)) << path;
                EXPECT_FALSE(ocl.loadFailure().empty()) << path;
                continue;
            }
            const float d = maxAbsDiff(*c1.output, *c2.output);
            EXPECT_LT(d, 1e-5f) << path;
            worst = std::max(worst, d);
            ++compared;
        }
    }
    // Four written tables at two settings make 8, so the test cannot pass by skipping tables.
    EXPECT_GE(compared, 8);
    RecordProperty("tables_compared", compared / 2);
    RecordProperty("largest_difference", std::to_string(worst));

    // The excess over white passes through unchanged.
    cltest::OpenCLEffects on;
    LUTMappingEffect ocl;
    setTable(ocl, paths[1]);
    // This table's domain goes up to 2, yet 1.25 is not looked up there: it reads the table at
    // white and adds the 0.25 above it, so the difference is 0.25 whatever the table holds.
    const auto white = run(ocl, filled({1, 1}, {1.0f, 1.0f, 1.0f}))->data()[0];
    const auto over = run(ocl, filled({1, 1}, {1.25f, 1.25f, 1.25f}))->data()[0];
    EXPECT_NEAR(over.r - white.r, 0.25f, 1e-5f);
    EXPECT_NEAR(over.g - white.g, 0.25f, 1e-5f);
    EXPECT_NEAR(over.b - white.b, 0.25f, 1e-5f);
}

TEST(OpenCLEffects, LookUpTableWithoutAFileCopiesAndWithoutAReaderFailsPassingThePictureOn) {
    VX_REQUIRE_OPENCL();
    cltest::OpenCLEffects on;
    LUTMappingEffect ocl;
    const auto in = moderateColours();
    EXPECT_TRUE(sameBytes(*run(ocl, in), *in));  // no path
    vxtest::TempDir dir;
    setTable(ocl, (dir / "absent.cube").string());
    // A missing file acts like no path at all: the picture is copied.
    EXPECT_TRUE(sameBytes(*run(ocl, in), *in));
    std::ofstream(dir / "table.txt") << "LUT_3D_SIZE 2\n";
    setTable(ocl, (dir / "table.txt").string());
    EffectCallContext ctx = callFor(in);
    EXPECT_FALSE(ocl.processImage(ctx));
    EXPECT_TRUE(sameBytes(*ctx.output, *in));  // the picture passes through
    EXPECT_FALSE(ocl.loadFailure().empty());
}

TEST(OpenCLEffects, ANewTableIsBuiltOnEveryContextBeforeItsNextUse) {
    VX_REQUIRE_OPENCL();
    VX_REQUIRE_TESTDATA(teal, "luts/opencolorio/lustre_33x33x33.3dl");
    VX_REQUIRE_TESTDATA(blue, "luts/kdenlive/BLUE_TINT.cube");
    const auto in = moderateColours();
    LUTMappingEffect cpuTeal, cpuBlue;
    setTable(cpuTeal, teal.string());
    setTable(cpuBlue, blue.string());
    const auto expectTeal = run(cpuTeal, in), expectBlue = run(cpuBlue, in);
    // The tables must differ by more than twice the 0.02 tolerance used below, or a stale table
    // could pass for the new one.
    ASSERT_GT(maxAbsDiff(*expectTeal, *expectBlue), 0.05f);
    cltest::OpenCLEffects on;
    LUTMappingEffect ocl;
    const int contexts = vexa::CLContextsManager::instance().contextsCount();
    setTable(ocl, teal.string());
    for (int k = 0; k < contexts; ++k) EXPECT_LT(maxAbsDiff(*run(ocl, in), *expectTeal), 0.02f) << k;
    setTable(ocl, blue.string());
    // One run more than there are contexts, so the first comes round again: 3 runs for 2 contexts.
    // A context still holding the old table would fail on its turn.
    for (int k = 0; k <= contexts; ++k) EXPECT_LT(maxAbsDiff(*run(ocl, in), *expectBlue), 0.02f) << k;
    setTable(ocl, teal.string());
    for (int k = 0; k <= contexts; ++k) EXPECT_LT(maxAbsDiff(*run(ocl, in), *expectTeal), 0.02f) << k;
}

TEST(OpenCLEffects, FilmGrainRendersThroughTheOpenCLProcessors) {
    VX_REQUIRE_OPENCL();
    cltest::OpenCLEffects on;
    GrainNewEffect grain;
    ASSERT_TRUE(grain.usesOpenCL());
    setValue(grain, "Amount", 60);
    // A flat picture, so a deviation from 0.5 in green comes from the grain, while the mean over
    // its 9600 pixels must stay near 0.5.
    const auto in = filled({120, 80}, {0.4f, 0.5f, 0.6f});
    const auto out = run(grain, in);
    double mean = 0.0;
    float spread = 0.0f;
    for (int64_t i = 0; i < out->area(); ++i) {
        const PixelRGB<float> p = out->data()[i];
        ASSERT_TRUE(std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b)) << i;
        mean += p.g;
        spread = std::max(spread, std::fabs(p.g - 0.5f));
    }
    EXPECT_NEAR(mean / double(out->area()), 0.5, 0.1);
    EXPECT_GT(spread, 0.001f);  // the grain is there
    // The OpenCL processors did the work and are still registered.
    EXPECT_EQ(riri::TiledProcessorsManager::instance().getProcessors("HIFilterGrainApply").size(),
              size_t(vexa::CLContextsManager::instance().contextsCount()) + 1);
}

// Round robin hands the same contexts to both threads; each result must stay its own.
TEST(OpenCLEffects, TwoEffectsAtOnceOnSharedContextsStayCorrect) {
    VX_REQUIRE_OPENCL();
    const auto in = noiseImage(64, 48, 6);
    cltest::OpenCLEffects on;
    SaturationEffect saturate;
    BlurEffect blur;
    setValue(saturate, "Saturation", 70);
    // Made by the same effects before the threads start, so each thread compares with an
    // undisturbed run.
    const auto saturated = run(saturate, in), blurred = run(blur, in);
    bool sameS = true, sameB = true;
    // Each thread has its own effect and its own flag, and the flags are read only after both
    // joins. After a first mismatch the && skips the remaining runs.
    std::thread a([&] {
        for (int i = 0; i < 25; ++i) sameS = sameS && sameBytes(*run(saturate, in), *saturated);
    });
    std::thread b([&] {
        for (int i = 0; i < 25; ++i) sameB = sameB && sameBytes(*run(blur, in), *blurred);
    });
    a.join();
    b.join();
    EXPECT_TRUE(sameS);
    EXPECT_TRUE(sameB);
}

}  // namespace
