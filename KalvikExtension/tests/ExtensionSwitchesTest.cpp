// What the extension build leaves out or lays out otherwise: the plug-in roads (menu, update
// check, the host's files and smart-object document), the web share targets, the progress while
// denoise stops, the drawing bar's brush values, the pipette lens's frame, the layer-opacity
// popover hung from the box behind the button and let go when the next one opens, and the preset
// cell's shadow without its 1x raster.
#include <QGraphicsDropShadowEffect>
#include <QLayout>
#include <fstream>

#include <gtest/gtest.h>

#include "Classes/Application/Models/VX2018ShareMenuController.h"
#include "Classes/Application/Models/VXVelShareModel.h"
#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXTouchBarController.h"
#include "Classes/Application/UserStories/Option/Controllers/VXDenoiseModeViewController/VXDenoiseModeViewController.h"
#include "Classes/Application/UserStories/Option/Controllers/VXDrawingModeController/VXDrawingModeController.h"
#include "Classes/Application/UserStories/Presets/Bar/VXPresetCellController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPipetLens/VXPipetLensViewController.h"
#include "Classes/Application/UserStories/VXCorDocumentController.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Common/KLCommon+Application.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXSingleSliderPopoverController.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/Service/Services/VXMenuTags.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/tests/Layers/LayersPanelFixture.h"
#include "Option/OptionFixture.h"
#include "Platform/AppKit/SoftwareUpdater.h"
#include "Platform/AppKit/TouchBar.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "Topbar/TopbarFakes.h"
#include "support/SmartObjectPackage.h"
#include "VXSharedClasses/VXAExtensionPopover.h"
#include "VXSharedClasses/VXASuperPopoverController.h"

namespace {

struct PluginArguments : ::testing::Test {
    void SetUp() override {
        VXSPluginModeManager::sharedManager().readArguments({"-VXPluginMode", "-VXPhotoshopPluginOwner"});
    }
    void TearDown() override { VXSPluginModeManager::sharedManager().readArguments({}); }
    vxtest::ScopedUserFolders folders;
};

}  // namespace

// Even when the process was started with a host's plug-in arguments.
TEST_F(PluginArguments, NoPluginsMenuFiveToolSegmentsAndNoUpdateCheck) {
    EXPECT_FALSE(KLCommon::pluginsMenuAvailable());

    auto doc = std::make_shared<topbartest::Document>();
    auto touchBar = VXTouchBarController::initWithMainModel(doc);
    doc->state->forceTransit(VXModeHand);
    touchBar->invalidateTouchBar();
    auto item = std::dynamic_pointer_cast<ns::CustomTouchBarItem>(
        touchBar->touchBar()->itemForIdentifier(VXTouchBarController::identifier("ModesSegmentedControl")));
    ASSERT_TRUE(item && item->view && item->view->segmentedControl);
    std::vector<int64_t> tags;
    for (const auto& segment : item->view->segmentedControl->segments) tags.push_back(segment.tag);
    EXPECT_EQ(tags, (std::vector<int64_t>{4, 3, 5, 6, 7}));  // transform, clone, erase, denoise, crop

    auto controller = std::make_shared<VXCorDocumentController>();
    ns::SoftwareUpdater::sharedUpdater().setDelegate(nullptr);
    controller->applicationWillFinishLaunching();
    EXPECT_EQ(ns::SoftwareUpdater::sharedUpdater().delegate(), nullptr);
}

// A document is named after its own file, never after a host's picture.
TEST_F(PluginArguments, TheDocumentIsNamedAfterItsFile) {
    const std::string host = (folders.root() / "host.tif").string();
    std::ofstream(host) << "x";
    VXSPluginModeManager::sharedManager().readArguments(
        {"-VXPluginMode", "-VXPhotoshopPluginOwner", "-VXPluginOriginalImageName", "Host Picture.psd", host});
    ASSERT_TRUE(VXSPluginModeManager::sharedManager().isPluginMode());
    auto document = std::make_shared<VXDocument>();
    document->setDisplayNameWhenUrlOfContents(ns::URL::fileURLWithPath("/photos/IMG_0960.JPG"));
    EXPECT_EQ(document->displayName(), "IMG_0960.JPG");
}

