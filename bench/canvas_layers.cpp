// The canvas's per-frame costs: a region patch of the OpenGL preview's float buffer, a whole
// texture upload, and one QPainter frame of the layer tree (by hand, and as the image view
// builds it), and the raster a 24-MP render becomes for the canvas, an export or a print.
#include <QApplication>
#include <QResizeEvent>
#include <cstdlib>
#include <vector>

#include <time.h>

#include "BenchSupport.h"
#include "support/HeadlessGLContext.h"
#include "support/WideGamutProfile.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/PreviewLayers/VXPreviewGLLayer.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCroppedImageLayer.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCropLayer/VXCropLayer.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageView.h"
#include "Classes/tests/support/StubImage.h"
#include "Classes/Common/VXCanvasImage.h"
#include "VXCore/ImageProcessing/VXIPImage.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"
#include "VXCore/ImageProcessing/VXVexaHelper.h"

namespace {

constexpr int kW = 3840, kH = 2160, kPatch = 512;

QApplication& app() {
    static int argc = 1;
    static char name[] = "vx_bench_canvas_layers";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication instance(argc, argv);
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

// A rendered picture of one grey as the engine hands it over.
class SolidImage final : public apptest::StubImage {
public:
    SolidImage(int w, int h, uint8_t v)
        : StubImage({double(w), double(h)}), bitmap_(apptest::greyBitmap(size_t(w), size_t(h), v)) {}
    imageio::ImageRef CGImage() override { return bitmap_; }
    imageio::ImageRef CGImageWithColorspace(VXImageColorSpace, int) override { return bitmap_; }

private:
    imageio::ImageRef bitmap_;
};

// The image view at 2560 × 1440 with a 24-MP picture at 100 %: the low-resolution crop, the
// region render over it and the mask preview on top.
void BM_ImageViewFrame(benchmark::State& state) {
    app();
    std::unique_ptr<VXImageView> view(VXImageView::initWithUseOpenGLFlag(false));
    view->resize(2560, 1440);
    QResizeEvent resized(QSize(2560, 1440), QSize());
    QApplication::sendEvent(view.get(), &resized);
    view->configureForOriginalImageWithSize({6000, 4000});
    view->configureForImage(std::make_shared<SolidImage>(64, 64, 90), {6000, 4000},
                            std::make_shared<SolidImage>(1700, 1133, 90), nullptr, false, false);
    view->setTransform(ns::Transform3D(), 0, ns::Transform3D());
    view->setPreviewImage(std::make_shared<SolidImage>(2560, 1440, 200));
    view->setShowMask(true);
    view->setMaskPreview(std::make_shared<SolidImage>(2560, 1440, 40), ns::Rect());
    for (auto _ : state) {
        QImage frame = view->grabFrame();
        benchmark::DoNotOptimize(frame.constBits());
    }
    vxbench::setMegapixelRate(state, 2560.0 * 1440.0);
}
BENCHMARK(BM_ImageViewFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

// Argument: the bitmap's bits per sample.
void BM_RasterFromBitmap24MP(benchmark::State& state) {
    const imageio::ImageRef bitmap =
        VXVexaHelper::createCGImageWith(vxbench::picture24MP(), VXImageColorSpaceSRGB, int(state.range(0)));
    if (!bitmap) {
        state.SkipWithError("no bitmap");
        return;
    }
    for (auto _ : state) {
        QImage raster = VXCanvasImage::rasterFromBitmap(*bitmap);
        if (raster.isNull()) state.SkipWithError("no raster");
        benchmark::DoNotOptimize(raster);
    }
    vxbench::setMegapixelRate(state, double(bitmap->width) * double(bitmap->height));
}
BENCHMARK(BM_RasterFromBitmap24MP)->Arg(8)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

// A wide-gamut panel's profile, as a calibration tool puts it on the root window.
ns::DisplayProfileRef wideGamutDisplay() {
    auto display = std::make_shared<ns::DisplayProfile>();
    display->icc = vxtest::wideGamutPanelProfile();
    return display;
}

// What the canvas does with the render of the visible region that ends a pan or a zoom, at
// 2560 × 1440: the working-space floats converted for the screen, then the texture's floats and
// the raster taken. Argument 0: an sRGB screen (the conversion of before); 1: a wide-gamut
// screen with its own profile. Counters: CPU seconds per iteration, the busy cores and the
// machine's load, beside the wall time.
void BM_RegionRenderShownOnScreen(benchmark::State& state) {
    const auto pixels = vxbench::gradientPicture(vexa::Size(2560, 1440), 1.0f, vexa::ImageDataColorProfileType_KelvraRGB);
    const auto render = VXIPImage::initWithImageData(pixels);
    const ns::DisplayProfileRef display = state.range(0) ? wideGamutDisplay() : std::make_shared<ns::DisplayProfile>();
    VXCanvasImage::withEngineImage(render, display)->floatImageData();  // the transform is made once, outside
    const double cpu0 = vxbench::processCpuSeconds();
    timespec w0{};
    clock_gettime(CLOCK_MONOTONIC, &w0);
    for (auto _ : state) {
        const auto shown = VXCanvasImage::withEngineImage(render, display);
        benchmark::DoNotOptimize(shown->floatImageData());
        QImage raster = shown->CGImage();
        benchmark::DoNotOptimize(raster.constBits());
    }
    timespec w1{};
    clock_gettime(CLOCK_MONOTONIC, &w1);
    const double wall = double(w1.tv_sec - w0.tv_sec) + double(w1.tv_nsec - w0.tv_nsec) * 1e-9;
    const double cpu = vxbench::processCpuSeconds() - cpu0;
    double load[1] = {0};
    ::getloadavg(load, 1);
    state.counters["cpu_s"] = benchmark::Counter(cpu / double(state.iterations()));
    state.counters["busy_cores"] = wall > 0 ? cpu / wall : 0;
    state.counters["load"] = load[0];
    vxbench::setMegapixelRate(state, 2560.0 * 1440.0);
}
BENCHMARK(BM_RegionRenderShownOnScreen)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
