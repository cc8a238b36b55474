// The curve panel: the tone curve's table, the editor under the pointer and the stored form of
// each channel's curve.
#include "Toolbar/PanelFixture.h"

#include <cmath>

#include "Classes/Application/UserStories/Toolbar/Controllers/VXCurveEffectViewController/VXCurveEffectViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXCurveEffectViewController/VXCurveView.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/tests/support/StubImage.h"
#include "Platform/Foundation/OperationQueue.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"

namespace {

using namespace paneltest;

std::vector<double> tableOf(std::vector<ns::Point> points, double power, int64_t n = 796) {
    return VXToneCurve::curveWithPoints(std::move(points), power).tableWithNumberOfElements(n).elements();
}

TEST(ToneCurve, ThePowerBecomesTheWarpExponent) {
    const std::pair<double, double> cases[] = {{0, 3.5}, {0.25, 2.25}, {0.5, 1}, {0.75, 0.625}, {1, 0.25}};
    for (const auto& [p, g] : cases) EXPECT_DOUBLE_EQ(VXToneCurvePowerFunction(p), g) << p;
}

TEST(ToneCurve, TablesHoldTheCurveLevelsClampedAndFlatBeyondTheEnds) {
    const int64_t n = 796;
    const auto identity = tableOf({{0, 0}, {1, 1}}, 0.5);
    ASSERT_EQ(identity.size(), std::size_t(n + 1));
    for (int64_t i = 0; i <= n; ++i) ASSERT_NEAR(identity[std::size_t(i)], double(i) / n, 1e-12) << i;
    // Ends inside the square: the end levels hold before the first and from the last knot on.
    const auto inner = tableOf({{0.2, 0.3}, {0.8, 0.6}}, 0.5);
    for (int64_t i = 0; i < 159; ++i) ASSERT_DOUBLE_EQ(inner[std::size_t(i)], 0.3) << i;
    for (int64_t i = 637; i <= n; ++i) ASSERT_DOUBLE_EQ(inner[std::size_t(i)], 0.6) << i;
    // Close knots overshoot; the table stays in 0...1.
    const auto steep = tableOf({{0, 0}, {0.45, 0.05}, {0.5, 0.95}, {1, 1}}, 0.5);
    EXPECT_EQ(*std::max_element(steep.begin(), steep.end()), 1.0);
    EXPECT_EQ(*std::min_element(steep.begin(), steep.end()), 0.0);
    // The grey point left of the middle lifts the mid-tones, right of it lowers them.
    EXPECT_GT(tableOf({{0, 0}, {1, 1}}, 0.25)[n / 2], 0.7);
    EXPECT_LT(tableOf({{0, 0}, {1, 1}}, 0.75)[n / 2], 0.35);
}

TEST(ToneCurve, DegenerateKnotsGiveATableWithoutHoles) {
    // One knot has no spline: the identity. Knots of one x count once, at their mean.
    const auto single = tableOf({{0.5, 0.2}}, 0.5, 10);
    for (int i = 0; i <= 10; ++i) EXPECT_NEAR(single[std::size_t(i)], i / 10.0, 1e-12);
    const auto stacked = tableOf({{0, 0}, {0.5, 0.2}, {0.5, 0.8}, {1, 1}}, 0.5, 10);
    for (double v : stacked) EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(stacked[5], 0.5, 1e-9);
    EXPECT_TRUE(VXToneCurve::curveWithPoints({}, 0.5).tableWithNumberOfElements(10).elements().empty());
}

TEST(ToneCurve, EqualityAndHashIgnoreTheEditedMarkAndAnArchiveKeepsIt) {
    VXToneCurve a = VXToneCurve::curveWithPoints({{0, 0}, {0.4, 0.6}, {1, 1}}, 0.3);
    VXToneCurve b = a;
    b.setIsEdited(true);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_FALSE(a == VXToneCurve::curveWithPoints({{0, 0}, {0.4, 0.6}, {1, 1}}, 0.31));
    const auto back = VXToneCurve::decode(b.encode());
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == b);
    EXPECT_TRUE(back->isEdited());
    VXToneCurve plain = VXToneCurve::curveWithPoints({{0, 0}, {1, 1}}, 0.8);
    EXPECT_TRUE(plain.isIdentical());
    plain.setIsEdited(true);
    EXPECT_FALSE(plain.isIdentical());
}

