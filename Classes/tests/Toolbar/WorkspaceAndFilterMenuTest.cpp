// The generic filter list's workspace row and a filter's pop-up menu, over the engine's own
// processor with a small picture and the shipped catalogue and workspaces.
#include "Toolbar/PanelFixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "support/TestPictures.h"

#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustViewController/VXAdjustViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustViewController/VXAdjustViewModel.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXFilterMenuController/VXFilterMenuController.h"
#include "Classes/Common/Views/VXButton.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXWorkspaceSelectionController/VXWorkspaceSelectionController.h"
#include "Classes/Application/UserStories/Toolbar/Models/VXFilterModel.h"
#include "Classes/Application/UserStories/Toolbar/Views/VXWorkspaceMenuItem.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/VXClasses/VXBaseInjectorService.h"
#include "VXCore/ImageProcessing/VXBlendMode.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"
#include "VXCore/ImageProcessing/VXWorkspaceModelProtocol.h"
#include "VXCore/Services/Workspaces/VXWorkspaceService.h"
#include "VXSharedClasses/VXASuperMenu.h"

namespace {

using namespace paneltest;

// Loads a 64 by 48 picture through the engine's own processor and lends the tests its active layer
// and its history. The processor can be null when loading fails, so each test asserts it before
// going on.
struct EnginePicture {
    // Declared first and so destroyed last: the picture file outlives the document and the
    // processor that were loaded from it.
    QTemporaryDir dir;
    std::shared_ptr<VXDocument> document = std::make_shared<VXDocument>();
    std::shared_ptr<VXVexaProcessor> processor;
    EnginePicture() {
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        VXBaseInjectorService::bindImplementationClass("VXImageProcessorProtocol", "");
        processor = loadEngineDocument(*document, apptest::savedPicture(dir, "picture.jpg", 64, 48).path());
    }
    // Work still queued must not meet a dying document: the queue is cancelled first, then the run
    // loop delivers what was already posted, and after that the members are released. A derived
    // fixture's members, such as the workspace row, are gone by then. The bundle path is shared by
    // the whole process and is cleared for the next test.
    ~EnginePicture() {
        if (processor) processor->cancelProcessingQueue();
        ns::RunLoop::main().runUntilIdle();
        ns::Bundle::setMainBundlePath({});
    }
    std::shared_ptr<VXIPLayer> active() const { return processor->activeLayer(); }
    // Null when the provider makes no layer for the identifier; nothing is added then.
    std::shared_ptr<VXIPLayer> addFilter(const std::string& identifier) {
        auto layer = processor->effectsProvider().makeAdjustmentLayerWithIdentifier(identifier, active());
        if (layer) active()->addLayer(layer);
        return layer;
    }
    std::size_t steps() const { return document->historyManager()->historyDictsArray().size(); }
};

struct WorkspaceRow : EnginePicture {
    std::shared_ptr<VXWorkspaceSelectionController> row = std::make_shared<VXWorkspaceSelectionController>();
    WorkspaceRow() {
        row->view();
        row->setMainModel(document);
    }
    // Rows carry their workspace's identifier as a std::string. The pointer form of any_cast gives
    // null for an item that holds anything else, so such items are passed over without an
    // exception.
    std::shared_ptr<VXSuperMenuItem> rowOf(const std::string& identifier) const {
        for (const auto& item : row->workspaceMenu()->items())
            if (const auto* id = std::any_cast<std::string>(&item->representedObject()); id && *id == identifier) return item;
        return nullptr;
    }
    std::shared_ptr<VXSuperMenuItem> command(const char* title) const {
        for (const auto& item : row->workspaceMenu()->items())
            if (item->title() == title) return item;
        return nullptr;
    }
};

TEST(WorkspaceSelection, FiltersInAShippedWorkspacesOrderShowItsNameAndAnotherOrderIsCustom) {
    WorkspaceRow t;
    ASSERT_TRUE(t.processor);
    // These three and saturation, in this order, match the shipped workspace "default"; saturation
    // is kept in a variable because the second half of the test moves it.
    for (const char* id : {"ExposureAdjustmentLayer", "ContrastAdjustmentLayer", "HighlightsAdjustmentLayer"}) t.addFilter(id);
    auto saturation = t.addFilter("SaturationAdjustmentLayer");
    ASSERT_TRUE(saturation);
    t.row->sublayersDidChange();
    // Nothing until the pause after the last change.
    EXPECT_EQ(t.row->currentIdentifier(), "");
    // The match is looked up after a pause, hence a wait on the run loop in place of a direct
    // check. It returns as soon as the identifier is there and gives up after five seconds.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return t.row->currentIdentifier() == "default"; }, std::chrono::seconds(5)));
    EXPECT_EQ(t.row->workspaceButton()->text(), "Default");
    t.row->reloadWorkspaceMenu();
    auto shipped = t.rowOf("default");
    ASSERT_TRUE(shipped);
    EXPECT_TRUE(t.row->validateMenuItem(*shipped));
    EXPECT_EQ(shipped->state(), 1);
    EXPECT_TRUE(t.row->validateMenuItem(*t.command("Set as Default")));

    // The same filters in another order.
    t.active()->removeLayer(saturation);
    // Back at index 1 the same four filters are present, yet their order no longer matches, and
    // order is part of what makes a workspace. The identifier falls back to empty, and Set as
    // Default is disabled because no stored workspace stands behind the row.
    t.active()->insertLayer(saturation, 1);
    t.row->sublayersDidChange();
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return t.row->workspaceButton()->text() == "Custom Workspace"; },
                                             std::chrono::seconds(5)));
    EXPECT_EQ(t.row->currentIdentifier(), "");
    EXPECT_FALSE(t.row->validateMenuItem(*t.command("Set as Default")));
}

