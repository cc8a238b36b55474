/*
 * Drives the app state service through panel, mode, zoom, compare and key changes, and checks
 * three outcomes: its getters, the ordered log of delegate marks and notifications, and the
 * property list on disk. Panel visibility is loaded through VXAppStateHelper, whose saved state is
 * shared by the services, so the fixture reloads it around each test. Tests get a service from
 * make(), which ties it to the recorder, and usually clear the log just before the calls they want
 * to see.
 */
#include <QApplication>
#include <QKeyEvent>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXAppStateHelper.h"
#include "Classes/Service/Services/VXCorAppStateService.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace {

// What the app state tells the document and the notification center, in order.
struct Recorder : VXAppStateDelegateProtocol {
    std::vector<std::string> log;
    // Not owned, and null until a test sets it. Notifications are skipped while it is null, but
    // reactionMark reads it unchecked, so it has to be set before the recorder becomes a delegate.
    const VXAppStateService* appState = nullptr;
    // An empty name and a null sender subscribe to everything; the callback then keeps only what
    // the watched service posts. It captures this, so a Recorder must stay where it was built.
    ns::Observation all = ns::NotificationCenter::defaultCenter().addObserver(
        {}, nullptr, [this](const ns::Notification& n) {
            if (appState && n.object == vxIdentity(appState)) log.push_back(n.name + userInfoText(n.userInfo));
        });
    // Adds the panel state at the moment of the call, a capital letter for a visible panel. This
    // shows whether a mark comes before or after the change it belongs to.
    void reactionMark(int64_t mark) override {
        log.push_back("mark " + std::to_string(mark) + (appState->isAdjustersVisible() ? " A" : " a") +
                      (appState->isPresetsVisible() ? "P" : "p"));
    }
    // Booleans become 0 or 1, and other values go through to_string as doubles, so a zoom type of
    // 3 reads type=3.000000.
    static std::string userInfoText(const ns::Dictionary& info) {
        std::string s;
        for (const auto& [k, v] : info) s += " " + k + "=" + (v.kind() == ns::Value::Kind::Bool ? (v.boolValue() ? "1" : "0") : std::to_string(v.doubleValue()));
        return s;
    }
};

class AppStatePanels : public ::testing::Test {
protected:
    // The folders member is built before this runs, so the reload reads from the test's own
    // folders. TearDown runs before that member is destroyed, so its reload does too.
    void SetUp() override { VXAppStateHelper::reloadSavedPanelsState(); }
    void TearDown() override { VXAppStateHelper::reloadSavedPanelsState(); }
    // The recorder is attached after construction, so what the constructor posts is not logged. It
    // holds a bare pointer to the newest service made here, which the test has to keep alive while
    // it records.
    std::unique_ptr<VXAppStateService> make() {
        auto s = std::make_unique<VXAppStateService>();
        recorder.appState = s.get();
        s->setDelegate(&recorder);
        return s;
    }
    // Reads the disk anew on each call, so it sees what was written and not what a service holds
    // in memory. A missing or unreadable file, or one whose root is no dictionary, gives an empty
    // dictionary.
    static ns::Dictionary file() {
        const auto v = ns::PropertyListSerialization::propertyListWithContentsOfFile(VXAppStateHelper::panelsPlistPath());
        return v && v->asDictionary() ? *v->asDictionary() : ns::Dictionary{};
    }
    vxtest::ScopedUserFolders folders;
    Recorder recorder;
};

}  // namespace

TEST_F(AppStatePanels, WithNothingStoredEveryPanelShowsAndSingleViewIsOff) {
    auto s = make();
    EXPECT_TRUE(s->isHistogramVisible());
    EXPECT_TRUE(s->isLayersVisible());
    EXPECT_TRUE(s->isImageInfoAvailable());
    EXPECT_TRUE(s->isPresetsVisible());
    EXPECT_TRUE(s->isAdjustersVisible());
    EXPECT_FALSE(s->isSingleViewMode());
    EXPECT_TRUE(s->savedPresetsVisibility());
    // Making a service already writes the single view flag. Panels that are visible merely by
    // default are not stored.
    EXPECT_EQ(file(), (ns::Dictionary{{VXAppStateHelper::kSingleViewModeKey, ns::Value(false)}}));
}

