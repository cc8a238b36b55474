/*
 * Exercises the main menu's validation, rebuilding and action routing against a fake document
 * whose layers, validator answers and menu contents are set by hand. The fixture installs a
 * document controller as the application's delegate, so the menu controller under test reaches the
 * document's state, validator and reaction without being handed them. A test usually builds a
 * small menu tree, changes the mode or the layer, calls validateMenuItem, menuNeedsUpdate or
 * performAction, and reads back what was written to the items or recorded by the stubs. Some tests
 * take the same road from Qt's side, by emitting aboutToShow and triggering actions. Plug-in mode,
 * bundle path and application delegate are process-wide, so set-up and tear-down both put them
 * into a known state.
 */
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/VXVelmoraBatchProcessing.h"

#include "Classes/Application/UserStories/Main/Controllers/VXMainMenuBar.h"
#include "Classes/Application/UserStories/Main/Controllers/VXMainMenuController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController/VXColorSelectionMenu.h"
#include "Classes/Application/UserStories/VXCorDocumentController.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Common/VXMainMenuMainModelProtocol.h"
#include "Classes/Service/Services/VXMenu.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXMenuTags.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "HelperProjects/VXPSPluginLauncher/VXPSPluginsHelper.h"
#include "Platform/AppKit/Event.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXServices/Qt/VXAbstractMenuItem.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "support/FakeKeyDocument.h"

namespace fs = std::filesystem;
using MC = VXMainMenuController;