TEST(WorkspaceSelection, NamesAreShortenedFromTwentyTwoCharactersAndClashesIgnoreCase) {
    // The limit counts the characters before the dots: 21 stay as they are, while 22 are cut to 21
    // with three dots added, which makes the shown label 24 long.
    EXPECT_EQ(VXWorkspaceMenuItem::shortenedLabel("123456789012345678901"), "123456789012345678901");
    EXPECT_EQ(VXWorkspaceMenuItem::shortenedLabel("1234567890123456789012"), "123456789012345678901...");

    WorkspaceRow t;
    ASSERT_TRUE(t.processor);
    t.addFilter("ExposureAdjustmentLayer");
    EXPECT_TRUE(t.row->saveWorkspaceNamed("My Look"));
    // Read straight after saving, with no wait: the saved workspace becomes the current one within
    // the call.
    const std::string mine = t.row->currentIdentifier();
    EXPECT_FALSE(mine.empty());
    EXPECT_FALSE(t.row->saveWorkspaceNamed("my LOOK"));
    EXPECT_FALSE(t.row->saveWorkspaceNamed("DEFAULT"));  // a shipped workspace's stored name
    t.row->reloadWorkspaceMenu();
    auto own = std::dynamic_pointer_cast<VXWorkspaceMenuItem>(t.rowOf(mine));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->imageName(), "user");
    // Every row's picture is in the bundle: the shipped ones by identifier, the user's "user".
    for (const auto& info : VXWorkspaceService::bundleWorkspaceInfos())
        EXPECT_FALSE(ns::Bundle::mainBundle().pathForResource(info.at(VXWorkspaceInfoIdKey).stringValue(), "png", "Images").empty());
    EXPECT_FALSE(ns::Bundle::mainBundle().pathForResource("user", "png", "Images").empty());

    // The shown menu: the pointer over the row shows its delete button, and a release on the
    // button (not on the row) asks to delete. Deleting the current workspace keeps the filters.
    t.row->workspaceMenu()->popUpFromView(t.row->workspaceButton());
    QWidget* list = t.row->workspaceMenu()->contentController()->view();
    ASSERT_TRUE(list);
    // Gives the list its full height without waiting for a layout, so the scan below can reach the
    // rows.
    list->resize(list->sizeHint());
    // Events go directly to the list widget, past the window system. A move carries no pressed
    // button and so counts as hovering, not dragging; press and release carry the left one.
    const auto send = [&](QEvent::Type type, QPointF at) {
        QMouseEvent e(type, at, list->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &e);
    };
    EXPECT_TRUE(own->deleteButtonHidden());
    // Starts one step early because the loop adds 2 before use, so the first probe is at 0. The
    // scan stops at the first height where the saved row reacts, and y keeps that height for the
    // click on the button further down.
    double y = -2;
    while (y < list->height() && own->deleteButtonHidden()) send(QEvent::MouseMove, QPointF(20, y += 2));
    ASSERT_FALSE(own->deleteButtonHidden()) << "the pointer found the row";
    const auto filters = t.active()->subLayers().size();
    int asked = 0;
    // Answers the question with its first button and counts how often it is asked. The presenter
    // is shared by the whole process, so the former one is put back right after the click.
    auto previous = ns::setAlertPresenter(std::make_shared<ns::ScriptedAlertPresenter>([&](const ns::Alert&) {
        ++asked;
        return ns::AlertFirstButtonReturn;
    }));
    send(QEvent::MouseButtonPress, QPointF(list->width() - 10, y));
    send(QEvent::MouseButtonRelease, QPointF(list->width() - 10, y));
    ns::setAlertPresenter(previous);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(t.row->currentIdentifier(), "");
    EXPECT_EQ(t.active()->subLayers().size(), filters);
    EXPECT_FALSE(t.rowOf(mine));
}

