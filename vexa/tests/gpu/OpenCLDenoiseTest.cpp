/*
 * Runs the denoiser on OpenCL processors and compares it with a clean plane, the input or the CPU
 * result. A processor that throws leaves the manager's list and the CPU redoes the image, so a
 * good picture alone doesn't prove that OpenCL made it; counting the list before and after does.
 * CpuOnly narrows that shared list for a scope to get the CPU result. Where a processor is worked
 * by hand, matching needs beginTile and the device buffers first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <vexa/gpu/HIFilterDenoise.h>
#include <vexa/gpu/TiledProcessorDenoiseCPU.h>
#include <vexa/gpu/TiledProcessorDenoiseWHTOCL.h>
#include <vexa/gpu/TiledProcessorsManager.h>

#include "DenoisePlanes.h"
#include "OpenCLTestSupport.h"

namespace {

using denoisetest::Plane;
using riri::TiledProcessorsManager;

using denoisetest::cleanPlane;
using denoisetest::noisy;
using denoisetest::rmse;

Plane denoised(const Plane& in, int w, int h, float strength, bool fast) {
    // The call takes non-const pointers, hence the copy, which is source and guide at once. The -1
    // marks pixels that no tile wrote.
    Plane src = in, out(in.size(), -1.0f);
    float* s = src.data();
    float* d = out.data();
    vx_denoise_single_guide_gray(&s, s, &d, 1, w, h, strength, nullptr, fast);
    return out;
}

const char* filterName(bool fast) { return fast ? "HIFilterDenoiseFast" : "HIFilterDenoise"; }

std::vector<TiledProcessorsManager::ProcessorPtr> openCLOf(const char* name) {
    std::vector<TiledProcessorsManager::ProcessorPtr> list;
    for (auto& p : TiledProcessorsManager::instance().getProcessors(name))
        if (!p->isFallback()) list.push_back(p);
    return list;
}

// Leaves a filter only the last processor of its list, which has to be the CPU one, and puts the
// saved list back at the end of the scope. The list must not be empty, since saved.back() would be
// undefined.
struct CpuOnly {
    std::string name;
    std::vector<TiledProcessorsManager::ProcessorPtr> saved;
    explicit CpuOnly(const char* n) : name(n) {
        auto& list = TiledProcessorsManager::instance().processors[name];
        saved = list;
        list = {saved.back()};
    }
    ~CpuOnly() { TiledProcessorsManager::instance().processors[name] = saved; }
};

TEST(OpenCLDenoise, BothFiltersHalveTheErrorOnBothRoads) {
    VX_REQUIRE_OPENCL();
    const int w = 192, h = 160;
    const float sigma = 0.05f;
    const Plane clean = cleanPlane(w, h), in = noisy(clean, sigma, 7);
    for (bool fast : {false, true}) {
        // One OpenCL processor is expected per context, before the run and after it.
        const size_t contexts = vexa::CLContextsManager::instance().contexts.size();
        ASSERT_EQ(openCLOf(filterName(fast)).size(), contexts) << fast;
        const Plane ocl = denoised(in, w, h, sigma * 2.55f, fast);
        EXPECT_EQ(openCLOf(filterName(fast)).size(), contexts) << fast;  // none failed
        EXPECT_LT(rmse(ocl, clean), 0.5 * rmse(in, clean)) << fast;
        Plane cpu;
        {
            CpuOnly only(filterName(fast));
            cpu = denoised(in, w, h, sigma * 2.55f, fast);
        }
        EXPECT_LT(rmse(cpu, clean), 0.5 * rmse(in, clean)) << fast;
        // Different transforms and weights: close, not equal.
        EXPECT_GT(rmse(cpu, ocl), 0.0);
        // The difference above 0 shows that two roads really ran; this bound keeps it below the
        // noise itself.
        EXPECT_LT(rmse(cpu, ocl), rmse(in, clean));
    }
}

TEST(OpenCLDenoise, StrengthZeroGivesTheInputBack) {
    VX_REQUIRE_OPENCL();
    const int w = 90, h = 70;
    const Plane in = noisy(cleanPlane(w, h), 0.05f, 3);
    for (bool fast : {false, true}) {
        const Plane out = denoised(in, w, h, 0.0f, fast);
        double d = 0;
        for (size_t i = 0; i < in.size(); ++i) d = std::max(d, double(std::fabs(out[i] - in[i])));
        EXPECT_LT(d, 1e-5) << fast;
    }
}

TEST(OpenCLDenoise, DeviceBuffersForTheLargestTileLiveForOneRun) {
    VX_REQUIRE_OPENCL();
    riri::TiledProcessorDenoiseWHTFastOCL p(vexa::CLContextsManager::instance().contexts.front());
    EXPECT_EQ(p.tileBuffer.mem, nullptr);
    p.onBeginProcess(nullptr);
    // The side is 2116: a 2048 tile with 32 on either side needs 2112, and 16 + 25 * 84 is the
    // first that fits. 2116 * 2116 floats take 17909824 bytes, and the accumulator has twice that.
    // The offsets match 420 * 420 groups, 5 * 84 each way, of 16 entries of 4 bytes.
    EXPECT_EQ(p.tileBuffer.size, 17909824u);
    EXPECT_EQ(p.offsetsBuffer.size, 11289600u);
    EXPECT_EQ(p.accumulatorBuffer.size, 35819648u);
    EXPECT_EQ(p.maxTileWidth, 2048);
    const auto tiles = p.getTiles(2048, 0, 2048);
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].bufferWidth, riri::TiledProcessorDenoiseWHTOCL::kLargestBufferSide);
    p.onEndProcess();
    EXPECT_EQ(p.tileBuffer.mem, nullptr);
    EXPECT_EQ(p.accumulatorBuffer.mem, nullptr);
}

// The groups the matcher writes for a buffer of exactly its tile's size: every block of every
// group the passes read lies inside the buffer.
TEST(OpenCLDenoise, MatchedBlocksStayInsideTheTileBuffer) {
    VX_REQUIRE_OPENCL();
    for (bool fast : {false, true}) {
        riri::TiledProcessorDenoiseWHTOCL p(vexa::CLContextsManager::instance().contexts.front(), fast);
        riri::TiledProcessor::tile_t tile;
        tile.bufferWidth = tile.bufferHeight = 16 + 25 * 5;
        const int bw = tile.bufferWidth, m = (bw - 16) / 25, w = 5 * m;
        p.beginTile(&tile);
        p.buffer = noisy(Plane(p.buffer.size(), 0.5f), 0.1f, 9);
        // onBeginProcess is not called here, so the test makes the device buffers itself, this one
        // at exactly the tile's size. beginTile must come before, as p.buffer gets its size there.
        p.tileBuffer = vexa::CLContext::mem_t(p.context.get(), p.buffer.size() * 4, CL_MEM_READ_WRITE);
        const size_t group = fast ? 8 : 16, slots = group * size_t(w) * size_t(w);
        // No offset in a buffer of 141 * 141 reaches this value, so a slot the kernel left alone
        // is recognised.
        std::vector<uint32_t> poison(slots, 0xFFFFFFFFu);
        p.offsetsBuffer = vexa::CLContext::mem_t(p.context.get(), slots * 4, CL_MEM_READ_WRITE);
        p.context->writeBuffer(poison.data(), slots * 4, p.offsetsBuffer, true);
        p.blocksMatch(0.0f);
        std::vector<uint32_t> offsets(slots);
        p.context->readBuffer(offsets.data(), slots * 4, p.offsetsBuffer);
        // ix and iy end at 5 * 5 - 5 = 20, so 21 of the 25 groups in a row are read, while the
        // stride stays w = 25.
        for (int iy = 0; iy <= 5 * m - 5; ++iy)
            for (int ix = 0; ix <= 5 * m - 5; ++ix)
                for (size_t k = 0; k < group; ++k) {
                    const uint32_t o = offsets[(size_t(iy) * w + ix) * group + k];
                    ASSERT_NE(o, 0xFFFFFFFFu) << ix << "," << iy;
                    const int x = int(o % uint32_t(bw)), y = int(o / uint32_t(bw));
                    ASSERT_LE(x + 8, bw);
                    ASSERT_LE(y + 8, bw);
                    if (k == 0) {
                        // A group starts with its own reference block, on a grid of 5 that begins
                        // at 8: group (0, 0) has offset 8 * 141 + 8 = 1136.
                        ASSERT_EQ(o, uint32_t((8 + 5 * iy) * bw + 8 + 5 * ix));
                    }
                }
        p.endTile();
    }
}

TEST(OpenCLDenoise, ProcessorThatThrowsIsDroppedAndTheImageRedoneOnTheCpu) {
    VX_REQUIRE_OPENCL();
    const int w = 100, h = 80;
    const Plane in = noisy(cleanPlane(w, h), 0.05f, 5);
    Plane cpu;
    {
        // Taken while the OpenCL processors still work; the end of the scope puts them back for
        // the loop below.
        CpuOnly only("HIFilterDenoise");
        cpu = denoised(in, w, h, 0.2f, false);
    }
    const auto before = TiledProcessorsManager::instance().getProcessors("HIFilterDenoise");
    for (auto& p : openCLOf("HIFilterDenoise")) {
        auto* ocl = dynamic_cast<riri::TiledProcessorDenoiseWHTOCL*>(p.get());
        ASSERT_NE(ocl, nullptr);
        // The kernel of another program takes the matcher's place, which makes the processor throw
        // during the run.
        ocl->matchKernel = ocl->context->kernelFromSource("zero_mem.cl_source", "process");
    }
    EXPECT_EQ(denoised(in, w, h, 0.2f, false), cpu);
    const auto after = TiledProcessorsManager::instance().getProcessors("HIFilterDenoise");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after.front(), before.back());
}

}  // namespace