namespace {

// The Command bit of the event modifier flags. One test compares a whole mask with it for
// equality, so an extra modifier such as Shift would fail there.
constexpr uint64_t kCommand = 0x100000;

// A layer reduced to the two properties the menu rules are tested on: adjustment goes through the
// base class's setter, raw through an override.
struct TestLayer : VXIPLayer {
    TestLayer(bool adjustment, bool raw) : VXIPLayer(nullptr), raw_(raw) { setIsAdjustmentLayer(adjustment); }
    bool isRaw() const override { return raw_; }
    bool raw_;
};

// Hands back whatever layers a test assigns. The members are independent: nothing keeps active,
// edited or initial in step with all, so a test that needs a consistent stack must set each one.
struct Processor : VXImageProcessorProtocol {
    std::vector<std::shared_ptr<VXIPLayer>> all;
    std::shared_ptr<VXIPLayer> active, edited, initial;
    std::vector<std::shared_ptr<VXIPLayer>> layers() const override { return all; }
    std::shared_ptr<VXIPLayer> initialLayer() const override { return initial; }
    std::shared_ptr<VXIPLayer> activeLayer() const override { return active; }
    std::shared_ptr<VXIPLayer> editedLayer() const override { return edited; }
    void childDidChangeState(const void*, const ns::Dictionary&) override {}
    std::shared_ptr<VXHistoryManagerProtocol> historyManager() const override { return nullptr; }
    std::string fullName() const override { return {}; }
    void moveLayer(const std::shared_ptr<VXIPLayer>&, std::size_t) override {}
};

// Answers what the test scripts; everything else visible, enabled, untitled.
struct ScriptedValidator : VXUIValidatorProtocol {
    // Keyed by mark, the number a VXUIId identifier resolves to. In the tests below 114 is
    // VXUIIdBatch, 134 is VXUIIdUndo and 135 is VXUIIdRedo.
    std::set<int64_t> hidden, disabled;
    std::map<int64_t, std::string> titles, keys;
    bool hiddenMark(int64_t m) override { return hidden.count(m) > 0; }
    // The overloads with a mode or an object drop the extra argument, so a scripted answer holds
    // whichever overload the controller calls and whatever the mode is.
    bool hiddenMark(int64_t m, uint64_t) override { return hiddenMark(m); }
    bool enabledMark(int64_t m) override { return !disabled.count(m); }
    bool enabledMark(int64_t m, const ns::Value&) override { return enabledMark(m); }
    bool enabledMark(int64_t m, uint64_t, const ns::Value&) override { return enabledMark(m); }
    bool changeModeMark(int64_t) override { return false; }
    bool changeModeMark(int64_t, uint64_t) override { return false; }
    std::optional<std::string> titleMark(int64_t m) override {
        auto it = titles.find(m);
        // An unscripted mark gives nullopt, not an empty string. The difference matters: without a
        // value the item keeps the title it has, which one test checks.
        return it == titles.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::optional<std::string> titleMarkForMode(int64_t m, uint64_t) override { return titleMark(m); }
    std::optional<std::string> titleMarkWithObject(int64_t m, const ns::Value&) override { return titleMark(m); }
    std::optional<std::string> keyEquivalentMark(int64_t m) override {
        auto it = keys.find(m);
        return it == keys.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::optional<std::string> keyEquivalentMark(int64_t m, uint64_t) override { return keyEquivalentMark(m); }
};

// Records the identifiers that reach the reaction, in order, and reports each as handled. A
// missing identifier is recorded as an empty string, so the call still counts.
struct IdentifierReaction : RecordingReaction {
    std::vector<std::string> identifiers;
    bool reactionIdentifier(const std::optional<std::string>& id, const ns::Value&) override {
        identifiers.push_back(id.value_or(""));
        return true;
    }
};

// Records the index of a chosen colour; the index is passed on by the menu and is not the row's
// position in the QMenu.
struct Delegate : VXColorSelectionMenuDelegate {
    std::vector<int64_t> chosen;
    void colorSelectionMenuDidSelectItem(VXColorSelectionMenuRepresentable*,
                                         const std::shared_ptr<VXColorSelectionMenuItem>&, int64_t index) override {
        chosen.push_back(index);
    }
};

// Layer menus that count what is asked of them.
struct LayerMenus : VXMainMenuLayerMenuProtocol {
    // Goes up by one per built layer menu, which lets a test tell a submenu that was kept from one
    // that was made again.
    int madeForLayer = 0;
    // The single answer to validateMenuItem, whatever item is asked about.
    bool mergeValid = true;
    // One menu object handed out on every call, so a test can compare pointers to see that this
    // very menu was attached.
    std::shared_ptr<ns::Menu> brackets = std::make_shared<VXMenu>("Brackets");
    std::shared_ptr<ns::Menu> mainMenuForHDRBrackets() override { return brackets; }
    std::shared_ptr<ns::Menu> menuForLayer(const std::shared_ptr<VXIPLayer>& layer) override {
        ++madeForLayer;
        auto menu = std::make_shared<VXMenu>("Layer");
        auto head = std::make_shared<VXAbstractMenuItem>("Name", "currentLayer:", "");
        // The head row carries the layer the menu was built for, so a finished menu can be matched
        // to its layer.
        head->setRepresentedObject(layer);
        menu->addItem(head);
        for (int64_t tag : {int64_t{4709}, int64_t{VXUIIdBlendSubMenu}, int64_t{700}}) {
            auto i = std::make_shared<VXAbstractMenuItem>("Row", "currentLayer:", "");
            i->setTag(tag);
            // The rows start disabled, so a row found enabled after an update must have been
            // enabled by the controller.
            i->setEnabled(false);
            menu->addItem(i);
        }
        return menu;
    }
    bool validateMenuItem(const ns::MenuItem&) override { return mergeValid; }
};

// The document the controller sees. It serves both as a document, through FakeDocument, and as the
// main menu's model, and its members are open so that tests can script answers and read records.
struct MenuDocument : FakeDocument, VXMainMenuMainModelProtocol {
    std::shared_ptr<ScriptedValidator> valid = std::make_shared<ScriptedValidator>();
    std::shared_ptr<IdentifierReaction> ids = std::make_shared<IdentifierReaction>();
    // The same object as proc. imageProcessor() returns a reference to a pointer of the protocol
    // type, so a member of exactly that type has to exist; proc keeps the concrete type for
    // setting layers.
    std::shared_ptr<VXImageProcessorProtocol> processor;
    std::shared_ptr<Processor> proc = std::make_shared<Processor>();
    std::shared_ptr<VXColorSelectionMenuDelegate> background;
    std::vector<std::string> maskItems;
    // The layer passed in the latest mask menu request, which shows whether the edited or the
    // active layer was used.
    std::shared_ptr<VXIPLayer> maskMenuAskedFor;
    std::shared_ptr<LayerMenus> layerMenus = std::make_shared<LayerMenus>();
    // Null until a test sets it; the Plugins menu then has to end up empty.
    std::shared_ptr<ns::Menu> plugins;
    bool filtersRoom = true;
    std::shared_ptr<VXMainMenuLayerMenuProtocol> layerMenuController() override { return layerMenus; }
    bool canAddNewFilters() override { return filtersRoom; }
    std::shared_ptr<ns::Menu> mainMenuPluginsMenu(int64_t) override { return plugins; }

    // Puts the recording reaction in place of the one FakeDocument holds. The reaction gets a
    // plain pointer to the state, which this document keeps alive.
    MenuDocument() {
        processor = proc;
        ids->appState = state.get();
        react = ids;
    }
    std::shared_ptr<VXAppStateService> appState() override { return state; }
    std::shared_ptr<VXUIReactionProtocol> reaction() override { return react; }
    std::shared_ptr<VXUIValidatorProtocol> validator() override { return valid; }
    const std::shared_ptr<VXImageProcessorProtocol>& imageProcessor() const override { return processor; }
    void rasterizeLayer(const std::shared_ptr<VXIPLayer>&) override {}
    bool mainWindowHasSheet() override { return sheet; }
    // Flips share the record of rotations: the operation number is appended, so a vertical flip
    // shows up as 3.
    void flipImage(uint64_t operation) override { rotations.push_back(static_cast<int>(operation)); }
    // Null by default, which stands for a key window without a preview that offers background
    // colours.
    std::shared_ptr<VXColorSelectionMenuDelegate> keyWindowBackgroundMenuDelegate() override { return background; }
    // Builds new items on each call, so rows from an earlier request are never handed out twice.
    std::shared_ptr<ns::Menu> mainMenuMaskMenuForLayer(const std::shared_ptr<VXIPLayer>& layer, int64_t) override {
        maskMenuAskedFor = layer;
        auto menu = std::make_shared<ns::Menu>();
        for (const auto& title : maskItems) menu->addItem(std::make_shared<VXAbstractMenuItem>(title, "onMask:", ""));
        return menu;
    }
};

// With an empty vx the item is validated by its action and the mode; with an identifier the
// validator decides. Most tests depend on which of the two a call here selects.
std::shared_ptr<VXAbstractMenuItem> item(const std::string& title, const std::string& action, int64_t tag = 0,
                                         const std::string& vx = {}, const std::string& key = {}) {
    auto i = std::make_shared<VXAbstractMenuItem>(title, action, key);
    i->setTag(tag);
    i->setIdentifier(vx);
    return i;
}

// Returns the inner menu, the one passed to menuNeedsUpdate, while the tag goes on the top item
// that holds it. The bar keeps both alive, so the result may be ignored.
std::shared_ptr<VXMenu> submenu(const std::shared_ptr<ns::Menu>& bar, int64_t tag,
                                std::vector<std::shared_ptr<ns::MenuItem>> items) {
    auto top = item("Top", "", tag);
    auto menu = std::make_shared<VXMenu>("Top");
    for (auto& i : items) menu->addItem(i);
    top->setSubmenu(menu);
    bar->addItem(top);
    return menu;
}

// Shows separators as "-", so one comparison checks titles, order and separators together.
std::vector<std::string> titles(const ns::Menu& menu) {
    std::vector<std::string> out;
    for (const auto& i : menu.items()) out.push_back(i->isSeparatorItem() ? "-" : i->title());
    return out;
}

// The shared document controller with one menu document; plug-in mode off.
struct MainMenu : ::testing::Test {
    std::shared_ptr<VXCorDocumentController> controller = std::make_shared<VXCorDocumentController>();
    std::shared_ptr<MenuDocument> doc = std::make_shared<MenuDocument>();
    std::shared_ptr<ns::Menu> bar = std::make_shared<VXMenu>("Main");
    fs::path root;
    void SetUp() override {
        // Resource lookups start from the source tree; the tests on the shipped menu find
        // MainMenu.plist this way.
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        // The manager is a singleton, so an empty argument list clears whatever an earlier test
        // left in it.
        VXSPluginModeManager::sharedManager().readArguments(std::vector<std::string>{});
        controller->addDocument(doc);
        ns::Application::sharedApplication().setDelegate(controller);
        // Tests start in VXModeHand, where flip is enabled and the Hand tool is checked, unless
        // they move to another mode themselves.
        doc->state->forceTransit(VXModeHand);
        std::string pattern = (fs::temp_directory_path() / "main-menu-XXXXXX").string();
        // mkdtemp replaces the six X characters inside the buffer, so pattern has to be writable
        // and root can be taken from it only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override {
        VXSPluginModeManager::sharedManager().readArguments(std::vector<std::string>{});
        // Drops the application's reference to this fixture's controller, so the next test does
        // not meet this test's document.
        ns::Application::sharedApplication().setDelegate(nullptr);
        ns::Bundle::setMainBundlePath({});
        // With an error_code, remove_all reports a failed clean-up instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Plug-in mode for a host (1 Photoshop, 0 Lightroom).
    void enterPluginMode(const char* ownerFlag) {
        const fs::path image = root / "host.tif";
        // The stream is a temporary, closed at the end of this statement, so the image is on disk
        // with its content before the manager reads the path.
        std::ofstream(image) << "x";
        VXSPluginModeManager::sharedManager().readArguments(
            std::vector<std::string>{image.string(), ownerFlag, "-VXPluginMode"});
        // A fatal assertion in a helper leaves just the helper; the calling test would go on, with
        // this failure recorded.
        ASSERT_TRUE(VXSPluginModeManager::sharedManager().isPluginMode());
    }
};

}  // namespace

// Runs a table of mode and progress against items without identifiers, so the action rules decide.
// Batch and preset import follow one rule, About a second, the help commands are on throughout,
// and flip stands for the ordinary commands.
TEST_F(MainMenu, IdleOrBusyEnablesOnlyTheStartCommandsAboutAndHelp) {
    MC menu(bar);
    // Without a batch window its command stays off in every mode.
    const auto previousBatch = VXVelmoraBatchProcessing::setWindow(nullptr);
    // The hook is empty at this point. The mode is Hand, in which batch is expected on further
    // down, so the missing window alone accounts for the refusal.
    EXPECT_FALSE(menu.validateMenuItem(*item("Batch", "batchProcessingAction:")));
    // Installing a hook is what makes the command available; it reports closing at once, and the
    // test never runs the command. The earlier hook is put back at the end because it outlives the
    // test.
    VXVelmoraBatchProcessing::setWindow([](const auto& closed) { closed(); });
    auto batch = item("Batch", "batchProcessingAction:");
    auto packs = item("Add Presets", "addCustomPresetAction:");
    auto about = item("About", "onAbout:");
    auto guide = item("Guide", "onUserGuide:");
    auto account = item("Contact", "maMenuItemPressed:", VXMenuTagHelpContact);
    // Same action as the contact item but another tag. It shows that the exemption is bound to the
    // tag: this one is off in Load, where the contact item stays on.
    auto outside = item("Other account", "maMenuItemPressed:", VXMenuTagHelpContact + 1);
    auto flip = item("Flip", "flipHorizontalItemClick:");
    struct Case {
        VXMode mode;
        bool progress;
        bool batch, about, flip;
    };
    QWidget window;
    // Progress belongs to a window, so the state's current window must be the one on which
    // progress is begun below.
    doc->state->setCurrentWindow(&window);
    // The columns are mode, progress, batch, about, flip. Batch depends on both inputs: in Load it
    // is on even during progress, in Hand progress turns it off, and in Onboarding it is off
    // without progress. About is on in all three idle modes and goes off with progress.
    for (const Case& c : std::vector<Case>{{VXModeLoad, false, true, true, false},
                                           {VXModeHDRMerge, false, true, true, false},
                                           {VXModeOnboarding, false, false, true, false},
                                           {VXModeLoad, true, true, false, false},
                                           {VXModeHand, true, false, false, false},
                                           {VXModeHand, false, true, true, true}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " progress " << c.progress);
        doc->state->forceTransit(c.mode);
        if (c.progress) VXProgress::beginProgressForWindow(&window, "Working", false);
        EXPECT_EQ(menu.validateMenuItem(*batch), c.batch);
        EXPECT_EQ(menu.validateMenuItem(*packs), c.batch);
        EXPECT_EQ(menu.validateMenuItem(*about), c.about);
        EXPECT_TRUE(menu.validateMenuItem(*guide));
        EXPECT_TRUE(menu.validateMenuItem(*account));
        EXPECT_EQ(menu.validateMenuItem(*outside), !c.progress && c.mode == VXModeHand);
        EXPECT_EQ(menu.validateMenuItem(*flip), c.flip);
        // The verdict is also written to the item, not just returned.
        EXPECT_EQ(flip->isEnabled(), c.flip);
        // Runs for rows that began no progress as well, so each row starts idle.
        VXProgress::endProgressForWindow(&window, false);
    }
    // No document at all: idle, the mode counts as 0.
    controller->removeDocument(doc.get());
    // The fixture still owns the document; it has merely left the controller. Even with the batch
    // hook installed the command is now off.
    EXPECT_FALSE(menu.validateMenuItem(*batch));
    EXPECT_TRUE(menu.validateMenuItem(*about));
    EXPECT_FALSE(menu.validateMenuItem(*flip));
    VXVelmoraBatchProcessing::setWindow(previousBatch);
}

// Gives items an action whose own rule would answer the opposite, so a verdict that came from the
// action table would show at once.
TEST_F(MainMenu, VXUIItemsFollowTheValidatorAloneWhateverTheirAction) {
    MC menu(bar);
    // Batch's action would be enabled in VXModeLoad and flip's disabled in VXModeClone; neither table counts.
    auto batch = item("Batch", "batchProcessingAction:", 0, "VXUIIdBatch");
    auto undo = item("Undo", "flipHorizontalItemClick:", 0, "VXUIIdUndo", "z");
    // Disables Batch by its mark. Undo is left out of this set, so it stays enabled even though
    // its mark is hidden.
    doc->valid->disabled = {114};
    doc->valid->titles[134] = "Undo Blend";
    doc->valid->keys[134] = "y";
    doc->valid->hidden = {134};
    doc->state->forceTransit(VXModeLoad);
    EXPECT_FALSE(menu.validateMenuItem(*batch));
    doc->state->forceTransit(VXModeClone);
    // Enabled and hidden are separate answers: the item validates as true and is hidden all the
    // same. Title and key are copied to it in the same call.
    EXPECT_TRUE(menu.validateMenuItem(*undo));
    EXPECT_EQ(undo->title(), "Undo Blend");
    EXPECT_EQ(undo->keyEquivalent(), "y");
    EXPECT_TRUE(undo->isHidden());
    // Hiding is written in both directions, so an empty set brings the item back. A title is
    // written only when the validator has one.
    doc->valid->hidden.clear();
    doc->valid->titles.clear();
    EXPECT_TRUE(menu.validateMenuItem(*undo));
    EXPECT_FALSE(undo->isHidden());
    EXPECT_EQ(undo->title(), "Undo Blend");  // nothing from the validator keeps the title

    // Batch's validation is the top bar's signal; single view mode shows its state.
    int flips = 0;
    // Counts notifications sent for this document's state. The validations above came before the
    // observer and are not in the count.
    auto observation = ns::NotificationCenter::defaultCenter().addObserver(
        kVXFileMenuValidationFlagKey, vxIdentity(doc->state.get()),
        [&](const ns::Notification&) { ++flips; });
    // A validation inverts the flag instead of setting it, so the result is compared with the
    // value read here, not with a constant.
    const bool before = doc->state->fileMenuValidationFlag;
    menu.validateMenuItem(*batch);
    EXPECT_EQ(doc->state->fileMenuValidationFlag, !before);
    // Adding presets signals too, although this item has no identifier and goes by its action: one
    // notification from Batch and one from here make 2.
    menu.validateMenuItem(*item("Packs", "addCustomPresetAction:"));
    EXPECT_EQ(flips, 2);
    auto single = item("Single", "onAction:", 0, "VXUIIdSingleViewMode");
    // The validator has no say in the check mark; it is taken from the state.
    doc->state->setSingleViewMode(true);
    menu.validateMenuItem(*single);
    EXPECT_EQ(single->state(), 1);
}

// Moves one set of items without identifiers through modes and layers. The active layer starts as
// an adjustment layer above the initial image, the arrangement in which rasterize and mask are
// allowed.
TEST_F(MainMenu, ActionTablesByModeAndLayer) {
    MC menu(bar);
    auto image = std::make_shared<TestLayer>(false, true);
    auto adjustment = std::make_shared<TestLayer>(true, false);
    // Gives the adjustment layer a sublayer, so it has content to rasterize.
    adjustment->mutableSubLayers() = {std::make_shared<TestLayer>(true, false)};
    doc->proc->initial = image;
    doc->proc->all = {image, adjustment};
    doc->proc->active = adjustment;

    auto rasterize = item("Rasterize", "rasterizeLayer:");
    auto mask = item("Mask", "maskMenuAction:");
    auto compare = item("Compare", "onCompare:", 0, {}, ";");
    auto fullScreen = item("Full", "onFullScreenPreview:");
    auto info = item("Info", "showAdditionalImageInfo:");
    auto rotate = item("Rotate", "onRotateRight:", 0, {}, "]");
    auto histogram = item("Histogram", "onShowOrHideHisto:");
    doc->state->forceTransit(VXModeBrush);
    EXPECT_TRUE(menu.validateMenuItem(*rasterize));
    EXPECT_TRUE(menu.validateMenuItem(*mask));
    EXPECT_FALSE(menu.validateMenuItem(*compare));
    EXPECT_TRUE(menu.validateMenuItem(*fullScreen));
    EXPECT_TRUE(menu.validateMenuItem(*histogram));
    // The sheet stays up for the rest of the test. It turns the full screen preview off, while the
    // image info below is still enabled.
    doc->sheet = true;
    EXPECT_FALSE(menu.validateMenuItem(*fullScreen));
    // Validation also picks the title: with the info showing, the item offers to hide it.
    doc->state->setImageInfoAvailable(true);
    EXPECT_TRUE(menu.validateMenuItem(*info));
    EXPECT_EQ(info->title(), "Hide Image Info");

    doc->state->forceTransit(VXModeDenoise);
    // Compare was refused in Brush; in Denoise it is allowed, and its check mark follows this
    // setting.
    doc->state->setCompareEnabled(true);
    EXPECT_TRUE(menu.validateMenuItem(*compare));
    EXPECT_EQ(compare->state(), 1);
    EXPECT_FALSE(menu.validateMenuItem(*mask));
    EXPECT_FALSE(menu.validateMenuItem(*rotate));
    EXPECT_FALSE(menu.validateMenuItem(*histogram));

    // The initial layer cannot be rasterised nor masked.
    doc->state->forceTransit(VXModeBrush);
    doc->proc->active = image;
    // The image gets a sublayer as well, so a missing sublayer cannot be the reason why the two
    // commands are refused.
    image->mutableSubLayers() = {std::make_shared<TestLayer>(true, false)};
    EXPECT_FALSE(menu.validateMenuItem(*rasterize));
    EXPECT_FALSE(menu.validateMenuItem(*mask));
}

TEST_F(MainMenu, AddFilterOpensTheCatalogueWhileTheActiveLayerTakesFiltersInTheFilterModes) {
    MC menu(bar);
    auto add = item("Add Filter...", "showEffectsPopover:");
    struct Case {
        uint64_t mode;
        bool room, enabled;
    };
    // Both conditions must hold. Modes 1, 2, 9 and 1008 accept filters; 3, 6 and 7 refuse them
    // although there is room. The last row repeats mode 2 without room and expects a refusal, so
    // the mode alone is not enough.
    for (const Case& c : {Case{1, true, true}, Case{2, true, true}, Case{9, true, true}, Case{1008, true, true},
                          Case{3, true, false}, Case{6, true, false}, Case{7, true, false}, Case{2, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.mode << ' ' << c.room);
        doc->state->forceTransit(c.mode);
        doc->filtersRoom = c.room;
        EXPECT_EQ(menu.validateMenuItem(*add), c.enabled);
        EXPECT_EQ(add->isEnabled(), c.enabled);
    }
    doc->state->forceTransit(VXModeHand);
    doc->filtersRoom = true;
    // Makes sure the catalogue starts closed; otherwise the check after the action could pass
    // without the action doing anything.
    ASSERT_FALSE(doc->state->isFilterCatalogVisible());
    EXPECT_TRUE(menu.performAction(add));
    EXPECT_TRUE(doc->state->isFilterCatalogVisible());

    // No host plug-in can be installed here, so the installer's item stays off in every mode.
    auto install = item("Install Plug-ins...", "installPlugins:");
    // Load, Brush and Hand give different verdicts for other commands, so the same answer in all
    // three shows that the mode plays no part here.
    for (uint64_t mode : {VXModeBrush, VXModeHand, VXModeLoad}) {
        doc->state->forceTransit(mode);
        EXPECT_FALSE(menu.validateMenuItem(*install)) << mode;
    }
}

// Plug-in mode is entered before the controller exists, because awakeFromNib already trims the
// bar. File and Plugins change there; the remaining menus are trimmed when they are about to open.
TEST_F(MainMenu, PluginModeTrimsFileAndPluginsAndPhotoshopHostsLoseCropAndLensFilters) {
    enterPluginMode("-VXPhotoshopPluginOwner");
    // Holds two performClose: items on purpose. The one with the key "w" goes and the one without
    // a key stays, so the action alone does not decide.
    auto file = submenu(bar, VXMenuTagFile,
                        {item("Open", "onAction:", 0, "VXUIIdOpenDocument"), item("Close", "performClose:", 0, {}, "w"),
                         item("Save As", "saveDocumentAs:", 0, {}, "S"), item("Export", "onAction:"),
                         item("Close Window", "performClose:")});
    submenu(bar, VXMenuTagPlugins, {item("Sharplet", "onPlugin:")});
    auto install = submenu(bar, VXMenuTagApplication, {item("About", "onAbout:"), item("Install", "installPlugins:")});
    auto tools = submenu(bar, VXMenuTagTools,
                         {item("Hand", "onToolSubmenuItemClick:", 602), item("Crop", "onToolSubmenuItemClick:", 607)});
    auto lens =
        submenu(bar, VXMenuTagFilters,
                {item("Lens", "onAction:", 910), item("Transform", "onAction:", 920), item("Defringe", "onDefringe:")});
    MC menu(bar);
    menu.awakeFromNib();
    // Of five items two remain. "Save As" with the key "S" has become "Save" with "s" and Command,
    // which takes the Shift out of the shortcut.
    EXPECT_EQ(titles(*file), (std::vector<std::string>{"Save", "Close Window"}));
    EXPECT_EQ(file->items()[0]->keyEquivalent(), "s");
    EXPECT_EQ(file->items()[0]->keyEquivalentModifierMask(), kCommand);
    EXPECT_FALSE(bar->itemWithTag(VXMenuTagPlugins));

    menu.menuNeedsUpdate(*install);
    EXPECT_EQ(titles(*install), std::vector<std::string>{"About"});
    menu.menuNeedsUpdate(*tools);
    EXPECT_EQ(titles(*tools), std::vector<std::string>{"Hand"});
    EXPECT_EQ(tools->items()[0]->isEnabled(), true);
    EXPECT_EQ(dynamic_cast<VXAbstractMenuItem&>(*tools->items()[0]).state(), 1);  // VXModeHand
    // A plain image layer normally shows Defringe, so the layer kind does not interfere here and
    // what disappears is due to the host.
    doc->proc->active = std::make_shared<TestLayer>(false, false);
    menu.menuNeedsUpdate(*lens);
    EXPECT_EQ(titles(*lens), std::vector<std::string>{"Defringe"});

    // A Lightroom host keeps the crop tool.
    enterPluginMode("-VXLightroomPluginOwner");
    // The update for Photoshop removed Crop from the first Tools menu, so a new menu is needed to
    // see whether this host keeps it.
    auto lightroomTools = std::make_shared<VXMenu>();
    lightroomTools->addItem(item("Crop", "onToolSubmenuItemClick:", 607));
    // Hangs the new menu under the same top item, since the tag on that item is what identifies it
    // as Tools.
    bar->itemWithTag(VXMenuTagTools)->setSubmenu(lightroomTools);
    menu.menuNeedsUpdate(*lightroomTools);
    EXPECT_EQ(titles(*lightroomTools), std::vector<std::string>{"Crop"});
}

// Removes and restores the three lens items of a single menu. The rows build on each other: where
// an item comes back depends on what the previous row left, so reordering the rows changes the
// expected titles.
TEST_F(MainMenu, LensItemsFollowTheKindOfTheActiveLayer) {
    auto lens = submenu(bar, VXMenuTagFilters,
                        {item("Filters", "showEffectsPopover:"), item("Distortion", "onFixLensDistortion:"),
                         item("Aberration", "onRemoveChromaticAberration:"), item("Defringe", "onDefringe:"),
                         item("Reset", "resetFilters:")});
    MC menu(bar);
    // Runs while all three items are still in the menu. The rows below take them out and expect
    // the same titles to return, so the controller must know them beforehand.
    menu.awakeFromNib();
    struct Case {
        bool adjustment, raw;
        std::vector<std::string> shown;
    };
    // Row 1 puts the pair back before Defringe, which row 0 left in place, and so restores the
    // original order. Row 2 removes all three, leaving row 3 no such anchor, so they are appended
    // after Reset. Row 4 repeats row 3 and must add nothing.
    const std::vector<Case> cases{
        {false, false, {"Filters", "Defringe", "Reset"}},
        {false, true, {"Filters", "Distortion", "Aberration", "Defringe", "Reset"}},
        {true, false, {"Filters", "Reset"}},
        {false, true, {"Filters", "Reset", "Distortion", "Aberration", "Defringe"}},
        {false, true, {"Filters", "Reset", "Distortion", "Aberration", "Defringe"}},  // opened twice
        {true, true, {"Filters", "Reset"}},
        {false, true, {}},
    };
    // The last row starts from a menu where only defringe is in: the pair goes before it.
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        const Case& c = cases[k];
        // The last row's empty list is not compared. From "Filters", "Reset" a plain layer first
        // appends Defringe alone, then a raw layer has to insert the pair in front of it.
        if (k + 1 == cases.size()) {
            doc->proc->active = std::make_shared<TestLayer>(false, false);
            menu.menuNeedsUpdate(*lens);
            ASSERT_EQ(titles(*lens), (std::vector<std::string>{"Filters", "Reset", "Defringe"}));
            doc->proc->active = std::make_shared<TestLayer>(false, true);
            menu.menuNeedsUpdate(*lens);
            EXPECT_EQ(titles(*lens), (std::vector<std::string>{"Filters", "Reset", "Distortion", "Aberration", "Defringe"}));
            continue;
        }
        doc->proc->active = std::make_shared<TestLayer>(c.adjustment, c.raw);
        menu.menuNeedsUpdate(*lens);
        EXPECT_EQ(titles(*lens), c.shown);
    }
    // The check marks come from the layer's lens correction; a plain layer has none on.
    EXPECT_EQ(dynamic_cast<VXAbstractMenuItem&>(*menu.defringeItem()).state(), 0);
}

// Items tagged 710 and 711 belong to the menu and survive a rebuild; the one tagged 701 is
// replaced by the document's items. A separator is placed between the two groups.
TEST_F(MainMenu, MaskMenuRebuildsFromTheEditedLayerKeepingItsOwnItems) {
    auto mask =
        submenu(bar, VXMenuTagMask,
                {item("Old", "onMask:", 701), item("Feather", "onAction:", 710), item("Density", "onAction:", 711)});
    MC menu(bar);
    auto active = std::make_shared<TestLayer>(true, false);
    auto edited = std::make_shared<TestLayer>(true, false);
    doc->proc->active = active;
    doc->maskItems = {"Enable", "Invert"};
    menu.menuNeedsUpdate(*mask);
    EXPECT_EQ(titles(*mask), (std::vector<std::string>{"Enable", "Invert", "-", "Feather", "Density"}));
    // No layer is being edited yet, so the active one is used.
    EXPECT_EQ(doc->maskMenuAskedFor, active);
    doc->proc->edited = edited;
    // The second rebuild has to clear the first one's rows and separator; otherwise the list would
    // grow beyond five entries.
    menu.menuNeedsUpdate(*mask);
    EXPECT_EQ(titles(*mask), (std::vector<std::string>{"Enable", "Invert", "-", "Feather", "Density"}));
    // An edited layer takes precedence over the active one, which is still set.
    EXPECT_EQ(doc->maskMenuAskedFor, edited);
}

// Covers titles that follow the state, the Background item that comes and goes with its delegate,
// and the command that treats both toolbars as one.
TEST_F(MainMenu, ViewMenuTitlesAndOneBackgroundSubmenu) {
    auto view = submenu(bar, VXMenuTagView,
                        {item("Histogram", "onShowOrHideHisto:", 810), item("All", "showOrHideAllToolbars:", 814),
                         item("Full Screen Preview", "onFullScreenPreview:"), item("Full Screen", "onAction:", 807)});
    MC menu(bar);
    doc->state->setHistogramVisible(false);
    menu.menuNeedsUpdate(*view);
    // No preview offers the colours yet: no Background item.
    EXPECT_EQ(titles(*view), (std::vector<std::string>{"Show Histogram", "Hide All Toolbars", "Full Screen Preview",
                                                        "Full Screen"}));
    doc->background = std::make_shared<Delegate>();
    // Opening twice must leave six rows: a separator and a Background item from the first opening
    // may not be doubled. They sit just before the full screen preview.
    for (int open = 0; open < 2; ++open) {
        menu.menuNeedsUpdate(*view);
        EXPECT_EQ(titles(*view), (std::vector<std::string>{"Show Histogram", "Hide All Toolbars", "-", "Background",
                                                            "Full Screen Preview", "Full Screen"}));
    }
    const auto background = view->itemWithTag(VXMenuTagBackground);
    ASSERT_TRUE(background && background->submenu());
    EXPECT_FALSE(background->submenu()->items().empty());
    // The delegate is still there, so this removal comes from the mode. The separator must go
    // along with the item, or a stray line would remain in the menu.
    doc->state->forceTransit(VXModeLoad);
    menu.menuNeedsUpdate(*view);
    EXPECT_FALSE(view->itemWithTag(VXMenuTagBackground));
    EXPECT_FALSE(view->itemWithTag(VXMenuTagBackgroundSeparator));

    // Show All Toolbars: both hidden → both shown; either shown → both hidden.
    doc->state->forceTransit(VXModeHand);
    // One toolbar hidden and one shown: the first call hides both and the title turns to "Show All
    // Toolbars"; the second call shows both.
    doc->state->setAdjustersVisible(false);
    doc->state->setPresetsVisible(true);
    menu.showOrHideAllToolbars();
    EXPECT_FALSE(doc->state->isAdjustersVisible());
    EXPECT_FALSE(doc->state->isPresetsVisible());
    menu.menuNeedsUpdate(*view);
    EXPECT_EQ(view->items()[1]->title(), "Show All Toolbars");
    menu.showOrHideAllToolbars();
    EXPECT_TRUE(doc->state->isAdjustersVisible());
    EXPECT_TRUE(doc->state->isPresetsVisible());
}

// Follows performAction to its different targets: a mode transition, the reaction, the processor,
// or none.
TEST_F(MainMenu, ToolItemOfTheCurrentModeDoesNothingAnotherStartsTheTransition) {
    auto tools =
        submenu(bar, VXMenuTagTools,
                {item("Hand", "onToolSubmenuItemClick:", 602), item("Denoise", "onToolSubmenuItemClick:", 606)});
    MC menu(bar);
    // The update writes the check marks: Hand is the current mode, so it gets 1 and Denoise gets
    // 0.
    menu.menuNeedsUpdate(*tools);
    EXPECT_EQ(MC::itemState(*tools->items()[0]), 1);
    EXPECT_EQ(MC::itemState(*tools->items()[1]), 0);
    // An item whose state is on is the current tool: choosing it starts nothing.
    MC::setItemState(*tools->items()[1], 1);
    // Denoise was marked on by hand while the mode is still Hand. Mode 2 is kept, so the decision
    // rests on the item's state and not on a comparison of modes. The call returns true although
    // nothing started.
    EXPECT_TRUE(menu.performAction(tools->items()[1]));
    EXPECT_EQ(doc->state->currentMode(), 2u);
    MC::setItemState(*tools->items()[1], 0);
    // The same item with its mark cleared now starts the transition, from mode 2 to mode 6.
    EXPECT_TRUE(menu.performAction(tools->items()[1]));
    EXPECT_EQ(doc->state->currentMode(), 6u);

    // Items that carry an identifier go to the reaction; flips to the processor.
    EXPECT_TRUE(menu.performAction(item("Export", "onAction:", 0, "VXUIIdExportToImage")));
    // The action was the generic onAction:, so the identifier is what tells the reaction which
    // command was meant.
    EXPECT_EQ(doc->ids->identifiers, std::vector<std::string>{"VXUIIdExportToImage"});
    EXPECT_TRUE(menu.performAction(item("Flip", "flipVerticalItemClick:")));
    EXPECT_EQ(doc->rotations, std::vector<int>{3});
    // False means that no handler exists for the action, which is different from a handler that
    // chose to do nothing.
    EXPECT_FALSE(menu.performAction(item("Unknown", "nothingLikeThis:")));
}

// Checks the bar's own key handling with the controller attached through two hooks, one that
// validates an item and one that performs it.
TEST_F(MainMenu, KeyEquivalentRunsOnlyAfterItsItemIsValidated) {
    auto keyBar = std::make_shared<VXMenu>("Main");
    auto view = std::make_shared<VXMenu>("View");
    auto top = item("View", "", VXMenuTagView);
    top->setSubmenu(view);
    keyBar->addItem(top);
    auto undo = item("Undo", "onAction:", 0, "VXUIIdUndo", "z");
    view->addItem(undo);
    MC menu(keyBar);
    std::vector<std::string> ran;
    // The bar finds the item for the key, but the verdict is the controller's. Undo has an
    // identifier, so the scripted validator answers in the end.
    keyBar->setItemValidator([&](ns::MenuItem& i) { return menu.validateMenuItem(i); });
    // The identifier is recorded before the action runs, so ran counts calls to the performer and
    // the reaction's list counts commands delivered.
    keyBar->setActionPerformer([&](const std::shared_ptr<ns::MenuItem>& i) {
        ran.push_back(i->identifier());
        menu.performAction(i);
    });
    ns::Event press;
    press.characters = press.charactersIgnoringModifiers = "z";
    press.modifierFlags = kCommand;
    EXPECT_TRUE(keyBar->performKeyEquivalent(press));
    EXPECT_EQ(ran, std::vector<std::string>{"VXUIIdUndo"});
    EXPECT_EQ(doc->ids->identifiers, std::vector<std::string>{"VXUIIdUndo"});
    // Disabled by the rules: the key is swallowed, nothing runs, the shortcuts never see it.
    doc->valid->disabled = {134};
    // The result is true as before; that the command did not run shows only in the two counts,
    // which stay at 1.
    EXPECT_TRUE(keyBar->performKeyEquivalent(press));
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_EQ(doc->ids->identifiers.size(), 1u);
}

// The Qt menu is a picture of the menu tree, redrawn when it is about to show. Emitting the signal
// by hand fills it without opening a window.
TEST_F(MainMenu, MenuBarFillsQMenusOnAboutToShowWithoutShortcuts) {
    QMenuBar qbar;
    auto view = submenu(bar, VXMenuTagView,
                        {item("Histogram", "onShowOrHideHisto:", 810), item("Undo", "onAction:", 0, "VXUIIdUndo", "z"),
                         item("Redo", "onAction:", 0, "VXUIIdRedo", "Z")});
    view->addItem(ns::MenuItem::separatorItem());
    // This local hides the fixture's controller of the same name: here it is the menu controller,
    // not the document controller.
    auto controller = std::make_shared<MC>(bar);
    VXMainMenuBar menuBar(controller, &qbar);
    QMenu* qview = menuBar.menuWithTag(VXMenuTagView);
    ASSERT_TRUE(qview);
    doc->valid->disabled = {135};
    doc->state->forceTransit(VXModeBrush);
    // With the histogram visible the first item changes its tag as well as its title: it was built
    // with 810 and reaches Qt with VXMenuTagHideHistogram.
    doc->state->setHistogramVisible(true);
    emit qview->aboutToShow();
    const auto actions = qview->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), "Hide Histogram");
    EXPECT_EQ(actions[0]->property("tag").toLongLong(), VXMenuTagHideHistogram);
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_EQ(actions[1]->property("vxIdentifier").toString(), "VXUIIdUndo");
    // Qt shows the text after a tab in the shortcut column without registering a shortcut. A
    // capital key letter implies Shift, so "Z" becomes Ctrl+Shift+Z.
    EXPECT_EQ(actions[1]->text(), "Undo\tCtrl+Z");
    EXPECT_EQ(actions[2]->text(), "Redo\tCtrl+Shift+Z");
    EXPECT_FALSE(actions[2]->isEnabled());
    EXPECT_TRUE(actions[3]->isSeparator());
    // A registered shortcut would let Qt run the command by itself, past the bar's validated key
    // handling.
    for (QAction* a : actions) EXPECT_TRUE(a->shortcut().isEmpty());
    // A mode without the view commands.
    doc->state->forceTransit(VXModeDenoise);
    // The actions are fetched again after this refill, since those held from the first one need
    // not be those in the menu now.
    emit qview->aboutToShow();
    EXPECT_FALSE(qview->actions()[0]->isEnabled());
    // Undo still works in Denoise because its identifier puts it under the validator, which has
    // not disabled it; Histogram goes by the action rules and is off.
    qview->actions()[1]->trigger();
    EXPECT_EQ(doc->ids->identifiers, std::vector<std::string>{"VXUIIdUndo"});
}

// Ties the resource to the code: a tag, tool or identifier changed on one side alone fails here.
TEST_F(MainMenu, ShippedResourceHoldsTheMenusTheControllerWorksOn) {
    const auto menu = VXMainMenuBar::menuFromResource(ns::Bundle::mainBundle().pathForResource("MainMenu", "plist"));
    ASSERT_TRUE(menu);
    for (int64_t tag : {VXMenuTagApplication, VXMenuTagFile, VXMenuTagLayers, VXMenuTagTools, VXMenuTagMask,
                        VXMenuTagView, VXMenuTagFilters, VXMenuTagPlugins}) {
        SCOPED_TRACE(tag);
        const auto top = menu->itemWithTag(tag);
        // Fatal, because the checks further down dereference these submenus.
        ASSERT_TRUE(top && top->submenu());
    }
    MC controller(menu);
    // The three lens items are looked up in the loaded tree, so the getters below are checked
    // after this call.
    controller.awakeFromNib();
    EXPECT_TRUE(controller.lensDistortionItem());
    EXPECT_TRUE(controller.chromaticAberrationItem());
    EXPECT_TRUE(controller.defringeItem());
    // Every tool item names a mode of the mode table; every identifier is known to the rules.
    for (const auto& tool : controller.submenuWithTag(VXMenuTagTools)->items()) {
        // Tools may also hold rows that do not select a mode; their tags have no place in the mode
        // table.
        if (tool->action() != "onToolSubmenuItemClick:") continue;
        const auto mode = static_cast<VXMode>(MC::optionSegmentModeForToolSubmenuItemTag(tool->tag()));
        EXPECT_TRUE(VXUserInterfaceService::sharedInstance().modes().count(mode)) << tool->title();
    }
    // Calls itself for submenus, so it needs a named std::function captured by reference; a lambda
    // declared with auto could not refer to itself here.
    std::function<void(const ns::Menu&)> walk = [&](const ns::Menu& m) {
        for (const auto& i : m.items()) {
            if (!i->identifier().empty()) {
                // -1 is the answer for an identifier without a mark.
                EXPECT_NE(VXUserInterfaceService::sharedInstance().markForIdentifier(i->identifier()), -1)
                    << i->identifier();
            }
            if (i->submenu()) walk(*i->submenu());
        }
    };
    walk(*menu);
    EXPECT_TRUE(controller.submenuWithTag(VXMenuTagFile)->itemWithTag(VXMenuTagOpenRecent));
}

// Uses the shipped menu with the bar registered as the shared one, since
// performMainMenuKeyEquivalent is static and has to find a bar by itself.
TEST_F(MainMenu, ShippedBarRoutesTheDocumentControllersItemsAndKeys) {
    QMenuBar qbar;
    const auto shown = VXMainMenuBar::loadMainMenu(&qbar);
    ASSERT_EQ(VXMainMenuBar::shared(), shown.get());
    QMenu* file = shown->menuWithTag(VXMenuTagFile);
    ASSERT_TRUE(file);
    // Gives the submenu one entry. The file itself is not created, so the entry must come from the
    // noted URL alone.
    controller->noteNewRecentDocumentURL(ns::URL::fileURLWithPath((root / "recent.jpg").string()));
    // Compares the text before the tab, so a shortcut in the label does not get in the way, and
    // gives null when no title matches.
    auto action = [&](QMenu* menu, const QString& title) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->text().section('\t', 0, 0) == title) return a;
        return nullptr;
    };
    doc->state->forceTransit(VXModeOnboarding);
    // Onboarding turns Open Recent off even though there is a recent document to show.
    emit file->aboutToShow();
    ASSERT_TRUE(action(file, "Open Recent"));
    EXPECT_FALSE(action(file, "Open Recent")->isEnabled());
    doc->state->forceTransit(VXModeHand);
    emit file->aboutToShow();
    // Looked up again after the refill, together with the submenu it carries.
    QAction* recent = action(file, "Open Recent");
    ASSERT_TRUE(recent && recent->menu());
    EXPECT_TRUE(recent->isEnabled());
    // The submenu has its own signal: filling File does not fill the list of recent documents.
    emit recent->menu()->aboutToShow();
    ASSERT_EQ(recent->menu()->actions().size(), 1);
    EXPECT_EQ(recent->menu()->actions()[0]->text(), "recent.jpg");
    EXPECT_EQ(recent->menu()->actions()[0]->property("action").toString(), VXMainMenuBar::kOpenRecentAction);

    // A key of the bar's items runs through the validated road; other keys reach the shortcuts.
    ns::Event undo;
    undo.characters = undo.charactersIgnoringModifiers = "z";
    undo.modifierFlags = kCommand;
    EXPECT_TRUE(VXMainMenuBar::performMainMenuKeyEquivalent(undo));
    EXPECT_EQ(doc->ids->identifiers, std::vector<std::string>{"VXUIIdUndo"});
    ns::Event denoise;
    denoise.characters = denoise.charactersIgnoringModifiers = "d";
    denoise.modifierFlags = kCommand;
    // The call also reports true for a key served by the shortcuts, and the mode change to 6 shows
    // that the shortcut ran.
    EXPECT_TRUE(VXMainMenuBar::performMainMenuKeyEquivalent(denoise));
    EXPECT_EQ(doc->state->currentMode(), 6u);
}

