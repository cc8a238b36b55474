#include <QDialog>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <gtest/gtest.h>

#include "Classes/Common/VXPlatformAdditions.h"

namespace {

TEST(PlatformAdditions, PathsForDrawingAndTheLastPoint) {
    EXPECT_FALSE(VXBezierPathAdditions::quartzPath(QPainterPath()));
    QPainterPath p;
    p.moveTo(0, 0);
    p.lineTo(10, 0);
    p.lineTo(10, 5);
    const auto q = VXBezierPathAdditions::quartzPath(p);
    ASSERT_TRUE(q);
    ASSERT_EQ(q->elementCount(), 3);
    EXPECT_EQ(QPointF(q->elementAt(2)), QPointF(10, 5));

    QPainterPath two;
    two.moveTo(1, 2);
    two.lineTo(7, 8);
    VXBezierPathAdditions::removeLastPoint(two);
    ASSERT_EQ(two.elementCount(), 2);
    EXPECT_EQ(QPointF(two.elementAt(1)), QPointF(1, 2));

    QPainterPath lone;
    lone.moveTo(3, 3);
    VXBezierPathAdditions::removeLastPoint(lone);
    EXPECT_EQ(lone.elementCount(), 0);

    QPainterPath curve;  // only the end point moves; the control points stay
    curve.moveTo(0, 0);
    curve.cubicTo(1, 1, 2, 2, 3, 3);
    const int n = curve.elementCount();
    VXBezierPathAdditions::removeLastPoint(curve);
    EXPECT_EQ(curve.elementCount(), n);
    EXPECT_EQ(QPointF(curve.elementAt(n - 1)), QPointF(curve.elementAt(n - 2)));
}

TEST(PlatformAdditions, ScrollToBottom) {
    QScrollArea area;
    area.resize(200, 200);
    auto* doc = new QWidget;
    doc->setFixedSize(150, 50);
    area.setWidget(doc);
    area.show();
    VXScrollViewAdditions::scrollToBottom(&area);
    EXPECT_EQ(area.verticalScrollBar()->value(), 0);
    doc->setFixedSize(150, 1000);
    VXScrollViewAdditions::scrollToBottom(&area);
    EXPECT_EQ(area.verticalScrollBar()->value(), area.verticalScrollBar()->maximum());
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
    VXScrollViewAdditions::scrollToBottom(nullptr);
}

TEST(PlatformAdditions, SnapshotOfAHiddenView) {
    QWidget view;
    view.resize(40, 30);
    view.setAutoFillBackground(true);
    QPalette pal = view.palette();
    pal.setColor(QPalette::Window, Qt::red);
    view.setPalette(pal);
    ASSERT_TRUE(view.isHidden());
    const QImage image = VXViewAdditions::imageRepresentation(&view);
    EXPECT_EQ(image.size(), QSize(40, 30) * image.devicePixelRatio());
    EXPECT_EQ(QColor(image.pixel(5, 5)), QColor(Qt::red));
    EXPECT_TRUE(view.isHidden());
}

TEST(PlatformAdditions, RoundedCornersKeepTheSize) {
    QImage image(20, 10, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    const QImage round = VXImageAdditions::imageWithCornerRadius(image, 4);
    EXPECT_EQ(round.size(), image.size());
    EXPECT_EQ(qAlpha(round.pixel(0, 0)), 0);        // the corner is cut away
    EXPECT_EQ(QColor(round.pixel(10, 5)), QColor(Qt::blue));
}

TEST(PlatformAdditions, SheetWithoutAnimationStillEnds) {
    QWidget window;
    window.show();
    auto* sheet = new QDialog;
    int result = -1;
    VXWindowAdditions::beginSheet(&window, sheet, false, [&](int r) { result = r; });
    EXPECT_EQ(sheet->parentWidget(), &window);
    EXPECT_TRUE(sheet->isVisible());
    sheet->accept();
    EXPECT_EQ(result, QDialog::Accepted);
}

TEST(PlatformAdditions, AnimationHandlers) {
    QWidget target;
    int started = 0;
    std::vector<bool> ended;
    auto* a = VXBasicAnimation::animationWithKeyPath(&target, "windowOpacity", [&](bool f) { ended.push_back(f); },
                                                     [&] { ++started; });
    a->setParent(&target);
    a->setDuration(1000);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->start();
    EXPECT_EQ(started, 1);
    a->stop();  // cut short
    a->start();
    a->setCurrentTime(1000);  // reaches its end
    EXPECT_EQ(started, 2);
    EXPECT_EQ(ended, (std::vector<bool>{false, true}));
    EXPECT_TRUE(VXWorkspaceAdditions::reduceTransparency());
}

}  // namespace
