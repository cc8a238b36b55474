// The curve editor's redraw: the edited curve's 796-sample table and three other channels'
// curves behind it, drawn with their knots, the background and the adjusters into a picture of
// the editor's size; the curves have 2 or 10 knots. The table is not cached between redraws.
// Build machine of 15 cores shared with other builds (load about 45): a redraw takes 0.7 to
// 1.4 ms with 2 knots and 0.8 to 1.7 ms with 10, of which the tables are 4 × 17 µs and 4 × 24 µs;
// the drawing, not the spline, is what a redraw costs, so caching the tables would not pay.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "BenchPreview.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXCurveEffectViewController/VXCurveView.h"
#include "Platform/Foundation/Bundle.h"

namespace {

VXToneCurve curveWithKnots(int knots, double lift, double power) {
    std::vector<ns::Point> points{{0, 0}};
    for (int i = 1; i + 1 < knots; ++i) {
        const double x = double(i) / (knots - 1);
        points.push_back({x, std::clamp(x + lift * std::sin(x * 3.14159), 0.0, 1.0)});
    }
    points.push_back({1, 1});
    VXToneCurve curve = VXToneCurve::curveWithPoints(std::move(points), power);
    curve.setIsEdited(true);
    return curve;
}

void BM_CurveEditorRedraw(benchmark::State& state) {
    vxbench::ensureApplication("vx_bench_curve_editor");
    ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
    const int knots = int(state.range(0));
    VXCurveView* view = VXSMouseEventTrackingView::make<VXCurveView>();
    view->additionalCurves = {curveWithKnots(knots, 0.10, 0.45), curveWithKnots(knots, -0.08, 0.5), curveWithKnots(knots, 0.05, 0.6)};
    view->additionalCurvesColors = {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)};
    view->curveColor = QColor(Qt::white);
    view->setToneCurve(curveWithKnots(knots, 0.15, 0.4));
    QImage picture(view->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // A change discards the cached curve, as every edit does before the redraw.
        view->setKnots(view->knots(), float(view->power()));
        view->performChanges();
        QPainter painter(&picture);
        view->drawInto(painter);
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.SetLabel(std::to_string(knots) + " knots");
    delete view;
}
BENCHMARK(BM_CurveEditorRedraw)->Arg(2)->Arg(10)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The table alone: one spline solve, the segments filled side by side, one resampling pass.
void BM_CurveTable(benchmark::State& state) {
    const VXToneCurve curve = curveWithKnots(int(state.range(0)), 0.15, 0.4);
    for (auto _ : state) benchmark::DoNotOptimize(curve.tableWithNumberOfElements(796).elements().data());
}
BENCHMARK(BM_CurveTable)->Arg(2)->Arg(10)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