TEST(WorkspaceSelection, ALayerWithoutFiltersGetsTheEmptyWorkspaceOnceAndNoStepWhileLoading) {
    WorkspaceRow t;
    ASSERT_TRUE(t.processor);
    auto bare = t.processor->createLayer();
    ASSERT_TRUE(bare);
    t.processor->setActiveLayer(bare);
    ns::RunLoop::main().runUntilIdle();
    ASSERT_EQ(t.active(), bare);
    ASSERT_TRUE(bare->subLayers().empty());
    t.row->sublayersDidChange();
    // No wait here: the empty workspace is given within the call, unlike the delayed match for a
    // layer with filters.
    ASSERT_TRUE(bare->workspace());
    EXPECT_EQ(bare->workspace()->identifier(), "empty");
    EXPECT_EQ(t.row->currentIdentifier(), "empty");
    const auto given = bare->workspace();
    t.row->sublayersDidChange();
    // Compares the pointers, not the identifiers, so a second, equal workspace object would fail.
    EXPECT_EQ(bare->workspace(), given);

    // A row that meets the document before its picture: the load's "empty" leaves no step.
    EnginePicture later;
    ASSERT_TRUE(later.processor);
    auto row = std::make_shared<VXWorkspaceSelectionController>();
    auto fresh = std::make_shared<VXDocument>();
    // The new document writes to the history that later.steps() counts, so a step recorded through
    // either one would show up.
    fresh->setHistoryManager(later.document->historyManager());
    row->setMainModel(fresh);
    fresh->setImageProcessor(later.processor);
    auto layer = later.processor->createLayer();
    later.processor->setActiveLayer(layer);
    ns::RunLoop::main().runUntilIdle();
    // The baseline comes after the layer was created and activated and the loop drained, so what
    // those record is not charged to the load.
    const auto steps = later.steps();
    ns::NotificationCenter::defaultCenter().post(kVXDocumentDidLoad, vxIdentity(fresh.get()));
    ASSERT_TRUE(layer->workspace());
    EXPECT_EQ(layer->workspace()->identifier(), "empty");
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(later.steps(), steps);
}

// ---- filter menu ----

std::vector<std::string> titlesOf(const std::vector<std::shared_ptr<VXSuperMenuItem>>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i->isSeparatorItem() ? "-" : i->title().toStdString());
    return out;
}

std::shared_ptr<VXSuperMenuItem> titled(const std::vector<std::shared_ptr<VXSuperMenuItem>>& items, const char* title) {
    for (const auto& i : items)
        if (i->title() == title) return i;
    return nullptr;
}

TEST(FilterMenu, ItemsAreEnabledAsTheFilterAllowsAndTheDevelopFilterHasNoMask) {
    EnginePicture t;
    ASSERT_TRUE(t.processor);
    auto exposure = t.addFilter("ExposureAdjustmentLayer");
    ASSERT_TRUE(exposure);
    auto model = std::make_shared<VXFilterModel>();
    model->setMainModel(t.document);
    model->setLayer(exposure);
    auto menu = VXFilterMenuController::initWithModel(model);
    auto items = menu->menuItems();
    EXPECT_EQ(titlesOf(items), (std::vector<std::string>{"Reset", "Delete", "-", "Blend", "-", "Mask", "-", "Duplicate"}));
    // Reset depends on the values: with the filter untouched it is off, and it turns on once
    // exposure is 20. The same items are validated again each time, so no new menu is needed after
    // a change.
    EXPECT_FALSE(menu->validateMenuItem(*titled(items, "Reset")));
    EXPECT_TRUE(menu->validateMenuItem(*titled(items, "Duplicate")));
    EXPECT_TRUE(menu->validateMenuItem(*titled(items, "Blend")));
    parameterOf(exposure->effects()->front(), "Exposure")->setValue(20);
    EXPECT_TRUE(menu->validateMenuItem(*titled(items, "Reset")));
    exposure->setEnabled(false);
    EXPECT_FALSE(menu->validateMenuItem(*titled(items, "Blend")));
    EXPECT_FALSE(menu->validateMenuItem(*titled(items, "Mask")));

    // The picture's develop layer, made on first asking.
    auto develop = t.processor->initialLayer()->developLayer();
    ASSERT_TRUE(develop);
    auto developModel = std::make_shared<VXFilterModel>();
    developModel->setMainModel(t.document);
    developModel->setLayer(develop);
    EXPECT_EQ(titlesOf(VXFilterMenuController::initWithModel(developModel)->menuItems()),
              (std::vector<std::string>{"Reset", "Delete", "-", "Blend", "-", "Duplicate"}));
}

