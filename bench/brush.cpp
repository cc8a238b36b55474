// Painting at a 1500 × 1000 view over a 24-MP canvas: the time per stroke point on the caller's
// thread (the working context) against the main queue's catch-up at full resolution, for the
// mask brush and the clone stamp (500 points, radius 0.05, softness 0.5); and a gradient and
// feather 50 on the 24-MP mask and on the view mask.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <vexa/brush/BrushController.h>
#include <vexa/brush/CloneAndStampController.h>
#include <vexa/brush/MaskGradientOperations.h>
#include <vexa/layers/AdjustmentLayer.h>

namespace {

using Clock = std::chrono::steady_clock;

// Strokes are driven through a controller by runStrokes, which takes separate times for the calls
// on this thread and for the wait that follows. The mask brush and clone stamp benchmarks only
// prepare their controllers, finishing setup before the first clock reading. The gradient and
// feather benchmarks bypass the controllers and execute operations on a BrushContext from
// maskContext, at canvas or view size.
constexpr vexa::Size k24MP{6000, 4000};
constexpr vexa::Size kView{1500, 1000};
constexpr vexa::BrushSetting kBrush{0.05f, 1.0f, 0.5f};
constexpr int kPoints = 500;

// Maps the whole canvas onto the output. From 6000 × 4000 to 1500 × 1000 that is a factor of 4
// each way, so the view has a sixteenth of the pixels.
vexa::ImageTransformSettings viewOf(vexa::Size canvas, vexa::Size output) {
    vexa::ImageTransformSettings s;
    s.size = canvas;
    s.roi = {0, 0, float(canvas.width), float(canvas.height)};
    s.finalSize = output;
    return s;
}

// A wavy stroke across the canvas, as a mouse drag records it.
std::vector<vexa::PointF> strokePoints() {
    std::vector<vexa::PointF> points;
    for (int i = 0; i < kPoints; ++i) {
        // Dividing by kPoints - 1 makes the last point land on t = 1; kPoints must therefore be at
        // least 2.
        const float t = float(i) / float(kPoints - 1);
        // Coordinates are fractions of the canvas: x goes from 0.1 to 0.9 while y makes three full
        // waves between 0.2 and 0.8. At t = 1/12 the sine is 1, giving about (0.167, 0.8).
        points.push_back({0.1f + 0.8f * t, 0.5f + 0.3f * std::sin(6.0f * 3.14159265f * t)});
    }
    return points;
}

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Wall time from the first call to the end of the catch-up; the counters split it.
template <typename Controller>
void runStrokes(benchmark::State& state, Controller& controller) {
    const std::vector<vexa::PointF> points = strokePoints();
    double view = 0.0, catchUp = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        controller.startStroke();
        for (const vexa::PointF& p : points) controller.stroke(p, kBrush);
        controller.finishStroke();
        const auto t1 = Clock::now();
        // Waiting inside the iteration keeps one stroke's catch-up from running into the next
        // stroke's view time.
        controller.waitMask();
        const auto t2 = Clock::now();
        view += seconds(t0, t1);
        catchUp += seconds(t1, t2);
        // The registrations need UseManualTime for this value to be the one reported.
        state.SetIterationTime(seconds(t0, t2));
    }
    const double n = double(state.iterations());
    // A total of 0.05 s over 5 iterations is 0.01 s a stroke, or 20 µs for each of its 500 points.
    state.counters["view_us_per_point"] = view / n / kPoints * 1e6;
    state.counters["catch_up_ms"] = catchUp / n * 1e3;
}

void BM_MaskBrushStroke(benchmark::State& state) {
    auto layer = std::make_shared<vexa::AdjustmentLayer>(0);
    layer->setTransform(viewOf(k24MP, kView));
    layer->createMaskWithSize(k24MP, 0.0f);
    vexa::BrushController controller(layer, k24MP, false);
    controller.clear();
    // Waits out the clear, so that its work is not charged to the first stroke.
    controller.waitMask();
    runStrokes(state, controller);
}
BENCHMARK(BM_MaskBrushStroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CloneStampStroke(benchmark::State& state) {
    auto image = std::make_shared<vexa::ImageData>(k24MP, vexa::PixelRGB<float>{0.2f, 0.4f, 0.6f},
                                                   vexa::ImageDataColorProfileType_sRGB);
    vexa::CloneAndStampController controller(image);
    // Drops this function's own reference, so it does not keep the 24-MP picture alive during the
    // strokes.
    image.reset();
    // Requests the whole canvas at view size before the strokes; the returned picture is not used.
    controller.getLastResult({0, 0, float(k24MP.width), float(k24MP.height)}, kView, vexa::RectZero);
    controller.setClonePoint({1000, 1000});
    // Offset from the clone point by (300, 200).
    controller.setStampPoint({1300, 1200});
    runStrokes(state, controller);
}
BENCHMARK(BM_CloneStampStroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// range(0): 0 the 24-MP main mask, 1 the view mask.
std::shared_ptr<vexa::BrushContext> maskContext(bool view) {
    auto c = std::make_shared<vexa::BrushContext>();
    c->canvasSize = k24MP;
    // Only the masks change size; canvasSize stays at 24 MP for the view as well.
    const vexa::Size size = view ? kView : k24MP;
    c->resultMask = std::make_shared<vexa::MaskImage>(size, 0.0f);
    c->snapshotMask = std::make_shared<vexa::MaskImage>(size, 0.0f);
    if (view) {
        c->isPreview = true;
        c->transformSettings = viewOf(k24MP, kView);
    }
    return c;
}

void BM_LinearGradient(benchmark::State& state) {
    auto c = maskContext(state.range(0) != 0);
    vexa::AppendGradientOperation gradient(0.1f, {0.5f, 0.5f}, 0.3f, false);
    for (auto _ : state) {
        gradient.execute(c);
        benchmark::DoNotOptimize(c->resultMask->data());
    }
    // Items are mask pixels, 24 million for the main mask and 1.5 million for the view, so the two
    // rates compare directly.
    state.SetItemsProcessed(state.iterations() * c->resultMask->area());
}
BENCHMARK(BM_LinearGradient)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Feather50(benchmark::State& state) {
    auto c = maskContext(state.range(0) != 0);
    // Draws a gradient first, so the feather has more than a uniformly zero mask to work on.
    vexa::AppendGradientOperation(0.1f, {0.5f, 0.5f}, 0.3f, false).execute(c);
    c->maskSetting = {100.0f, 50.0f};
    vexa::ApplyFeatherAndDensityOperation apply;
    vexa::UnapplyFeatherAndDensityOperation unapply;
    for (auto _ : state) {
        apply.execute(c);
        benchmark::DoNotOptimize(c->resultMask->data());
        state.PauseTiming();
        // Undoes the feather with the timer paused, so that passes do not pile up on one another
        // and only the apply is counted. Both operations work on the same context.
        unapply.execute(c);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * c->resultMask->area());
}
BENCHMARK(BM_Feather50)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
