/*
 * Checks the block matching denoiser on synthetic planes, first through
 * vx_denoise_single_guide_gray, then through the CPU processor and its kernels. The plane tests
 * compare the output with a clean plane, with the input, or bit for bit with a second run, since
 * tiles, threads and in-place output must not change the picture. The processor tests work on one
 * tile by hand: beginTile sizes the buffer and places the reference blocks, blocksMatch fills the
 * matches, and the kernels read both. Tile limits live in processors shared by the process, so
 * tests that need a certain size set it themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <tbb/global_control.h>

#include <vexa/gpu/HIFilter.h>
#include <vexa/gpu/HIFilterDenoise.h>
#include <vexa/gpu/TiledProcessorDenoiseCPU.h>
#include <vexa/gpu/TiledProcessorsManager.h>

#include "DenoisePlanes.h"

namespace {

using denoisetest::Plane;
using denoisetest::cleanPlane;
using denoisetest::noisy;
using denoisetest::rmse;

// The plane count comes from src alone, so dst must hold at least as many pointers. dst may name
// the same arrays as src and the guide.
void denoise(std::vector<float*> src, float* guide, std::vector<float*> dst, int w, int h, float strength,
             bool fast = false) {
    vx_denoise_single_guide_gray(src.data(), guide, dst.data(), int(src.size()), w, h, strength, nullptr, fast);
}

// Smaller tiles so that small planes span several of them.
void useTilesOf(int side) {
    // Registration comes first, since the loop can only change processors already in the manager's
    // lists. The limit stays in force after the test that set it.
    riri::HIFiltersRegister(false);
    for (const char* name : {"HIFilterDenoise", "HIFilterDenoiseFast"})
        for (auto& p : riri::TiledProcessorsManager::instance().getProcessors(name)) p->maxTileWidth = p->maxTileHeight = side;
}

TEST(BlockMatchingDenoise, HalvesTheErrorOnAKnownNoise) {
    const int w = 192, h = 160;
    const float sigma = 0.05f;
    const Plane clean = cleanPlane(w, h);
    Plane in = noisy(clean, sigma, 7), out(in.size());
    // strength = sigma * 255 / 100 puts the hard threshold at 2.7 sigma.
    denoise({in.data()}, in.data(), {out.data()}, w, h, sigma * 2.55f);
    EXPECT_LT(rmse(out, clean), 0.5 * rmse(in, clean));
}

TEST(BlockMatchingDenoise, StrengthZeroGivesTheInputBack) {
    const int w = 90, h = 70;
    const Plane in = noisy(cleanPlane(w, h), 0.05f, 3);
    Plane a = in, b(in.size());
    // Without a threshold the transforms and the weighting alone must cancel out to within 1e-5.
    denoise({a.data()}, a.data(), {b.data()}, w, h, 0.0f);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(b[i], in[i], 1e-5f) << i;
}

TEST(BlockMatchingDenoise, ConstantPlaneStaysConstantAcrossSeams) {
    useTilesOf(40);
    const int w = 130, h = 100;
    Plane p(size_t(w) * h, 0.375f), out(p.size());
    Plane guide = noisy(p, 0.1f, 5);  // a busy guide still groups constant blocks
    denoise({p.data()}, guide.data(), {out.data()}, w, h, 0.3f);
    for (float v : out) ASSERT_NEAR(v, 0.375f, 1e-5f);
}

TEST(BlockMatchingDenoise, InPlaceEqualsSeparateWhateverTheThreads) {
    useTilesOf(48);
    const int w = 150, h = 110;
    const Plane a0 = noisy(cleanPlane(w, h), 0.06f, 11), b0 = noisy(cleanPlane(w, h), 0.04f, 12);
    Plane guide = a0;

    Plane aSep(a0.size()), bSep(b0.size());
    {
        Plane a = a0, b = b0;
        // One thread gives the reference result. The limit ends with this block, so the runs below
        // are parallel again.
        tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
        denoise({a.data(), b.data()}, guide.data(), {aSep.data(), bSep.data()}, w, h, 0.15f);
    }
    // In place, with the first plane also the guide.
    Plane a = a0, b = b0;
    // Tiles write into arrays that other tiles read as source and guide. The bits agree only if no
    // tile sees a neighbour's finished pixels, whatever order the threads take.
    denoise({a.data(), b.data()}, a.data(), {a.data(), b.data()}, w, h, 0.15f);
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i], aSep[i]) << i;
        ASSERT_EQ(b[i], bSep[i]) << i;
    }
    // The fast filter runs the same CPU processor.
    Plane c = a0;
    // Plane a is filtered alone here but compared with its result from the two-plane run, so the
    // number of planes must not affect its bits.
    denoise({c.data()}, guide.data(), {c.data()}, w, h, 0.15f, true);
    for (size_t i = 0; i < c.size(); ++i) ASSERT_EQ(c[i], aSep[i]) << i;
}

// Channels of interleaved pixels read where they lie give the bits of the same channels split
// into planes first, across tile seams and mirrored borders.
TEST(BlockMatchingDenoise, InterleavedChannelsEqualTheirPlanes) {
    useTilesOf(48);
    const int w = 131, h = 97;
    const Plane r0 = noisy(cleanPlane(w, h), 0.06f, 21), g0 = noisy(cleanPlane(w, h), 0.05f, 22),
                b0 = noisy(cleanPlane(w, h), 0.04f, 23);
    Plane guide = g0;
    std::vector<float> pixels(3 * r0.size());
    for (size_t i = 0; i < r0.size(); ++i) pixels[3 * i] = r0[i], pixels[3 * i + 1] = g0[i], pixels[3 * i + 2] = b0[i];
    for (const bool fast : {false, true}) {
        Plane r(r0.size()), g(r0.size()), b(r0.size()), rs(r0.size()), gs(r0.size()), bs(r0.size());
        Plane rp = r0, gp = g0, bp = b0;
        denoise({rp.data(), gp.data(), bp.data()}, guide.data(), {rs.data(), gs.data(), bs.data()}, w, h, 0.2f, fast);
        // Channel k starts at float k, and the last argument of the call, 3, is the step between
        // pixels: green of pixel 2 is read at 1 + 2 * 3 = 7. The guide and the outputs stay packed
        // planes.
        float* channels[3] = {pixels.data(), pixels.data() + 1, pixels.data() + 2};
        float* planes[3] = {r.data(), g.data(), b.data()};
        vx_denoise_single_guide_gray(channels, guide.data(), planes, 3, w, h, 0.2f, nullptr, fast, 3);
        for (size_t i = 0; i < r.size(); ++i) {
            ASSERT_EQ(r[i], rs[i]) << i;
            ASSERT_EQ(g[i], gs[i]) << i;
            ASSERT_EQ(b[i], bs[i]) << i;
            ASSERT_EQ(pixels[3 * i + 1], g0[i]) << i;  // the sources are only read
        }
    }
}

TEST(BlockMatchingDenoise, TinyAndEmptyPlanesStayInsideTheirArrays) {
    struct Case { int w, h; };
    for (const Case c : {Case{1, 1}, Case{2, 37}, Case{29, 3}, Case{33, 33}, Case{7, 64}}) {
        // Exact-size heap arrays: an address sanitizer build reports any read past them.
        auto in = std::make_unique<float[]>(size_t(c.w) * c.h);
        auto out = std::make_unique<float[]>(size_t(c.w) * c.h);
        for (int i = 0; i < c.w * c.h; ++i) in[size_t(i)] = 0.5f;
        float* src[] = {in.get()};
        float* dst[] = {out.get()};
        vx_denoise_single_guide_gray(src, in.get(), dst, 1, c.w, c.h, 0.2f, nullptr, false);
        for (int i = 0; i < c.w * c.h; ++i) ASSERT_NEAR(out[size_t(i)], 0.5f, 1e-5f) << c.w << "x" << c.h;
    }
    float v = 1.0f;
    float* planes[] = {&v};
    // Source, guide and output are the same float, so a changed v betrays a write. First the width
    // is 0, then the plane count.
    vx_denoise_single_guide_gray(planes, &v, planes, 1, 0, 5, 0.5f, nullptr, false);
    vx_denoise_single_guide_gray(planes, &v, planes, 0, 1, 1, 0.5f, nullptr, false);
    EXPECT_EQ(v, 1.0f);
}

TEST(DenoiseProcessor, TileGeometryAndReferenceGrid) {
    const auto tiles = riri::denoiseTiles(3000, 0, 1024, 1024, 1024, 32);
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles[0].bufferX, -32);
    for (const auto& t : tiles) {
        // A buffer side is 16 + 25 * n and must hold the tile with 32 on either side. A tile of
        // 1024 needs 1088: n = 42 gives only 1066, n = 43 gives the 1091 checked below.
        EXPECT_EQ((t.bufferWidth - 16) % 25, 0);
        EXPECT_GE(t.bufferWidth, t.width + 64);
    }
    EXPECT_EQ(tiles[0].bufferHeight, 1091);

    riri::TiledProcessorDenoiseCPU p;
    riri::TiledProcessor::tile_t t = tiles[0];
    p.beginTile(&t);
    EXPECT_EQ(p.xPositions.front(), 8u);
    EXPECT_EQ(p.xPositions.back(), uint32_t(t.bufferWidth - 16));
    // For a width of 1091 there are 1075 / 5 = 215 positions. Steps of 5 from 8 reach 1073 at
    // index 213; the next would be 1078, so the last is pulled back to 1075.
    EXPECT_EQ(p.xPositions.size(), size_t((t.bufferWidth - 16) / 5));
    EXPECT_EQ(p.xPositions[p.xPositions.size() - 2], uint32_t(t.bufferWidth - 18));
}

TEST(DenoiseProcessor, FlatAreaGroupsTheFirstCandidatesInVisitingOrder) {
    const int bw = 66;
    std::vector<float> flat(size_t(bw) * bw, 0.5f);
    const uint32_t x[] = {20}, y[] = {20};
    uint32_t m[16];
    // In a flat buffer all candidates match equally well, so the visiting order decides. Slot 0 is
    // the reference itself, 20 * 66 + 20 = 1340. The others start 8 up and 8 left of it and go
    // down a column first: 804, 870, 936, 1002, then 805.
    riri::_denoise_BM_CPU(x, y, 1, 1, flat.data(), bw, m);
    EXPECT_EQ(m[0], uint32_t(20 * bw + 20));
    int k = 1;
    for (int dx = 0; dx < 4; ++dx)
        for (int dy = 0; dy < 4 && k < 16; ++dy, ++k) EXPECT_EQ(m[k], uint32_t((12 + dy) * bw + 12 + dx)) << k;
    EXPECT_FLOAT_EQ(riri::kDenoiseKaiser[0], 0.1924f);
    EXPECT_FLOAT_EQ(riri::kDenoiseKaiser[27], 0.9718f);
}

}  // namespace

namespace {

TEST(DenoiseProcessor, GroupsAppliedInOneGoEqualTheSeparateKernels) {
    riri::TiledProcessorDenoiseCPU p;
    riri::TiledProcessor::tile_t t;
    t.width = 90;
    t.height = 60;
    t.bufferWidth = 166;
    t.bufferHeight = 141;
    p.beginTile(&t);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (float& v : p.buffer) v = u(rng);
    // The matches are found once and shared by the three roads, so a difference can only come from
    // the transforms, the thresholding or the summing.
    p.blocksMatch(0.0f);
    const int bw = t.bufferWidth, bh = t.bufferHeight, nx = int(p.xPositions.size()), ny = int(p.yPositions.size());
    std::vector<float> coefficients(size_t(bw) * bh * 64), stack(size_t(nx) * ny * 1024);
    std::vector<float> separate(size_t(bw) * bh * 2, 0.0f), fused = separate, fromRows = separate;
    std::vector<float> rows(size_t(bw) * bh * 8);
    riri::_dct_CPU(p.buffer.data(), bw, bh, coefficients.data());
    riri::_dct_rows_CPU(p.buffer.data(), bw, bh, rows.data());
    riri::_denoise_stack_dct_CPU(nx, ny, p.matches.data(), coefficients.data(), p.thresholdFactor, 20.0f, stack.data());
    riri::_idct_CPU(stack.data(), nx * 16, ny);
    // The roads go through the 25 passes in the same order. Float sums depend on their order, so
    // another one could change the last bits even with equal terms.
    for (int py = 0; py < 5; ++py)
        for (int px = 0; px < 5; ++px) {
            riri::_apply_stack_CPU(px, py, nx, ny, p.matches.data(), stack.data(), bw, separate.data());
            riri::_denoise_apply_groups_CPU(px, py, nx, ny, p.matches.data(), coefficients.data(), p.thresholdFactor,
                                            20.0f, bw, fused.data());
            // The tile's road keeps only the row transforms and makes each block's coefficients
            // as a group reads them: the same sums, bit for bit.
            riri::_denoise_apply_groups_rows_CPU(px, py, nx, ny, p.matches.data(), rows.data(), p.thresholdFactor,
                                                 20.0f, bw, fromRows.data());
        }
    EXPECT_EQ(std::memcmp(separate.data(), fused.data(), separate.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(fused.data(), fromRows.data(), fused.size() * sizeof(float)), 0);
}

}  // namespace
