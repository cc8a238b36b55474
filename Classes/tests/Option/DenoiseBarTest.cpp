// The denoise tool's bar over the engine's own processors: the preset chosen by ISO, presets
// reaching the noise reduction, Apply adding the result as a layer with one step, Cancel, and
// an Apply that has nothing to add or whose picture does not load, and the strength menu's
// pictures.
#include <QDir>
#include <QTest>

#include "Classes/Application/UserStories/Option/Controllers/VXDenoiseModeViewController/VXDenoiseModeViewController.h"
#include "Classes/Application/UserStories/Toolbar/Configurators/VXDenoiseConfigurator.h"
#include "Classes/tests/support/HeardNotifications.h"
#include "Option/OptionFixture.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/VXClasses/VXTCropDescription.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

namespace {

using Presets = VXDenoiseModeViewController::Presets;

// The first pair of limits is for other cameras, the second for Apple's. The level matters only to
// tests that look a preset up by its value.
std::shared_ptr<const VXDenoisePreset> preset(const char* name, int64_t lo, int64_t hi, int64_t appleLo, int64_t appleHi,
                                              int64_t level = 1) {
    return std::make_shared<const VXDenoisePreset>(ns::Dictionary{{"Name", ns::Value(std::string(name))},
                                                                  {"ISOMinValue", ns::Value(lo)},
                                                                  {"ISOMaxValue", ns::Value(hi)},
                                                                  {"ISOAppleMinValue", ns::Value(appleLo)},
                                                                  {"ISOAppleMaxValue", ns::Value(appleHi)},
                                                                  {"discreteValue", ns::Value(level)}});
}

TEST(DenoisePresets, TheFirstRangeHoldingTheISOWinsAndAppleCamerasUseTheirOwn) {
    // Both ends of a range count, and list order settles overlaps. ISO 1600 lies in B and C, so B
    // wins; 12800 lies in no range and falls back to the first preset, A. For an Apple camera 800
    // misses A's 0 to 100 and B's 0 to 0 and lands in C, while 100 lies in A and C and gives A.
    const Presets presets{preset("A", 0, 0, 0, 100), preset("B", 100, 1600, 0, 0), preset("C", 1600, 6400, 100, 25600)};
    struct Case {
        double iso;
        bool apple;
        const char* chosen;
    };
    for (const Case c : {Case{800, false, "B"}, Case{1600, false, "B"}, Case{12800, false, "A"}, Case{0, false, "A"},
                         Case{800, true, "C"}, Case{50, true, "A"}, Case{100, true, "A"}, Case{30000, true, "A"}})
        EXPECT_EQ(VXDenoiseModeViewController::presetForISO(presets, c.iso, c.apple)->name(), c.chosen)
            << c.iso << (c.apple ? " apple" : "");
    // An empty list has no first preset to fall back on, so the result is null.
    EXPECT_FALSE(VXDenoiseModeViewController::presetForISO({}, 100, false));
}

TEST(DenoisePresets, TheShippedPresetsCoverEverySpeedForBothKindsOfCamera) {
    // The presets are read from the main bundle, so it has to point at the source tree before they
    // are loaded.
    ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
    const Presets presets = VXDenoiseModeViewController::loadStrengthPresets();
    // Three is the least the bar's tests can work with, as they index the shipped list up to 2.
    ASSERT_GE(presets.size(), 3u);
    for (const auto& p : presets) {
        EXPECT_TRUE(p->effectsInfo().asArray() && !p->effectsInfo().asArray()->empty()) << p->name();
        EXPECT_GT(p->discreteValue(), 0) << p->name();
    }
    // The presets are asked directly, because presetForISO would hide a gap by falling back to the
    // first one. ISO runs from 0 to 25600 in steps of 50.
    for (bool apple : {false, true})
        for (double iso = 0; iso <= 25600; iso += 50) {
            bool covered = false;
            for (const auto& p : presets) covered = covered || p->coversISO(iso, apple);
            EXPECT_TRUE(covered) << iso << (apple ? " apple" : "");
        }
}

// A history whose copies of the denoised pictures are never there, so that the picture fails to
// load after "Denoise: Apply" has been registered; other textures are its own.
struct HistoryLosingDenoisedPictures : VXHistoryManager {
    std::optional<std::string> cachedPathForTextureWithPath(const std::string& path) override {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The suffix makes a path at which no picture lies, while the caller still gets a
        // path and carries on.
        if (path.rfind(ns::FileManager::privateTemporaryDirectory(), 0) == 0) return path + ".gone";
        return VXHistoryManager::cachedPathForTextureWithPath(path);
    }
};

// SetUp leaves the document in the hand mode; a test then calls enterDenoise itself, since the
// picture's size and the history differ between tests. The values compared afterwards are taken at
// the end of that entry.
class DenoiseBar : public ::testing::Test {
protected:
    void SetUp() override {
        VXSPluginModeManager::sharedManager().readArguments(std::vector<std::string>{});
        // The shipped catalogue makes the noise-reduction layer.
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        // From here on alerts are recorded in the scripted presenter, where tests count them. The
        // one before is kept, as the presenter is shared by the whole process.
        previousAlerts = ns::setAlertPresenter(alerts);
        document = std::make_shared<VXDocument>();
        state = document->appState();
        state->forceTransit(VXModeHand);
        window.resize(1200, 60);
        window.show();
    }
    void TearDown() override {
        // The bar goes first, while the document and the window it sits in still exist. The run
        // loop then works off what is queued before the processors are stopped.
        bar.reset();
        ns::RunLoop::main().runUntilIdle();
        // Queued work is cancelled before the document goes. The null checks are needed because
        // gtest runs TearDown even when SetUp or the test stopped early, and because the mode may
        // have been left, with no working processor.
        for (auto& p : {processor, state ? state->workingProcessor() : nullptr})
            if (p) p->cancelProcessingQueue();
        document.reset();
        ns::RunLoop::main().runUntilIdle();
        // Put back last, so an alert raised during the cleanup is still recorded and not shown.
        ns::setAlertPresenter(previousAlerts);
    }
    // The document on a flat picture, in the denoise mode with its working processor ready, and
    // the mode's bar.
    void enterDenoise(QSize size = {120, 90}, std::shared_ptr<VXHistoryManagerProtocol> manager = nullptr) {
        processor = optiontest::loadFlatProcessor(dir, size);
        ASSERT_TRUE(processor);
        document->setImageProcessor(processor);
        // A history that saves the document's states, as the window's does.
        document->setHistoryManager(manager ? manager : document->newHistoryManager());
        // Read back from the document, so that the test, the document and the processor share one
        // history whether or not the caller passed its own.
        history = document->historyManager();
        processor->setHistoryManager(history);
        ASSERT_TRUE(history);
        auto configurator = std::make_shared<VXDenoiseConfigurator>(VXEditorContext(document));
        // Plays the canvas's part in entering the mode. The hold is taken before configuring,
        // because the working processor is made ready over later turns of the run loop and the
        // transition must not finish before it.
        ns::Observation hold = ns::NotificationCenter::defaultCenter().addObserver(
            kVXTransitPreEnterNotification, vxIdentity(state.get()), [&](const ns::Notification&) {
                state->transitRetain("test");
                configurator->configure();
            });
        state->transitStartWithRelease(VXModeDenoise);
        // Both are waited for: the mode alone would not show that the working processor is there,
        // and the bar is made only after this.
        ASSERT_TRUE(ns::RunLoop::main().runUntil(
            [&] { return state->workingProcessor() && state->currentMode() == VXModeDenoise; }, std::chrono::seconds(60)));
        // Tests leave the mode later, and that transition must not run the configurator again.
        hold.remove();
        // Taken once the mode has been entered, so that a difference found later comes from the
        // bar's own actions.
        layersBefore = processor->layers().size();
        levelsBefore = history->levelsOfHistory();
        // The cast also checks that the factory answers the denoise mode with this class: any
        // other gives null and stops the setup.
        bar = std::dynamic_pointer_cast<VXDenoiseModeViewController>(
            VXOptionControllersFactory().optionControllerForMode(VXModeDenoise, document));
        ASSERT_TRUE(bar);
        bar->view()->setParent(&window);
        bar->view()->show();
        ns::RunLoop::main().runUntilIdle();
    }
    std::shared_ptr<VXIPParameter> level() { return state->denoiseSettings().denoiseEffectParameter(); }
    // Waits until the mode has been left and the transition has ended.
    bool leftTheMode() {
        // VXModeTransit has to be excluded by itself: during a transition the mode is already not
        // VXModeDenoise, though nothing has finished. A count of 0 means the holds have been
        // released.
        return ns::RunLoop::main().runUntil(
            [&] { return state->currentMode() != VXModeDenoise && state->currentMode() != VXModeTransit && state->transitCount() == 0; },
            std::chrono::seconds(120));
    }
    // The directory may hold pictures from elsewhere, so tests compare the count before and after
    // and do not expect zero.
    static int temporaryPictures() {
        return int(QDir(QString::fromStdString(ns::FileManager::privateTemporaryDirectory())).entryList({"*.tif"}).size());
    }

