// The presets bar over a loaded document: groups and their messages, the link tile, preset
// commands by index and amount steps, pack groups and deletions, the model's first update only,
// the group chooser's order, height and place, and the cell's favourite look, rename and export.
#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <filesystem>

#include <gtest/gtest.h>

#include "Classes/Application/Document/VXUIValidator/VXUIReaction.h"
#include "Classes/Application/UserStories/Presets/Bar/VXPresetGroupSelectionController.h"
#include "Classes/Application/UserStories/Presets/VXPresetCreationWindow.h"
#include "Classes/Application/UserStories/Presets/VXPresetHelpers.h"
#include "Classes/Application/UserStories/Presets/VXPresetViewController.h"
#include "Classes/Application/UserStories/Presets/VXPresetViewModel.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/tests/support/EngineDocument.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/tests/support/RecordingWorkspace.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VXCore/Model/Entities/VXPreset.h"
#include "VXCore/Model/Entities/VXPresetGroup.h"
#include "VXCore/Services/Presets/VXPresetService.h"
#include "support/ScriptedSavePanels.h"

namespace fs = std::filesystem;

namespace {

// Counts the updates the model passes on to its observers, so a test can compare that number with
// the number of notifications posted.
struct UpdateCounter : VXPresetViewModelObservingProtocol {
    int updates = 0;
    void processorDidUpdate(VXPresetViewModelProtocol&) override { ++updates; }
};

// Sets a presets bar and its view model over the document that the base fixture opens. The helpers
// make presets and pack folders through that same document and its folders, and then turn the main
// loop, so a test can read the bar straight after calling them.
class PresetsBar : public apptest::EngineDocument {
protected:
    void SetUp() override {
        apptest::EngineDocument::SetUp();
        // A skip or fatal failure in the base SetUp returns here instead of ending this function,
        // so without the check the lines below would go on with a document that may not be there.
        if (IsSkipped() || HasFatalFailure()) return;
        // Copied before the model and the bar are made, so the file is in place for what they read
        // at the start. Without the overwrite option copy_file throws when the target exists.
        fs::copy_file(fs::path(VX_SOURCE_DIR) / "Resources" / "ExternalProperties.plist",
                      folders_.resources() / "ExternalProperties.plist", fs::copy_options::overwrite_existing);
        document_->appState()->setPresetsVisible(true);
        model_ = std::make_shared<VXPresetViewModel>();
        // The model gets its document before the bar gets the model, so the bar starts from a
        // model that is already filled.
        model_->setMainModel(document_);
        bar_ = std::make_shared<VXPresetViewController>();
        bar_->setViewModel(model_);
        bar_->view()->resize(900, 140);
        // Runs what the set-up left queued on the main loop, so a test begins with a settled bar.
        ns::RunLoop::main().runUntilIdle();
    }
    // Takes things down in the reverse order of SetUp: the bar before the model it shows, and both
    // before the base fixture closes the document.
    void TearDown() override {
        bar_.reset();
        model_.reset();
        apptest::EngineDocument::TearDown();
    }
    // A user preset of one exposure layer.
    void userPreset(const std::string& name, double value) {
        // The layer is there just long enough to be saved: the preset is made from the active
        // layer while it holds the exposure, then the layer is removed so that the next preset
        // doesn't include it. After calls with 20 and 60 the second preset holds the 60 alone. A
        // failed assertion leaves this helper but not the test that called it.
        auto layer = addExposure(value);
        ASSERT_TRUE(VXPresetHelpers::createPresetWithName(name, processor_->activeLayer()));
        processor_->activeLayer()->removeLayer(layer);
        ns::RunLoop::main().runUntilIdle();
    }
    // An installed pack's group folder, older ones first.
    fs::path packGroup(const std::string& name, int age) {
        const fs::path folder = fs::path(VXPresetGroup::containerPresetsFolder()) / name;
        vxtest::writePlist(folder / "PresetsInfo.plist", ns::Value(ns::Dictionary{{"GroupName", name}}));
        // The time is set last, because creating a file inside a folder changes the folder's own
        // write time. A larger age means a newer folder: age 1 is dated 99 hours back and age 3 is
        // dated 97.
        fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(100 - age));
        return folder;
    }
    // Applying a preset may still be under way when the command returns, so tests call this before
    // they count history steps. The second turn of the loop runs what the finished install queued.
    void waitForInstalls() {
        ASSERT_TRUE(ns::RunLoop::main().runUntil([] { return !VXPresetHelpers::hasPendingInstall(); }, std::chrono::seconds(60)));
        ns::RunLoop::main().runUntilIdle();
    }
    // Sends the command with the document's app state as its sender. The amount notifications in
    // the tests below go out with a null sender instead.
    void post(const char* name, const ns::Dictionary& info) {
        ns::NotificationCenter::defaultCenter().post(name, vxIdentity(document_->appState().get()), info);
        ns::RunLoop::main().runUntilIdle();
    }

