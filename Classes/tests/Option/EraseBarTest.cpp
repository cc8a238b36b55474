// The erase bar: its marking tools and size, and the erase runs, Done and Cancel on a small
// picture through the engine's own processor, entered as the canvas enters erase mode.
#include <QImage>
#include <QTemporaryDir>

#include "Classes/Application/UserStories/Option/Controllers/VXEraseModeOptionSegment/VXEraseModeOptionSegment.h"
#include "Classes/Application/UserStories/Toolbar/Configurators/VXEraseConfigurator.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Service/Services/ToolSettings/VXEraseSettings.h"
#include "Option/OptionFixture.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/VXClasses/VXBaseInjectorService.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPMask.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

namespace {

// Marking kWidth x kHeight from the corner covers the whole picture, which one test uses to make
// the area too large.
constexpr int kWidth = 64, kHeight = 48;

// Tests use it in one of two ways: makeBar alone for the bar's controls without a picture, or
// loadProcessor and then enter for the whole mode. Only enter fills in copy, modeHistory, slot and
// configurator.
class EraseBar : public ::testing::Test {
protected:
    void SetUp() override {
        VXSPluginModeManager::sharedManager().readArguments(std::vector<std::string>{});
        document = std::make_shared<VXDocument>();
        state = document->appState();
        state->forceTransit(VXModeHand);
        window.resize(1200, 60);
        window.show();
        // The run's progress sheet is looked up on this same window, in runEnded and in the tests.
        state->setCurrentWindow(&window);
        previous = ns::setAlertPresenter(alerts);
    }
    void TearDown() override {
        ns::setAlertPresenter(previous);
        // The bar, its slot and the configurator are released while the document they work on
        // still exists; the document goes only after the queues have been cancelled.
        bar.reset();
        slot.reset();
        configurator.reset();
        ns::RunLoop::main().runUntilIdle();
        if (processor) processor->cancelProcessingQueue();
        // What this returns depends on how the mode ended: after Done it is the document's own
        // processor, after Cancel it is null, and in a mode still open it is the copy.
        if (auto copy = state->workingProcessor()) copy->cancelProcessingQueue();
        document.reset();
        ns::RunLoop::main().runUntilIdle();
    }
    VXEraseSettings& settings() { return state->eraseSettings(); }
    void makeBar() {
        bar = std::dynamic_pointer_cast<VXEraseModeOptionSegment>(VXClassRegistry::makeInstance("VXEraseModeOptionSegment"));
        ASSERT_TRUE(bar);
        // The model is set before the view is first asked for, because loading the bar already
        // writes to the settings by picking the brush.
        bar->setMainModel(document);
        bar->view()->setParent(&window);
        bar->view()->show();
    }
    // The engine's processor on a small picture with some structure to fill from.
    void loadProcessor() {
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath("stripes.png");
        QImage picture(kWidth, kHeight, QImage::Format_RGB32);
        // Stripes 4 pixels wide: x from 0 to 3 is the blue, 4 to 7 the orange, then again every 8
        // pixels.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) picture.setPixel(x, y, (x / 4) % 2 ? qRgb(200, 80, 40) : qRgb(30, 90, 160));
        processor = optiontest::loadedProcessor(picture, file);
        ASSERT_TRUE(processor);
        document->setImageProcessor(processor);
        // Connects the processor to the document's history, which the check below and the last
        // test depend on.
        document->configureImageProcessor();
        ASSERT_TRUE(processor->historyManager());
    }
    // Erase mode entered through the slot, the canvas's hold handed to the configurator.
    void enter() {
        slot = std::dynamic_pointer_cast<VXOptionSegmentViewController>(
            VXInjectorService::makeInstanceByProtocol("VXOptionSegmentProtocol", document));
        ASSERT_TRUE(slot);
        // Without a fade the bar is exchanged at once; settle would otherwise also have to sit out
        // the animation.
        slot->setFadeDuration(0);
        slot->view()->setParent(&window);
        slot->view()->resize(1200, 40);
        slot->view()->show();
        configurator = std::make_shared<VXEraseConfigurator>(VXEditorContext(document));
        // The observer has to exist before the transit starts. It takes the hold before
        // configuring, so that the transition cannot end while the working copy is being prepared;
        // settle sees the count at 0 once the hold is released.
        auto held = ns::NotificationCenter::defaultCenter().addObserver(
            kVXTransitPreEnterNotification, vxIdentity(state.get()), [&](const ns::Notification&) {
                state->transitRetain("canvas");
                configurator->configure();
            });
        state->transitStartWithRelease(VXModeErase);
        ASSERT_TRUE(settle(VXModeErase));
        // Taken from the slot and not made here, so tests act on the very bar that the mode shows.
        bar = std::dynamic_pointer_cast<VXEraseModeOptionSegment>(slot->currentContainer());
        ASSERT_TRUE(bar);
        // Erasing works on this copy and on the mode's own history. The document's processor and
        // history stay untouched until Done.
        copy = state->workingProcessor();
        ASSERT_TRUE(copy);
        modeHistory = document->alternateHistoryManager();
        ASSERT_TRUE(modeHistory);
    }
    bool settle(VXMode mode) {
        // The mode alone is not enough, as holds or a fade may outlast its change. Gives false
        // after 120 seconds.
        return ns::RunLoop::main().runUntil(
            [&] { return state->currentMode() == mode && state->transitCount() == 0 && !slot->isFading(); },
            std::chrono::seconds(120));
    }
    // A w x h square of marks at (x, y) on the erase layer, added to those there.
    void mark(int x, int y, int w, int h) {
        auto layer = copy->editedLayer();
        ASSERT_TRUE(layer);
        const ns::Size size = copy->canvasSize();
        const int cw = int(size.width), ch = int(size.height);
        // One value for each canvas pixel, row by row: 0 is unmarked, 1 is marked.
        auto values = std::make_shared<std::vector<float>>(std::size_t(cw) * std::size_t(ch), 0.f);
        // Older marks are taken over only when their buffer has the same length. Copying another
        // length would resize the vector and spoil the indexes used below.
        if (auto current = layer->getMask(); current && current->buffer() && current->buffer()->size() == values->size())
            *values = *current->buffer();
        // The square is cut off at the right and bottom edges, while x and y must not be negative.
        // On a canvas 64 wide, mark(10, 10, 6, 6) sets 36 values, the first at 10 * 64 + 10 = 650.
        for (int j = y; j < std::min(ch, y + h); ++j)
            for (int i = x; i < std::min(cw, x + w); ++i) (*values)[std::size_t(j) * std::size_t(cw) + std::size_t(i)] = 1.f;
        layer->applyMask(VXIPMask::make(size, values), nullptr);
        ASSERT_FALSE(layer->isMaskEmpty());
    }
    // Waits until the run's history step is closed and its sheet has ended.
    bool runEnded() {
        return ns::RunLoop::main().runUntil(
            [&] {
                // Temporary history mode lasts as long as the run's step is open, so the sheet is
                // not looked at before the step is closed.
                if (modeHistory->temporaryHistoryMode()) return false;
                // The condition acts as well as asks: it is polled, so the flag is set again
                // whenever the run has made it invalid.
                if (!state->isCroppedBackgroundValid()) state->setCroppedBackgroundValid(true);  // as the canvas does
                return !VXProgress::isProgressActive(&window);
            },
            std::chrono::seconds(120));
    }
    int stepsNamed(VXHistoryManagerProtocol& history, const std::string& name) {
        int n = 0;
        // Levels run from 0 up to and including levelsOfHistory, so a history of 3 levels has 4 to
        // look at. A level without a name counts as an empty one.
        for (uint64_t level = 0; level <= history.levelsOfHistory(); ++level)
            if (history.actionNameOfLevel(level).value_or("") == name) ++n;
        return n;
    }
    // Keeps the list's order, which runs from the lowest layer to the topmost.
    std::vector<std::string> names(const std::vector<std::shared_ptr<VXIPLayer>>& layers) {
        std::vector<std::string> out;
        for (const auto& l : layers) out.push_back(l->name());
        return out;
    }