// Layers receives submenus made by the document, Plugins receives copies. The difference matters
// for ownership: the document's plug-in menu must still hold its items after each opening.
TEST_F(MainMenu, LayersAndPluginsMenusComeFromTheDocument) {
    auto layersMenu = submenu(bar, VXMenuTagLayers, {item("Brackets", "", 465), item("Layer", "currentLayer:", 470)});
    auto pluginsMenu = submenu(bar, VXMenuTagPlugins, {item("Stale", "onPlugin:")});
    MC menu(bar);
    auto first = std::make_shared<TestLayer>(false, false);
    auto second = std::make_shared<TestLayer>(true, false);
    doc->proc->all = {first, second};
    doc->proc->active = second;
    menu.menuNeedsUpdate(*layersMenu);
    EXPECT_EQ(layersMenu->itemWithTag(VXMenuTagHDRBrackets)->submenu(), doc->layerMenus->brackets);
    const auto layerMenu = layersMenu->itemWithTag(VXMenuTagCurrentLayer)->submenu();
    ASSERT_TRUE(layerMenu);
    // The fake builds these rows disabled, so all three must have been enabled during the update.
    EXPECT_TRUE(layerMenu->itemWithTag(VXMenuTagLayerImageMapping)->isEnabled());
    EXPECT_TRUE(layerMenu->itemWithTag(VXUIIdBlendSubMenu)->isEnabled());  // not the first layer
    EXPECT_TRUE(layerMenu->itemWithTag(VXMenuTagLayerMask)->isEnabled());
    // Opened again for the same layer: the submenu stays; for the first layer it is made anew.
    menu.menuNeedsUpdate(*layersMenu);
    // Two openings and one build: the submenu for the same layer was kept.
    EXPECT_EQ(doc->layerMenus->madeForLayer, 1);
    doc->proc->active = first;
    // Changed together with the layer: the rows below are off for the first layer with the
    // validation answering false.
    doc->layerMenus->mergeValid = false;
    menu.menuNeedsUpdate(*layersMenu);
    EXPECT_EQ(doc->layerMenus->madeForLayer, 2);
    EXPECT_FALSE(
        layersMenu->itemWithTag(VXMenuTagCurrentLayer)->submenu()->itemWithTag(VXUIIdBlendSubMenu)->isEnabled());
    EXPECT_FALSE(layersMenu->itemWithTag(VXMenuTagCurrentLayer)
                     ->submenu()
                     ->itemWithTag(VXMenuTagLayerImageMapping)
                     ->isEnabled());

    // The Plugins menu holds copies of the document's items; the document's menu keeps its own.
    doc->plugins = std::make_shared<VXMenu>("Plugins");
    doc->plugins->addItem(item("Sharplet", "onPlugin:", VXMenuItemPluginSharplet));
    doc->plugins->addItem(ns::MenuItem::separatorItem());
    doc->plugins->addItem(item("Vividor", "onPlugin:", VXMenuItemPluginVividor));
    // The first pass replaces the stale row. The second must replace the first pass's copies, or
    // there would be six rows.
    for (int open = 0; open < 2; ++open) {
        menu.menuNeedsUpdate(*pluginsMenu);
        EXPECT_EQ(titles(*pluginsMenu), (std::vector<std::string>{"Sharplet", "-", "Vividor"}));
    }
    EXPECT_EQ(pluginsMenu->items()[2]->tag(), VXMenuItemPluginVividor);
    // Different objects with the same content; the tag is carried over to the copy, as checked
    // above.
    EXPECT_NE(pluginsMenu->items()[0], doc->plugins->items()[0]);
    EXPECT_EQ(doc->plugins->items().size(), 3u);
    // Without a menu from the document the old copies must not linger.
    doc->plugins = nullptr;
    menu.menuNeedsUpdate(*pluginsMenu);
    EXPECT_TRUE(pluginsMenu->items().empty());
}