    std::shared_ptr<VXPresetViewModel> model_;
    std::shared_ptr<VXPresetViewController> bar_;
};

TEST_F(PresetsBar, EmptyGroupsShowTheirMessageAndTheLinkTileKeepsTheList) {
    // One preset that is not a favourite is enough for both states: group 1 stays empty and shows
    // its message, while group 2 has something to list.
    userPreset("Sky", 30);
    bar_->setPresetGroupIndex(1);
    EXPECT_TRUE(bar_->presets().empty());
    EXPECT_EQ(bar_->alertTextField()->text().toStdString(), "You have no favorite presets");
    EXPECT_FALSE(bar_->alertTextField()->isHidden());
    EXPECT_TRUE(bar_->collectionView()->isHidden());

    // The chooser keeps an index of its own beside the bar's. Both are put on 2, so the checks
    // after the link tile can tell whether either of them moved.
    bar_->presetGroupSelectionController().setSelectedIndex(2);
    bar_->setPresetGroupIndex(2);
    ASSERT_EQ(bar_->presets().size(), 1u);
    EXPECT_TRUE(bar_->alertTextField()->isHidden());
    const auto label = bar_->groupLabel()->text();

    auto links = std::make_shared<vxtest::RecordingWorkspace>();
    // The recorder takes the link in place of the desktop. The earlier backend goes back in before
    // the assertions, because a failed ASSERT returns at once and would leave the recorder
    // installed for later tests.
    auto previous = ns::Workspace::setBackend(links);
    bar_->presetGroupSelectionController().selectGroupCell(*[&] {
        auto* cell = new VXPresetGroupCell(bar_->view());
        // A null group with type 3 makes this the link tile. The cell is built by hand, as the
        // chooser's own view is not open here.
        cell->setRepresentedObject({nullptr, 3}, &bar_->presetGroupSelectionController());
        return cell;
    }());
    ns::Workspace::setBackend(previous);
    ASSERT_EQ(links->opened.size(), 1u);
    EXPECT_EQ(links->opened.front(), "https://quarnel.example/corvanehdr/presets");
    EXPECT_EQ(bar_->presetGroupIndex(), 2);
    EXPECT_EQ(bar_->presets().size(), 1u);
    EXPECT_EQ(bar_->groupLabel()->text(), label);
    EXPECT_EQ(bar_->presetGroupSelectionController().selectedIndex(), 2);
    // The stored choice is checked as well: the bar and the chooser could both still read 2 while
    // the saved index had become 3.
    EXPECT_EQ(ns::UserDefaults::standardUserDefaults().integerForKey(VXPresetGroupSelectedIndexKey), 2);
}