    vxtest::ScopedUserFolders folders;
    QTemporaryDir dir;
    QWidget window;
    std::shared_ptr<ns::ScriptedAlertPresenter> alerts = std::make_shared<ns::ScriptedAlertPresenter>(nullptr);
    std::shared_ptr<ns::AlertPresenter> previous;
    std::shared_ptr<VXDocument> document;
    std::shared_ptr<VXAppStateService> state;
    std::shared_ptr<VXImageProcessorProtocol> processor, copy;
    std::shared_ptr<VXHistoryManagerProtocol> modeHistory;
    std::shared_ptr<VXOptionSegmentViewController> slot;
    std::shared_ptr<VXEraseConfigurator> configurator;
    std::shared_ptr<VXEraseModeOptionSegment> bar;
};

TEST_F(EraseBar, SizeIsADiameterHeldToItsRangeAndShownTruncated) {
    makeBar();
    EXPECT_EQ(settings().drawMode(), VXEraseSettings::kBrush) << "loading the bar picks the brush";
    struct Case {
        double size, radius;
    };
    // The size is held to 20 to 200 and halved into a radius: 15 becomes 20 and gives 10, 250
    // becomes 200 and gives 100, 64 gives 32.
    for (const Case c : {Case{15, 10}, Case{250, 100}, Case{64, 32}}) {
        bar->setSize(c.size);
        EXPECT_EQ(settings().brushRadius(), c.radius) << c.size;
    }
    bar->setSize(196);
    // The handler takes a difference, not a new size: 196 + 7 = 203, held to 200.
    bar->sizeFineTuneTextField()->fineTuneHandler()(7);
    EXPECT_EQ(bar->size(), 200);
    // The diameter is 25.5, and the button shows 25: the fraction is cut off, not rounded.
    settings().setBrushRadius(12.75);
    EXPECT_EQ(bar->sizeValueButton()->text(), "25");
}

TEST_F(EraseBar, ToolButtonsFollowTheDrawModeAndTheHand) {
    makeBar();
    // In the order brush, eraser, polygon; comparing all three also shows that no second button
    // stays down.
    const auto pushed = [&] {
        return std::vector<bool>{bar->brushButton()->isPushed(), bar->eraseButton()->isPushed(),
                                 bar->poligonButton()->isPushed()};
    };
    EXPECT_EQ(pushed(), (std::vector<bool>{true, false, false}));
    // The brush button is a switch: pressed while the brush is in use it picks the eraser, and
    // pressed again it returns to the brush.
    bar->brushButton()->click();
    EXPECT_EQ(settings().drawMode(), VXEraseSettings::kEraser);
    EXPECT_EQ(pushed(), (std::vector<bool>{false, true, false}));
    bar->brushButton()->click();
    EXPECT_EQ(settings().drawMode(), VXEraseSettings::kBrush);
    bar->poligonButton()->click();
    EXPECT_EQ(pushed(), (std::vector<bool>{false, false, true}));
    bar->eraseButton()->click();
    EXPECT_EQ(settings().drawMode(), VXEraseSettings::kEraser);
    // The hand only lifts the buttons. The draw mode remains the eraser underneath, so its button
    // comes down again when the hand is put away.
    settings().setHandMode(true);
    EXPECT_EQ(pushed(), (std::vector<bool>{false, false, false}));
    settings().setHandMode(false);
    EXPECT_EQ(pushed(), (std::vector<bool>{false, true, false}));
    // After a reset no tool is chosen at all, so unlike after the hand there is no button to
    // return to.
    settings().resetSettings();
    EXPECT_EQ(pushed(), (std::vector<bool>{false, false, false}));
}

TEST_F(EraseBar, RunsKeepOnlyTheNewestErasedImageAndDoneAddsOneLayerAndOneStep) {
    loadProcessor();
    auto own = document->historyManager();
    // Holds the layer pointers themselves, so later comparisons find a replaced layer as well as
    // an added one.
    const auto layersBefore = processor->layers();
    const auto levelsBefore = own->levelsOfHistory();
    enter();
    std::shared_ptr<VXIPLayer> erasedBefore;
    for (int run = 0; run < 3; ++run) {
        // The marks start at x = 10, 18 and 26 and are 6 wide, so the three areas do not touch.
        mark(10 + 8 * run, 10, 6, 6);
        bar->runEraseButton()->click();
        ASSERT_TRUE(runEnded()) << "run " << run;
        // The copy's picture is its initial layer, outside the list: above it only the newest
        // erased image and the erase layer remain.
        const auto list = copy->layers();
        ASSERT_EQ(names(list), (std::vector<std::string>{"Erased image layer", "Erase"})) << "run " << run;
        EXPECT_TRUE(list[1]->isMaskEmpty()) << "the marks are cleared after each run";
        EXPECT_EQ(copy->editedLayer(), list[1]);
        // A run makes a new layer and does not refill the old one. The previous one is still owned
        // here, so its address cannot have been used again; in the first run the pointer is null.
        EXPECT_NE(list[0], erasedBefore) << "run " << run;
        erasedBefore = list[0];
    }
    // The steps stay although the older erased images have been taken out of the list.
    EXPECT_EQ(stepsNamed(*modeHistory, "Erase: Apply"), 3);
    EXPECT_EQ(processor->layers(), layersBefore) << "the document is untouched while erasing";

    int ended = 0;
    auto heard = ns::NotificationCenter::defaultCenter().addObserver(kVXErasingDidEndNotification, vxIdentity(state.get()),
                                                                    [&](const ns::Notification&) { ++ended; });
    // Noted before Done, which places its layer directly above this one and makes that layer
    // active.
    const auto active = processor->activeLayer();
    bar->applyButton()->click();
    ASSERT_TRUE(settle(VXModeHand));
    EXPECT_EQ(ended, 1);
    const auto list = processor->layers();
    ASSERT_EQ(list.size(), layersBefore.size() + 1) << testing::PrintToString(names(list));
    const auto at = std::find(list.begin(), list.end(), active);
    ASSERT_NE(at, list.end());
    ASSERT_NE(at + 1, list.end());
    const auto added = *(at + 1);
    EXPECT_EQ(added->name(), "Erased image layer");
    EXPECT_FALSE(added->isAdjustmentLayer()) << "the layer carries the erased picture";
    // The picture is kept under a name in the history's resources, so an empty name would mean a
    // layer without a stored picture.
    EXPECT_FALSE(added->historyTextureName().empty());
    EXPECT_EQ(processor->activeLayer(), added);
    EXPECT_FALSE(document->alternateHistoryManager());
    EXPECT_EQ(document->historyManager(), own);
    // The three steps of the mode become a single one in the document's history.
    EXPECT_EQ(own->levelsOfHistory(), levelsBefore + 1);
    EXPECT_EQ(own->undoActionName().value_or(""), "Erase: Apply");
    // After Done the working processor is the document's own one; after Cancel, in the next test,
    // there is none.
    EXPECT_EQ(state->workingProcessor(), processor);
    EXPECT_EQ(settings().drawMode(), VXEraseSettings::kNone);
    EXPECT_TRUE(alerts->shown.empty());
}

TEST_F(EraseBar, CancelAndEmptyMarksLeaveTheDocumentAsItWas) {
    loadProcessor();
    auto own = document->historyManager();
    const auto layersBefore = processor->layers();
    const auto levelsBefore = own->levelsOfHistory();
    enter();
    // Nothing marked: no step, no sheet.
    const auto modeLevels = modeHistory->levelsOfHistory();
    bar->runEraseButton()->click();
    EXPECT_FALSE(VXProgress::isProgressActive(&window));
    EXPECT_EQ(modeHistory->levelsOfHistory(), modeLevels);
    // One finished run, and then marks that were never run: Cancel has to drop both.
    mark(20, 20, 8, 8);
    bar->runEraseButton()->click();
    ASSERT_TRUE(runEnded());
    mark(30, 10, 8, 8);
    // Leaving without apply, as the top bar's Cancel does.
    state->onSubbarApplyOrCancel(false);
    ASSERT_TRUE(settle(VXModeHand));
    EXPECT_EQ(processor->layers(), layersBefore);
    EXPECT_EQ(own->levelsOfHistory(), levelsBefore);
    EXPECT_FALSE(document->alternateHistoryManager());
    EXPECT_FALSE(state->workingProcessor());
    EXPECT_TRUE(alerts->shown.empty());
}

TEST_F(EraseBar, DoneWithNothingErasedAddsNothing) {
    loadProcessor();
    auto own = document->historyManager();
    const auto layersBefore = processor->layers();
    const auto levelsBefore = own->levelsOfHistory();
    enter();
    int ended = 0;
    auto heard = ns::NotificationCenter::defaultCenter().addObserver(kVXErasingDidEndNotification, vxIdentity(state.get()),
                                                                    [&](const ns::Notification&) { ++ended; });
    bar->applyButton()->click();
    ASSERT_TRUE(settle(VXModeHand));
    EXPECT_EQ(processor->layers(), layersBefore);
    EXPECT_EQ(own->levelsOfHistory(), levelsBefore);
    // Done still leaves the mode, but with no erased picture to hand over the end of erasing is
    // not announced.
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(VXProgress::isProgressActive(&window)) << "no Processing... sheet";
    EXPECT_EQ(settings().drawMode(), VXEraseSettings::kNone);
}

TEST_F(EraseBar, ATooLargeAreaAlertsCancelsThePendingDoneAndKeepsTheMarks) {
    loadProcessor();
    const auto layersBefore = processor->layers();
    enter();
    mark(0, 0, kWidth, kHeight);
    const auto modeLevels = modeHistory->levelsOfHistory();
    // Marks are still waiting, so Done first starts a run and leaves the mode only if that
    // succeeds. Here it fails, and the mode is kept.
    bar->applyButton()->click();
    ASSERT_TRUE(settle(VXModeErase)) << "the Done waiting for the run is called off";
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].messageText, "Erase can't be done");
    EXPECT_EQ(alerts->shown[0].informativeText,
              "Sorry, but selected area is too large to be removed. Please select smaller objects.");
    EXPECT_EQ(alerts->shown[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_FALSE(VXProgress::isProgressActive(&window));
    // Still the same copy and the same history: calling off the exit must not enter the mode anew,
    // or earlier results would be lost.
    EXPECT_EQ(state->workingProcessor(), copy);
    EXPECT_EQ(document->alternateHistoryManager(), modeHistory);
    EXPECT_EQ(modeHistory->levelsOfHistory(), modeLevels) << "the run's step was cancelled";
    ASSERT_TRUE(copy->editedLayer());
    EXPECT_FALSE(copy->editedLayer()->isMaskEmpty()) << "the marks stay";
    EXPECT_EQ(processor->layers(), layersBefore);
    // The bar shown again works: a smaller area then goes through.
    bar = std::dynamic_pointer_cast<VXEraseModeOptionSegment>(slot->currentContainer());
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->applyButton()->isEnabled());
}

TEST_F(EraseBar, AnErasedPictureThatCannotBeKeptLeavesNoEmptyLayerAndStaysInTheMode) {
    loadProcessor();
    const auto layersBefore = processor->layers();
    enter();
    mark(20, 20, 8, 8);
    bar->runEraseButton()->click();
    ASSERT_TRUE(runEnded());
    // The document history's resources cannot take a file: a plain file stands in their place.
    const std::string resources = processor->historyManager()->resourcesPath();
    ASSERT_FALSE(resources.empty());
    auto& files = ns::FileManager::defaultManager();
    // With a plain file where the directory was, nothing can be stored below that path. This makes
    // the write fail without relying on file permissions.
    files.removeItemAtPath(resources);
    ASSERT_TRUE(files.writeData(ns::Data{1, 2, 3}, resources, true));
    // The run has cleared its marks, so Done starts no new one and goes straight to handing the
    // picture over, where it fails.
    bar->applyButton()->click();
    ASSERT_TRUE(settle(VXModeErase));
    EXPECT_EQ(processor->layers(), layersBefore) << "no layer without its picture";
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].messageText, "Erase can't be done");
    EXPECT_EQ(state->workingProcessor(), copy) << "the erased result is still there to work on";
}

}  // namespace
