/*
 * Covers shared helpers: interface constants, range mapping, effect lookup in layer trees, lens
 * switches, scrollers, menus, popovers, the logger, file questions and an image view. Tests that
 * read bundle resources create a TestBundle first and keep it until they end. Where a helper would
 * reach the desktop, as in opening a link or a file panel, the test installs its own function and
 * records what it is given. Layers, effects and parameters are built by small factories, and
 * pointer comparison shows which of several equal identifiers was found.
 */
#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>
#include <QWidget>
#include <cmath>

#include <gtest/gtest.h>

#include "Classes/Common/KLCommon+Alerts.h"
#include "Classes/Common/KLCommon+Application.h"
#include "Classes/Common/KLCommon+LayerEffects.h"
#include "Classes/Common/KLCommon+Paths.h"
#include "Classes/Common/KLCommon+Popovers.h"
#include "Classes/Common/KLCommon+RangeMapping.h"
#include "Classes/Common/KLCommon+UIProperties.h"
#include "Classes/Common/VXCommonHelper.h"
#include "Classes/Common/Views/VXSingleSliderPopoverController.h"
#include "Classes/Common/Views/VXUIImageView.h"
#include "Common/TestBundle.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Platform/VXServices/Qt/VXSScroller.h"
#include "Platform/VXServices/Qt/VXSSliderView.h"
#include "Platform/VXServices/Qt/VXSuperMenu.h"
#include "Platform/VXServices/Qt/VXSuperPopoverController.h"
#include "Platform/VXServices/VXSLogger.h"
#include "support/TestData.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