TEST_F(PresetsBar, IndexCommandsApplyLikeAClickAndAmountStepsClamp) {
    userPreset("Alpha", 20);
    userPreset("Beta", 60);
    bar_->setPresetGroupIndex(2);
    ASSERT_EQ(bar_->presets().size(), 2u);
    // Taken after both presets exist, so whatever steps making them left in the history are not
    // counted.
    const auto before = steps();
    // With two presets the valid indexes are 0 and 1: -1 lies below them, 2 is the first one past
    // the end and 7 is well beyond it.
    for (int64_t bad : {int64_t(-1), int64_t(2), int64_t(7)}) post(VXKeySelectPresetByIndexNotification, {{kVXNotificationPresetIndex, bad}});
    waitForInstalls();
    EXPECT_EQ(steps(), before) << "indexes outside the list are ignored";

    post(VXKeySelectPresetByIndexNotification, {{kVXNotificationPresetIndex, int64_t(1)}});
    waitForInstalls();
    EXPECT_EQ(steps(), before + 1);
    // The expected name comes from the bar's own list, so the check holds in whichever order the
    // two presets are shown.
    EXPECT_EQ(lastAction(), "Preset " + bar_->presets()[1]->name() + ": Activated");
    EXPECT_EQ(model_->selectedPresetUUID(), bar_->presets()[1]->uuid());
    // The selected preset again records nothing.
    bar_->collectionView()->grid()->selectItemAtIndex(1);
    // Waits although nothing should happen, since a step recorded late would otherwise slip past
    // the count.
    waitForInstalls();
    EXPECT_EQ(steps(), before + 1);

    auto layer = processor_->activeLayer();
    ASSERT_DOUBLE_EQ(layer->effectsAmount(), 1.0);
    // The step is added to the current amount and the sum is held between 0 and 1: 1 - 0.25 gives
    // 0.75, then 0.75 + 0.5 = 1.25 becomes 1, and 1 - 3 = -2 becomes 0. The amount is read with no
    // turn of the loop in between, so the change must be made while the notification is being
    // posted.
    ns::NotificationCenter::defaultCenter().post(kVXPresetAmountDidChangeNotification, nullptr, {{"step", -0.25}});
    EXPECT_DOUBLE_EQ(layer->effectsAmount(), 0.75);
    ns::NotificationCenter::defaultCenter().post(kVXPresetAmountDidChangeNotification, nullptr, {{"step", 0.5}});
    EXPECT_DOUBLE_EQ(layer->effectsAmount(), 1.0);
    ns::NotificationCenter::defaultCenter().post(kVXPresetAmountDidChangeNotification, nullptr, {{"step", -3.0}});
    EXPECT_DOUBLE_EQ(layer->effectsAmount(), 0.0);
    // The reset starts from 0, so a reset that did nothing would show.
    ns::NotificationCenter::defaultCenter().post(kVXPresetAmountDidResetNotification, nullptr);
    EXPECT_DOUBLE_EQ(layer->effectsAmount(), 1.0);
}

TEST_F(PresetsBar, APackShowsGroupFourAndADeletionAboveItMovesOneDown) {
    packGroup("Coast", 1);
    packGroup("Forest", 2);
    packGroup("Night", 3);
    ns::NotificationCenter::defaultCenter().post(VXPresetPackDidAddNotification, nullptr);
    auto& chooser = bar_->presetGroupSelectionController();
    ASSERT_EQ(chooser.groupsWithoutCustom().size(), 3u);
    // Indexes 0 to 3 belong to the fixed tiles, so bar index 4 + n stands for entry n of
    // groupsWithoutCustom. That list runs oldest first, which makes 4 Coast, 5 Forest and 6 Night.
    EXPECT_EQ(bar_->presetGroupIndex(), 4);
    EXPECT_EQ(chooser.selectedIndex(), 4);
    // The tiles: the user's groups newest first, then the four fixed ones.
    chooser.reloadData();
    std::vector<std::string> tiles;
    // A fixed tile has no group, so it is written as # and its type. One list of strings can then
    // check both kinds of tile and their order together.
    for (const auto& t : chooser.content()) tiles.push_back(t.group ? t.group->name() : "#" + std::to_string(t.groupType));
    EXPECT_EQ(tiles, (std::vector<std::string>{"Night", "Forest", "Coast", "#0", "#1", "#2", "#3"}));

    // While group 5 (Forest) is shown, deleting Coast moves the bar to Forest's new index.
    bar_->setPresetGroupIndex(5);
    ASSERT_EQ(chooser.groupsWithoutCustom()[1]->name(), "Forest");
    // Answers the alerts of both deletions with the first button, so that they go ahead without a
    // person. The earlier presenter is put back at the end of the test.
    auto previous = ns::setAlertPresenter(std::make_shared<ns::ScriptedAlertPresenter>([](const ns::Alert&) { return ns::AlertFirstButtonReturn; }));
    // Coast is entry 0, so [Coast, Forest, Night] becomes [Forest, Night] and Forest moves from 5
    // to 4. An index left at 5 would now show Night.
    bar_->deleteGroupAtIndex(4);
    EXPECT_EQ(bar_->presetGroupIndex(), 4);
    EXPECT_EQ(chooser.groupsWithoutCustom()[size_t(bar_->presetGroupIndex() - 4)]->name(), "Forest");
    // While group 4 is shown, the index stays.
    bar_->deleteGroupAtIndex(5);
    EXPECT_EQ(bar_->presetGroupIndex(), 4);
    ns::setAlertPresenter(previous);
}

