/*
 * Draws brush, arrow, rotation and size-label cursors and judges them by pixmap size, hot spot and
 * counted pixels, so no reference images are needed. The fixture points the main bundle at the
 * source tree, and small helpers count opaque or orange pixels in chosen areas. Two further tests
 * use real windows: one checks that a cursor is set just where the view's window is frontmost, the
 * other that a panel forces the arrow over plain subviews and hands cursor control back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <cmath>
#include <numbers>

#include "Classes/Common/Categories/NSCursor+BrushCursor.h"
#include "Classes/Common/Categories/NSCursor+CursorManager.h"
#include "Classes/Common/Categories/NSCursor+ImageSizePopup.h"
#include "Classes/Common/Views/VXArrowCursorView/VXArrowCursorView.h"
#include "Platform/Foundation/Bundle.h"

namespace {

class BrushCursor : public ::testing::Test {
protected:
    // The bundle path is process-wide, so TearDown resets it for tests that run later in the same
    // program.
    void SetUp() override { ns::Bundle::setMainBundlePath(VX_SOURCE_DIR); }
    void TearDown() override { ns::Bundle::setMainBundlePath({}); }
};

// Needs clear steps from red down to green and from green down to blue. (255, 165, 0) passes,
// while greys fail because their channels are equal and yellow fails because red does not exceed
// green.
bool isOrange(QRgb c) {
    const QColor q = QColor::fromRgba(c);
    return q.alpha() > 20 && q.red() > q.green() + 40 && q.green() > q.blue() + 20;
}

int countPixels(const QImage& image, bool (*test)(QRgb)) {
    int n = 0;
    const QImage im = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x) n += test(im.pixel(x, y)) ? 1 : 0;
    return n;
}

// The cross's centre column: opaque black-ish pixels well inside the inner ring.
int centreMarks(const QImage& image) {
    // Alpha alone is tested, over a 9 by 9 square, so the result runs from 0 to 81. Rows are also
    // placed from the width: the image must be square and at least 9 pixels wide, or pixel() would
    // be called out of range.
    const QImage im = image.convertToFormat(QImage::Format_ARGB32);
    const int c = im.width() / 2;
    int n = 0;
    for (int y = c - 4; y <= c + 4; ++y)
        for (int x = c - 4; x <= c + 4; ++x) n += qAlpha(im.pixel(x, y)) > 120 ? 1 : 0;
    return n;
}

}  // namespace

TEST_F(BrushCursor, SignsOnlyAboveTwentyPointsAndTheSoftnessRing) {
    using namespace VXBrushCursor;
    for (uint64_t type : {VXBrushCursorTypeErase, VXBrushCursorTypePaint}) {
        // The limit is exclusive: a diameter of 20 has an empty centre, 21 already carries the
        // sign.
        EXPECT_EQ(centreMarks(brushCursorImage(20, 0, type)), 0) << "type " << type;
        EXPECT_GT(centreMarks(brushCursorImage(21, 0, type)), 0) << "type " << type;
    }
    EXPECT_GT(centreMarks(brushCursorImage(40, 0, VXBrushCursorTypePaint)),
              centreMarks(brushCursorImage(40, 0, VXBrushCursorTypeErase)));  // the plus has its bar
    EXPECT_EQ(centreMarks(brushCursorImage(40, 0, VXBrushCursorTypeNone)), 0);
    // Full softness on both lines, but a diameter of 4 leaves no room for the orange ring, while
    // 40 shows it.
    EXPECT_EQ(countPixels(brushCursorImage(4, 100, VXBrushCursorTypePaint), isOrange), 0);
    EXPECT_GT(countPixels(brushCursorImage(40, 100, VXBrushCursorTypePaint), isOrange), 0);
    const QCursor c = brushCursorWithDiameter(31, 50, false, false);
    EXPECT_EQ(c.pixmap().width(), 31);
    EXPECT_EQ(c.hotSpot(), QPoint(16, 16));  // 15.5 rounds up
}

TEST_F(BrushCursor, AdjustArrowsLiveOnAFourHundredPointCanvas) {
    // One size well below the canvas, one ordinary, one larger than the canvas itself; the pixmap
    // and its centre must not depend on the diameter.
    for (double d : {4.0, 60.0, 900.0}) {
        const QCursor c = VXBrushCursor::brushCursorWithDiameter(d, 0, false, true);
        EXPECT_EQ(c.pixmap().size(), QSize(400, 400)) << d;
        EXPECT_EQ(c.hotSpot(), QPoint(200, 200)) << d;
    }
    // Bad sizes make a small cursor, never a failure.
    EXPECT_FALSE(VXBrushCursor::brushCursorWithDiameter(std::nan(""), 0, false, false).pixmap().isNull());
    // A negative size here, NaN above. NaN compares false with everything, so a bare "smaller than
    // the minimum" test would let it through.
    EXPECT_FALSE(VXBrushCursor::brushCursorWithDiameter(-5, 0, true, false).pixmap().isNull());
}

TEST_F(BrushCursor, TurnedCursorsKeepTheirSizeAndCentre) {
    const QCursor plain = VXBrushCursor::leftRightCursor(0);
    const QCursor quarter = VXBrushCursor::leftRightCursor(std::numbers::pi / 2);
    ASSERT_FALSE(plain.pixmap().isNull());
    // A turned bitmap normally grows its bounding box; keeping size and centre means the pointer
    // does not jump as the angle changes.
    EXPECT_EQ(quarter.pixmap().size(), plain.pixmap().size());
    EXPECT_EQ(quarter.hotSpot(), QPoint(plain.pixmap().width() / 2, plain.pixmap().height() / 2));
    // The horizontal arrow turned a quarter matches the vertical one's extent: tall, not wide.
    auto extent = [](const QImage& image, bool horizontal) {
        const QImage im = image.convertToFormat(QImage::Format_ARGB32);
        // Starting bounds lie outside any cursor image, so the first opaque pixel sets both. The
        // result is last minus first: rows 3 to 12 give 9.
        int lo = 1 << 20, hi = -1;
        for (int y = 0; y < im.height(); ++y)
            for (int x = 0; x < im.width(); ++x)
                if (qAlpha(im.pixel(x, y)) > 100) {
                    lo = std::min(lo, horizontal ? x : y);
                    hi = std::max(hi, horizontal ? x : y);
                }
        return hi - lo;
    };
    const QImage turned = quarter.pixmap().toImage();
    EXPECT_GT(extent(turned, false), 2 * extent(turned, true));
    for (const QCursor& c : {VXBrushCursor::rotationTopCursor(), VXBrushCursor::rotationRightBottomCursor(),
                             VXBrushCursor::rotationCursor(1.0), VXBrushCursor::resizingCursor(0),
                             VXBrushCursor::rescalingCursor(0), VXBrushCursor::polygonalCursor()})
        EXPECT_FALSE(c.pixmap().isNull());
    EXPECT_EQ(VXBrushCursor::polygonalCursor().hotSpot(), QPoint(15, 15));
    // An unknown image name falls back to the standard arrow.
    EXPECT_EQ(VXBrushCursor::cursorWithImageName("no-such-image", 0).shape(), Qt::ArrowCursor);
}

TEST_F(BrushCursor, SizeLabelSitsOppositeTheDraggedEdge) {
    const QCursor base = VXBrushCursor::leftRightCursor(0);
    for (uint64_t side : {0u, 2u, 64u}) {
        const QCursor same = VXImageSizePopup::cursorByAddingSizePopupWithSize(base, {300, 200}, side);
        // Equal cache keys mean both share the same pixmap data, so the base cursor came back
        // without being redrawn. None of these side values contains an edge bit used further down.
        EXPECT_EQ(same.pixmap().cacheKey(), base.pixmap().cacheKey()) << side;
        EXPECT_EQ(same.hotSpot(), base.hotSpot());
    }
    const QImage label = VXImageSizePopup::popupWithSize({300, 200});
    const int pw = label.width(), ph = label.height(), cw = base.pixmap().width(), ch = base.pixmap().height();
    auto opaqueRows = [](const QImage& image, int y0, int y1) {
        const QImage im = image.convertToFormat(QImage::Format_ARGB32);
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < im.width(); ++x) n += qAlpha(im.pixel(x, y)) > 100 ? 1 : 0;
        return n;
    };
    struct Case { uint64_t side; bool labelAtBottom; };
    // Top dragged (4), and top with bottom (bit 4 wins): label below; bottom (16): label above.
    for (const Case c : {Case{4, true}, Case{4 | 16, true}, Case{16, false}}) {
        const QCursor k = VXImageSizePopup::cursorByAddingSizePopupWithSize(base, {300, 200}, c.side);
        const QImage im = k.pixmap().toImage();
        // Room for a label on every side keeps the cursor centred wherever the label goes. With a
        // 60 by 20 label and a 24 by 24 cursor the canvas is 144 by 64, and the hot spot (72, 32)
        // is still the cursor's middle.
        ASSERT_EQ(im.size(), QSize(2 * pw + cw, 2 * ph + ch));
        EXPECT_EQ(k.hotSpot(), QPoint(im.width() / 2, im.height() / 2));
        // Compares the two bands, one label high, at the bottom and top edges; the cursor lies
        // between them and adds to neither count.
        const int bottom = opaqueRows(im, im.height() - ph, im.height()), top = opaqueRows(im, 0, ph);
        EXPECT_EQ(bottom > top, c.labelAtBottom) << c.side;
    }
    // Right dragged (8, and 8 with 32): label at the left edge.
    const QImage right = VXImageSizePopup::cursorByAddingSizePopupWithSize(base, {1, 1}, 8 | 32).pixmap().toImage();
    // Sampled at half height just inside each side edge: the label's box covers the left point,
    // and nothing may be drawn at the right one.
    EXPECT_GT(qAlpha(right.pixel(2, right.height() / 2)), 100);
    EXPECT_EQ(qAlpha(right.pixel(right.width() - 3, right.height() / 2)), 0);
}

TEST_F(BrushCursor, CursorOnlyForTheFrontmostWindowUnderThePointer) {
    QWidget back;
    back.setGeometry(100, 100, 200, 200);
    back.show();
    QWidget front;
    front.setGeometry(150, 150, 200, 200);
    front.show();
    const QCursor cross(Qt::CrossCursor);
    // The point (110, 110) lies in the back window alone, since the front one starts at 150; (200,
    // 200) below lies inside both.
    EXPECT_TRUE(VXCursorManager::vxSetForViewAtPoint(cross, &back, QPoint(110, 110)));
    EXPECT_EQ(back.cursor().shape(), Qt::CrossCursor);
    // Put back to the arrow so that a cross set by mistake in the next call would show.
    back.setCursor(Qt::ArrowCursor);
    // Where the later window lies over it, the view's cursor stays as it was.
    if (QGuiApplication::topLevelAt(QPoint(200, 200)) != front.windowHandle()) GTEST_SKIP() << "no window stacking here";
    EXPECT_FALSE(VXCursorManager::vxSetForViewAtPoint(cross, &back, QPoint(200, 200)));
    EXPECT_EQ(back.cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(VXCursorManager::vxSetForViewAtPoint(cross, nullptr, QPoint(200, 200)));
}

namespace {
// Stands for a subview that looks after its own cursor. The setters do nothing, so the panel
// cannot switch that off.
class OwnCursorLabel : public QLabel, public VXCustomCursorProtocol {
public:
    using QLabel::QLabel;
    bool isCustomCursorEnabled() const override { return true; }
    void setCustomCursorEnabled(bool) override {}
    QCursor customCursor() const override { return QCursor(Qt::CrossCursor); }
    void setCustomCursor(const QCursor&) override {}
};
}  // namespace

TEST_F(BrushCursor, ArrowViewForcesTheArrowOverPlainSubviewsOnly) {
    QWidget window;
    window.resize(300, 300);
    auto* panel = new VXArrowCursorView(&window);
    panel->setGeometry(0, 0, 200, 100);
    auto* plain = new QLabel("W", panel);
    plain->setGeometry(10, 10, 40, 20);
    plain->setCursor(Qt::WaitCursor);
    auto* own = new OwnCursorLabel("H", panel);
    own->setGeometry(100, 10, 40, 20);
    window.show();
    // Falls inside the plain label, which spans x 10 to 49 and y 10 to 29. Its wait cursor must
    // give way to the arrow, and the window's cursor rectangles are turned off so they cannot
    // bring the old cursor back.
    panel->adjustCursorAtPoint(QPoint(20, 15));
    EXPECT_TRUE(panel->isCursorRectsDisabled());
    EXPECT_TRUE(VXWindowCursorRectsDisabled(&window));
    EXPECT_EQ(plain->cursor().shape(), Qt::ArrowCursor);
    panel->adjustCursorAtPoint(QPoint(110, 15));  // manages its own cursor
    EXPECT_FALSE(panel->isCursorRectsDisabled());
    EXPECT_FALSE(VXWindowCursorRectsDisabled(&window));
    // Turns the rectangles off again first. The step before had already restored them, so without
    // this the check after hide() would pass even if hiding did nothing.
    panel->adjustCursorAtPoint(QPoint(20, 15));
    panel->hide();  // hidden: the window gets its cursor rectangles back
    EXPECT_FALSE(VXWindowCursorRectsDisabled(&window));
    EXPECT_EQ(panel->customCursor().shape(), Qt::ArrowCursor);
}
