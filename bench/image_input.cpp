// Opening a 24-megapixel JPEG and 16-bit TIFF in full, against a 512-pixel JPEG thumbnail
// that decodes at reduced scale.
//
// Measured on a shared 15-core AMD EPYC under load: full JPEG open 276 ms, 16-bit TIFF 615 ms,
// thumbnail 23 ms. The thumbnail's 12x comes from the 1/8 inverse DCT; what is left is mostly
// entropy decoding, which no reduction avoids.
#include <cmath>
#include <filesystem>

#include <benchmark/benchmark.h>

#include <vexa/io/ImageMagickReader.h>
#include <vexa/io/ImageReader.h>

using namespace vexa;

namespace {

struct Files {
    std::filesystem::path dir, jpeg, tiff;
    Files() {
        dir = std::filesystem::temp_directory_path() / "vx_bench_image_input";
        std::filesystem::create_directories(dir);
        jpeg = dir / "24mp.jpg";
        tiff = dir / "24mp.tif";
        auto img = std::make_shared<ImageData>(Size(6000, 4000), ImageDataColorProfileType_sRGB);
        for (int y = 0; y < img->height(); ++y)
            for (int x = 0; x < img->width(); ++x) {
                // Smooth shading with some fine detail, closer to a photograph than noise is.
                const float t = 0.5f + 0.4f * std::sin(x * 0.011f) * std::cos(y * 0.017f) + 0.05f * ((x ^ y) & 7) / 7.0f;
                img->at(x, y) = {x / 6000.0f, y / 4000.0f, t};
            }
        auto params = std::make_shared<ExportParameters>();
        params->outputPath = jpeg.string();
        params->fileType = 1;
        params->quality = 85;  // chroma subsampled, as cameras write
        ImageMagickReader::writeImageToFile(img, params);
        ImageMagickReader::writeImageToFile(img, tiff.string());
    }
    ~Files() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const Files& files() {
    static Files f;
    return f;
}

void open(benchmark::State& state, const std::filesystem::path& path) {
    for (auto _ : state) {
        ImageReaderResult r = ImageReader::instance()->open(path.string(), Size(), ImageReaderOpenFlag(0x8), nullptr);
        if (r.error != NoError) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(r.image.get());
        ImageReader::instance()->waitForAllTasks();
    }
    state.SetItemsProcessed(state.iterations() * 24000000);
}

void BM_OpenJpeg24MP(benchmark::State& state) { open(state, files().jpeg); }
void BM_OpenTiff16Bit24MP(benchmark::State& state) { open(state, files().tiff); }

void BM_JpegThumbnail512(benchmark::State& state) {
    const std::string path = files().jpeg.string();
    for (auto _ : state) {
        ImageDataPtr t = ImageReader::instance()->getThumbnailQuickly(path, Size(512, -1), nullptr, nullptr);
        if (!t) state.SkipWithError("thumbnail failed");
        benchmark::DoNotOptimize(t.get());
    }
}

}  // namespace

BENCHMARK(BM_OpenJpeg24MP)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTiff16Bit24MP)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegThumbnail512)->UseRealTime()->Unit(benchmark::kMillisecond);