TEST_F(PresetsBar, OnlyTheFirstProcessorUpdateReachesTheBar) {
    auto counter = std::make_shared<UpdateCounter>();
    // The counter is attached before the document is switched, so an update sent by the switch
    // itself would be counted too.
    model_->addObserver(counter);
    auto& center = ns::NotificationCenter::defaultCenter();
    // The bar's own first update may have come already; a new document subscribes anew.
    model_->setMainModel(nullptr);
    model_->setMainModel(document_);
    // Three posts from the same processor must raise the counter to 1, not 3. The posts after the
    // first one are not passed on.
    for (int i = 0; i < 3; ++i) center.post(kVXImageProcessorDidUpdate, vxIdentity(processor_.get()));
    EXPECT_EQ(counter->updates, 1);
}

TEST_F(PresetsBar, CellsShowFavouritesAndKeepTheRenameWindowOpenOnBadNames) {
    userPreset("Sky", 30);
    userPreset("Sea", 50);
    bar_->setPresetGroupIndex(2);
    ASSERT_EQ(bar_->presets().size(), 2u);
    auto* cell = bar_->cellForItem(0);
    ASSERT_TRUE(cell && cell->editable());
    // Both directions are checked, as a cell that kept the orange after losing its mark would show
    // an ordinary preset as a favourite.
    cell->setIsFavorite(true);
    EXPECT_EQ(cell->nameTextField()->palette().color(QPalette::WindowText), QColor(255, 157, 44));
    cell->setIsFavorite(false);
    EXPECT_EQ(cell->nameTextField()->palette().color(QPalette::WindowText), QColor(Qt::white));

    // The names are read from the cells because this test doesn't rely on the order in which Sky
    // and Sea are listed.
    const std::string own = cell->viewModel()->presetName(), other = bar_->cellForItem(1)->viewModel()->presetName();
    cell->itemSelected(VXPresetCellController::Rename);
    // The cell doesn't hand out the window it opens, so it is looked for among the application's
    // top-level widgets. Hidden ones are passed over, since a closed window can still be in that
    // list.
    auto* window = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* r = dynamic_cast<VXPresetCreationWindow*>(w); r && r->isVisible()) return r;
        return static_cast<VXPresetCreationWindow*>(nullptr);
    }();
    ASSERT_TRUE(window);
    // Three refusals: an empty name, the preset's present name and a name that another preset
    // holds. The window stays open after each of them, so the loop goes on using the same pointer.
    for (const std::string& bad : {std::string(), own, other}) {
        window->nameTextField()->setText(QString::fromStdString(bad));
        window->okAction();
        EXPECT_TRUE(window->isVisible()) << "'" << bad << "' is refused";
    }
    window->nameTextField()->setText("Harbour");
    window->okAction();
    EXPECT_FALSE(window->isVisible());
    // A cancelled window would close as well, so the service is asked whether the new name has
    // really been taken up.
    EXPECT_TRUE(VXPresetService::isPresetNameAlreadyTaken(std::string("Harbour")));
}

