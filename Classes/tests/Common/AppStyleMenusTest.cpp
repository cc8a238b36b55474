/*
 * Holds the application-style menu and popover presets against the constants table, then exercises
 * the controllers, menus and background views that use them. The translucency answer is shared
 * state: tests that depend on it force a value first, and the fixture clears it afterwards so the
 * choice does not leak into the next test. Checks move from setting values, through the colours
 * picked with and without translucency, to pixels grabbed from a shown popover. The later tests
 * follow item identity, edge alignment, the close path of a system popover and a colour view laid
 * beneath a window's children.
 */
#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include "Classes/Common/KLCommon+Popovers.h"
#include "Classes/Common/KLCommon+UIProperties.h"
#include "Classes/Common/VXPlatformAdditions.h"
#include "Common/TestBundle.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXServices/Qt/VXSView.h"
#include "Platform/VXServices/Qt/VXSuperPopoverController.h"
#include "VXSharedClasses/VXAExtensionPopover.h"
#include "VXSharedClasses/VXAExtensionPopoverBackgroundView.h"
#include "VXSharedClasses/VXASuperMenu.h"
#include "VXSharedClasses/VXASuperMenuItem.h"
#include "VXSharedClasses/VXAppStyleMenuItem.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

namespace {

namespace Menu = VXSuperMenuSettingsApplicationStyle;
namespace Item = VXSuperMenuItemSettingsApplicationStyle;

class AppStyle : public ::testing::Test {
protected:
    // An empty optional removes the forced answer. The drawing test ends with false in force, so
    // without this a later test would start with translucency refused.
    void TearDown() override { VXWorkspaceAdditions::setReduceTransparencyAnswer(std::nullopt); }
    TestBundle bundle;
};

TEST_F(AppStyle, PresetsFromTheConstantsTable) {
    const auto app = Menu::applicationStyle();
    EXPECT_EQ(app->borderWidth, 0);  // set to 1 first, then 0
    // Exact comparison works because both colours go through the same conversion to QColor's
    // stored integer channels.
    EXPECT_EQ(app->borderColor, QColor::fromRgbF(0, 0, 0, 0.1f));
    EXPECT_EQ(app->arrowDirection, 64u);
    // Read from the table instead of written as a literal, so a new radius in the table needs no
    // change here. The literal expectations around it must be changed together with the presets.
    EXPECT_EQ(app->cornerRadius, KLCommon::uiPropertiesFloatForKey(VXSuperMenuApplicationStyleCornerRadiusKey));
    EXPECT_EQ(app->contentEdgeInsets, (VXEdgeInsets{0, 3, 0, 0}));
    EXPECT_EQ(app->menuItemSettings->onStateImageName, "menu_tick_mark");
    EXPECT_EQ(app->menuItemSettings->onStateColor,
              *KLCommon::uiPropertiesColorForKey(VXSuperMenuItemApplicationStyleOnStateColorKey));

    const auto toolbar = Menu::applicationToolBarStyle();
    EXPECT_EQ(toolbar->arrowDirection, 8u);
    EXPECT_EQ(toolbar->popoverOffsetsFromPositionView, (VXEdgeInsets{0, 0, 2, 0}));
    EXPECT_EQ(toolbar->menuItemSettings->leftMargin, 32);
    EXPECT_EQ(toolbar->menuItemSettings->separatorHeight, 12);
    EXPECT_EQ(Menu::applicationToolBarStyleWithArrowUp()->arrowSize, QSizeF(20, 10));
    EXPECT_EQ(Menu::popoverWithApplicationStyleSettings()->popoverOffsetsFromPositionView, (VXEdgeInsets{4, 4, 4, 4}));
    EXPECT_EQ(Menu::popoverWithPresetsStyleSettings()->arrowDirection, 16u);
    EXPECT_EQ(Menu::popoverWithHistoryStyleSettings()->arrowSize, QSizeF(28, 11));
    EXPECT_EQ(Menu::applicationSubbarStyle()->menuItemSettings->font.pointSize(), 13);
    EXPECT_EQ(Item::applicationSubbarStyle()->leftMargin, 22);
}

TEST_F(AppStyle, TranslucencyDecidesTheBackgrounds) {
    const QColor withBlur = *KLCommon::uiPropertiesColorForKey(VXSuperMenuApplicationStyleBackgroundColorWithBlurKey);
    const QColor withoutBlur =
        *KLCommon::uiPropertiesColorForKey(VXSuperMenuApplicationStyleBackgroundColorWithoutBlurKey);
    const QColor preset = *KLCommon::uiPropertiesColorForKey(VXPresetPopoverBackgroundColorKey);

    VXWorkspaceAdditions::setReduceTransparencyAnswer(true);  // translucency may be used
    EXPECT_EQ(Menu::popoverWithDarkStyleSettings()->color, QColor::fromRgbF(23 / 255.f, 23 / 255.f, 23 / 255.f, 0.7f));
    EXPECT_EQ(Menu::popoverBackbroundColor(), withBlur);
    // A tolerance is needed because 0.8 held as a float is not exactly the double 0.8.
    EXPECT_NEAR(Menu::presetPopoverBackbroundColor().alphaF(), 0.8, 1e-4);

    VXWorkspaceAdditions::setReduceTransparencyAnswer(false);  // the setting asks to reduce it
    EXPECT_EQ(Menu::popoverWithDarkStyleSettings()->color, QColor::fromRgbF(57 / 255.f, 57 / 255.f, 57 / 255.f, 1));
    EXPECT_EQ(Menu::popoverBackbroundColor(), withoutBlur);
    // With translucency refused the preset colour is the table's entry unchanged; in the
    // translucent case above its alpha comes out near 0.8.
    EXPECT_EQ(Menu::presetPopoverBackbroundColor(), preset);
}

TEST_F(AppStyle, TheDarkPopoverIsDrawnInItsColour) {
    for (const bool translucent : {true, false}) {
        // Set before the popover is configured, so the colour is chosen under the answer being
        // tested.
        VXWorkspaceAdditions::setReduceTransparencyAnswer(translucent);
        QWidget window;
        window.resize(200, 100);
        auto* anchor = new QPushButton("x", &window);
        anchor->setGeometry(80, 10, 40, 20);
        window.show();
        // Declared before the popover, which takes it by plain pointer: locals are destroyed in
        // reverse order, so the content and the window both outlive the popover.
        ns::ViewController content;
        content.view()->setFixedSize(120, 60);
        VXASuperPopoverController popover(&content, &window);
        KLCommon::setupPopoverController(popover);
        popover.presentPopoverFromRect(QRectF(anchor->rect()), anchor, nullptr, 8, true);
        ASSERT_TRUE(popover.isShown());
        // Stops Qt from filling the content with the palette's background, which would hide the
        // body colour this test samples.
        content.view()->setAttribute(Qt::WA_NoSystemBackground);
        const QImage grabbed = popover.popoverWindow()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // The content draws nothing of its own: the body's fill over nothing shows.
        const QColor pixel = grabbed.pixelColor(grabbed.width() / 2, grabbed.height() / 2);
        if (translucent) {
            // 0.7 × 255 = 178.5, so 178 or 179 are both fine. ARGB32 keeps colour unmultiplied by
            // alpha, so red reads about 23 and not 16 (23 × 0.7); the tolerance absorbs rounding
            // from blending.
            EXPECT_NEAR(pixel.alpha(), 178, 2);
            EXPECT_NEAR(pixel.red(), 23, 2);
        } else {
            EXPECT_EQ(pixel.alpha(), 255);
            EXPECT_NEAR(pixel.red(), 57, 1);
        }
        // Closed while window, anchor and content still exist, so the next pass starts with no
        // popover of this one on screen.
        popover.closePopover(nullptr);
    }
}

TEST_F(AppStyle, ItemIdentityAndItemStyle) {
    struct PluginsItem : VXASuperMenuItem {};
    const VXASuperMenuItem plain;
    const PluginsItem plugins;
    // An item of the application's own base class reports the library's class as its identity,
    // while a further subclass reports itself. Code comparing item classes therefore sees plain
    // items of both kinds as the same.
    EXPECT_EQ(plain.itemClass(), typeid(VXSuperMenuItem));
    EXPECT_EQ(plugins.itemClass(), typeid(PluginsItem));
    const VXAppStyleMenuItem styled("Title", "icon", nullptr);
    EXPECT_EQ(styled.settings()->onStateImageName, "menu_tick_mark");
    EXPECT_EQ(styled.imageName(), "icon");
}

TEST_F(AppStyle, ARootMenuAlignsWithTheSendersEdge) {
    QWidget window;
    auto* button = new QPushButton("Open", &window);
    auto root = std::make_shared<VXASuperMenu>();
    auto sub = std::make_shared<VXASuperMenu>();
    auto holder = std::make_shared<VXSuperMenuItem>("More", nullptr);
    holder->setSubmenu(sub);
    root->addItem(holder);
    // A precondition for the rest: the link to the parent menu is what tells the two menus apart
    // below, as both are asked with the same button.
    ASSERT_EQ(sub->supermenu(), root);
    const auto rootController = root->popoverControllerForSender(button);
    const auto subController = sub->popoverControllerForSender(button);
    EXPECT_TRUE(rootController->alignWithFromViewEdge);
    EXPECT_FALSE(subController->alignWithFromViewEdge);
    // typeid on the dereferenced pointer gives the dynamic type, so this fails if a derived
    // controller is returned, which a cast would let through.
    EXPECT_EQ(typeid(*rootController), typeid(VXSuperPopoverController));
    EXPECT_EQ(rootController->contentViewController(), root->contentController());
    EXPECT_EQ(rootController->ownerWindow(), &window);
}

TEST_F(AppStyle, ClosingTheSystemPopoverWithoutOne) {
    ns::ViewController content;
    VXASuperPopoverController controller(&content, nullptr);
    int posted = 0;
    // Starts as a non-null address so that the null check below proves the observer stored the
    // notification's object.
    const void* object = &posted;
    auto obs = ns::NotificationCenter::defaultCenter().addObserver(
        kVXSuperPopoverDidClose, nullptr, [&](const ns::Notification& n) {
            ++posted;
            object = n.object;
        });
    // No system popover was set, yet the close is still announced, once and with a null object.
    controller.closeSystemPopover();
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(object, nullptr);
    EXPECT_FALSE(controller.systemPopover);
    EXPECT_FALSE(controller.systemPopoverFromView);
    // The handler captures locals by reference, so it must be gone before they are.
    obs.remove();

    // With one, its close calls the close callback and then drops it.
    auto shared = std::make_shared<VXASuperPopoverController>(&content, nullptr);
    auto system = VXAExtensionPopover::make();
    // The link goes both ways: the popover reports its closing to the parent, and the parent holds
    // the popover it must drop. The parent is handed over as a shared pointer, hence this second
    // controller on the heap.
    system->setParent(shared);
    shared->systemPopover = system;
    int closed = 0;
    shared->closeCallback = [&] { ++closed; };
    system->show();
    system->hide();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(shared->systemPopover);
}

TEST_F(AppStyle, PopoverBackgroundViewLaysItsColourUnderTheWindow) {
    QWidget window;
    window.resize(100, 80);
    // Created before the background view so that index 0 means something: a colour view merely
    // appended would come after this sibling and be painted over it.
    auto* other = new QWidget(&window);
    auto* background = new VXAExtensionPopoverBackgroundView(&window);
    background->setBackgroundColor(Qt::red);
    window.show();
    ASSERT_TRUE(background->addedBackground());
    EXPECT_EQ(window.children().indexOf(background->addedBackground()), 0);  // below everything
    EXPECT_EQ(background->addedBackground()->backgroundColor(), QColor(Qt::red));
    // Resized after being shown, so the colour view has to follow the window instead of keeping
    // its first 100 by 80 geometry.
    window.resize(140, 90);
    EXPECT_EQ(background->addedBackground()->geometry(), QRect(0, 0, 140, 90));
    (void)other;

    QWidget second;
    auto* blurred = new VXAExtensionPopoverBackgroundView(&second);
    blurred->setBackgroundColor(Qt::red);
    blurred->setBlurred(true);
    second.show();
    // Blur was switched on before the window was shown, so no colour view is added even though a
    // colour is set.
    EXPECT_FALSE(blurred->addedBackground());
}

}  // namespace