TEST_F(AppStatePanels, TheFileWinsOverTheUserDefaultWhichWinsOverVisible) {
    ns::UserDefaults::standardUserDefaults().setBool(VXAppStateHelper::kLayersVisibilityKey, false);
    ns::UserDefaults::standardUserDefaults().setBool(VXAppStateHelper::kHistogramVisibilityKey, false);
    // Layers is false in the defaults but true here, so it shows. Histogram is only in the
    // defaults, so it hides. Presets is false here alone and hides, and adjusters is in neither
    // place and shows.
    ns::PropertyListSerialization::writePropertyList(
        ns::Value(ns::Dictionary{{VXAppStateHelper::kLayersVisibilityKey, ns::Value(true)}, {VXAppStateHelper::kPresetVisibilityKey, ns::Value(false)}}),
        VXAppStateHelper::panelsPlistPath(), true);
    auto s = make();
    EXPECT_TRUE(s->isLayersVisible());
    EXPECT_FALSE(s->isHistogramVisible());
    EXPECT_FALSE(s->isPresetsVisible());
    EXPECT_TRUE(s->isAdjustersVisible());
    // Unreadable counts as empty.
    std::filesystem::resize_file(VXAppStateHelper::panelsPlistPath(), 3);
    // Three bytes are no readable list, so the false stored for presets is lost. Presets has no
    // user default either, which leaves visible.
    VXAppStateHelper::reloadSavedPanelsState();
    EXPECT_TRUE(VXAppStateHelper().presetVisibilityValue());
    ns::UserDefaults::standardUserDefaults().removeObjectForKey(VXAppStateHelper::kLayersVisibilityKey);
    ns::UserDefaults::standardUserDefaults().removeObjectForKey(VXAppStateHelper::kHistogramVisibilityKey);
}

// Both services exist before either writes. The second write has to keep the histogram value of
// the first, or one document would wipe out the other's change.
TEST_F(AppStatePanels, TwoDocumentsKeepEachOthersPanelChanges) {
    auto first = make();
    VXAppStateService second;
    first->setHistogramVisible(false);
    second.setLayersVisible(false);
    EXPECT_EQ(ns::find(file(), VXAppStateHelper::kHistogramVisibilityKey)->boolValue(), false);
    EXPECT_EQ(ns::find(file(), VXAppStateHelper::kLayersVisibilityKey)->boolValue(), false);
}

TEST_F(AppStatePanels, MarksAndNotificationsOfThePanels) {
    auto s = make();
    recorder.log.clear();
    s->setHistogramVisible(true);  // unchanged, acts anyway
    s->setAdjustersVisible(false, true);
    // The false as second argument changes the panel without storing it, which is why the file
    // checked below has no presets key, while the adjusters, set with true, are there.
    s->setPresetsVisible(false, false);
    s->setPresetsVisible(false, true);  // unchanged: nothing
    s->setLayersVisible(false);
    // Histogram and layers post the toolbar update first and mark second. The other two mark first
    // and notify second, at different moments: mark 143 still reads AP, before the adjusters hide,
    // while mark 142 already reads ap, after the presets hid.
    EXPECT_EQ(recorder.log, (std::vector<std::string>{
                                kVXToolbarUpdateNotification, "mark 110 AP",
                                "mark 143 AP", "kVXTopbarAdjustersVisibleChangeStateNotification status=0",
                                "mark 142 ap", "kVXTopbarPresetsVisibleChangeStateNotification status=0",
                                kVXToolbarUpdateNotification, "mark 141 ap"}));
    const ns::Dictionary f = file();
    EXPECT_TRUE(ns::find(f, VXAppStateHelper::kHistogramVisibilityKey)->boolValue());
    EXPECT_FALSE(ns::find(f, VXAppStateHelper::kAdjusterVisibilityKey)->boolValue());
    EXPECT_EQ(ns::find(f, VXAppStateHelper::kPresetVisibilityKey), nullptr);

    recorder.log.clear();
    s->setSingleViewMode(true);
    s->expandAllFilters();
    s->setFilterCatalogVisible(true);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{kVXCollapseAllFiltersNotification,
                                                      kVXExpandAllFiltersNotification,
                                                      kVXFilterCatalogDidChangeVisibility, "mark 149 ap"}));
    // The file still holds the false written when the service was made: turning single view on
    // changes the running state only.
    EXPECT_FALSE(ns::find(file(), VXAppStateHelper::kSingleViewModeKey)->boolValue());

    // This service gets no delegate, so the log can hold its notifications but no marks.
    VXCorAppStateService product;
    recorder.appState = &product;
    recorder.log.clear();
    product.setFilterCatalogVisible(true);
    EXPECT_TRUE(product.isFilterCatalogVisible());
    EXPECT_EQ(recorder.log, (std::vector<std::string>{kVXFilterCatalogDidChangeVisibility}));
}