TEST_F(PresetsBar, OnlyPresetsOfTheContainersGroupsHaveAContextMenu) {
    const fs::path resources = fs::path(VX_SOURCE_DIR) / "Resources";
    // This test needs a shipped group, so the group list, the presets and their pictures are
    // brought into the test's own resources folder. The pack test above runs without them and
    // counts just its three packs.
    fs::copy_file(resources / "BundlePresetGroupInfo.plist", folders_.resources() / "BundlePresetGroupInfo.plist",
                  fs::copy_options::overwrite_existing);
    fs::copy(resources / "Presets", folders_.resources() / "Presets",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // copy_file doesn't create missing folders, so the target folder must exist before the
    // pictures are copied.
    fs::create_directories(folders_.resources() / "Images");
    for (const char* image : {"arrow_down", "arrow_down_on", "favorite_star", "favorite_star_on", "all_presets",
                              "favorite_preset", "custom_preset", "get_more_presets", "catg_essentials"})
        fs::copy_file(resources / "Images" / (std::string(image) + ".png"),
                      folders_.resources() / "Images" / (std::string(image) + ".png"));
    userPreset("Sky", 30);
    // Sends the event straight to the cell, with the same point in local and in global
    // coordinates. sendEvent returns after the cell has handled the event, so the popover can be
    // looked for at once.
    const auto rightClick = [](VXPresetCellController* cell) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), cell->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(cell, &event);
        return cell->contextMenu()->shownPopoverController() != nullptr;
    };

    // The shipped group lives in the bundle: right-click shows nothing, the more button selects.
    bar_->setPresetGroupIndex(4);
    ASSERT_FALSE(bar_->presets().empty());
    auto* shipped = bar_->cellForItem(0);
    ASSERT_TRUE(shipped);
    EXPECT_FALSE(shipped->editable());
    EXPECT_TRUE(shipped->moreButton()->icon().isNull()) << "no menu, no arrow";
    EXPECT_FALSE(rightClick(shipped));
    shipped->showMoreAction();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(bar_->collectionView()->grid()->selectedIndex(), std::optional<size_t>(0));
    EXPECT_FALSE(shipped->contextMenu()->shownPopoverController());

    // The user's own preset has one.
    bar_->setPresetGroupIndex(2);
    auto* own = bar_->cellForItem(0);
    ASSERT_TRUE(own && own->editable());
    EXPECT_FALSE(own->moreButton()->icon().isNull());
    // QIcon has no equality operator, so the star is drawn at 20 by 20 before and after the change
    // and the two images are compared.
    const QImage plainStar = own->favoriteButton()->icon().pixmap(20, 20).toImage();
    own->setIsFavorite(true);
    EXPECT_NE(own->favoriteButton()->icon().pixmap(20, 20).toImage(), plainStar) << "a favourite's star is filled";
    EXPECT_TRUE(rightClick(own));
    EXPECT_EQ(own->contextMenu()->items().size(), 7u);
    // Closed here so that the menu is not left open while the chooser is tested.
    own->contextMenu()->close();

    // The chooser's tiles show their pictures: the fixed tiles', the shipped group's from the
    // bundle and an installed pack's own icon.
    const fs::path pack = VXPresetGroup::containerPresetsFolder() / fs::path("Harbour");
    fs::create_directories(pack);
    vxtest::writePlist(pack / "PresetsInfo.plist", ns::Dictionary{{"GroupName", "Harbour"}});
    QImage icon(130, 90, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    // By the usual naming rule @2x marks two pixels to a point, so this picture of 130 by 90
    // pixels covers 65 by 45 points.
    ASSERT_TRUE(icon.save(QString::fromStdString((pack / "icon@2x.png").string())));
    VXPresetGroupSelectionController chooser;
    // Filled before its view is first loaded, as the bar does.
    chooser.reloadData();
    chooser.view()->resize(760, 326);
    // Sky adds no tile of its own: it is in the Custom group, which the fixed tile 2 stands for.
    // That leaves one pack, one shipped group and four fixed tiles.
    ASSERT_EQ(chooser.content().size(), 6u) << "Harbour, Essentials and the four fixed tiles";
    for (size_t i = 0; i < chooser.content().size(); ++i) {
        auto* tile = chooser.tileAtIndex(i);
        ASSERT_TRUE(tile) << i;
        // The label is found by its object name, so renaming that in the tile breaks this lookup.
        const auto* picture = tile->findChild<QLabel*>("groupImageView");
        ASSERT_TRUE(picture) << i;
        EXPECT_FALSE(picture->pixmap().isNull()) << tile->groupNameTextField()->text().toStdString();
    }
}