    // Declared first, so it is built before the other members and destroyed after them.
    vxtest::ScopedUserFolders folders;
    QTemporaryDir dir;
    QWidget window;
    std::shared_ptr<ns::ScriptedAlertPresenter> alerts = std::make_shared<ns::ScriptedAlertPresenter>(nullptr);
    std::shared_ptr<ns::AlertPresenter> previousAlerts;
    std::shared_ptr<VXDocument> document;
    std::shared_ptr<VXAppStateService> state;
    std::shared_ptr<VXImageProcessorProtocol> processor;
    std::shared_ptr<VXHistoryManagerProtocol> history;
    std::shared_ptr<VXDenoiseModeViewController> bar;
    std::size_t layersBefore = 0;
    uint64_t levelsBefore = 0;
};

TEST_F(DenoiseBar, TheAutomaticPresetReachesTheNoiseReductionAndARepeatChangesNothing) {
    enterDenoise();
    ASSERT_TRUE(level());
    // No camera data reads as ISO 0: the first preset's range.
    ASSERT_TRUE(bar->isTuned());
    ASSERT_TRUE(bar->selectedStrengthPreset());
    EXPECT_EQ(bar->selectedStrengthPreset(), bar->strengthPresets().front());
    EXPECT_EQ(bar->btnStrenthPresets()->text().toStdString(), bar->strengthPresets().front()->name());
    // The parameter's number is only the preset's level; the optional data checked next travels
    // beside it.
    EXPECT_EQ(level()->value(), double(bar->strengthPresets().front()->discreteValue()));
    EXPECT_EQ(level()->optionalDataType(), uint64_t(VXParameterOptionalDataNumberDictionaries));

    // While the mode is on, its steps go to a history of its own. The document's history gets its
    // step only with Apply.
    auto modeHistory = document->alternateHistoryManager();
    ASSERT_TRUE(modeHistory);
    const uint64_t steps = modeHistory->levelsOfHistory();
    apptest::Heard heard(vxIdentity(state.get()), {kVXDenoisePresetChangedNotification});
    const auto second = bar->strengthPresets()[1];
    bar->applyStrengthPreset(second);
    EXPECT_EQ(modeHistory->levelsOfHistory(), steps + 1);
    EXPECT_EQ(modeHistory->undoActionName(), "Strength: " + second->name());
    EXPECT_EQ(level()->value(), double(second->discreteValue()));
    EXPECT_EQ(heard[kVXDenoisePresetChangedNotification], 1);
    // The preset is already chosen, so neither a step nor a notification may follow; the two
    // counts stay at the values of the first call.
    bar->applyStrengthPreset(second);
    EXPECT_EQ(modeHistory->levelsOfHistory(), steps + 1);
    EXPECT_EQ(heard[kVXDenoisePresetChangedNotification], 1);

    // The touch bar's choice, within the list only.
    for (int64_t index : {int64_t(bar->strengthPresets().size()), int64_t(-1)})
        ns::NotificationCenter::defaultCenter().post(kVXTouchBarDenoisePresetSelectedNotification, vxIdentity(state.get()),
                                                     {{"index", ns::Value(index)}});
    // With n presets the valid indexes are 0 to n - 1, so n and -1 lie just outside at either end,
    // and both leave the choice alone.
    EXPECT_EQ(bar->selectedStrengthPreset(), second);
    ns::NotificationCenter::defaultCenter().post(kVXTouchBarDenoisePresetSelectedNotification, vxIdentity(state.get()),
                                                 {{"index", ns::Value(int64_t(2))}});
    EXPECT_EQ(bar->selectedStrengthPreset(), bar->strengthPresets()[2]);

    // The menu lists every preset, the chosen one on.
    QTest::mouseClick(bar->btnStrenthPresets(), Qt::LeftButton);
    ASSERT_TRUE(bar->strengthMenu());
    const auto& items = bar->strengthMenu()->items();
    ASSERT_EQ(items.size(), bar->strengthPresets().size());
    // The touch bar chose index 2 above, so that item carries the mark.
    EXPECT_EQ(items[2]->state(), 1);
    EXPECT_EQ(items[0]->imageName().toStdString(), QString::fromStdString(bar->strengthPresets()[0]->name()).toLower().toStdString());
    bar->strengthMenu()->close();
}

TEST_F(DenoiseBar, OfTwoPresetsOfOneLevelTheLaterIsShown) {
    enterDenoise();
    // Both presets have level 3, so the parameter's value cannot tell them apart. The later one
    // wins, unlike the choice by ISO, where the first does.
    bar->setStrengthPresets({preset("First", 0, 100, 0, 100, 3), preset("Second", 100, 200, 100, 200, 3)});
    ASSERT_TRUE(level());
    // The value is changed behind the bar's back; adjustUI then has to find the preset from the
    // parameter alone.
    level()->setValue(3);
    bar->adjustUI();
    EXPECT_EQ(bar->selectedStrengthPreset()->name(), "Second");
    EXPECT_EQ(bar->btnStrenthPresets()->text(), "Second");
}

TEST_F(DenoiseBar, ApplyAddsTheDenoisedPictureAsALayerWithOneStep) {
    enterDenoise();
    auto vexa = std::dynamic_pointer_cast<VXVexaProcessor>(processor);
    ASSERT_TRUE(vexa);
    // The crop keeps 100 x 70 of the 120 x 90 picture, so Apply is tried on a document whose
    // visible part is smaller than its picture.
    vexa->setCropDescriptionValue(std::make_shared<VXTCropDescription>(ns::Rect{{10, 10}, {100, 70}}, 0.0, ns::Size{120, 90}));
    // Noted before the click, because Apply puts the new layer directly above this one and makes
    // the new one active.
    const auto active = processor->activeLayer();
    const int picturesBefore = temporaryPictures();
    QTest::mouseClick(bar->btnDone(), Qt::LeftButton);
    // Done is disabled within the click itself, so a second click cannot start another Apply while
    // the first is running.
    EXPECT_FALSE(bar->btnDone()->isEnabled());
    ASSERT_TRUE(leftTheMode());
    // Leaving the mode and adding the layer are waited for separately, as the layer may arrive
    // after the mode has ended.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return processor->layers().size() == layersBefore + 1; },
                                             std::chrono::seconds(60)));
    const auto layers = processor->layers();
    const auto it = std::find(layers.begin(), layers.end(), active);
    ASSERT_NE(it, layers.end());
    // Guards the read below: if the old active layer were the last one, there would be nothing
    // above it to look at.
    ASSERT_NE(it + 1, layers.end());
    const auto added = *(it + 1);
    EXPECT_EQ(added->name(), "Denoise Layer");
    EXPECT_EQ(processor->activeLayer(), added);
    EXPECT_EQ(added->textureScaleMode(), 1u);
    // The step is recorded once the state before it has been saved.
    EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return history->levelsOfHistory() > levelsBefore; },
                                             std::chrono::seconds(30)));
    // The wait above ends with the first new step. Running the loop until idle lets a wrong second
    // one arrive, so the exact count below means something.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(history->levelsOfHistory(), levelsBefore + 1);
    EXPECT_EQ(history->undoActionName(), "Denoise: Apply");
    EXPECT_FALSE(history->disableHistoryRegistration());
    EXPECT_FALSE(state->workingProcessor());
    EXPECT_FALSE(document->alternateHistoryManager());
    // The denoised picture passes through a temporary file, which has to be gone once the layer is
    // in.
    EXPECT_EQ(temporaryPictures(), picturesBefore);
    EXPECT_TRUE(alerts->shown.empty());
}