namespace {

// Records what the controller would open instead of opening it.
struct OpenedFiles : VXCorDocumentController {
    std::vector<std::vector<ns::URL>> arrivals;
    void handleOpenDocumentsWithContentOfUrls(const std::vector<ns::URL>& urls, bool) override { arrivals.push_back(urls); }
};

}  // namespace

// A plug-in host's brackets and smart-object document are left alone: the extension opens the
// file it is given, and an untitled document is a plain one, as in the stand-alone application.
TEST_F(PluginArguments, FilesAndUntitledDocumentsOpenAsInTheApplication) {
    const auto file = [&](const char* name) {
        const std::string path = (folders.root() / name).string();
        std::ofstream(path) << "x";
        return path;
    };
    const std::string first = file("a.png"), second = file("b.png"), given = file("c.png");
    auto& plugin = VXSPluginModeManager::sharedManager();
    plugin.readArguments({first, second, "-VXPresetPath", (folders.root() / "exchange.vkp").string(),
                          "-VXPhotoshopPluginOwner", "-VXPluginMode"});
    ASSERT_TRUE(plugin.storeSmartPressetData(apptest::smartObjectPackage("/earlier/original.png")));
    ASSERT_EQ(plugin.HDRPaths().size(), 2u);
    ASSERT_TRUE(plugin.psSmartObjectDataExists());

    auto controller = std::make_shared<OpenedFiles>();
    for (int i = 0; i < 2; ++i) controller->applicationOpenFiles({given});
    ASSERT_EQ(controller->arrivals.size(), 2u);
    EXPECT_EQ(controller->arrivals[1], std::vector<ns::URL>{ns::URL::fileURLWithPath(given)});
    EXPECT_TRUE(controller->documents().empty());
    EXPECT_FALSE(controller->pluginDocumentOpened());

    auto untitled = std::dynamic_pointer_cast<VXDocument>(controller->makeUntitledDocumentOfType(VXDocumentController::kDocumentType));
    ASSERT_TRUE(untitled);
    EXPECT_FALSE(controller->pluginDocumentOpened());
    EXPECT_EQ(untitled->originalImagePath(), "");  // neither the host's picture nor the package's
}

namespace {

std::vector<std::string> titlesOf(const std::vector<std::shared_ptr<VXSharingObject>>& objects) {
    std::vector<std::string> titles;
    for (const auto& o : objects) titles.push_back(o->title());
    return titles;
}

}  // namespace

