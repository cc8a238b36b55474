// The look-up-table panel: its recent files, the menu's previews in temporary history and the
// open panel, over a history that restores the table parameter it saved.
#include "Toolbar/PanelFixture.h"

#include <fstream>
#include <map>

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXLUTMappingEffectViewController/VXLUTMappingEffectViewController.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/OpenPanel.h"
#include "Platform/AppKit/Qt/SavePanel.h"
#include "Platform/Foundation/Bundle.h"
#include "VXCore/Categories/NSFileManager+ContainerDirectory.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXSharedClasses/VXASuperMenu.h"

namespace {

using namespace paneltest;
namespace fs = std::filesystem;

// Keeps the table parameter's data with each saved state and puts it back on restore.
struct TableHistory : VXHistoryManagerDelegate {
    // Weak, so the history's delegate does not keep the parameter alive. Once the parameter is
    // gone, a save records no state and a restore changes nothing.
    std::weak_ptr<VXIPParameter> texture;
    std::map<std::string, std::pair<VXIPParameter::OptionalData, uint64_t>> states;
    // Stores the data together with its type under the history's identifier and hands the same
    // identifier back as the hash, so each saved state stays distinct even when the data is equal.
    void historyManagerSaveStateForHistoryWithUUID(VXHistoryManager&, const std::string& uuid, const SaveHandler& h) override {
        if (auto p = texture.lock()) states[uuid] = {p->optionalData(), p->optionalDataType()};
        if (h) h(ns::Dictionary{{"Hash", uuid}});
    }
    // An identifier that was never saved leaves the parameter as it is, and the handler is still
    // told true.
    void historyManagerRestoreStateForUUID(VXHistoryManager&, const std::string& uuid, const RestoreHandler& h) override {
        const auto it = states.find(uuid);
        if (auto p = texture.lock(); p && it != states.end()) p->setOptionalData(it->second.first, it->second.second);
        h(true);
    }
    void historyManagerRemoveStateForUUID(VXHistoryManager&, const std::string& uuid) override { states.erase(uuid); }
};

// The panel with its surroundings replaced for the time of one test: files in a folder named after
// the process, so that parallel runs do not meet, a recording alert presenter, and a history whose
// restores really bring the table back. The members are initialized in order, so the effect is
// added to a panel that already exists.
struct LUTPanel {
    fs::path folder = fs::temp_directory_path() / ("lut-panel-" + std::to_string(::getpid()));
    Panel panel;
    std::shared_ptr<TableHistory> saver = std::make_shared<TableHistory>();
    std::shared_ptr<VXIPEffect> effect = panel.addEffect("VEXALUTMappingEffect", ns::Dictionary{});
    std::shared_ptr<VXLUTMappingEffectViewController> view = std::make_shared<VXLUTMappingEffectViewController>();
    std::shared_ptr<ns::ScriptedAlertPresenter> alerts = std::make_shared<ns::ScriptedAlertPresenter>(nullptr);
    // Swaps the presenter as the member is initialized and keeps the old one, which the destructor
    // puts back.
    std::shared_ptr<ns::AlertPresenter> previousAlerts = ns::setAlertPresenter(alerts);

