// The GL renderer on Mesa's llvmpipe through a headless EGL context: a 24-megapixel float
// upload, straight from memory and through a re-specified pixel buffer, and one full-window
// draw with the working-space-to-sRGB conversion. Every iteration waits for GL to finish.
// Skipped when no EGL display opens.
//
// Measured on a shared 15-core AMD EPYC under load (llvmpipe, Mesa 22.3): direct upload 91 ms,
// through the pixel buffer 325 ms (the re-specified 288 MB storage is new memory that the copy
// faults in, then llvmpipe converts from it as from client memory), draw 19 ms for 1920 × 1080.
// On llvmpipe the pixel buffer road gains nothing; it is there for drivers that transfer from
// the buffer while the caller goes on.
#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <vexa/glrenderer/GLLoader.h>
#include <vexa/glrenderer/GLRenderer.h>

#include "support/HeadlessGLContext.h"

using namespace vexa;

namespace {

constexpr int kWidth = 6000, kHeight = 4000;  // 24 MP
constexpr int kWindowWidth = 1920, kWindowHeight = 1080;

struct Scene {
    vxtest::HeadlessGLContext context;
    std::string unavailable;
    std::vector<float> pixels;
    std::uint32_t texture = 0, pbo = 0, fbo = 0, target = 0;

    Scene() {
        if (!context.current()) {
            unavailable = context.noDisplay().empty() ? context.error() : context.noDisplay();
            return;
        }
        if (!GLRenderer::Init(L"")) {
            unavailable = "GLRenderer::Init failed";
            return;
        }
        pixels.resize(std::size_t(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                float* p = &pixels[(std::size_t(y) * kWidth + x) * 3];
                p[0] = x / float(kWidth);
                p[1] = y / float(kHeight);
                p[2] = 0.5f + 0.4f * std::sin(x * 0.011f) * std::cos(y * 0.017f);
            }
        texture = GLRenderer::CreateTexture(kWidth, kHeight, nullptr, TextureFormat::RGB, TextureFilter::Linear,
                                            TextureFilter::Linear);
        pbo = GLRenderer::CreatePixelBufferObject(PixelBufferObjectType::Unpack, pixels.size() * sizeof(float));
        gl.GenTextures(1, &target);
        gl.BindTexture(GL_TEXTURE_2D, target);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWindowWidth, kWindowHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl.BindTexture(GL_TEXTURE_2D, 0);
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        gl.Viewport(0, 0, kWindowWidth, kWindowHeight);
    }
};

Scene& scene() {
    static const std::unique_ptr<Scene> s = std::make_unique<Scene>();
    return *s;
}

void BM_UploadDirect(benchmark::State& state) {
    Scene& s = scene();
    if (!s.unavailable.empty()) return state.SkipWithError(s.unavailable.c_str());
    for (auto _ : state) {
        GLRenderer::UpdateTexture(s.texture, TextureFormat::RGB, 0, 0, kWidth, kHeight, s.pixels.data());
        gl.Finish();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(s.pixels.size() * sizeof(float)));
}
BENCHMARK(BM_UploadDirect)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_UploadThroughPixelBuffer(benchmark::State& state) {
    Scene& s = scene();
    if (!s.unavailable.empty()) return state.SkipWithError(s.unavailable.c_str());
    for (auto _ : state) {
        GLRenderer::UpdatePixelBufferObject(s.pbo, s.pixels.data(), s.pixels.size() * sizeof(float));
        GLRenderer::UpdateTexture(s.texture, kWidth, kHeight, s.pbo);
        gl.Finish();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(s.pixels.size() * sizeof(float)));
}
BENCHMARK(BM_UploadThroughPixelBuffer)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DrawWithConversion(benchmark::State& state) {
    Scene& s = scene();
    if (!s.unavailable.empty()) return state.SkipWithError(s.unavailable.c_str());
    GLRenderer::UpdateTexture(s.texture, TextureFormat::RGB, 0, 0, kWidth, kHeight, s.pixels.data());
    GLImageOrientation o;
    o.convertColor = true;
    for (auto _ : state) {
        GLRenderer::DrawFullscreenTexturedQuad(s.texture, kWindowWidth, kWindowHeight, kWidth, kHeight, o);
        gl.Finish();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kWindowWidth) * kWindowHeight);
}
BENCHMARK(BM_DrawWithConversion)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