// Even with both web targets' keys stored and a sheet for each, neither File > Share nor the top
// bar's share popover offers SmugMug or 500px; the system's ways out stay.
TEST(ExtensionShare, OffersNoWebTargetsWhateverKeysAreStored) {
    vxtest::ScopedUserFolders folders;
    ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
    const auto credentials = folders.root() / "config/CorvaneHDR/ShareCredentials.plist";
    std::filesystem::create_directories(credentials.parent_path());
    ASSERT_TRUE(ns::PropertyListSerialization::writePropertyList(
        ns::Value(ns::Dictionary{{"SmugMugAPIKey", "k"}, {"SmugMugAPISecret", "s"}, {"500pxConsumerKey", "k"}, {"500pxConsumerSecret", "s"}}),
        credentials.string(), true));
    const auto savedSmugMug = VXVelShareModel::smugMugPresenter();
    const auto saved500px = VXVelShareModel::fiveHundredPxPresenter();
    VXVelShareModel::smugMugPresenter() = VXVelShareModel::fiveHundredPxPresenter() = [](const VXShareTargetRequest&) { return true; };
    // A mail program as the default, so that the popover keeps its Mail entry.
    auto runner = std::make_shared<vxtest::RecordingShareRunner>();
    runner->mailHandler = "mail.desktop\n";
    const auto previousRunner = VXShareManager::sharedManager().setRunner(runner);
    auto doc = std::make_shared<topbartest::Document>();
    auto controller = std::make_shared<topbartest::Controller>();
    controller->current = doc;
    doc->state->forceTransit(VXModeHand);
    auto& app = ns::Application::sharedApplication();
    app.setDelegate(controller);
    app.setMainMenu(topbartest::makeMainMenu());

    auto model = VXVelShareModel::initWithMainModel(nullptr);
    model->createShareMenuIfNeeded();
    auto share = app.mainMenu()->itemWithTag(VXMenuTagFile)->submenu()->itemWithTag(VXMenuTagShare);
    ASSERT_TRUE(share && share->submenu());
    std::vector<std::string> entries;
    for (const auto& item : share->submenu()->items()) entries.push_back(item->title());
    EXPECT_FALSE(entries.empty());
    QWidget sender;
    auto popover = model->shareController();
    popover->show(&sender);
    const auto offered = titlesOf(popover->sharingObjects());
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "Mail"), 1);
    popover->close();
    for (const char* web : {"SmugMug", "500px"}) {
        EXPECT_EQ(std::count(entries.begin(), entries.end(), web), 0) << web;
        EXPECT_EQ(std::count(offered.begin(), offered.end(), web), 0) << web;
    }

    model.reset();
    app.setMainMenu(nullptr);
    app.setDelegate(nullptr);
    VXShareManager::sharedManager().setRunner(previousRunner);
    VXVelShareModel::smugMugPresenter() = savedSmugMug;
    VXVelShareModel::fiveHundredPxPresenter() = saved500px;
    ns::Bundle::setMainBundlePath({});
}

namespace {

class ExtensionDenoiseBar : public optiontest::OptionBarTest<VXDenoiseModeViewController> {};

}  // namespace

// Cancelling denoise puts up nothing over the host's window, and the bar still leaves the mode.
TEST_F(ExtensionDenoiseBar, CancellingShowsNoProgress) {
    openDocument(VXModeDenoise);
    showWindow(1200);
    state->setCurrentWindow(&window);
    makeBar("VXDenoiseModeViewController", 1200);
    int begun = 0;
    ns::Observation heard = ns::NotificationCenter::defaultCenter().addObserver(
        VXProgressStartProgressForWindow, nullptr, [&](const ns::Notification&) { ++begun; });
    bar->cancelAndSetAdjustMode(false);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(begun, 0);
    EXPECT_FALSE(VXProgress::isProgressActive(&window));
    EXPECT_FALSE(state->workingProcessor());
    EXPECT_FALSE(bar->isListening());
}

namespace {

class ExtensionBrushBar : public optiontest::OptionBarTest<VXDrawingModeController> {};

}  // namespace

TEST_F(ExtensionBrushBar, KeepsTheToolDrawAndEraseWithoutTheBrushValues) {
    openDocument(VXModeBrush);
    showWindow(1200);
    makeBar("VXDrawingModeController", 1200);
    EXPECT_FALSE(bar->brushSettingsView());
    EXPECT_FALSE(bar->btnSize());
    EXPECT_FALSE(bar->view()->findChild<QWidget*>("brushSettingsView"));
    EXPECT_TRUE(bar->view()->findChild<QWidget*>("drawButton"));
    EXPECT_TRUE(bar->view()->findChild<QWidget*>("eraseButton"));
    // The bar still follows its settings without them.
    state->brushSettings().setBrushRadius(40);
    ns::RunLoop::main().runUntilIdle();
}

TEST(ExtensionPipetLens, HasNoFrameMarginsAndCastsAShadow) {
    VXPipetLensViewController lens;
    QLayout* column = lens.view()->layout();
    ASSERT_TRUE(column);
    EXPECT_EQ(column->contentsMargins(), QMargins(2, 4, 2, 0));
    EXPECT_TRUE(qobject_cast<QGraphicsDropShadowEffect*>(lens.view()->graphicsEffect()));
}