    LUTPanel() {
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The container is set before the path of the recent files list is asked for. Removing
        // that list makes each test start with no recent files.
        NSFileManagerContainerDirectory::configureWithContainerIdentifier("group.luts");
        fs::remove(VXLUTMappingEffectViewController::recentLutPlistPath());
        // The saver gets its parameter before it becomes the delegate, so the first state saved
        // already holds the table's data.
        saver->texture = texture();
        panel.processor->history->setDelegate(saver);
        auto model = std::make_shared<VXEffectViewModel>(panel.document);
        model->setLayer(panel.layer);
        model->setEffect(effect);
        view->setViewModel(model);
        view->view()->show();
        ns::RunLoop::main().runUntilIdle();
    }
    ~LUTPanel() {
        ns::setAlertPresenter(previousAlerts);
        NSFileManagerContainerDirectory::configureWithContainerIdentifier("");
        fs::remove_all(folder);
    }
    std::shared_ptr<VXIPParameter> texture() const { return parameterOf(effect, "Texture"); }
    // Writes a table of size 2, which needs 2 x 2 x 2 = 8 rows, here with red changing fastest and
    // each colour mapped to itself. The temporary stream closes at the end of its statement, so
    // the file is complete when the path is returned. A folder within the name has to exist
    // already, as the stream does not create it.
    std::string file(const std::string& name) const {
        const fs::path path = folder / name;
        std::ofstream(path) << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
        return path.string();
    }
    // Reads the path from the parameter and not from the panel, so it shows what the effect really
    // uses. No data, data that is not a dictionary and a missing key each give an empty string.
    std::string chosenPath() const {
        const auto& data = texture()->optionalData();
        const ns::Value* v = data && data->asDictionary() ? ns::find(*data->asDictionary(), VXParameterOptionalDataPathKey) : nullptr;
        return v ? v->stringValue() : std::string();
    }
    // The last entry of that title: a built-in table that is also recent is listed twice.
    std::shared_ptr<VXSuperMenuItem> itemTitled(const QString& title) {
        std::shared_ptr<VXSuperMenuItem> found;
        for (const auto& item : view->chooseLutMenu()->items())
            if (item->title() == title) found = item;
        return found;
    }
    // The undoable steps (a saved current state on top is none).
    uint64_t steps() const { return panel.processor->history->currentLevelOfHistory(); }
};

// Choosing 0, 1, 0 leaves 0, 1: a path chosen again moves to the front instead of being listed
// twice. Adding 2 to 5 makes 5, 4, 3, 2, 0, so table 1 falls out as the oldest although it was
// first chosen after table 0.
TEST(LUTPanel, RecentFilesKeepFiveUniquePathsNewestFirstAndDropDeletedOnes) {
    LUTPanel p;
    EXPECT_EQ(p.view->chooseLutButton()->text(), QString("Choose LUT"));
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i) files.push_back(p.file("table" + std::to_string(i) + ".cube"));
    EXPECT_TRUE(p.view->selectLutWithPath(files[0]));
    EXPECT_TRUE(p.view->selectLutWithPath(files[1]));
    EXPECT_TRUE(p.view->selectLutWithPath(files[0]));
    EXPECT_EQ(VXLUTMappingEffectViewController::recentLutPaths(), (std::vector<std::string>{files[0], files[1]}));
    EXPECT_EQ(p.view->chooseLutButton()->text(), QString("table0"));
    EXPECT_EQ(p.chosenPath(), files[0]);
    for (int i = 2; i < 6; ++i) p.view->selectLutWithPath(files[std::size_t(i)]);
    const auto recents = VXLUTMappingEffectViewController::recentLutPaths();
    ASSERT_EQ(recents.size(), 5u);
    EXPECT_EQ(recents.front(), files[5]);
    EXPECT_EQ(std::find(recents.begin(), recents.end(), files[1]), recents.end());
    // A file deleted on disk leaves at the next menu.
    fs::remove(files[3]);
    // Asking for the menu is what drops the deleted file from the list, so this comes before the
    // count, which then goes from 5 to 4.
    EXPECT_TRUE(p.itemTitled("table4"));
    EXPECT_FALSE(p.itemTitled("table3"));
    EXPECT_EQ(VXLUTMappingEffectViewController::recentLutPaths().size(), 4u);
}

// The copy has to succeed before anything else changes. When it fails, the table, the title, the
// selected path, the recent files and the history stay as they were, and a single alert is shown.
TEST(LUTPanel, AFileThatCannotBeCopiedKeepsTheTableTitleAndRecentsAndTellsTheUser) {
    LUTPanel p;
    const std::string good = p.file("good.cube");
    ASSERT_TRUE(p.view->selectLutWithPath(good));
    const auto steps = p.steps();
    EXPECT_FALSE(p.view->selectLutWithPath((p.folder / "missing.cube").string()));
    EXPECT_EQ(p.chosenPath(), good);
    EXPECT_EQ(p.view->chooseLutButton()->text(), QString("good"));
    EXPECT_EQ(p.view->selectedLutPath(), good);
    EXPECT_EQ(VXLUTMappingEffectViewController::recentLutPaths(), std::vector<std::string>{good});
    EXPECT_EQ(p.steps(), steps);
    ASSERT_EQ(p.alerts->shown.size(), 1u);
}

