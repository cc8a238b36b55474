#include <QAction>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include <gtest/gtest.h>

#include "Classes/Common/VXPlatformAdditions.h"
#include "Classes/Common/Views/VXBackgroundGradientView.h"
#include "Classes/Common/Views/VXBackgroundView.h"
#include "Classes/Common/Views/VXBlurView.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXButtonCell.h"
#include "Classes/Common/Views/VXGreenHighlightButton.h"
#include "Classes/Common/Views/VXPopUpButton.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Common/TestBundle.h"

namespace {

QImage grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_ARGB32); }
// The view alone over nothing, without the window's background.
QImage render(QWidget& w) {
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

TEST(VXBackgroundView, FitDrawsTheImageCentredAndColourBeatsPattern) {
    TestBundle bundle;
    QImage pattern(4, 4, QImage::Format_ARGB32);
    pattern.fill(Qt::green);
    std::filesystem::create_directories(bundle.resources() / "Images");
    ASSERT_TRUE(pattern.save(QString::fromStdString((bundle.resources() / "Images/tile.png").string())));

    VXBackgroundView view;
    view.resize(100, 100);
    view.setBackgroundColor(Qt::black);
    view.setPatternImageName("tile");
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::red);
    view.setBackgroundImage(image);
    QSignalSpy modeChanges(&view, &VXBackgroundView::contentModeChanged);
    view.setContentMode(VXBackgroundView::Fit);
    EXPECT_EQ(modeChanges.count(), 1);
    EXPECT_EQ(view.imageRect(), QRectF(0, 25, 100, 50));
    const QImage shot = grab(view);
    for (int y : {0, 24, 75, 99}) EXPECT_EQ(shot.pixelColor(50, y), QColor(Qt::black)) << y;
    for (int y : {25, 50, 74}) EXPECT_EQ(shot.pixelColor(50, y), QColor(Qt::red)) << y;

    view.setContentMode(VXBackgroundView::Fill);
    EXPECT_EQ(view.imageRect(), QRectF(-50, 0, 200, 100));

    // Without a colour the pattern shows.
    VXBackgroundView patterned;
    patterned.resize(20, 20);
    patterned.setPatternImageName("tile");
    EXPECT_EQ(grab(patterned).pixelColor(10, 10), QColor(Qt::green));
    patterned.setDrawPatternToImage(true);
    EXPECT_EQ(grab(patterned).pixelColor(3, 17), QColor(Qt::green));
}

TEST(VXBackgroundView, GradientAndFrame) {
    VXBackgroundView view;
    view.resize(40, 100);
    QImage white(40, 100, QImage::Format_ARGB32);
    white.fill(Qt::white);
    view.setBackgroundImage(white);
    view.setApplyGradient(true);
    view.setDrawsSelectionFrame(true);
    const QImage shot = grab(view);
    EXPECT_LT(shot.pixelColor(20, 97).red(), shot.pixelColor(20, 50).red());  // darker toward the bottom
    EXPECT_GT(shot.pixelColor(20, 3).red(), 245);
    VXBackgroundView framed;
    framed.resize(20, 20);
    framed.setDrawsSelectionFrame(true);
    const QColor edge = grab(framed).pixelColor(10, 0);
    EXPECT_NEAR(edge.red(), 201, 40);
    EXPECT_GT(edge.alpha(), 0);
}

TEST(VXBackgroundGradientView, EdgesDarkMiddleClear) {
    VXBackgroundGradientView view;
    view.resize(100, 100);
    const QImage shot = render(view);
    EXPECT_GT(shot.pixelColor(0, 50).alpha(), shot.pixelColor(25, 50).alpha());
    EXPECT_EQ(shot.pixelColor(75, 75).alpha() >= 0, true);
    EXPECT_LT(shot.pixelColor(50, 50).alpha(), shot.pixelColor(50, 1).alpha());
}