TEST_F(PresetsBar, AFailedExportIsShown) {
    userPreset("Sky", 30);
    bar_->setPresetGroupIndex(2);
    auto* cell = bar_->cellForItem(0);
    ASSERT_TRUE(cell);
    auto panels = std::make_shared<apptest::ScriptedSavePanels>();
    // Neither of the two folders exists, so the write fails whatever rights the user running the
    // test has. Read-only folders would not stop an administrator.
    panels->path = (folders_.root() / "missing" / "folder" / "Sky.vrp").string();
    auto previousPanels = ns::setSavePanelPresenter(panels);
    auto alerts = std::make_shared<ns::ScriptedAlertPresenter>(nullptr);
    auto previousAlerts = ns::setAlertPresenter(alerts);
    cell->itemSelected(VXPresetCellController::Export);
    // ASSERT rather than EXPECT, because front() on an empty vector is undefined.
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown.front().messageText, "The preset could not be exported.");
    // A good place exports without a word.
    panels->path = (folders_.root() / "Sky.vrp").string();
    cell->itemSelected(VXPresetCellController::Export);
    EXPECT_EQ(alerts->shown.size(), 1u);
    EXPECT_TRUE(fs::exists(folders_.root() / "Sky.vrp"));
    ns::setSavePanelPresenter(previousPanels);
    ns::setAlertPresenter(previousAlerts);
}

TEST_F(PresetsBar, TheGroupChooserStaysInANarrowWindowAndOnScreenAndPointsAtItsButton) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    // The popover needs a real window whose edges it can respect. setParent hides a widget, which
    // is why the bar is shown again afterwards.
    bar_->view()->setParent(&window);
    bar_->view()->move(0, 200);
    bar_->view()->show();
    // fits tells whether the window has room for the chooser. At 780 the panel must stay inside
    // the window. At 400 it can't, so just the screen's edges are checked.
    struct Case {
        int left, width;
        bool fits;
    } cases[] = {{screen.left() + 20, 780, true}, {screen.left() + 30, 400, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        window.setGeometry(c.left, screen.top() + 40, c.width, 400);
        window.show();
        ns::RunLoop::main().runUntilIdle();
        QTest::mouseClick(bar_->groupButton(), Qt::LeftButton);
        const auto& popover = bar_->presetGroupsPopoverController();
        ASSERT_TRUE(popover && popover->popoverWindow());
        const QRect panel = popover->popoverWindow()->frameGeometry();
        // The chooser is wider than the button's share of the window, so centred on the button it
        // would hang past the window's left edge, and past the screen's.
        ASSERT_GT(panel.width(), 2 * bar_->groupButton()->mapTo(&window, bar_->groupButton()->rect().center()).x());
        EXPECT_GE(panel.left(), screen.left());
        EXPECT_LE(panel.right(), screen.right());
        if (c.fits) {
            EXPECT_GE(panel.left(), window.geometry().left());
            EXPECT_LE(panel.right(), window.geometry().right());
        }
        const int button = bar_->groupButton()->mapToGlobal(bar_->groupButton()->rect().center()).x();
        ASSERT_TRUE(popover->arrowPosition());
        // The arrow's position counts from the panel's left edge, so adding the two gives a screen
        // coordinate like the button's. One pixel is allowed for rounding.
        EXPECT_NEAR(panel.left() + *popover->arrowPosition(), button, 1.0);
        // The same button closes what it opened, so the next case starts without a popover.
        QTest::mouseClick(bar_->groupButton(), Qt::LeftButton);
        ns::RunLoop::main().runUntilIdle();
        EXPECT_FALSE(bar_->presetGroupsPopoverController());
    }
    // The local window deletes its child widgets when it goes, while bar_ lives on until TearDown.
    // The view has to leave the window first.
    bar_->view()->setParent(nullptr);
}

