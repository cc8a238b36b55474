// Render results turned into platform images (8 and 16 bits, with and without a colour
// transform) and the thumbnail roads of a 36-MP JPEG.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchSupport.h"
#include "VXCore/ImageProcessing/VXVexaHelper.h"
#include "VXCore/Utils/VXImageUtils.h"

namespace {

// Each run takes its bit depth and colour space from the Args pairs registered below. The source
// picture is fetched before the loop, while the converted image goes out of scope inside it, so
// dropping it is part of the measured time.
void BM_RenderResultToPlatformImage(benchmark::State& state) {
    const int depth = int(state.range(0));
    const auto colorSpace = VXImageColorSpace(state.range(1));
    const VXVexaHelper::ImageDataConstPtr picture = vxbench::picture24MP();
    for (auto _ : state) {
        imageio::ImageRef image = VXVexaHelper::createCGImageWith(picture, colorSpace, depth);
        if (!image) state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(image);
    }
    vxbench::setMegapixelRate(state, double(picture->width()) * picture->height());
}
// sRGB data: colour space 1 keeps it, 2 transforms it to Adobe RGB.
BENCHMARK(BM_RenderResultToPlatformImage)
    ->ArgNames({"depth", "colorSpace"})
    ->Args({8, 1})
    ->Args({8, 2})
    ->Args({16, 1})
    ->Args({16, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Returns the first match in directory order, which is unspecified, or an empty string when there
// is none. An unset or empty VX_TESTDATA falls back to a path relative to the working directory.
std::string jpeg36MP() {
    const char* root = std::getenv("VX_TESTDATA");
    const std::filesystem::path dir =
        std::filesystem::path(root && *root ? root : "../shared/testdata") / "brackets-d800-36mp";
    // With an error code, a missing folder yields an empty iteration instead of an exception, so
    // the caller gets the empty string and can skip.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().extension() == ".jpg" || entry.path().extension() == ".jpeg") return entry.path().string();
    return {};
}

// The order is tied to the benchmark's argument: 0 is Quickly, 3 is Chosen. Reordering changes
// what a reported road number means, and a new entry needs the DenseRange below widened.
enum Road { Quickly, Natively, Hardly, Chosen };

void BM_ThumbnailRoads(benchmark::State& state) {
    // Static, so the folder is searched once for all four roads and they read the same file.
    static const std::string path = jpeg36MP();
    if (path.empty()) {
        state.SkipWithError("36-MP sample JPEG not present (set VX_TESTDATA)");
        return;
    }
    for (auto _ : state) {
        imageio::ImageRef thumb;
        switch (Road(state.range(0))) {
            case Quickly: thumb = VXImageUtils::createCGImageQuickly(path, 640); break;
            case Natively: thumb = VXImageUtils::createCGImageNatively(path, 640); break;
            case Hardly: thumb = VXImageUtils::createCGImageHardly(path, 640); break;
            case Chosen: thumb = VXImageUtils::thumbnailJPEGFromImageAtPath(path, 640); break;
        }
        if (!thumb) state.SkipWithError("no thumbnail");
        benchmark::DoNotOptimize(thumb);
    }
}
BENCHMARK(BM_ThumbnailRoads)->ArgName("road")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