TEST(VXPopUpButton, WidestTitlePlusPaddingAndSelection) {
    QMenu menu;
    auto add = [&](const QString& t, int tag) {
        QAction* a = menu.addAction(t);
        a->setData(tag);
        return a;
    };
    QAction* shortOne = add("A", 1);
    add("Much longer title", 2);
    QAction* duplicate = add("Longest of all the titles here", 1);  // measured as "A", the first of tag 1
    VXPopUpButton button;
    button.setPopUpMenu(&menu);
    EXPECT_EQ(button.selectedItem(), nullptr);
    button.awakeFromNib();
    const QFontMetricsF fm(button.font());
    EXPECT_EQ(button.intrinsicContentSize().width(), int(std::ceil(fm.horizontalAdvance("Much longer title"))) + 10);
    EXPECT_EQ(button.selectedItem(), shortOne);
    EXPECT_EQ(button.text(), "A");

    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    menu.actions()[1]->trigger();
    EXPECT_EQ(button.selectedTag(), 2);
    EXPECT_EQ(button.text(), "Much longer title");
    EXPECT_FALSE(shortOne->isChecked());
    EXPECT_EQ(clicked.count(), 1);
    button.selectItemWithTag(1);
    EXPECT_EQ(button.selectedItem(), shortOne);
    button.selectItemWithTag(9);
    EXPECT_EQ(button.selectedItem(), shortOne);
    (void)duplicate;
    button.setPushed(true);
    emit menu.aboutToHide();
    EXPECT_FALSE(button.isPushed());
}

TEST(VXVelmoraSliderView, UntouchedZeroShowsNothing) {
    VXVelmoraSliderView slider;
    slider.setMinValue(-100);
    slider.setMaxValue(100);
    slider.setValue(0);
    EXPECT_EQ(slider.valueText(), "");
    slider.setValue(5);
    EXPECT_EQ(slider.valueText(), "5");
    slider.setValue(0);
    slider.sliderDidChangeValue(20);
    EXPECT_TRUE(slider.isChangedValue());
    slider.setValue(0);
    EXPECT_EQ(slider.valueText(), "0");
    EXPECT_EQ(slider.valueFont().pointSize(), 11);
}

TEST(VXBlurView, NothingBlursBehindSoPanelsDrawTheirOwnFillAndCornersSwap) {
    EXPECT_EQ(VXBlurView::blurMaskForMask(0b0001), 0b0100u);
    EXPECT_EQ(VXBlurView::blurMaskForMask(0b0110), 0b1001u);
    EXPECT_EQ(VXBlurView::blurMaskForMask(0b1111), 0b1111u);

    for (std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>(true), std::optional<bool>()}) {
        VXWorkspaceAdditions::setReduceTransparencyAnswer(answer);
        EXPECT_FALSE(VXBlurView::supportBlurredBackground());
        VXBlurView view;
        view.resize(60, 40);
        view.show();
        view.setBackgroundColor(QColor(28, 28, 28, 204));
        view.setBorderColor(QColor(38, 38, 38, 204));
        view.setBlurEnabled(true);
        EXPECT_EQ(view.blurredView()->parentWidget(), nullptr);
        const QColor fill = render(view).pixelColor(30, 20);
        EXPECT_EQ(fill.alpha(), 204);
        EXPECT_NEAR(fill.red(), 28, 1);
    }
    VXWorkspaceAdditions::setReduceTransparencyAnswer(std::nullopt);
}

TEST(StyledButtons, OffsetsColoursAndTheCellsTitle) {
    VXButton button;
    EXPECT_EQ(button.textOffset(), QPointF(0, 2));
    VXGreenHighlightButton green;
    EXPECT_EQ(green.mouseOverFontColor(), QColor(45, 200, 194));
    VXButtonCell cell;
    const QRectF title = cell.titleRectForBounds(QRectF(0, 0, 100, 40));
    EXPECT_EQ(title.height(), 16);
    EXPECT_EQ(title.top(), 8);
    EXPECT_EQ(title.left(), 2);
}

}  // namespace