TEST(LUTPanel, HoveringPreviewsInTemporaryHistoryClosingRestoresAndAClickKeepsOne) {
    LUTPanel p;
    const auto bundled = VXLUTMappingEffectViewController::bundleLutPaths();
    ASSERT_GE(bundled.size(), 2u);
    const std::string before = p.file("before.cube");
    ASSERT_TRUE(p.view->selectLutWithPath(before));
    // Lets the first choice finish its history step before the steps are counted.
    ns::RunLoop::main().runUntilIdle();
    const auto steps = p.steps();
    const auto menu = p.view->chooseLutMenu();  // a choice drops the panel's menu; the shown one lives on
    // Menu entries carry the file's name without folder and extension, so the titles are derived
    // from the bundled paths in the same way.
    const auto first = p.itemTitled(QString::fromStdString(fs::path(bundled[0]).stem().string()));
    const auto second = p.itemTitled(QString::fromStdString(fs::path(bundled[1]).stem().string()));
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(menu->settings()->applyOnMouseOver);
    // As the menu does it: shown, the pointer resting on two entries, closed without a choice.
    menu->showCallback();
    first->highlight();
    // The preview reaches the parameter as soon as the entry is highlighted; the run loop is
    // turned only afterwards.
    EXPECT_EQ(p.chosenPath(), bundled[0]);
    ns::RunLoop::main().runUntilIdle();
    second->highlight();
    EXPECT_EQ(p.chosenPath(), bundled[1]);
    ns::RunLoop::main().runUntilIdle();
    menu->closeCallback();
    ns::RunLoop::main().runUntilIdle();
    // The earlier table comes back through the history's restore, which is why the fixture needs a
    // delegate that saves the parameter's data. The two previews leave neither a step nor a recent
    // file.
    EXPECT_EQ(p.chosenPath(), before);
    EXPECT_EQ(p.steps(), steps);
    EXPECT_EQ(VXLUTMappingEffectViewController::recentLutPaths(), std::vector<std::string>{before});
    // Again, and a click on the second: one step, the table kept and marked, a recent file.
    // Only the entry clicked is rested on, as a quick pointer does.
    menu->showCallback();
    second->highlight();
    ns::RunLoop::main().runUntilIdle();
    // The order of a real click: the preview is told that the choice applies, the item's action
    // runs, then the menu closes. The close must not restore the earlier table this time.
    menu->applyCallback(*second);
    second->perform();
    menu->closeCallback();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(p.chosenPath(), bundled[1]);
    EXPECT_EQ(p.steps(), steps + 1);
    EXPECT_EQ(p.view->selectedLutPath(), bundled[1]);
    // The table was chosen from its built-in entry, so it does not count as a recent selection,
    // even though it now heads the recent files.
    EXPECT_FALSE(p.view->recentLutSelected());
    EXPECT_EQ(p.itemTitled(second->title())->state(), 1);
    EXPECT_EQ(VXLUTMappingEffectViewController::recentLutPaths().front(), bundled[1]);
}

TEST(LUTPanel, TheOpenPanelOffersTheTableTypesAndStartsInTheLastFolder) {
    LUTPanel p;
    auto panel = std::make_shared<ScriptedOpenPanel>();
    const auto previous = ns::setOpenPanelPresenter(panel);
    // The folder is made first, since file() writes into it but does not create it.
    fs::create_directories(p.folder / "looks");
    const std::string chosen = p.file("looks/film.3dl");
    // One answer for two requests: the first gets the file, the second finds none left and counts
    // as cancelled.
    panel->answers = {chosen};
    p.view->loadLutFileAction();
    p.view->loadLutFileAction();  // cancelled
    // Put back before the checks, so that an assertion which ends the test early cannot leave the
    // scripted panel in place for later tests.
    ns::setOpenPanelPresenter(previous);
    ASSERT_EQ(panel->asked.size(), 2u);
    EXPECT_EQ(panel->asked[0].allowedFileTypes, (std::vector<std::string>{"cube", "3dl", "look", "csp"}));
    EXPECT_FALSE(panel->asked[0].allowsMultipleSelection);
    EXPECT_FALSE(panel->asked[0].canChooseDirectories);
    // The second request starts in the folder of the file chosen in the first, here "looks".
    EXPECT_EQ(panel->asked[1].directory, (p.folder / "looks").string());
    EXPECT_EQ(p.chosenPath(), chosen);
    // A file loaded from disk is marked as a recent entry, unlike a table picked from the built-in
    // ones.
    EXPECT_TRUE(p.view->recentLutSelected());
    EXPECT_EQ(p.view->chooseLutButton()->text(), QString("film"));
    // A reset of the effect's parameters leaves no entry marked.
    p.effect->resetParams();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(p.view->selectedLutPath().empty());
}

}  // namespace