TEST_F(DenoiseBar, CancelLeavesTheDocumentAsItWas) {
    enterDenoise();
    QTest::mouseClick(bar->btnCancel(), Qt::LeftButton);
    ASSERT_TRUE(leftTheMode());
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(processor->layers().size(), layersBefore);
    EXPECT_EQ(history->levelsOfHistory(), levelsBefore);
    EXPECT_FALSE(state->workingProcessor());
    // The test still owns the bar, so it has to stop listening when the mode ends and not only
    // when it is destroyed.
    EXPECT_FALSE(bar->isListening());
}

TEST_F(DenoiseBar, AnApplyWithNothingToAddSaysSoAndStillEnds) {
    struct Case {
        QSize size;
        bool renderless;
    };
    // A working processor that renders nothing, and a picture too small to be a layer.
    for (const Case c : {Case{{120, 90}, true}, Case{{40, 30}, false}}) {
        SCOPED_TRACE(c.size.width());
        // gtest calls SetUp and TearDown once for a test, so the loop renews the fixture itself.
        // The order keeps the calls paired: the first TearDown closes gtest's SetUp, and gtest's
        // TearDown closes the last one here. It also restores the presenter before SetUp saves it
        // again.
        TearDown();
        SetUp();
        enterDenoise(c.size);
        if (c.renderless) {
            // Replaced only after entering, because enterDenoise waits for a working processor
            // that has been made ready.
            VXBaseInjectorService::bindImplementationClass("VXImageProcessorProtocol", "");
            state->setWorkingProcessor(std::dynamic_pointer_cast<VXImageProcessorProtocol>(
                VXInjectorService::makeInstanceByProtocol("VXImageProcessorProtocol")));
        }
        QTest::mouseClick(bar->btnDone(), Qt::LeftButton);
        ASSERT_TRUE(leftTheMode());
        ns::RunLoop::main().runUntilIdle();
        EXPECT_EQ(processor->layers().size(), layersBefore);
        EXPECT_EQ(history->levelsOfHistory(), levelsBefore);
        EXPECT_FALSE(history->disableHistoryRegistration());
        EXPECT_EQ(alerts->shown.size(), 1u);
        EXPECT_FALSE(state->workingProcessor());
        // SetUp does not renew the scripted presenter, so its list is emptied by hand; otherwise
        // the second case would count two alerts.
        alerts->shown.clear();
    }
}