TEST_F(AppStatePanels, UserLevelsSetTheStoredPanelsAndTheDefaultWorkspace) {
    struct Case {
        int64_t level;
        bool adjusters, panels;
        std::string workspace;
    };
    // Level 1 hides the adjusters, histogram and layers, level 2 brings back the adjusters, and
    // level 3 shows them all. Level 7 stands for anything higher and acts like 3. The presets stay
    // visible throughout.
    for (const Case& c : {Case{1, false, false, ""}, Case{2, true, false, "essentials"}, Case{3, true, true, "default"},
                          Case{7, true, true, "default"}}) {
        auto s = make();
        // Starts empty, so for level 1 the check passes only if no workspace name was handed over.
        std::string written;
        s->saveDefaultWorkspaceByIdentifier = [&](const std::string& id) { written = id; };
        s->setUserLevel(c.level);
        s->adjustPanelsForUserLevels();
        EXPECT_TRUE(s->panelsStateManager().presetVisibilityValue()) << c.level;
        EXPECT_EQ(s->panelsStateManager().adjusterVisibilityValue(), c.adjusters) << c.level;
        EXPECT_EQ(s->isHistogramVisible(), c.panels) << c.level;
        EXPECT_EQ(s->isLayersVisible(), c.panels) << c.level;
        EXPECT_EQ(written, c.workspace) << c.level;
        EXPECT_TRUE(s->compareEnabled());
        EXPECT_EQ(s->savedAdjustersVisibility(), c.adjusters);
        EXPECT_TRUE(s->savedPresetsVisibility());
    }
    auto none = make();
    // Hidden first so that a level 0 that acted like level 3 would be noticed, since it would show
    // the layers again.
    none->setLayersVisible(false);
    none->adjustPanelsForUserLevels();  // level 0: nothing
    EXPECT_FALSE(none->isLayersVisible());
}

TEST_F(AppStatePanels, ClippedPixelsFollowTheModesAvailability) {
    auto s = make();
    recorder.log.clear();
    s->setColdPixelsShown(true);  // unavailable: stays off, still announced
    EXPECT_FALSE(s->coldPixelsShown());
    EXPECT_EQ(recorder.log, std::vector<std::string>{"kVXClippedPixelsModeDidChangeNotification coldPixelsShown=0"});

    s->setClippedPixelsModeAvailable(true);
    s->setClippedPixelsShown(true);
    EXPECT_TRUE(s->coldPixelsShown() && s->hotPixelsShown());
    s->setClippedPixelsModeAvailable(false);
    EXPECT_FALSE(s->isClippedPixelsShown());
    // Losing availability only masks the two flags. Both are on again here without another call to
    // setClippedPixelsShown.
    s->setClippedPixelsModeAvailable(true);
    EXPECT_TRUE(s->coldPixelsShown() && s->hotPixelsShown());
}