namespace {

// Lookups go by identifier, and the lens switches also depend on the adjustment flag, so both are
// fixed when the layer is built.
struct TestLayer : VXIPLayer {
    explicit TestLayer(std::string identifier, bool adjustment = true) : VXIPLayer(nullptr) {
        setIdentifier(identifier);
        setIsAdjustmentLayer(adjustment);
    }
};
struct TestEffect : VXIPEffect {
    explicit TestEffect(std::string identifier) : VXIPEffect(nullptr, std::move(identifier)) {}
};

// A switch stores its multiplier when on, not 1, so tests give parameters different multipliers to
// see which was used.
std::shared_ptr<VXIPParameter> parameter(const std::string& id, double multiplier = 10) {
    auto p = std::make_shared<VXIPParameter>();
    p->setIdentifier(id);
    p->setDiscreteValuesMultiplier(multiplier);
    return p;
}
// Grouped parameters all go into one group. With none given, no group is made, so the effect has
// only ungrouped parameters to search.
std::shared_ptr<TestEffect> effect(const std::string& id, std::vector<std::shared_ptr<VXIPParameter>> grouped = {},
                                   std::vector<std::shared_ptr<VXIPParameter>> ungrouped = {}) {
    auto e = std::make_shared<TestEffect>(id);
    if (!grouped.empty()) {
        auto g = std::make_shared<VXIPEffectParametersGroup>();
        g->setParameters(std::move(grouped));
        e->setGroups({g});
    }
    e->setUngrouppedParameters(std::move(ungrouped));
    return e;
}
std::shared_ptr<VXIPLayer> layer(const std::string& id, bool adjustment = true) {
    return std::make_shared<TestLayer>(id, adjustment);
}

TEST(KLCommon, InterfaceConstantsByKind) {
    TestBundle bundle;
    const auto half = KLCommon::uiPropertiesColorForKey("TestHalfRed");
    ASSERT_TRUE(half);
    EXPECT_EQ(half->red(), 255);
    // QColor keeps alpha as a 16-bit integer, so one half comes back slightly off and needs the
    // tolerance.
    EXPECT_NEAR(half->alphaF(), 0.5, 1e-4);
    EXPECT_FALSE(KLCommon::uiPropertiesColorForKey("TestTextAlpha"));
    EXPECT_FALSE(KLCommon::uiPropertiesColorForKey("TestNumber"));
    EXPECT_FALSE(KLCommon::uiPropertiesColorForKey("TestText"));  // not a hexadecimal colour
    EXPECT_FALSE(KLCommon::uiPropertiesColorForKey("No such key"));
    EXPECT_EQ(KLCommon::uiPropertiesColorForKey(VXSuperMenuItemApplicationStyleOnStateColorKey), QColor("#FDB841"));
    EXPECT_EQ(KLCommon::uiPropertiesFloatForKey("TestNumber"), 2.5);
    // A value of the wrong kind gives 0 here and false below; colours have an empty optional for
    // it, so only there can the caller notice.
    EXPECT_EQ(KLCommon::uiPropertiesFloatForKey("TestText"), 0);
    EXPECT_TRUE(KLCommon::uiPropertiesBoolForKey("TestBool"));
    EXPECT_FALSE(KLCommon::uiPropertiesBoolForKey("TestText"));
    EXPECT_TRUE(KLCommon::uiPropertiesObjectForKey("TestText"));
}

TEST(KLCommon, AlertTextsAndRangeMapping) {
    // Only type 0 has texts here; the types on either side of it give empty strings.
    EXPECT_EQ(KLCommon::messageTextForAlertType(0), "Incorrect image size");
    EXPECT_EQ(KLCommon::informativeTextForAlertType(0), "The minimum image size is 50x50 pixels.");
    EXPECT_EQ(KLCommon::messageTextForAlertType(1), "");
    EXPECT_EQ(KLCommon::informativeTextForAlertType(-1), "");
    struct Case {
        double value, oldMin, oldMax, newMin, newMax, expected;
    };
    // Values outside the old range are extended along the same line, not clamped: 15 in 0..10
    // becomes 100 + 15 * 10 = 250, and -5 becomes 50. The last case has a falling new range, where
    // the middle of 0..2 lands at 5.
    for (const Case& c : {Case{5, 0, 10, 100, 200, 150}, Case{15, 0, 10, 100, 200, 250}, Case{-5, 0, 10, 100, 200, 50},
                          Case{1, 0, 2, 10, 0, 5}})
        EXPECT_DOUBLE_EQ(KLCommon::mappedValue(c.value, c.oldMin, c.oldMax, c.newMin, c.newMax), c.expected);
    // The new span divided by the old one: 100 / 10.
    EXPECT_DOUBLE_EQ(KLCommon::slopeWithOldMin(0, 10, 100, 200), 10);
}

TEST(KLCommon, EffectsAreFoundInTheLayerBeforeItsSublayersDepthFirst) {
    // The tree is root with children first and second, and deep below first. E sits in first and
    // later also in root; D sits in deep and in second.
    auto root = layer("root");
    auto first = layer("first"), second = layer("second"), deep = layer("deep");
    const auto own = effect("E", {}, {parameter("P")});
    const auto inFirst = effect("E");
    const auto inDeep = effect("D");
    const auto inSecond = effect("D");
    first->addEffect(inFirst);
    deep->addEffect(inDeep);
    first->mutableSubLayers().push_back(deep);
    second->addEffect(inSecond);
    root->mutableSubLayers() = {first, second};
    // Root has no effect of its own yet, so the search goes on into its sublayers. Once root gets
    // an E, that one hides this.
    EXPECT_EQ(KLCommon::effectWithEffectIdentifier("E", root), inFirst);
    root->addEffect(own);
    EXPECT_EQ(KLCommon::effectWithEffectIdentifier("E", root), own);
    // A search level by level would reach second before deep and return the other D.
    EXPECT_EQ(KLCommon::effectWithEffectIdentifier("D", root), inDeep);  // first's subtree before second
    EXPECT_EQ(KLCommon::effectWithEffectIdentifier("X", root), nullptr);
    EXPECT_EQ(KLCommon::effectWithEffectIdentifier("E", nullptr), nullptr);

    // Grouped parameters before ungrouped ones.
    const auto grouped = parameter("Amount"), loose = parameter("Amount");
    auto withBoth = layer("both");
    withBoth->addEffect(effect("G", {grouped}, {loose}));
    EXPECT_EQ(KLCommon::effectParameterWithIdentifier("Amount", "G", withBoth), grouped);
    EXPECT_EQ(KLCommon::effectParameterWithIdentifier("P", "E", root), own->ungrouppedParameters().front());
    // The effect is there but the parameter is not, which gives null like a missing effect.
    EXPECT_EQ(KLCommon::effectParameterWithIdentifier("None", "G", withBoth), nullptr);
}

TEST(KLCommon, LensCorrectionSwitches) {
    // An image layer whose first sublayer is the develop layer, holding the lens sublayer.
    auto image = layer("image", false);
    auto develop = layer("DevelopAdjustmentLayer");
    auto lens = layer("LensCorrectionAdjustmentSubLayer");
    const auto distortion = parameter("AutoLensCorrectionOn", 2);
    const auto aberration = parameter("ChromaticAberrationOn");
    const auto defringe = parameter("DefringeOn");
    // A decoy: an earlier effect in the same sublayer has a parameter of the same name. The
    // switches must go through the effect's identifier and not take the first DefringeOn they
    // meet.
    lens->addEffect(effect("Earlier", {parameter("DefringeOn")}));
    lens->addEffect(effect("VEXALensCorrectionEffect", {distortion, aberration, defringe}));
    // The lens sublayer comes second, so it has to be found by identifier, not by position.
    develop->mutableSubLayers() = {layer("other"), lens};
    image->mutableSubLayers() = {develop};

    ASSERT_TRUE(KLCommon::lensCorrectionEffectForLayer(image));
    EXPECT_EQ(KLCommon::lensCorrectionEffectForLayer(image)->identifier(), "VEXALensCorrectionEffect");
    KLCommon::setFixLensDistortionEnabled(true, image);
    EXPECT_EQ(distortion->value(), 2);  // the multiplier × 1
    EXPECT_TRUE(KLCommon::fixLensDistortionEnabledForLayer(image));
    KLCommon::setRemoveChromaticAberrationEnabled(true, image);
    // On is again the multiplier times 1, here with the default multiplier of 10.
    EXPECT_EQ(aberration->value(), 10);
    KLCommon::setRemoveChromaticAberrationEnabled(false, image);
    EXPECT_FALSE(KLCommon::removeChromaticAberrationEnabledForLayer(image));
    KLCommon::setDefringeEnabled(true, image);
    EXPECT_TRUE(KLCommon::defringeEnabledForLayer(image));

    // An adjustment layer, or one without a develop layer, has no lens switches.
    auto plain = layer("plain", false);
    plain->mutableSubLayers() = {layer("other")};
    // With no lens effect to be found, the setter does nothing and the getter reports false, so
    // callers need not check the layer first.
    KLCommon::setDefringeEnabled(true, plain);
    EXPECT_FALSE(KLCommon::defringeEnabledForLayer(plain));
    auto adjustment = layer("adjustment", true);
    // The same develop layer worked under the image layer, so the refusal comes from the kind of
    // the outer layer alone.
    adjustment->mutableSubLayers() = {develop};
    EXPECT_FALSE(KLCommon::lensCorrectionEffectForLayer(adjustment));
    EXPECT_FALSE(KLCommon::defringeEnabledForLayer(nullptr));
}

TEST(KLCommon, ScrollersByPlacement) {
    struct Case {
        uint64_t placement;
        Qt::Orientation orientation;
        VXEdgeInsets insets;
    };
    // Placements 0 and 1 are vertical and use the fourth inset; 2 and 3 are horizontal and use the
    // third. Each pair differs only in being inset by 7 or by -2. An unlisted placement such as 7
    // is treated like 0.
    for (const Case& c : {Case{0, Qt::Vertical, {0, 0, 0, 7}}, Case{1, Qt::Vertical, {0, 0, 0, -2}},
                          Case{2, Qt::Horizontal, {0, 0, 7, 0}}, Case{3, Qt::Horizontal, {0, 0, -2, 0}},
                          Case{7, Qt::Vertical, {0, 0, 0, 7}}}) {
        QScrollArea area;
        KLCommon::applyScroller(c.placement, &area);
        // The cast succeeds only if the scroll area's stock bar was replaced by the custom type on
        // the side this placement calls for.
        auto* bar = dynamic_cast<VXSScroller*>(c.orientation == Qt::Vertical ? area.verticalScrollBar()
                                                                              : area.horizontalScrollBar());
        ASSERT_TRUE(bar) << c.placement;
        EXPECT_EQ(bar->orientation(), c.orientation);
        EXPECT_EQ(bar->cornerRadius, 5);
        EXPECT_EQ(bar->scrollerWidth, 3);
        EXPECT_EQ(bar->knobColor, QColor::fromRgbF(1, 1, 1, 0.2f));
        EXPECT_EQ(VXSScroller::scrollerInsets(&area), c.insets) << c.placement;
    }
}

TEST(KLCommon, BrightStylesAndTheDarkPopover) {
    TestBundle bundle;
    const auto item = KLCommon::menuItemSettingsWithBrightStyle();
    EXPECT_EQ(item->onStateColor, QColor::fromRgbF(226 / 255.f, 111 / 255.f, 0));
    EXPECT_EQ(item->disabledStateAlpha, 0.6);
    EXPECT_EQ(item->leftMargin, 21);
    EXPECT_EQ(item->rightMargin, 33);
    EXPECT_EQ(item->separatorHeight, 4);
    auto menu = std::make_shared<VXSuperMenu>();
    KLCommon::setupMenuWithBrightStyle(*menu);
    EXPECT_EQ(menu->settings()->borderWidth, 0);
    EXPECT_EQ(menu->settings()->arrowSize, QSizeF(20, 7));
    EXPECT_EQ(menu->settings()->shadowSettings, (VXShadowSettings{0, -3, 6, 0}));
    EXPECT_FALSE(menu->settings()->blurBackground);
    // The same margin as the item style checked above, so setting up a menu also gives it the
    // bright item settings.
    EXPECT_EQ(menu->settings()->menuItemSettings->rightMargin, 33);

    // The popover is given this object's address, so it is declared first and destroyed last.
    ns::ViewController content;
    VXSuperPopoverController popover(&content, nullptr);
    KLCommon::setupPopoverController(popover);
    EXPECT_EQ(popover.cornerRadius, 4);
    EXPECT_EQ(popover.borderWidth, 1);
    EXPECT_TRUE(popover.backgroundBlur);
}

TEST(KLCommon, SingleSliderPopoverShowsUnderItsButtonAndUnpushesItOnClose) {
    TestBundle bundle;
    QWidget window;
    window.resize(300, 200);
    auto* button = new VXAbstractButton(&window);
    button->setGeometry(50, 20, 40, 20);
    window.show();
    // The button is pushed by hand, so the later check can see that closing the popover releases
    // it.
    button->setPushed(true);
    double changed = -1;
    int closed = 0;
    int posted = 0;
    // The observer writes to a local counter and must be removed before this function returns; the
    // last line of the test does so.
    auto obs = ns::NotificationCenter::defaultCenter().addObserver(kVXSuperPopoverDidClose, nullptr,
                                                                    [&](const ns::Notification&) { ++posted; });
    // The range runs from 0 to 100, and the separate 30 is the starting value. One callback
    // receives each new value, the other runs on closing.
    auto* slider = KLCommon::createAndPresentSingleSliderPopover(
        button, {0, 100, 50}, 30, [&](double v) { changed = v; }, [&] { ++closed; });
    ASSERT_TRUE(slider);
    ASSERT_TRUE(slider->sliderView());
    EXPECT_EQ(slider->sliderView()->value(), 30);
    EXPECT_EQ(slider->sliderView()->maxValue(), 100);
    EXPECT_EQ(slider->sliderView()->width(), 127);
    QWidget* popup = slider->sliderView()->window();
    // The slider lives in a window of its own, so hiding that window below does not touch the
    // button's window.
    ASSERT_NE(popup, &window);
    EXPECT_TRUE(popup->isVisible());
    // Reports a value straight to the slider view, so the change callback is tested without
    // simulating a drag.
    slider->sliderView()->sliderDidChangeValue(70);
    EXPECT_EQ(changed, 70);

    // Hiding the window is enough to count as closing: the button is released, and the callback
    // and the notification each come exactly once.
    popup->hide();
    EXPECT_FALSE(button->isPushed());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(posted, 1);
    obs.remove();
}

TEST(KLCommon, FilesAndApplication) {
    TestBundle bundle;
    EXPECT_EQ(KLCommon::applicationName(), "Velmora");
    // Only the file name is compared, since the folder depends on where the bundle lies.
    EXPECT_EQ(std::filesystem::path(KLCommon::tiffHelperLaunchPath()).filename(), "TiffZipHelper");
    EXPECT_EQ(KLCommon::sampleImageFolderPath(), (bundle.resources() / "Sample Image").string());
    EXPECT_EQ(VXCommonHelper::documentExtension(), "vxcor2");
    const auto extensions = VXCommonHelper::imageExtensions();
    EXPECT_NE(std::find(extensions.begin(), extensions.end(), "jpg"), extensions.end());

    const std::string missing = (bundle.root() / "missing.nef").string();
    // A file that does not exist is simply not raw; it is no error.
    EXPECT_FALSE(KLCommon::isRawImage(missing));
    std::vector<std::string> opened;
    KLCommon::setLinkOpener([&](const std::string& url) { opened.push_back(url); });
    KLCommon::openLink("https://example.com/path");
    KLCommon::openLink("not an address");
    KLCommon::openLink("");
    // Of the three calls only the real address gets through; plain words and an empty string are
    // dropped before the opener is called.
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/path"});

    // The logger: a configuration without "file" sets only its path; with it, a file beside the
    // bundle.
    VXLogger::instance().setOutputPath({});
    bundle.writePlist(ns::Dictionary{{"LogRules", ns::Dictionary{{"file", false}}}}, "VXLoggerConfig.plist");
    KLCommon::setupLogger();
    EXPECT_EQ(VXLogger::instance().configPath(), (bundle.resources() / "VXLoggerConfig.plist").string());
    // The output path was cleared above and stays empty, because the rule for a file is off.
    EXPECT_EQ(VXLogger::instance().outputPath(), "");
    bundle.writePlist(ns::Dictionary{{"LogRules", ns::Dictionary{{"file", true}}}}, "VXLoggerConfig.plist");
    KLCommon::setupLogger();
    // The suffix is added to the root's text, not joined as a path component. The log therefore
    // lies next to the bundle folder and not in it.
    EXPECT_EQ(VXLogger::instance().outputPath(), bundle.root().string() + " LOG.txt");
    // The logger is one object for the whole process, so both paths are cleared to keep later
    // tests from using this bundle's.
    VXLogger::instance().setOutputPath({});
    VXLogger::instance().setConfigPath({});
}

TEST(KLCommon, RawTestByTypeIdentifier) {
    TestBundle bundle;
    QImage jpeg(8, 8, QImage::Format_RGB32);
    jpeg.fill(Qt::red);
    const std::string jpegPath = (bundle.root() / "a.jpg").string();
    ASSERT_TRUE(jpeg.save(QString::fromStdString(jpegPath), "JPEG"));
    EXPECT_FALSE(KLCommon::isRawImage(jpegPath));
    VX_REQUIRE_TESTDATA(raw, "raw-real/canon-eos-d30.crw");
    EXPECT_TRUE(KLCommon::isRawImage(raw.string()));
}

TEST(KLCommon, CustomTextureChoice) {
    TestBundle bundle;
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    // The remembered choice lives in the user defaults and would otherwise be the starting point
    // of the first panel.
    defaults.removeObjectForKey(KLCommon::kCustomTextureDirURLKey);
    std::string startSeen;
    std::vector<std::string> extensionsSeen;
    std::optional<std::string> answer;
    // Stands in for the file panel. It holds answer by reference, so changing the variable below
    // changes what the next call picks; an empty optional means cancelled.
    KLCommon::setOpenPanelRunner([&](const std::string& start, const std::vector<std::string>& extensions) {
        startSeen = start;
        extensionsSeen = extensions;
        return answer;
    });
    bool valid = false;
    KLCommon::setTextureValidator([&](const std::string&) { return valid; });

    EXPECT_FALSE(KLCommon::selectCustomTexture());  // cancelled
    EXPECT_EQ(startSeen, "");
    EXPECT_EQ(extensionsSeen, VXCommonHelper::imageExtensions());

    answer = "/pictures/paper.jpg";
    EXPECT_FALSE(KLCommon::selectCustomTexture());  // refused by the check, but remembered
    valid = true;
    EXPECT_EQ(KLCommon::selectCustomTexture(), "/pictures/paper.jpg");
    // The runner notes the start before it answers, so this path must come from the call before. A
    // choice is therefore remembered even when the check refuses it.
    EXPECT_EQ(startSeen, "/pictures/paper.jpg");
    defaults.removeObjectForKey(KLCommon::kCustomTextureDirURLKey);
}

TEST(KLCommon, RootMenuItem) {
    // Builds the chain File, Recent, a.jpg, where each item owns a submenu that holds the next, so
    // there is a leaf two levels below the bar.
    ns::Menu main;
    auto file = std::make_shared<ns::MenuItem>("File", "", "");
    auto fileMenu = std::make_shared<ns::Menu>("File");
    auto recent = std::make_shared<ns::MenuItem>("Recent", "", "");
    auto recentMenu = std::make_shared<ns::Menu>("Recent");
    auto leaf = std::make_shared<ns::MenuItem>("a.jpg", "open:", "");
    recentMenu->addItem(leaf);
    recent->setSubmenu(recentMenu);
    fileMenu->addItem(recent);
    file->setSubmenu(fileMenu);
    main.addItem(file);
    // The search climbs past Recent to the item in the main menu itself.
    EXPECT_EQ(KLCommon::rootMenuItemForMenuItem(*leaf, main), file);
    EXPECT_EQ(KLCommon::rootMenuItemForMenuItem(*recent, main), file);
    // An item that is already at the top has no root above it and gives null, the same answer as
    // for an item in no menu.
    EXPECT_EQ(KLCommon::rootMenuItemForMenuItem(*file, main), nullptr);
    ns::MenuItem loose("loose", "", "");
    EXPECT_EQ(KLCommon::rootMenuItemForMenuItem(loose, main), nullptr);
}

TEST(VXUIImageView, SizeClicksAndWindowMoving) {
    QWidget parent;
    int parentPresses = 0;
    // Sits behind the image view and counts the presses that get past it. Qt passes a mouse press
    // that a child ignores on to its parent.
    struct Counting : QWidget {
        int* n;
        explicit Counting(int* c) : n(c) {}
        void mousePressEvent(QMouseEvent*) override { ++*n; }
    } behind(&parentPresses);
    behind.resize(100, 100);
    auto* view = new VXUIImageView(&behind);
    view->setGeometry(0, 0, 50, 50);
    behind.show();
    QImage image(30, 20, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    view->setImage(image);
    view->setImageResizesView(true);
    EXPECT_EQ(view->intrinsicContentSize(), QSize(30, 20));
    // Scaling ignores the aspect ratio by default, so the image really is 60x10, and the view's
    // size must follow the new image without the flag being set again.
    view->setImage(image.scaled(60, 10));
    EXPECT_EQ(view->intrinsicContentSize(), QSize(60, 10));

    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(parentPresses, 0);  // dropped
    view->setPassesTouchesThrough(true);
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(5, 5));
    // The same click as before, and the count goes from 0 to 1 because of the flag alone.
    EXPECT_EQ(parentPresses, 1);

    EXPECT_TRUE(view->mouseDownCanMoveWindow());
    view->setIsMouseDownCanMoveWindow(false);
    EXPECT_FALSE(view->mouseDownCanMoveWindow());
    // Waking from a nib turns the resizing flag off again, so a caller who wants it on has to set
    // it afterwards.
    view->awakeFromNib();
    EXPECT_FALSE(view->imageResizesView());
}

}  // namespace