TEST(ExtensionPresetCell, TheBottomShadowKeepsNoRasterOfScaleOne) {
    vxtest::ScopedUserFolders folders;
    std::filesystem::remove_all(folders.resources());
    std::filesystem::create_directory_symlink(std::filesystem::path(VX_SOURCE_DIR) / "Resources", folders.resources());
    std::unique_ptr<VXPresetCellController> cell(VXPresetCellController::cell());
    const imageio::NSImage& shadow = cell->bottomShadowImage();
    ASSERT_EQ(shadow.representations.size(), 1u);
    for (const auto& raster : shadow.representations) EXPECT_NE(double(raster->width), shadow.width);
    EXPECT_EQ(shadow.cgImage->width, size_t(2 * shadow.width));
    EXPECT_FALSE(cell->bottomShadowView()->pixmap().isNull());  // a screen of scale 1 draws the 2x one
}

namespace {

// The header in a shown window, one adjustment layer above the picture.
class ExtensionLayersHeader : public layerstest::LayersPanel {
protected:
    void SetUp() override {
        LayersPanel::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        list_->view()->setParent(&window_);
        list_->view()->setGeometry(0, 0, 400, 400);
        window_.resize(400, 400);
        window_.show();
        document_->layerMenus()->addAdjustmentLayerActionShowEffectListController(false);
        ns::RunLoop::main().runUntilIdle();
    }
    void TearDown() override {
        header_.reset();
        LayersPanel::TearDown();
    }
    QWidget window_;
};

}  // namespace

TEST_F(ExtensionLayersHeader, OpacityPopoverHangsBelowTheUnderlayAndGoesWithTheNextOne) {
    QWidget* underlay = header_->opacityButtonUnderlay();
    ASSERT_TRUE(underlay);
    EXPECT_TRUE(underlay->isAncestorOf(header_->opacityButton()));
    header_->opacityButtonPressed();
    auto first = header_->shownOpacityPopover();
    ASSERT_TRUE(first && first->systemPopover);
    ASSERT_TRUE(first->systemPopover->isVisible());
    // Below the box (arrow direction 8), centred on it rather than on the button.
    const QRect box(underlay->mapToGlobal(QPoint(0, 0)), underlay->size());
    const QRect shown = first->systemPopover->geometry();
    EXPECT_NEAR(shown.center().x(), box.center().x(), 1);
    EXPECT_EQ(shown.top(), box.bottom() + 1);
    const QRect button(header_->opacityButton()->mapToGlobal(QPoint(0, 0)), header_->opacityButton()->size());
    EXPECT_NE(box.center().x(), button.center().x());

    std::weak_ptr<VXASuperPopoverController> firstGone = first;
    first->closePopover(nullptr);
    first.reset();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(firstGone.expired());  // kept until the next one opens
    header_->opacityButtonPressed();
    EXPECT_TRUE(firstGone.expired());
    std::weak_ptr<VXASuperPopoverController> secondGone = header_->shownOpacityPopover();
    ASSERT_FALSE(secondGone.expired());
    header_.reset();
    list_.reset();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(secondGone.expired());
}

// The popover's slider reads in percent like the opacity button, not as the layer's fraction.
TEST_F(ExtensionLayersHeader, TheOpacitySliderShowsAPercentage) {
    const auto active = processor_->activeLayer();
    ASSERT_TRUE(active);
    for (const auto& [amount, shown] : {std::pair{1.0, "100"}, std::pair{0.25, "25"}}) {
        active->setAmount(amount);
        header_->opacityButtonPressed();
        auto* slider = header_->layerOpacityPopoverController();
        ASSERT_TRUE(slider && slider->sliderView());
        EXPECT_EQ(slider->sliderView()->valueText(), shown) << amount;
        EXPECT_EQ(header_->opacityButton()->text(), QString(shown) + "%");
        slider->valueDidChangeBlock(40);
        EXPECT_DOUBLE_EQ(active->amount(), 0.4);
        header_->shownOpacityPopover()->closePopover(nullptr);
        ns::RunLoop::main().runUntilIdle();
    }
}