TEST_F(AppStatePanels, PreviewRequestsAndFilterSettingsViews) {
    auto s = make();
    recorder.log.clear();
    s->setCompareEnabled(true);
    // Quick compare turns plain compare off, and silently: the log has no second compare
    // notification with flag=0.
    s->setQuickCompareEnabled(true);
    EXPECT_FALSE(s->compareEnabled());
    s->zoomWithPercent(0);
    s->zoomWithType(3, false);
    s->gradientToolSubtractModeButtonClicked();
    s->setCroppedBackgroundValid(true);
    // Repeating true is no change, so the log holds this notification once.
    s->setCroppedBackgroundValid(true);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{
                                "kVXTopbarCompareNotification flag=1", "kVXTopbarQuickCompareNotification flag=1",
                                "kVXPreviewDidSelectedZoomNotification percent=0.000000 type=5.000000",
                                "kVXPreviewDidSelectedZoomNotification animated=0 type=3.000000",
                                "kVXMaskChangeModeNotification Mode=1.000000",
                                VXCroppedBackgroundDidBecomeValidNotification}));

    // One slot holds the current settings, and each typed getter answers only when the object is
    // of its type, so the pipet getter gives null here.
    s->setCurrentModeFilterSettings(std::make_shared<VXVignetteSettings>());
    EXPECT_NE(s->vignetteSettings(), nullptr);
    EXPECT_EQ(s->pipetSettings(), nullptr);
    EXPECT_EQ(&s->brushSettings(), &s->brushSettings());
    EXPECT_EQ(s->eraseSettings().appState(), s.get());
    EXPECT_EQ(s->selectedBackgroundColorIdx, std::numeric_limits<int64_t>::max());
}

namespace {

struct CountingSettings : VXBrushSettings {
    int flags = 0;
    void flagsChanged(const ns::Event& e) override {
        ++flags;
        last = e.modifierFlags;
    }
    uint64_t last = 0;
};

// Overrides the virtual getter, so key changes that the service forwards to its brush reach the
// counting object.
struct RoutedAppState : VXAppStateService {
    CountingSettings brush;
    VXBrushSettings& brushSettings() override { return brush; }
};

}  // namespace

TEST_F(AppStatePanels, TheOptionKeyReachesTheBrushOnlyInBrushMode) {
    RoutedAppState s;
    // A plain widget that is not told of the service: the key events have to reach the service
    // from the application, not through this widget.
    QWidget target;
    // The window system reports the modifier state from before the key; Qt turns it into the
    // state after it.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    QApplication::sendEvent(&target, &down);
    EXPECT_EQ(s.brush.flags, 0);
    s.forceTransit(VXModeBrush);
    QApplication::sendEvent(&target, &down);
    EXPECT_EQ(s.brush.flags, 1);
    // Bit 0x80000 carries the option key here. It is set after the press and clear after the
    // release, although the release event itself still names the Alt modifier.
    EXPECT_EQ(s.brush.last & 0x80000, 0x80000u);
    QApplication::sendEvent(&target, &up);
    EXPECT_EQ(s.brush.flags, 2);
    EXPECT_EQ(s.brush.last & 0x80000, 0u);
    // A letter changes no modifier, so even in brush mode the count stays at 2.
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(&target, &letter);
    EXPECT_EQ(s.brush.flags, 2);
}

TEST_F(AppStatePanels, SyncTakesTheOtherDocumentsPanelsAndMode) {
    auto s = make();
    VXAppStateService other;
    other.forceTransit(VXModeHand);
    other.setPresetsVisible(false);
    other.setImageInfoAvailable(false);
    s->syncWith(other);
    // The other document's mode arrives as the mode to go to, while the current mode stays 0:
    // syncing does not complete the switch.
    EXPECT_EQ(s->toMode(), 2u);
    EXPECT_EQ(s->currentMode(), 0u);
    EXPECT_FALSE(s->isPresetsVisible());
    EXPECT_FALSE(s->isImageInfoAvailable());
    EXPECT_TRUE(s->isHistogramVisible());
}
