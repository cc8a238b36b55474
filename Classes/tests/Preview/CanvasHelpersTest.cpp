/*
 * Checks the small pieces around the preview canvas: parsing background colours, the two colour
 * menus, the fitting arithmetic and the painted grid. The menu test runs in a fixture that points
 * the main bundle at the source tree and clears the saved index, because the bundle path and the
 * stored choice are global state. A choice made in one menu is read back through
 * VXBackgroundColors and then through a newly built second menu.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController/VXBackgroundColors.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController/VXColorSelectionMenu.h"
#include "Classes/Common/CGRectFit.h"
#include "Classes/Application/UserStories/Preview/Views/VXGridView/VXGridView.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageModel.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXServices/Qt/VXAbstractMenuItem.h"

namespace {

TEST(BackgroundColors, ColourTextNeedsExactlyThreeNumbers) {
    const VXColorSelectionMenuItem orange(ns::Dictionary{{"name", "Orange"}, {"color", "255,128,0"}});
    ASSERT_TRUE(orange.color());
    EXPECT_DOUBLE_EQ(orange.color()->redF(), 1.0);
    // 128 / 255 is 0.50196, so green is compared within a tolerance, while 255 and 0 map exactly
    // to 1 and 0.
    EXPECT_NEAR(orange.color()->greenF(), 0.502, 0.0005);
    EXPECT_DOUBLE_EQ(orange.color()->blueF(), 0.0);
    EXPECT_DOUBLE_EQ(orange.color()->alphaF(), 1.0);
    EXPECT_EQ(orange.name(), "Orange");
    for (const char* bad : {"255,128", "1,2,3,4", "a,b,c"})
        EXPECT_FALSE(VXColorSelectionMenuItem(ns::Dictionary{{"color", bad}}).color()) << bad;
}

struct RecordingDelegate : VXColorSelectionMenuDelegate {
    std::vector<int64_t> chosen;
    void colorSelectionMenuDidSelectItem(VXColorSelectionMenuRepresentable*,
                                         const std::shared_ptr<VXColorSelectionMenuItem>&, int64_t i) override {
        chosen.push_back(i);
    }
};

class ColorMenus : public ::testing::Test {
protected:
    // The saved index is removed so that the test starts from colour 0 whatever an earlier run
    // stored. Three colours are required because the test picks index 2.
    void SetUp() override {
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        ns::UserDefaults::standardUserDefaults().removeObjectForKey(kVXSavedBackgroundColorIndexKey);
        ASSERT_GE(VXBackgroundColors::colorItems().size(), 3u);
    }
    void TearDown() override { ns::Bundle::setMainBundlePath({}); }
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(ColorMenus, ThirdPlainColourIsSavedAsIndexTwoAndAloneChecked) {
    EXPECT_EQ(VXBackgroundColors::savedSelectedColorIndex(), 0);
    auto menu = std::dynamic_pointer_cast<VXColorSelectionMenuSimple>(
        VXBackgroundColorSelectionMenu::menuWithType(0, delegate));
    ASSERT_TRUE(menu);
    const auto& items = menu->items();
    // One entry more than there are colours: the title sits at position 0 and shifts each colour
    // by one, so items[3] is colour index 2.
    ASSERT_EQ(items.size(), VXBackgroundColors::colorItems().size() + 1);
    EXPECT_EQ(items[0]->title(), "BACKGROUND");
    menu->selectBackground(items[3]);
    EXPECT_EQ(VXBackgroundColors::savedSelectedColorIndex(), 2);
    EXPECT_EQ(delegate->chosen, (std::vector<int64_t>{2}));
    for (size_t k = 1; k < items.size(); ++k)
        EXPECT_EQ(static_cast<VXAbstractMenuItem*>(items[k].get())->state(), k == 3 ? 1 : 0) << k;
    EXPECT_EQ(VXBackgroundColors::savedSelectedColor(), VXBackgroundColors::itemAtIndex(2)->color());

    // A fresh pop-over menu marks the saved colour through the not-found marker.
    auto custom = std::dynamic_pointer_cast<VXColorSelectionMenuCustom>(VXBackgroundColorSelectionMenu::menuWithType(1));
    ASSERT_TRUE(custom);
    custom->selectItemWithIndex(VXColorSelectionMenuRepresentable::kNotFound);
    // There is no title entry here, so position and colour index agree and the mark is expected at
    // k == 2.
    for (size_t k = 0; k < custom->items().size(); ++k) EXPECT_EQ(custom->items()[k]->state(), k == 2 ? 1 : 0);
    custom->items()[0]->perform();
    EXPECT_EQ(VXBackgroundColors::savedSelectedColorIndex(), 0);

    EXPECT_FALSE(VXBackgroundColorSelectionMenu::menuWithType(2));
    EXPECT_FALSE(VXBackgroundColors::itemAtIndex(99));  // a stale saved index has no colour
}

TEST(CanvasGeometry, RectFitAndFittingSize) {
    // The smaller ratio wins: min(400 / 200, 300 / 100) is 2, giving 400 x 200, and the spare
    // height of 100 is split into a y offset of 50.
    EXPECT_EQ(CGRectFit({400, 300}, {200, 100}), ns::Rect(0, 50, 400, 200));
    EXPECT_EQ(CGRectFit({400, 300}, {100, 100}), ns::Rect(50, 0, 300, 300));
    EXPECT_EQ(CGRectFit({0, 300}, {100, 100}), ns::Rect());

    // The expected values agree with a cap of 4,000,000 pixels: sqrt(4 / 12) is about 0.577, so
    // 4000 x 3000 shrinks to 2309 x 1732, while 2000 x 2000 sits exactly on the cap and stays.
    EXPECT_EQ(VXImageModel::fittingSizeForSize({4000, 3000}, true), (ns::Size{2309, 1732}));
    EXPECT_EQ(VXImageModel::fittingSizeForSize({2000, 2000}, true), (ns::Size{2000, 2000}));
    EXPECT_EQ(VXImageModel::fittingSizeForSize({4000, 3000}, false), (ns::Size{4000, 3000}));
    // Nobody answers the hardware question here, so fitting is on.
    EXPECT_EQ(VXImageModel::fittingSizeForSize({4000, 3000}), (ns::Size{2309, 1732}));

    using Models = std::vector<std::optional<std::string>>;
    EXPECT_TRUE(VXImageModel::fittingAppliesForModels(std::nullopt));
    EXPECT_TRUE(VXImageModel::fittingAppliesForModels(Models{"Intel HD Graphics 3000", std::nullopt}));
    EXPECT_FALSE(VXImageModel::fittingAppliesForModels(Models{std::nullopt, "Intel HD Graphics 3000", "Radeon"}));
}

TEST(CanvasGrid, LinesEveryFortyPointsFromTheCentre) {
    VXGridView grid;
    grid.resize(200, 120);
    QImage shot(200, 120, QImage::Format_ARGB32_Premultiplied);
    // Mid grey leaves room for both lighter and darker pixels. Rendering without the window
    // background flag keeps the widget's own background from covering it.
    shot.fill(QColor(128, 128, 128));
    grid.render(&shot, {}, {}, QWidget::DrawChildren);
    const int row = 30;  // away from the horizontal lines (rows 19, 59 and 99)
    // Column 110 lies between the lines at 100 and 140, so it supplies the untouched grey as the
    // reference.
    const int plain = qRed(shot.pixel(110, row));
    for (int x : {20, 60, 100, 140, 180}) {
        EXPECT_GT(qRed(shot.pixel(x, row)), plain) << x;      // the light line
        EXPECT_LT(qRed(shot.pixel(x + 1, row)), plain) << x;  // its shadow one to the right
    }
    EXPECT_GT(qRed(shot.pixel(110, 59)), plain);  // the middle horizontal line
    EXPECT_LT(qRed(shot.pixel(110, 60)), plain);  // with its shadow below
}

}  // namespace
