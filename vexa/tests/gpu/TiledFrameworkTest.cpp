/*
 * Checks how rows of an image are shared among the processors registered under a filter name, and
 * that the blur and denoise filters built on this give right pixels. The scheduler tests register
 * recording processors, run them through the manager's two callbacks and read back the rows each
 * one took. The manager is one process-wide object, so what a test leaves registered is visible to
 * the next; the helpers therefore erase their names, and the start-up tests reset the filters
 * first. The remaining tests cover edge mirroring, tile geometry and the cancel flag.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include <vexa/gpu/HIFilter.h>
#include <vexa/gpu/HIFilterBoxBlur.h>
#include <vexa/gpu/HIFilterDenoise.h>
#include <vexa/gpu/TiledProcessorsManager.h>
#include <vexa/image/ImageProcessingStatus.h>

using riri::TiledProcessor;
using riri::TiledProcessorsManager;

namespace {

// A processor that records the rows it covered, and may fail or be a fallback.
class RecordingProcessor : public TiledProcessor {
public:
    // The name is a member of the base class, which a derived initialiser list cannot set, so the
    // body assigns it.
    RecordingProcessor(std::string n, bool fallback = false, bool fails = false) : fallback_(fallback), fails_(fails) {
        name = std::move(n);
    }
    bool isFallback() const override { return fallback_; }
    int rowsSeen = 0;
    int runs = 0;
    // Throws before counting, so a failing processor keeps rowsSeen at 0. The count adds up over
    // runs until a test resets it.
    void record(const tile_t& t) {
        if (fails_) throw std::runtime_error("device lost");
        rowsSeen += t.height;
    }

private:
    bool fallback_, fails_;
};

// Claims one name in the shared manager for the length of a scope. Erasing in the constructor
// gives an empty start; erasing in the destructor also works when a failed ASSERT leaves the test
// early. Two live objects must not use the same name, as either would erase the other's
// processors.
struct FilterRun {
    std::string name;
    explicit FilterRun(std::string n) : name(std::move(n)) { TiledProcessorsManager::instance().processors.erase(name); }
    ~FilterRun() { TiledProcessorsManager::instance().processors.erase(name); }
    // Hands the pointer back so that the test shares ownership and can still read the counters
    // after the manager has dropped the processor.
    std::shared_ptr<RecordingProcessor> add(std::shared_ptr<RecordingProcessor> p) {
        TiledProcessorsManager::instance().registerProcessor(name, p);
        return p;
    }
    // The first callback counts a run and the second takes a tile. Both casts hold because add()
    // accepts nothing but RecordingProcessor.
    void process(int w, int h, vexa::ImageProcessingStatus* status = nullptr) {
        TiledProcessorsManager::instance().process(
            name, w, h, [](TiledProcessor* p) { static_cast<RecordingProcessor*>(p)->runs++; },
            [](TiledProcessor* p, TiledProcessor::tile_t& t) {
                // Checked before record(), so a cancelled run counts no rows.
                vexa::ImageProcessingStatus::throwIfCancelled(p->status);
                static_cast<RecordingProcessor*>(p)->record(t);
            },
            status);
    }
};

TEST(TiledScheduler, SplitsRowsByThroughputAndSkipsFallbacks) {
    FilterRun run("test.split");
    auto a = run.add(std::make_shared<RecordingProcessor>("a"));
    auto b = run.add(std::make_shared<RecordingProcessor>("b"));
    auto cpu = run.add(std::make_shared<RecordingProcessor>("cpu", true));
    run.process(64, 100);
    EXPECT_EQ(a->rowsSeen, 50);  // first run: equal performances
    EXPECT_EQ(b->rowsSeen, 50);
    EXPECT_EQ(cpu->runs, 0);     // a fallback never runs beside others

    a->rowsSeen = b->rowsSeen = 0;
    // Set by hand so that the shares do not hang on timings: 101 rows at 1 to 3 give a 101 / 4 =
    // 25.25, cut to 25, and b the other 76.
    a->performance = 1.0;
    b->performance = 3.0;
    run.process(64, 101);
    EXPECT_EQ(a->rowsSeen, 25);
    EXPECT_EQ(b->rowsSeen, 76);  // the last band ends at the height
}

TEST(TiledScheduler, FailedProcessorIsDroppedAndTheImageRedone) {
    FilterRun run("test.fail");
    auto gpu = run.add(std::make_shared<RecordingProcessor>("gpu", false, true));
    auto cpu = run.add(std::make_shared<RecordingProcessor>("cpu", true));
    run.process(32, 40);
    // Exactly 40: the fallback redoes the whole height once, with no row missed or counted twice.
    EXPECT_EQ(cpu->rowsSeen, 40);
    const auto left = TiledProcessorsManager::instance().getProcessors(run.name);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].get(), cpu.get());

    FilterRun dead("test.dead");
    dead.add(std::make_shared<RecordingProcessor>("x", false, true));
    dead.process(8, 8);  // everything invalidated: returns without a result
    EXPECT_TRUE(TiledProcessorsManager::instance().getProcessors(dead.name).empty());
    // The name is still known but its list is empty, and this must return quietly, unlike a name
    // that was never registered.
    dead.process(8, 8);
}

TEST(TiledScheduler, UnknownNameThrowsAndEmptyImageGivesEqualBandsNextTime) {
    // The temporary erases the name and registers nothing, so the lookup itself fails.
    EXPECT_THROW(FilterRun("test.unknown").process(8, 8), std::out_of_range);
    FilterRun run("test.empty");
    auto a = run.add(std::make_shared<RecordingProcessor>("a"));
    auto b = run.add(std::make_shared<RecordingProcessor>("b"));
    run.process(0, 10);  // no columns: no tiles, nothing measured
    EXPECT_EQ(a->performance, 0.0);
    run.process(10, 10);
    // The counters were not reset, so 5 and 5 also show that the empty run recorded no rows.
    EXPECT_EQ(a->rowsSeen, 5);
    EXPECT_EQ(b->rowsSeen, 5);
}

TEST(TiledScheduler, CancelledRunThrowsAndKeepsProcessors) {
    FilterRun run("test.cancel");
    run.add(std::make_shared<RecordingProcessor>("a"));
    auto flag = std::make_shared<bool>(true);
    vexa::ImageProcessingStatus status(flag);
    EXPECT_THROW(run.process(16, 16, &status), vexa::ImageProcessingStatus::cancelException);
    // Cancelling is not a device failure: the exception reaches the caller and the processor stays
    // registered.
    EXPECT_EQ(TiledProcessorsManager::instance().getProcessors(run.name).size(), 1u);
}

TEST(TiledFramework, MirrorReflectsWithoutRepeatingTheEdge) {
    struct Case { int t, n, expected; };
    // With n = 10 the last index is 9, so 10 reflects to 18 - 10 = 8. An index too far out is not
    // reflected again: 25 gives 18 - 25 = -7, which ends at 0.
    const Case cases[] = {{-1, 10, 1}, {-2, 10, 2}, {10, 10, 8}, {11, 10, 7}, {0, 1, 0}, {5, 1, 0}, {-40, 10, 0}, {25, 10, 0}};
    for (const Case& c : cases) EXPECT_EQ(riri::mirror(c.t, c.n), c.expected) << c.t << " " << c.n;
}

TEST(TiledFramework, DefaultTilesAreEqualAndBounded) {
    TiledProcessor p;
    p.setBorder(2);
    // The last two arguments are a first row and an end row, not a height, which is why 5, 5 below
    // yields no tiles.
    const auto tiles = p.getTiles(3000, 10, 1010);
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles[1].x, 1000);
    EXPECT_EQ(tiles[2].width, 1000);
    EXPECT_EQ(tiles[0].y, 10);
    // The border is not clipped at the picture's edge: the buffer starts at 0 - 2 and spans 1000 +
    // 2 * 2 columns, so whoever fills it must handle columns outside the picture.
    EXPECT_EQ(tiles[0].bufferX, -2);
    EXPECT_EQ(tiles[0].bufferWidth, 1004);
    EXPECT_TRUE(p.getTiles(0, 0, 10).empty());
    EXPECT_TRUE(p.getTiles(10, 5, 5).empty());
}

// Box blur with mirrored edges, written out directly.
std::vector<float> mirroredBoxMean(const std::vector<float>& src, int w, int h, int r) {
    std::vector<float> out(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int j = -r; j <= r; ++j)
                for (int i = -r; i <= r; ++i) s += src[size_t(riri::mirror(y + j, h)) * w + riri::mirror(x + i, w)];
            // Mirrored samples count like any others, so the divisor is the same at the edges: 49
            // for r = 3, and 1 for r = 0, which copies the source.
            out[size_t(y) * w + x] = float(s / ((2 * r + 1) * (2 * r + 1)));
        }
    return out;
}

// Registers the blur afresh with small tiles, so that even small pictures have seams. The erase
// comes first so that at(0) is the processor just registered. Must outlive the filters run under
// it.
struct BoxBlurRegistry {
    BoxBlurRegistry(int tile) {
        TiledProcessorsManager::instance().processors.erase("HIFilterBoxBlur");
        riri::HIFilterBoxBlur::registerFilter();
        auto p = TiledProcessorsManager::instance().getProcessors("HIFilterBoxBlur").at(0);
        p->maxTileWidth = p->maxTileHeight = tile;
    }
    ~BoxBlurRegistry() { TiledProcessorsManager::instance().processors.erase("HIFilterBoxBlur"); }
};

TEST(BoxBlurFilter, MatchesMirroredMeanAcrossTileSeams) {
    BoxBlurRegistry registry(16);
    struct Case { int w, h, r; };
    // A plain case with seams, a single column where every horizontal neighbour mirrors to itself,
    // and a zero radius.
    for (const Case c : {Case{50, 37, 3}, Case{1, 20, 2}, Case{40, 40, 0}}) {
        // The source lies in 0 to 1, so a pixel left at -1 fails the comparison.
        std::vector<float> src(size_t(c.w) * c.h), dst(src.size(), -1.0f);
        // Neighbours differ sharply (0, 0.41, 0.82, 0.22), so a sample taken one pixel off shows.
        for (size_t i = 0; i < src.size(); ++i) src[i] = float((i * 7919) % 101) / 100.0f;
        riri::HIFilterBoxBlur filter(src.data(), dst.data(), c.w, c.h, c.r);
        filter.process(nullptr);
        const auto ref = mirroredBoxMean(src, c.w, c.h, c.r);
        for (size_t i = 0; i < src.size(); ++i) ASSERT_NEAR(dst[i], ref[i], 1e-5f) << c.w << "x" << c.h << " at " << i;
    }
}

TEST(BoxBlurFilter, BrightPixelSpreadsToANinthAndConstantStaysConstant) {
    BoxBlurRegistry registry(8);
    const int w = 20, h = 20;
    std::vector<float> src(size_t(w) * h, 0.0f), dst(src.size());
    src[10 * w + 10] = 9.0f;
    riri::HIFilterBoxBlur filter(src.data(), dst.data(), w, h, 1);
    filter.process(nullptr);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_NEAR(dst[size_t(y) * w + x], (std::abs(x - 10) <= 1 && std::abs(y - 10) <= 1) ? 1.0f : 0.0f, 1e-6f);

    // dst still holds the zeros and ones of the first blur, so a pixel not rewritten fails here.
    std::fill(src.begin(), src.end(), 0.25f);
    riri::HIFilterBoxBlur flat(src.data(), dst.data(), w, h, 4);
    flat.process(nullptr);
    for (float v : dst) ASSERT_NEAR(v, 0.25f, 1e-6f);
}

}  // namespace

#include <vexa/core/StartupRegistry.h>

namespace {

TEST(TiledFilters, StartUpRegistersEachDenoiseFilterOnceWithItsCpuProcessor) {
    auto& manager = TiledProcessorsManager::instance();
    riri::HIFiltersReset();
    ASSERT_TRUE(vexa::runStartupStep(vexa::StartupStep::TiledFilters));
    riri::HIFiltersRegister(false);  // already registered: nothing added
    for (const char* name : {"HIFilterDenoise", "HIFilterDenoiseFast"}) {
        const auto list = manager.getProcessors(name);
        ASSERT_EQ(list.size(), 1u) << name;
        EXPECT_EQ(list[0]->name, "DenoiseCPU");
        EXPECT_TRUE(list[0]->isFallback());
        EXPECT_EQ(list[0]->border, 32);
    }
    // Each name has a processor object of its own, so state set on one does not reach the other.
    EXPECT_NE(manager.getProcessors("HIFilterDenoise")[0], manager.getProcessors("HIFilterDenoiseFast")[0]);
    ASSERT_TRUE(vexa::runStartupStep(vexa::StartupStep::TiledFiltersReset));
    EXPECT_TRUE(manager.getProcessors("HIFilterDenoise").empty());
}

TEST(TiledFilters, StartUpLeavesTheFiltersToTheirFirstUse) {
    // Started with the library, OpenCL held tens of MiB before any picture was opened.
    auto& manager = TiledProcessorsManager::instance();
    // Processors left by an earlier test would make the lists below non-empty.
    riri::HIFiltersReset();
    ASSERT_TRUE(vexa::runStartupStep(vexa::StartupStep::TiledFilters));
    for (const char* name : {"HIFilterDenoise", "HIFilterDenoiseFast", "HIFilterGrain", "HIFilterGrainApply"})
        EXPECT_TRUE(manager.getProcessors(name).empty()) << name;
    constexpr int kSide = 40;
    std::vector<float> plane(kSide * kSide), out(plane.size(), -1.0f);
    // Values run from 0.3 to about 0.386, inside the range checked below, while an unwritten -1 is
    // not.
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = 0.3f + 0.1f * float(i % 7) / 7.0f;
    float* in[1] = {plane.data()};
    float* dst[1] = {out.data()};
    vx_denoise_single_guide_gray(in, plane.data(), dst, 1, kSide, kSide, 0.01f, nullptr, false);
    // The denoise call itself registered the processors, as the lists were empty just before.
    EXPECT_FALSE(manager.getProcessors("HIFilterDenoise").empty());
    for (float v : out) ASSERT_TRUE(v >= 0.25f && v <= 0.45f) << v;
    ASSERT_TRUE(vexa::runStartupStep(vexa::StartupStep::TiledFiltersReset));
}

TEST(ImageProcessingStatus, ReadsTheSharedCancelFlag) {
    EXPECT_FALSE(vexa::ImageProcessingStatus::isCancelled(nullptr));
    vexa::ImageProcessingStatus never;
    EXPECT_NO_THROW(never.throwIfCancelled());
    auto flag = std::make_shared<bool>(false);
    vexa::ImageProcessingStatus status(flag);
    EXPECT_FALSE(status.isCancelled());
    // Set after the status was built, which shows that it reads the shared flag and not a value
    // taken at construction.
    vexa::requestCancel(flag);
    EXPECT_TRUE(vexa::ImageProcessingStatus::isCancelled(&status));
    EXPECT_THROW(status.throwIfCancelled(), vexa::ImageProcessingStatus::cancelException);
}

}  // namespace