TEST(FilterMenu, PointingPreviewsBlendModesAChoiceLeavesOneOnAndASecondRequestIsIgnored) {
    EnginePicture t;
    ASSERT_TRUE(t.processor);
    auto exposure = t.addFilter("ExposureAdjustmentLayer");
    auto model = std::make_shared<VXFilterModel>();
    model->setMainModel(t.document);
    model->setLayer(exposure);
    auto menu = VXFilterMenuController::initWithModel(model);
    auto blend = titled(menu->menuItems(), "Blend");
    ASSERT_TRUE(blend && blend->submenu());
    std::vector<std::shared_ptr<VXSuperMenuItem>> modes;
    for (const auto& item : blend->submenu()->items())
        if (!item->isSeparatorItem()) modes.push_back(item);
    ASSERT_GE(modes.size(), 3u);
    modes[1]->highlight();
    const auto pointed = exposure->blendMode();
    modes[2]->highlight();
    ASSERT_TRUE(pointed && exposure->blendMode());
    EXPECT_NE(pointed->identifier(), exposure->blendMode()->identifier());
    // The picture is showing mode 2 from the last highlight, so the choice has to put mode 1 back,
    // not just keep what is previewed.
    menu->menuItemBlendPressed(*modes[1]);
    EXPECT_EQ(exposure->blendMode()->identifier(), pointed->identifier());
    int on = 0;
    for (const auto& m : modes) on += m->state() == 1;
    EXPECT_EQ(on, 1);
    EXPECT_EQ(modes[1]->state(), 1);

    QWidget anchor;
    anchor.resize(40, 20);
    anchor.show();
    menu->showMenuOn(&anchor);
    ASSERT_TRUE(menu->menuShown());
    const auto shown = menu->shownMenu();
    // While the menu is up, a second request keeps the same menu object; a new one would change
    // the pointer compared here.
    menu->showMenuOn(&anchor);
    EXPECT_EQ(menu->shownMenu(), shown);
    shown->close();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(menu->menuShown());
}

}  // namespace

// The body's blend button offers the same preview as the filter menu: pointing shows a mode on
// the picture and in the button, and a menu closed without a choice takes it back.
TEST(FilterBodyBlendMenu, PointingPreviewsAModeAndAClosedMenuTakesItBack) {
    EnginePicture t;
    ASSERT_TRUE(t.processor);
    auto exposure = t.addFilter("ExposureAdjustmentLayer");
    ASSERT_TRUE(exposure);
    ns::RunLoop::main().runUntilIdle();
    auto filter = std::make_shared<VXFilterModel>();
    filter->setMainModel(t.document);
    filter->setLayer(exposure);
    auto model = std::make_shared<VXAdjustViewModel>();
    model->setModel(filter);
    auto body = std::make_shared<VXAdjustViewController>();
    body->setViewModel(model);
    body->view()->resize(300, 100);
    body->view()->show();
    ASSERT_TRUE(body->blendModeButton());
    // Counted before the menu opens; the same number at the end shows that neither the preview nor
    // its taking back left a step in the history.
    const auto before = t.steps();
    body->blendModeButton()->click();
    const auto menu = body->blendModeMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->settings()->applyOnMouseOver);
    std::shared_ptr<VXSuperMenuItem> screen;
    for (const auto& item : menu->items())
        if (item->title() == "Screen") screen = item;
    ASSERT_TRUE(screen);
    screen->highlight();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(exposure->blendMode()->identifier(), "Screen");
    EXPECT_EQ(body->blendModeButton()->text(), "Screen");
    menu->close();
    ns::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(exposure->blendMode());
    EXPECT_EQ(exposure->blendMode()->identifier(), "Normal");
    EXPECT_EQ(body->blendModeButton()->text(), "Normal");
    EXPECT_EQ(t.steps(), before);
}