// Follows a colour from the Qt action back to the preview's delegate, through a submenu that the
// controller inserted while View was filling.
TEST_F(MainMenu, BackgroundColoursChosenInTheBarReachThePreview) {
    QMenuBar qbar;
    submenu(bar, VXMenuTagView,
            {item("Full Screen Preview", "onFullScreenPreview:"), item("Full Screen", "onAction:", 807)});
    auto delegate = std::make_shared<Delegate>();
    doc->background = delegate;
    VXMainMenuBar menuBar(std::make_shared<MC>(bar), &qbar);
    QMenu* view = menuBar.menuWithTag(VXMenuTagView);
    ASSERT_TRUE(view);
    emit view->aboutToShow();
    QMenu* colours = nullptr;
    // The Background item is not part of the tree built above, so it is found by the tag property
    // its action carries.
    for (QAction* a : view->actions())
        if (a->property("tag").toLongLong() == VXMenuTagBackground) colours = a->menu();
    ASSERT_TRUE(colours);
    // The colour rows are created on the submenu's own signal, not when View is filled.
    emit colours->aboutToShow();
    const auto actions = colours->actions();
    ASSERT_GE(actions.size(), 3);
    EXPECT_FALSE(actions[0]->isEnabled());  // the header
    // Position 0 is the disabled header, which does not count for the delegate: the action at
    // position 2 is the second colour and arrives as index 1.
    actions[2]->trigger();
    EXPECT_EQ(delegate->chosen, std::vector<int64_t>{1});
}
