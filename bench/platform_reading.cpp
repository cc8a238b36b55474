// The platform reading path: a 24-MP bitmap turned upright into the working space, and a 12-MP
// HEIC opened through the reader. Besides the time, each reports the peak resident memory of an
// iteration ("peak_MB", from the kernel's high-water mark, reset before it) beside what the
// conversion's own buffers need at their peak ("model_MB": the 16-bit stage of 8 bytes a pixel
// with the first float buffer, or the two float buffers of 16 bytes with the 12-byte result).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <libheif/heif.h>

#include <Platform/ImageIO/ImageSource.h>

#include <vexa/io/ImageReader.h>
#include <vexa/io/imageio/ImageReaderObjCHelper.h>

#include "BenchSupport.h"

namespace {

imageio::ImageRef bitmap(vexa::Size size) {
    auto image = std::make_shared<imageio::Image>();
    image->width = size_t(size.width);
    image->height = size_t(size.height);
    image->bitsPerComponent = 8;
    image->bitsPerPixel = 24;
    image->bytesPerRow = 3 * image->width;
    image->pixels.resize(image->bytesPerRow * image->height);
    for (size_t i = 0; i < image->pixels.size(); ++i) image->pixels[i] = uint8_t((i * 7 + i / 9000) & 0xff);
    return image;
}

double modelMegabytes(double pixels) {
    // 16-bit stage plus the first float buffer, or both float buffers plus the result.
    return std::max(8.0 + 16.0, 16.0 + 16.0 + 12.0) * pixels / (1024.0 * 1024.0);
}

void BM_ExtractBitmapOrientation6(benchmark::State& state) {
    static const imageio::ImageRef image = bitmap(vxbench::k24MP);
    double peak = 0;
    for (auto _ : state) {
        vxbench::resetPeakMemory();
        vexa::ImagePtr out = vexa::ImageReaderObjCHelper::extractBitmap(image, 6, VXExifData());
        benchmark::DoNotOptimize(out);
        peak = std::max(peak, vxbench::peakMiB());
    }
    const double pixels = double(vxbench::k24MP.width) * vxbench::k24MP.height;
    state.counters["peak_MB"] = peak;
    state.counters["model_MB"] = modelMegabytes(pixels);
    vxbench::setMegapixelRate(state, pixels);
}
BENCHMARK(BM_ExtractBitmapOrientation6)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string heic12MP() {
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "vx_bench_12mp.heic").string();
        const int w = 4000, h = 3000;
        heif_context* ctx = heif_context_alloc();
        heif_encoder* encoder = nullptr;
        heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder);
        heif_encoder_set_lossy_quality(encoder, 85);
        heif_image* img = nullptr;
        heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &img);
        heif_image_add_plane(img, heif_channel_interleaved, w, h, 8);
        int stride = 0;
        uint8_t* px = heif_image_get_plane(img, heif_channel_interleaved, &stride);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* q = px + y * stride + 3 * x;
                q[0] = uint8_t(x * 255 / w);
                q[1] = uint8_t(y * 255 / h);
                q[2] = uint8_t((x + y) % 97 * 2);
            }
        heif_encoding_options* options = heif_encoding_options_alloc();
        options->image_orientation = heif_orientation_rotate_90_cw;
        heif_context_encode_image(ctx, img, encoder, options, nullptr);
        heif_encoding_options_free(options);
        heif_context_write_to_file(ctx, p.c_str());
        heif_image_release(img);
        heif_encoder_release(encoder);
        heif_context_free(ctx);
        return p;
    }();
    return path;
}

void BM_OpenHeic12MP(benchmark::State& state) {
    const std::string path = heic12MP();
    double peak = 0;
    for (auto _ : state) {
        vxbench::resetPeakMemory();
        const vexa::ImageReaderResult r =
            vexa::ImageReader::instance()->open(path, vexa::Size(), vexa::ImageReaderOpenFlag(0), nullptr);
        if (!r.image) {
            state.SkipWithError("the HEIC did not open");
            break;
        }
        benchmark::DoNotOptimize(r.image);
        peak = std::max(peak, vxbench::peakMiB());
    }
    vexa::ImageReader::instance()->waitForAllTasks();
    state.counters["peak_MB"] = peak;
    state.counters["model_MB"] = modelMegabytes(12e6);
    vxbench::setMegapixelRate(state, 12e6);
}
BENCHMARK(BM_OpenHeic12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
