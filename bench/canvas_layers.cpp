// The canvas's per-frame costs: a region patch of the OpenGL preview's float buffer, a whole
// texture upload, and one QPainter frame of the layer tree.
#include <QGuiApplication>
#include <cstdlib>
#include <vector>

#include "BenchSupport.h"
#include "support/HeadlessGLContext.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/PreviewLayers/VXPreviewGLLayer.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCroppedImageLayer.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCropLayer/VXCropLayer.h"

namespace {

constexpr int kW = 3840, kH = 2160, kPatch = 512;

QGuiApplication& app() {
    static int argc = 1;
    static char name[] = "vx_bench_canvas_layers";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication instance(argc, argv);
    return instance;
}

// Argument: 1 for the parallel row copy, 0 for one thread.
void BM_PreviewPartialUpdate(benchmark::State& state) {
    std::vector<float> dst(size_t(3) * kW * kH, 0.25f), src(size_t(3) * kPatch * kPatch, 0.75f);
    const ns::Rect rect(1000, 800, kPatch, kPatch);
    const bool parallel = state.range(0) != 0;
    for (auto _ : state) {
        VXPreviewGLLayer::copyRegion(dst.data(), kW, kH, src.data(), kPatch, kPatch, rect, parallel);
        benchmark::DoNotOptimize(dst.data());
    }
    vxbench::setMegapixelRate(state, double(kPatch) * kPatch);
}
BENCHMARK(BM_PreviewPartialUpdate)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PreviewTextureUpload(benchmark::State& state) {
    // Mesa's surfaceless EGL context; the layer finds the entry points by name.
    vxtest::HeadlessGLContext context;
    if (!context.current()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    auto resolve = [](const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); };
    VXPreviewGLLayer layer;
    layer.updateWithImage(VXCanvasImage::withFloatPixels(kW, kH, std::vector<float>(size_t(3) * kW * kH, 0.5f)), {});
    layer.drawWithResolver(resolve);  // makes the texture; the loop replaces it in place
    auto finish = reinterpret_cast<void (*)()>(eglGetProcAddress("glFinish"));
    for (auto _ : state) {
        layer.drawWithResolver(resolve);
        if (finish) finish();
    }
    vxbench::setMegapixelRate(state, double(kW) * kH);
}
BENCHMARK(BM_PreviewTextureUpload)->UseRealTime()->Unit(benchmark::kMillisecond);

// The canvas in crop mode at 2560 × 1440: a low-resolution picture, a preview over it and the
// crop frame on top.
void BM_LayerTreeFrame(benchmark::State& state) {
    app();
    const double w = 2560, h = 1440;
    auto view = std::make_shared<ns::Layer>(), rotating = std::make_shared<ns::Layer>();
    for (auto& l : {view, rotating}) {
        l->setAnchorPoint({0, 0});
        l->setBounds(ns::Rect(0, 0, w, h));
    }
    view->addSublayer(rotating);
    auto cropped = std::make_shared<VXCroppedImageLayer>();
    cropped->setOBounds(ns::Rect(0, 0, 6000, 4000));
    QImage low(1700, 1133, QImage::Format_RGB32);
    low.fill(QColor(90, 120, 150));
    cropped->setContents(low);
    rotating->addSublayer(cropped);
    cropped->setOTransform(ns::Transform3D::makeScale(0.3, 0.3, 1));
    cropped->setPosition({w / 2, h / 2});
    auto preview = std::make_shared<ns::Layer>();
    QImage rendered(1800, 1200, QImage::Format_RGB32);
    rendered.fill(QColor(200, 180, 160));
    preview->setBounds(ns::Rect(0, 0, 1800, 1200));
    preview->setPosition({w / 2, h / 2});
    preview->setContents(rendered);
    rotating->addSublayer(preview);
    auto original = std::make_shared<VXOriginalImageLayer>();
    original->setOBounds(ns::Rect(0, 0, 6000, 4000));
    rotating->insertSublayer(original, 0);
    auto crop = std::make_shared<VXCropLayer>();
    crop->setAnchorPoint({0, 0});
    crop->setBounds(rotating->bounds());
    crop->setRelativeRect(ns::Rect(0.1, 0.1, 0.8, 0.8));
    crop->setOriginalImageLayer(original);
    rotating->addSublayer(crop);
    QImage frame(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        crop->display();
        frame.fill(Qt::black);
        QPainter p(&frame);
        p.translate(0, h);
        p.scale(1, -1);
        view->render(p);
        p.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    vxbench::setMegapixelRate(state, w * h);
}
BENCHMARK(BM_LayerTreeFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