TEST(PresetGroupChooser, FixedTilesComeLastUserGroupsNewestFirstAndTheHeightIsBounded) {
    vxtest::ScopedUserFolders folders;
    const auto group = [](const std::string& name, bool editable) {
        return VXPresetGroup::initWithDic(ns::Dictionary{{"Identifier", name}, {"Name", name}, {"Editable", editable}});
    };
    VXPresetGroupSelectionController chooser;
    // Custom is left out of groupsWithoutCustom because a fixed tile stands for it, so Old, New
    // and Shipped remain, in the order given. userGroups turns the editable ones round, newest
    // first.
    chooser.setGroups({group("Old", true), group("Custom", true), group("New", true), group("Shipped", false)});
    ASSERT_EQ(chooser.groupsWithoutCustom().size(), 3u);
    ASSERT_EQ(chooser.userGroups().size(), 2u);
    EXPECT_EQ(chooser.userGroups()[0]->name(), "New");
    EXPECT_EQ(chooser.userGroups()[1]->name(), "Old");
    EXPECT_EQ(chooser.bundleGroups().front()->name(), "Shipped");
    chooser.selectGroup("Custom");
    EXPECT_EQ(chooser.selectedIndex(), 2);
    // An unknown name leaves the selection where it was.
    chooser.selectGroup("nobody");
    EXPECT_EQ(chooser.selectedIndex(), 2);
    chooser.selectGroup("New");
    // The index follows groupsWithoutCustom, where New is entry 1, and not the order of the tiles,
    // where New comes first. So it is 4 + 1 = 5.
    EXPECT_EQ(chooser.selectedIndex(), 5) << "4 + its place among the groups without Custom";

    // The four fixed tiles take room too, so no groups still need one row of 143. A further row
    // adds 123: 6 groups give 143 + 123 = 266 and 11 give 266 + 123 = 389. 20 groups would need
    // more than the 300 allowed and are cut to it, but a limit of 100 doesn't push the height
    // below one row.
    struct Case {
        size_t groups;
        double maxHeight, expected;
    } cases[] = {{0, 1000, 143}, {0, 100, 143}, {1, 1000, 143}, {6, 1000, 266}, {11, 1000, 389}, {20, 300, 300}};
    for (const auto& c : cases)
        EXPECT_EQ(VXPresetGroupSelectionController::heightForGroupCount(c.groups, c.maxHeight), c.expected) << c.groups << " groups";
}

// The fade under the name ships for screens of scale 1 and 2, and the cell keeps both.
TEST(PresetCell, TheBottomShadowKeepsARasterForEachScale) {
    vxtest::ScopedUserFolders folders;
    // A link can't be made where something already exists, so the folder goes first. The link then
    // gives the cell the real pictures without copying them.
    fs::remove_all(folders.resources());
    fs::create_directory_symlink(fs::path(VX_SOURCE_DIR) / "Resources", folders.resources());
    std::unique_ptr<VXPresetCellController> cell(VXPresetCellController::cell());
    const imageio::NSImage& shadow = cell->bottomShadowImage();
    ASSERT_EQ(shadow.representations.size(), 2u);
    // The image's width is in points: the raster for scale 1 has as many pixels, and the one for
    // scale 2 has twice as many.
    EXPECT_EQ(shadow.representationForScale(1)->width, size_t(shadow.width));
    EXPECT_EQ(shadow.representationForScale(2)->width, size_t(2 * shadow.width));
    ASSERT_TRUE(cell->bottomShadowView());
    EXPECT_FALSE(cell->bottomShadowView()->pixmap().isNull());
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, so a shadow that
    // ends flush with the cell gives kHeight - 1.
    EXPECT_EQ(cell->bottomShadowView()->geometry().bottom(), VXPresetCellController::kHeight - 1);
}

}  // namespace