TEST_F(DenoiseBar, TheStrengthMenuShowsEachPresetsPicturesForItsStates) {
    enterDenoise();
    QTest::mouseClick(bar->btnStrenthPresets(), Qt::LeftButton);
    const auto menu = bar->strengthMenu();
    ASSERT_TRUE(menu && menu->shownPopoverController());
    ASSERT_FALSE(menu->items().empty());
    for (const auto& item : menu->items()) {
        // The pointer form of any_cast gives null for another type and does not throw. The type
        // has to match exactly, const included.
        const auto* chosen = std::any_cast<std::shared_ptr<const VXDenoisePreset>>(&item->representedObject());
        ASSERT_TRUE(chosen);
        // The three names come from the preset's name in lower case: a preset called "Strong"
        // would need strong, strong_hover and strong_on.
        const QString name = QString::fromStdString((*chosen)->name()).toLower();
        EXPECT_EQ(item->imageName(), name);
        EXPECT_EQ(item->highlightImageName(), name + "_hover");
        EXPECT_EQ(item->onStateImageName(), name + "_on");
        for (const QString& picture : {name, name + "_hover", name + "_on"})
            EXPECT_FALSE(ns::Bundle::mainBundle().pathForResource(picture.toStdString(), "png", "Images").empty()) << picture.toStdString();
    }
    // The pictures' own colours: grey bars, white under the pointer, blue for the chosen preset.
    QWidget* list = menu->contentController()->view();
    // Draws the list as it is now and collects the points of exactly one colour, row by row from
    // the top. RGB32 has no alpha, so the pixels compare equal to the opaque colours below.
    const auto pixelsOf = [list](QColor colour) {
        const QImage shot = list->grab().toImage().convertToFormat(QImage::Format_RGB32);
        std::vector<QPoint> found;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y) == colour) found.emplace_back(x, y);
        return found;
    };
    const QColor on(92, 170, 255), off(170, 176, 182);
    const auto chosenBars = pixelsOf(on);
    ASSERT_FALSE(chosenBars.empty()) << "the chosen preset shows its on-state picture";
    const std::size_t offBars = pixelsOf(off).size();
    EXPECT_GT(offBars, 0u);
    // A point inside the chosen preset's own bars is certain to lie on its item.
    QTest::mouseMove(list, chosenBars.front());
    EXPECT_TRUE(pixelsOf(on).empty()) << "under the pointer it shows its highlight picture";
    // The other items must not react: an equal count of grey pixels shows that only the item under
    // the pointer changed.
    EXPECT_EQ(pixelsOf(off).size(), offBars);
    menu->close();
    ns::RunLoop::main().runUntilIdle();
}

TEST_F(DenoiseBar, APictureThatDoesNotLoadAfterItsStepLeavesNoStepAndSaysWhy) {
    enterDenoise({120, 90}, std::make_shared<HistoryLosingDenoisedPictures>());
    const auto undoBefore = history->undoActionName();
    const int picturesBefore = temporaryPictures();
    QTest::mouseClick(bar->btnDone(), Qt::LeftButton);
    ASSERT_TRUE(leftTheMode());
    // The alert can come after the mode has been left, so it needs a wait of its own.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return !alerts->shown.empty(); }, std::chrono::seconds(60)));
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(processor->layers().size(), layersBefore);
    EXPECT_EQ(history->levelsOfHistory(), levelsBefore);
    EXPECT_EQ(history->undoActionName(), undoBefore);
    // The failed step is taken out for good. Merely undoing it would leave it there to redo.
    EXPECT_FALSE(history->canRedo());
    EXPECT_FALSE(history->disableHistoryRegistration());
    EXPECT_FALSE(state->workingProcessor());
    // The temporary file is removed on this path too, not only when the layer was added.
    EXPECT_EQ(temporaryPictures(), picturesBefore);
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].informativeText, "The denoised picture did not load. The document is unchanged.");
}

}  // namespace
