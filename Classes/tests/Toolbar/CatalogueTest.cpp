// The filter catalogue and its row cells over the engine's processor and the shipped catalogue:
// sections and menu, the search, the develop filter, the keys and transitions that hide it, and
// the cells' recent list, favourites, limit and notification.
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <filesystem>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListViewController/VXAdjustListViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectSelectionPopover/VXEffectSelectionCellController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectSelectionPopover/VXEffectSelectionController.h"
#include "Classes/Common/Views/VXBlurView.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/tests/support/EngineDocument.h"
#include "Platform/Foundation/PropertyList.h"
#include "VXCore/Categories/NSFileManager+ContainerDirectory.h"
#include "VXCore/Settings/VXLayerSettings.h"
#include "VXSharedClasses/VXASuperMenu.h"

namespace {

namespace fs = std::filesystem;

// Puts a shown catalogue over the engine's document. The recent and favourite lists live in a
// container folder and a static cache, which the fixture handles around each test so that one
// test's choices do not reach the next.
class Catalogue : public apptest::EngineDocument {
protected:
    void SetUp() override {
        EngineDocument::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked here before document_ is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // The container must be named before the catalogue is made, because the files for recents
        // and favourites are located through it.
        NSFileManagerContainerDirectory::configureWithContainerIdentifier("group.test.catalogue");
        VXEffectSelectionController::resetRecentItemsCache();
        catalogue = std::make_shared<VXEffectSelectionController>();
        catalogue->setMainModel(document_);
        ASSERT_TRUE(catalogue->view());
        catalogue->view()->resize(260, 600);
        catalogue->view()->show();
    }
    void TearDown() override {
        // The catalogue refers to the document, so it is released before the base class takes the
        // document down. This also runs after an early return from SetUp, where resetting an empty
        // pointer does nothing.
        catalogue.reset();
        VXEffectSelectionController::resetRecentItemsCache();
        EngineDocument::TearDown();
    }
    // Calls the change handler itself after setting the text, so the filtering has run by the time
    // this returns.
    void search(const QString& text) {
        catalogue->searchField()->setText(text);
        catalogue->searchFieldTextDidChange(catalogue->searchField());
    }
    // Expects each entry to be a dictionary with a Name; the dictionary pointer is used without a
    // check.
    std::vector<std::string> names(const ns::Array& entries) const {
        std::vector<std::string> out;
        for (const ns::Value& e : entries) out.push_back(e.asDictionary()->at("Name").stringValue());
        return out;
    }
    // Builds a row cell the way the catalogue would, but outside its list, so a test can add any
    // filter by identifier. An identifier the catalogue does not know serves as its own name.
    std::shared_ptr<VXEffectSelectionCellController> cellFor(const std::string& identifier) {
        auto cell = std::make_shared<VXEffectSelectionCellController>();
        cell->setMainModel(document_);
        cell->setMainPopoverController(catalogue);
        cell->setLayerIdentifier(identifier);
        cell->setItemName(catalogue->adjustmentLayerNameForIdentifier(identifier).value_or(identifier));
        return cell;
    }
    // Reads the property list from disk and not from the cache, so it shows what was really saved.
    // A missing file and one that holds no array both come back as an empty list.
    static ns::Array fileList(const std::string& name) {
        const auto v = ns::PropertyListSerialization::propertyListWithContentsOfFile(VXEffectSelectionController::plistPathForName(name));
        return v && v->asArray() ? *v->asArray() : ns::Array{};
    }
    std::shared_ptr<VXEffectSelectionController> catalogue;
};

// Checks sections, group menu and rows together, then switches the develop flag on and off and
// expects the sections to follow at once.
TEST_F(Catalogue, AllHasFiveSectionsUntilTheDevelopFlagAddsTwo) {
    ASSERT_EQ(catalogue->categoriesForAll().size(), 5u);
    EXPECT_EQ(catalogue->filteredFiltersForAll().size(), 5u);
    EXPECT_EQ(catalogue->headerTitleOfRow(0), "Essential");
    // The first header is lower than headerHeightWithDelimiter() by twice the gap between
    // delimiter and title.
    EXPECT_EQ(catalogue->heightOfRow(0), VXEffectSelectionController::headerHeightWithDelimiter() -
                                             2 * VXFiltersCatalogSectionHeaderController::kDelimiterToTitle);
    ASSERT_TRUE(catalogue->groupsMenu());
    const auto& items = catalogue->groupsMenu()->items();
    // Three entries, a separator at index 3 and the five categories make 9. The develop flag adds
    // two categories, which gives the 11 expected below.
    ASSERT_EQ(items.size(), 9u);
    EXPECT_TRUE(items[3]->isSeparatorItem());
    EXPECT_EQ(items.back()->title(), "Utility");
    EXPECT_EQ(items[0]->state(), 1) << "All is marked";

    // A filter of two categories has a row in each section.
    std::size_t vignettes = 0;
    for (std::size_t row = 0; row < catalogue->numberOfRows(); ++row) {
        // Rows that are section headers have no entry and give null, so they are left out of both
        // checks.
        const ns::Dictionary* e = catalogue->entryOfRow(row);
        if (e && e->at("Identifier").stringValue() == "VignetteAdjustmentLayer") ++vignettes;
        if (e) {
            EXPECT_TRUE(catalogue->viewForRow(row)) << row;
        }
    }
    EXPECT_EQ(vignettes, 2u);

    auto state = document_->appState();
    state->debugModel()->setShowDevelopFilters(true);
    EXPECT_EQ(catalogue->categoriesForAll().size(), 7u);
    ASSERT_TRUE(catalogue->groupsMenu());
    // The menu is asked for again instead of being read through items, which refers to the list
    // from before the flag changed.
    EXPECT_EQ(catalogue->groupsMenu()->items().size(), 11u);
    EXPECT_EQ(catalogue->groupsMenu()->items().back()->title(), "Develop");
    state->debugModel()->setShowDevelopFilters(false);
    EXPECT_EQ(catalogue->categoriesForAll().size(), 5u);
}

TEST_F(Catalogue, PhraseMatchesComeFirstAndHeadersStay) {
    const ns::Array entries = {ns::Dictionary{{"Identifier", ns::Value("a")}, {"Name", ns::Value("Tone Colour")}},
                               ns::Dictionary{{"Identifier", ns::Value("b")}, {"Name", ns::Value("Plain")},
                                              {"InfoDescription", ns::Value("Colour tone of it")}},
                               ns::Dictionary{{"Identifier", ns::Value("c")}, {"Name", ns::Value("Other")}}};
    // Capitals, the run of spaces and the trailing space must not matter, so this is a search for
    // "colour tone". Plain has that phrase in its description and comes first, Tone Colour has
    // both words in the other order and comes second, and Other has neither.
    catalogue->searchField()->setText("COLOUR   tone ");
    EXPECT_EQ(names(catalogue->filteredArrayUsingSearchField(entries)), (std::vector<std::string>{"Plain", "Tone Colour"}));
    catalogue->searchField()->setText("");
    // Without search text the entries come back unfiltered.
    EXPECT_EQ(catalogue->filteredArrayUsingSearchField(entries).size(), 3u);

    search("no filter is called this");
    EXPECT_EQ(catalogue->numberOfRows(), 5u) << "the section headers stay";
    // Starts from a single category, to show that typing a search goes back to All and looks
    // through every section.
    catalogue->selectFiltersCategory(VXEffectSelectionController::Utility);
    search("blur");
    EXPECT_EQ(catalogue->selectedFiltersCategory(), uint64_t(VXEffectSelectionController::All));
    // Five rows would be the headers alone, so more than five means at least one filter was found.
    EXPECT_GT(catalogue->numberOfRows(), 5u);
}

// The develop entry is offered only while the develop flag is on and no visible develop layer
// exists. The test goes through the flag off, the flag on, a develop layer added, that layer
// hidden, and the layer brought back.
TEST_F(Catalogue, TheDevelopEntryIsMissingWhileAVisibleDevelopLayerExistsOrTheDevelopFiltersAreOff) {
    // Looks through the filtered sections anew at every call, so it reports the list as it stands
    // at that moment.
    const auto hasDevelop = [&] {
        for (const ns::Array& s : catalogue->filteredFiltersForAll())
            for (const ns::Value& e : s)
                if (e.asDictionary()->at("Identifier").stringValue() == "DevelopAdjustmentLayer") return true;
        return false;
    };
    catalogue->applySearchStringIfExists();
    ASSERT_FALSE(hasDevelop()) << "the develop filters are off";
    auto debug = document_->appState()->debugModel();
    debug->setShowDevelopFilters(true);
    ASSERT_TRUE(hasDevelop());
    auto layer = processor_->activeLayer();
    auto develop = cellFor("DevelopAdjustmentLayer")->addAdjustmentLayerAndClosePopover(true);
    ASSERT_TRUE(develop);
    EXPECT_EQ(layer->subLayers().front(), develop) << "a new develop layer goes first";
    cellFor("ExposureAdjustmentLayer")->addAdjustmentLayerAndClosePopover(true);
    EXPECT_EQ(layer->subLayers().back()->identifier(), "ExposureAdjustmentLayer") << "any other filter goes last";
    // The catalogue hears of layer changes through the run loop, so pending work has to be run
    // before the list is looked at again. The same holds after the layer is hidden.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(hasDevelop());
    develop->setHidden(true);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(hasDevelop());
    // Taken while the develop layer is hidden, to prove that choosing Develop again reuses that
    // layer: the same pointer comes back and the number of sublayers stays.
    const std::size_t count = layer->subLayers().size();
    EXPECT_EQ(cellFor("DevelopAdjustmentLayer")->addAdjustmentLayerAndClosePopover(true), develop);
    EXPECT_FALSE(develop->hidden()) << "the hidden develop layer is shown again";
    EXPECT_EQ(layer->subLayers().size(), count);
    debug->setShowDevelopFilters(false);
}

// Tries the ways to close the catalogue: two keys in the search field, and a mode transition,
// whose effect depends on the mode it starts from.
TEST_F(Catalogue, EscCommandLAndTransitionsFromOtherModesHideIt) {
    auto state = document_->appState();
    state->forceTransit(VXModeHand);
    // Makes the catalogue visible and reads the state back, so each key press starts from an open
    // catalogue and a hide cannot be left over from the key before.
    const auto shown = [&] {
        state->setFilterCatalogVisible(true);
        return state->isFilterCatalogVisible();
    };
    ASSERT_TRUE(shown());
    QTest::keyClick(catalogue->searchField(), Qt::Key_Escape);
    EXPECT_FALSE(state->isFilterCatalogVisible());
    ASSERT_TRUE(shown());
    QTest::keyClick(catalogue->searchField(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(state->isFilterCatalogVisible());
    ASSERT_TRUE(shown());
    QTest::keyClick(catalogue->searchField(), Qt::Key_A);
    EXPECT_TRUE(state->isFilterCatalogVisible()) << "other keys are typed";

    // forceTransit sets the mode to come from and transitStart begins the move to the next one.
    // Both halves check the same call and differ in where it starts.
    state->forceTransit(VXModePipette);
    state->transitStart(VXModeHand);
    // Runs what the transition has queued before the check; without it, a hide that comes late
    // would go unnoticed here.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(state->isFilterCatalogVisible()) << "a transition from the pipette keeps the catalogue";
    state->forceTransit(VXModeHand);
    state->transitStart(VXModeBrush);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(state->isFilterCatalogVisible()) << "one from the hand tool hides it";
}

// Opens the tooltip for one filter and follows it to the picture on screen.
TEST_F(Catalogue, TheTooltipShowsTheFiltersPictureOverAnOpaqueGreyPanel) {
    // Nothing blurs behind a panel here: the catalogue draws its own grey.
    ASSERT_TRUE(catalogue->popoverView());
    EXPECT_EQ(catalogue->popoverView()->backgroundColor(), QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.95f));
    // The picture is looked up in the test's own resources folder, so the shipped file is copied
    // there first. An existing copy is simply replaced.
    const fs::path images = folders_.resources() / "Images";
    fs::create_directories(images);
    fs::copy_file(fs::path(VX_SOURCE_DIR) / "Resources" / "Images" / "Exposure_after.png", images / "Exposure_after.png",
                  fs::copy_options::overwrite_existing);
    // The button is a toggle, so clicking it while pushed would switch the tooltip off.
    if (!catalogue->tooltipBtn()->isPushed()) catalogue->tooltipBtn()->click();
    // Cells come into being when their row's view is asked for. Going through all rows makes sure
    // the lookup by identifier has a cell to find.
    for (std::size_t row = 0; row < catalogue->numberOfRows(); ++row) catalogue->viewForRow(row);
    auto* cell = catalogue->effectSelectionCellControllForLayerIdentifier("ExposureAdjustmentLayer");
    ASSERT_TRUE(cell);
    catalogue->selectCell(cell, "ExposureAdjustmentLayer");
    ASSERT_TRUE(catalogue->tooltipContainer()->isVisible());
    EXPECT_EQ(catalogue->tooltipTitleLabel()->text(), "EXPOSURE");
    // Asks whether the picture would show inside its container, which is a matter of its own
    // hidden flag and not of the window around it.
    ASSERT_TRUE(catalogue->tooltipImageView()->isVisibleTo(catalogue->tooltipContainer()));
    const QPixmap shown = catalogue->tooltipImageView()->pixmap();
    EXPECT_EQ(shown.size(), QSize(180, 120)) << "the shipped picture, at the tooltip's size";
}

// Adds one filter more than the recent list holds, then pushes and releases a favourite star, and
// last makes saving fail. Lists in memory are compared with the files on disk along the way.
TEST_F(Catalogue, CellsKeepFifteenRecentsAndTheFavouritesFile) {
    std::vector<std::string> ids;
    for (const ns::Value& e : catalogue->allAdjLayers()) {
        // Develop is left out because choosing it can bring back an existing layer instead of
        // adding one, which would upset the count of announcements.
        const std::string id = e.asDictionary()->at("Identifier").stringValue();
        if (id != "DevelopAdjustmentLayer" && ids.size() < 16) ids.push_back(id);
    }
    ASSERT_EQ(ids.size(), 16u);
    std::vector<std::shared_ptr<VXIPLayer>> announced;
    // The observation is kept in a variable so that it lasts through the additions. It names the
    // active layer as sender, so additions to other layers are not recorded.
    ns::Observation heard = ns::NotificationCenter::defaultCenter().addObserver(
        VXLayerDidAddAdjustLayerNotification, static_cast<const VXIPLayer*>(processor_->activeLayer().get()),
        [&](const ns::Notification& n) { announced.push_back(n.userInfo.at(kVXEffectSelectionAddedLayer).objectAs<VXIPLayer>()); });
    for (const auto& id : ids) ASSERT_TRUE(cellFor(id)->addAdjustmentLayerAndClosePopover(true)) << id;
    ASSERT_EQ(announced.size(), 16u);
    EXPECT_EQ(announced.back()->identifier(), ids.back());
    const ns::Array recents = VXEffectSelectionController::getRecentItems();
    // Newest first: after adding ids[0] to ids[15], the list runs from ids[15] down to ids[1], and
    // ids[0] has fallen off the end.
    ASSERT_EQ(recents.size(), 15u);
    EXPECT_EQ(recents.front().asDictionary()->at("Identifier").stringValue(), ids.back());
    EXPECT_EQ(recents.back().asDictionary()->at("Identifier").stringValue(), ids[1]) << "the oldest dropped";
    EXPECT_EQ(fileList("Recents"), recents);
    EXPECT_TRUE(fs::exists(fs::path(*NSFileManagerContainerDirectory::containerDirectory()) / "Recents" / "Recents.plist"));
    // ids[5] is already in the list. Adding it again moves it to the front without a second entry,
    // so the length stays at 15.
    cellFor(ids[5])->addAdjustmentLayerAndClosePopover(true);
    EXPECT_EQ(VXEffectSelectionController::getRecentItems().front().asDictionary()->at("Identifier").stringValue(), ids[5]);
    EXPECT_EQ(VXEffectSelectionController::getRecentItems().size(), 15u);

    // Favourites: pushing the star appends and colours the name, releasing removes.
    auto cell = cellFor("ExposureAdjustmentLayer");
    // The star button belongs to the cell's view, which has to be created before the button is
    // clicked.
    ASSERT_TRUE(cell->view());
    QTest::mouseClick(cell->btnFavorite(), Qt::LeftButton);
    ASSERT_EQ(fileList("Favorites").size(), 1u);
    EXPECT_EQ(fileList("Favorites")[0].asDictionary()->at("Name").stringValue(), "Exposure");
    EXPECT_EQ(cell->nameColor(), QColor(255, 137, 24));
    QTest::mouseClick(cell->btnFavorite(), Qt::LeftButton);
    EXPECT_TRUE(fileList("Favorites").empty());

    // A failed write is logged and keeps the list.
    catalogue->setFavoriteItems({ns::Dictionary{{"Identifier", ns::Value("x")}, {"Name", ns::Value("X")}}});
    // A folder in the place of the file makes the write fail whatever rights the test runs with,
    // which removing write permission would not do for a privileged user.
    const std::string path = VXEffectSelectionController::plistPathForName("Favorites");
    fs::remove(path);
    fs::create_directory(path);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(catalogue->setFavoriteItems({}));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(" to " + path), std::string::npos) << log;
    // The call asked for an empty list but could not save it, so the one favourite from before is
    // still in memory and agrees with the last good save.
    EXPECT_EQ(catalogue->favorites().size(), 1u);
}

// A limit of the test's own.
struct TwoFilters : VXLayerSettingsProtocol {
    // Well above what the test adds, so the filter limit of 2 is the one that is reached.
    uint64_t maxLayersCount() const override { return 10; }
    uint64_t maxFiltersCount() const override { return 2; }
};

// Uses real mouse events on a cell, first with room for one more filter and then at the limit,
// where the cell has to be disabled and ignore presses until a filter is removed.
TEST_F(Catalogue, AtTheFilterLimitACellAddsNothingAndADoubleClickAddsOnce) {
    processor_->setLayerSettings(std::make_shared<TwoFilters>());
    auto layer = processor_->activeLayer();
    // Later counts are relative to this, so the test does not depend on how many sublayers the
    // document starts with.
    const std::size_t before = layer->subLayers().size();
    auto cell = cellFor("ContrastAdjustmentLayer");
    // The cell gets a size and is shown first, so that its centre is a point the mouse events can
    // really hit.
    cell->view()->resize(240, 24);
    cell->view()->show();
    const QPoint centre = cell->view()->rect().center();
    // Click, double click and release reach the cell one after another, as from an impatient user.
    // Together they may add a single filter, which is the before + 1 below.
    QTest::mouseClick(cell->view(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(cell->view(), Qt::LeftButton, {}, centre);
    QTest::mouseRelease(cell->view(), Qt::LeftButton, {}, centre);
    ns::RunLoop::main().runUntilIdle();
    ASSERT_EQ(layer->subLayers().size(), before + 1);
    while (processor_->canAddNewFilters()) cellFor("SharpenAdjustmentLayer")->addAdjustmentLayerAndClosePopover(true);
    // The cell learns through the run loop that the limit has been reached, so enabled() is asked
    // after it has run.
    ns::RunLoop::main().runUntilIdle();
    const std::size_t full = layer->subLayers().size();
    EXPECT_FALSE(cell->enabled());
    QTest::mouseClick(cell->view(), Qt::LeftButton, {}, centre);
    // Calls the press handler directly, past the mouse handling, so the limit has to hold inside
    // the handler as well.
    cell->backgroundPressed(1);
    EXPECT_EQ(layer->subLayers().size(), full);
    // Taking one filter out leaves room below the limit again, and the cell becomes enabled
    // without being rebuilt.
    layer->removeLayer(layer->subLayers().back());
    ns::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(cell->enabled()) << "removing a filter enables the cells again";
}

}  // namespace