// The editor shown, and the pointer at points of its own coordinates (origin bottom left).
struct Editor {
    QWidget window;
    VXCurveView* view = VXSMouseEventTrackingView::make<VXCurveView>(&window);
    int actions = 0;
    Editor() {
        view->action = [this](VXCurveView&) { ++actions; };
        window.resize(view->size());
        window.show();
    }
    QPointF at(ns::Point p) const { return {p.x, view->height() - p.y}; }
    void send(QEvent::Type type, ns::Point p, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at(p), view->mapToGlobal(at(p)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    }
    void click(ns::Point p) {
        send(QEvent::MouseButtonPress, p, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, p, Qt::NoButton);
    }
    void doubleClick(ns::Point p) {
        click(p);
        send(QEvent::MouseButtonDblClick, p, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, p, Qt::NoButton);
    }
    void drag(ns::Point from, ns::Point to, int steps = 4) {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int i = 1; i <= steps; ++i)
            send(QEvent::MouseMove, {from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps}, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    // Where a relative point lies in the curve area.
    static ns::Point place(double x, double y) { return VXCurveView::convertRelativePoint({x, y}, VXCurveView::curveBounds()); }
};

TEST(CurveEditor, ClicksAddKnotsOnlyBetweenTheEndsAndUpToTen) {
    Editor e;
    e.click(Editor::place(0.5, 0.5));
    ASSERT_EQ(e.view->knots().size(), 3u);
    EXPECT_NEAR(e.view->knots()[1].x, 0.5, 0.01);
    EXPECT_EQ(e.actions, 1);
    // At the black point's x (its own square aside) and beyond the area nothing is added.
    e.click({5, 120});
    e.click({215, 120});
    EXPECT_EQ(e.view->knots().size(), 3u);
    EXPECT_EQ(e.actions, 3);
    for (int i = 0; i < 12; ++i) e.click(Editor::place(0.05 + 0.07 * i, 0.2));
    EXPECT_EQ(e.view->knots().size(), std::size_t(VXCurveView::kMaxKnots));
    for (std::size_t i = 1; i < e.view->knots().size(); ++i) EXPECT_LT(e.view->knots()[i - 1].x, e.view->knots()[i].x);
}

TEST(CurveEditor, AnInnerKnotKeepsFivePointsFromOthersAndAPassedNeighbourGivesItsIndex) {
    Editor e;
    e.click(Editor::place(0.3, 0.3));
    e.click(Editor::place(0.6, 0.6));
    ASSERT_EQ(e.view->knots().size(), 4u);
    const ns::Point second = e.view->knots()[2];
    // Onto three points right of the other inner knot: refused.
    e.drag(Editor::place(0.3, 0.3), {Editor::place(0.6, 0.6).x - 3, 120}, 1);
    EXPECT_NEAR(e.view->knots()[1].x, 0.3, 0.01);
    EXPECT_EQ(e.view->knots()[2].x, second.x);
    // Past it in one step: it takes that index and stays where it was put.
    e.drag(Editor::place(0.3, 0.3), Editor::place(0.8, 0.4), 1);
    ASSERT_EQ(e.view->knots().size(), 4u);
    EXPECT_NEAR(e.view->knots()[2].x, 0.8, 0.01);
    EXPECT_NEAR(e.view->knots()[1].x, 0.6, 0.01);
}

TEST(CurveEditor, AKnotReleasedFarOutsideIsRemovedUnlessThatPressMadeIt) {
    Editor e;
    const ns::Point out{100, -40};  // more than 15 points below the area's 21
    e.drag(Editor::place(0.5, 0.5), out);
    EXPECT_EQ(e.view->knots().size(), 3u);  // made by this press: kept
    e.drag(Editor::place(0.5, 1.0 / 199), {100, 10});  // 11 points below: kept
    EXPECT_EQ(e.view->knots().size(), 3u);
    e.drag(VXCurveView::convertRelativePoint(e.view->knots()[1], VXCurveView::curveBounds()), out);
    EXPECT_EQ(e.view->knots().size(), 2u);
    // A double click on the white point puts it back in its corner; on an inner knot removes it.
    e.click(Editor::place(0.5, 0.5));
    e.doubleClick(Editor::place(0.5, 0.5));
    EXPECT_EQ(e.view->knots().size(), 2u);
}

TEST(CurveEditor, TheWhitePointDraggedToHalfHeightHalvesTheInnerKnots) {
    Editor e;
    e.view->setToneCurve(VXToneCurve::curveWithPoints({{0, 0}, {0.25, 0.4}, {0.5, 0.8}, {1, 1}}, 0.5));
    e.drag({204, 220}, {204, 120.5});
    const auto& k = e.view->knots();
    ASSERT_EQ(k.size(), 4u);
    EXPECT_DOUBLE_EQ(k.back().y, 0.5);
    EXPECT_DOUBLE_EQ(k.back().x, 1.0);
    EXPECT_NEAR(k[1].y, 0.2, 1e-12);
    EXPECT_NEAR(k[2].y, 0.4, 1e-12);
    // The black point stops 1/199 above the bottom edge.
    e.drag({5, 21}, {5, -30});
    EXPECT_NEAR(e.view->knots().front().y, 1.0 / 199, 1e-12);
}

TEST(CurveEditor, TheGreyAdjusterKeepsInnerKnotsOnTheWarpedAxisAndADoubleClickRestoresThem) {
    Editor e;
    e.view->setToneCurve(VXToneCurve::curveWithPoints({{0, 0}, {0.3, 0.5}, {1, 1}}, 0.5));
    const ns::Rect grey = e.view->rectForAdjusterIndex(1);
    const ns::Point handle{grey.origin.x + grey.size.width / 2, grey.origin.y + grey.size.height / 2};
    e.drag(handle, {handle.x + 40, handle.y});
    EXPECT_GT(e.view->power(), 0.6);
    EXPECT_NE(e.view->knots()[1].x, 0.3);
    const ns::Rect moved = e.view->rectForAdjusterIndex(1);
    e.doubleClick({moved.origin.x + moved.size.width / 2, moved.origin.y + moved.size.height / 2});
    EXPECT_DOUBLE_EQ(e.view->power(), 0.5);
    EXPECT_NEAR(e.view->knots()[1].x, 0.3, 1e-12);
}

TEST(CurveEditor, ADisabledEditorIgnoresThePointer) {
    Editor e;
    e.view->setEnabled(false);
    // Through the window, as the pointer reaches it: the editor is not hit.
    QTest::mouseClick(e.window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      e.view->mapTo(&e.window, e.at(Editor::place(0.5, 0.5))).toPoint());
    EXPECT_EQ(e.actions, 0);
    EXPECT_EQ(e.view->knots().size(), 2u);
}

// The curve effect of the library in a panel over the stand-in processor.
struct CurvePanel {
    Panel panel;
    std::shared_ptr<VXIPEffect> effect = panel.addEffect("VEXACurveEffect", ns::Dictionary{});
    std::shared_ptr<VXCurveEffectViewController> view = std::make_shared<VXCurveEffectViewController>();
    CurvePanel() {
        auto model = std::make_shared<VXEffectViewModel>(panel.document);
        model->setLayer(panel.layer);
        model->setEffect(effect);
        view->setViewModel(model);
        view->view()->show();
    }
    std::shared_ptr<VXIPParameter> parameter(const char* id) { return parameterOf(effect, id); }
    static std::vector<double> numbers(const VXIPParameter& p) {
        std::vector<double> out;
        if (p.optionalData() && p.optionalData()->asArray())
            for (const auto& v : *p.optionalData()->asArray()) out.push_back(v.doubleValue());
        return out;
    }
};

TEST(CurvePanel, TheWhitePointDownIsStoredAndItsCornerAgainClearsTheData) {
    CurvePanel c;
    ASSERT_TRUE(c.effect && c.parameter("RGB"));
    EXPECT_EQ(c.view->curveView()->curveColor, QColor(Qt::white));
    EXPECT_TRUE(c.view->curveView()->additionalCurves.size() == 3);
    Editor::place(1, 1);
    auto* editor = c.view->curveView();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(204, editor->height() - 220.0), editor->mapToGlobal(QPointF(204, editor->height() - 220.0)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor, &press);
    const QPointF down(204, editor->height() - 140.6);
    QMouseEvent move(QEvent::MouseMove, down, editor->mapToGlobal(down), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, down, editor->mapToGlobal(down), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(editor, &release);
    const auto stored = CurvePanel::numbers(*c.parameter("RGB"));
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_DOUBLE_EQ(stored[0], 0.5);
    EXPECT_DOUBLE_EQ(stored[3], 1);
    EXPECT_NEAR(stored[4], (140.6 - 21) / 199, 1e-6);
    // A double click on it returns it to (1, 1): the identity is never stored.
    const QPointF white(204, editor->height() - 140.6);
    QTest::mouseDClick(editor, Qt::LeftButton, Qt::NoModifier, white.toPoint());
    EXPECT_EQ(c.parameter("RGB")->optionalData(), nullptr);
    EXPECT_EQ(c.parameter("RGB")->optionalDataType(), uint64_t(VXParameterOptionalDataNumbers));
}

TEST(CurvePanel, StoredListsAreReadAsCurvesAndOtherChannelsAreDrawnInTheirColours) {
    CurvePanel c;
    const auto set = [&](const char* id, ns::Array list) {
        c.parameter(id)->setOptionalData(std::make_shared<const ns::Value>(std::move(list)), VXParameterOptionalDataNumbers);
    };
    set("R", ns::Array{0.5, 0.0, 0.0, 0.5, 0.8, 1.0, 1.0});
    set("G", ns::Array{0.5, 0.0, 0.0, 1.0});  // even length: no curve
    set("B", ns::Array{0.3, 0.4, 0.4});       // a power and one point: the identity points, that power
    const auto curveOf = [&](std::size_t i) { return c.view->curves()[i]; };
    EXPECT_EQ(curveOf(1).controlPoints().size(), 3u);
    EXPECT_EQ(curveOf(2), VXToneCurve::curveWithPoints({{0, 0}, {1, 1}}, 0.5));
    EXPECT_EQ(curveOf(3), VXToneCurve::curveWithPoints({{0, 0}, {1, 1}}, double(0.3f)));
    // The master curve in front; red behind it in red.
    const auto& behind = c.view->curveView()->additionalCurves;
    ASSERT_EQ(behind.size(), 3u);
    EXPECT_EQ(behind[0].controlPoints().size(), 3u);
    EXPECT_EQ(c.view->curveView()->additionalCurvesColors[0], QColor(Qt::red));
    // Choosing red puts it in front.
    c.view->redButton()->click();
    EXPECT_EQ(c.view->sourceCurveIndex(), 1);
    EXPECT_EQ(c.view->curveView()->knots().size(), 3u);
    EXPECT_EQ(c.view->curveView()->curveColor, QColor(Qt::red));
}

// The editor shows the grey histogram of the processed thumbnail for the edited channel, and a
// new thumbnail brings a new picture.
TEST(CurvePanel, TheHistogramBehindIsTheThumbnailsOfTheEditedChannelInGrey) {
    CurvePanel c;
    auto* histogram = c.view->histogramView();
    ASSERT_NE(histogram, nullptr);
    const auto settle = [&] {
        ns::RunLoop::main().runUntilIdle();
        histogram->histogramCalcQueue().waitUntilAllOperationsAreFinished();
        ns::RunLoop::main().runUntilIdle();
        return c.view->curveView()->histogramPicture();
    };
    EXPECT_TRUE(settle().isNull()) << "no thumbnail yet";
    EXPECT_TRUE(histogram->curveHistogram());
    // As on a dense display: the picture is then wide enough to reach the last bin.
    histogram->setBackingScaleFactor(2);
    // Pure red: red in the last bin, green and blue in the first.
    c.panel.document->setProcessedThumbnail(std::make_shared<apptest::BitmapImage>(apptest::rgbBitmap(8, 8, 255, 0, 0)));
    QImage shown = settle();
    ASSERT_EQ(shown.size(), QSize(400, 400));
    const QRgb grey = qRgba(145, 145, 145, 255);
    EXPECT_EQ(shown.pixel(399, 399), grey) << "the master curve shows the union of the channels";
    EXPECT_EQ(shown.pixel(0, 399), grey);
    c.view->greenButton()->click();
    EXPECT_EQ(histogram->type(), 2);
    shown = settle();
    EXPECT_EQ(shown.pixel(0, 0), grey) << "green is all in bin 0";
    EXPECT_EQ(qAlpha(shown.pixel(399, 399)), 0);
    c.view->redButton()->click();
    EXPECT_EQ(settle().pixel(399, 0), grey);
    EXPECT_EQ(qAlpha(c.view->curveView()->histogramPicture().pixel(0, 399)), 0);
    // A new thumbnail: black moves red to the first bin.
    c.panel.document->setProcessedThumbnail(std::make_shared<apptest::BitmapImage>(apptest::greyBitmap(8, 8, 0)));
    shown = settle();
    EXPECT_EQ(qAlpha(shown.pixel(399, 399)), 0);
    EXPECT_EQ(shown.pixel(0, 0), grey);
}

}  // namespace
