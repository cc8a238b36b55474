// The clone bar over the document's clone settings, and the brush preset, mask-function and
// luminosity-zone panels as a host loads them.
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "Classes/Application/UserStories/Option/Controllers/VXBrushControlController/VXBrushControlController.h"
#include "Classes/Application/UserStories/Option/Controllers/VXCloneModeViewController/VXCloneModeViewController.h"
#include "Classes/Application/UserStories/Option/Controllers/VXLuminocityMaskToolController/VXLuminocityMaskToolController.h"
#include "Classes/Application/UserStories/Option/Controllers/VXMaskFunctionsController/VXMaskFunctionsController.h"
#include "Classes/Common/Views/VXSingleSliderPopoverController.h"
#include "Classes/Service/Services/ToolSettings/VXCloneAndStampSettings.h"
#include "Option/OptionFixture.h"
#include "Platform/VXServices/Qt/VXSSliderView.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXLayerMaskProtocol.h"
#include "VXCore/ImageProcessing/VXMaskProtocol.h"

namespace {

// Makes option bars and panels by class name, as a host does, gives each the document as its model
// and works them inside one window. The bars and the tests meet in the settings held by the
// document's application state, so a change can start from either side. Tests that depend on a
// mode switch to it before loading, because the brush panel takes up the clone brush or the mask
// brush by the mode it finds. The controllers are also kept in a list, so that teardown can let
// them go before the document they show.
class ToolBars : public ::testing::Test {
protected:
    void SetUp() override {
        VXSPluginModeManager::sharedManager().readArguments(std::vector<std::string>{});
        document = std::make_shared<VXDocument>();
        state = document->appState();
        window.resize(1200, 400);
        window.show();
    }
    // Controllers go first, while their document still exists, and the processor's queue is
    // cancelled before the document is let go. The loop runs after each stage, so callbacks left
    // on it are delivered before the fixture's members are destroyed.
    void TearDown() override {
        controllers.clear();
        ns::RunLoop::main().runUntilIdle();
        // The processor is set only by the mask-function test and is null in the others.
        if (processor) processor->cancelProcessingQueue();
        document.reset();
        ns::RunLoop::main().runUntilIdle();
    }
    // The cast gives null when the registry makes nothing or something of another class. That is
    // reported with the class name and null is returned, so each caller asserts on the result
    // before using it. The list holds a second reference, so the controller outlives the caller's
    // pointer.
    template <class T>
    std::shared_ptr<T> load(const char* className) {
        auto c = std::dynamic_pointer_cast<T>(VXClassRegistry::makeInstance(className));
        EXPECT_TRUE(c) << className;
        if (!c) return nullptr;
        c->setMainModel(document);
        c->view()->setParent(&window);
        // Qt hides a widget when its parent is changed, so it has to be shown again after
        // setParent.
        c->view()->show();
        controllers.push_back(c);
        return c;
    }
    VXCloneAndStampSettings& clone() { return state->cloneAndStampSettings(); }

    vxtest::ScopedUserFolders folders;
    QTemporaryDir dir;
    QWidget window;
    std::shared_ptr<VXDocument> document;
    std::shared_ptr<VXAppStateService> state;
    std::shared_ptr<VXImageProcessorProtocol> processor;
    std::vector<std::shared_ptr<VXViewController>> controllers;
};

TEST_F(ToolBars, CloneBarShowsAndSetsTheCloneBrush) {
    state->forceTransit(VXModeClone);
    auto bar = load<VXCloneModeViewController>("VXCloneModeViewController");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->diameterButton()->text(), "100");
    EXPECT_EQ(bar->brushButton()->image(), clone().brushImagePushed(false));

    QTest::mouseClick(bar->diameterButton(), Qt::LeftButton);
    auto* size = bar->sizeSliderPopoverController();
    ASSERT_TRUE(size && size->sliderView());
    // A diameter of 7 is a radius of 3.5. Since the stored radius ends up as 5, the button shows
    // 10 and not the 7 that was asked for.
    size->sliderView()->sliderDidChangeValue(7);
    EXPECT_EQ(clone().brushRadius(), 5) << "3.5 rounds to 4, held to the minimum";
    EXPECT_EQ(bar->diameterButton()->text(), "10");
    size->closePopover();
    // Lets the closing finish before another popover is opened further down.
    ns::RunLoop::main().runUntilIdle();

    clone().setOpacity(99.6);
    EXPECT_EQ(bar->opacityButton()->text(), "100%");
    clone().setBrushRadius(50);
    // The delta goes to the radius: 50 + 1 = 51, shown as a diameter of 102. The softness below
    // has no such doubling, so 100 - 30 shows as 70%.
    bar->sizeFineTuneTextField()->fineTuneHandler()(1);
    EXPECT_EQ(bar->diameterButton()->text(), "102");
    bar->softnessFineTuneTextField()->fineTuneHandler()(-30);
    EXPECT_EQ(bar->softnessButton()->text(), "70%");

    // A keyboard step with the opacity popover open moves the diameter and the icon, not the slider.
    QTest::mouseClick(bar->opacityButton(), Qt::LeftButton);
    auto* opacity = bar->opacitySliderPopoverController();
    ASSERT_TRUE(opacity && opacity->sliderView());
    const double opacityShown = opacity->sliderView()->value();
    // Held by value, so the picture from before the step can be compared with the new one.
    const QImage iconBefore = bar->brushButton()->image();
    clone().changeCloneBrushRadiusWithStep(1);
    // One keyboard step takes the radius from 51 to 57, so the diameter goes from 102 to 114.
    EXPECT_EQ(bar->diameterButton()->text(), "114");
    EXPECT_NE(bar->brushButton()->image(), iconBefore);
    EXPECT_EQ(opacity->sliderView()->value(), opacityShown);
    opacity->closePopover();
}

TEST_F(ToolBars, CloneApplyAnnouncesAndCancelReleasesAtOnce) {
    // Hand mode is set first because it is the mode to go back to: both the apply and the cancel
    // below must end there.
    state->forceTransit(VXModeHand);
    state->transitStartWithRelease(VXModeClone);
    ASSERT_EQ(state->currentMode(), VXModeClone);
    auto bar = load<VXCloneModeViewController>("VXCloneModeViewController");
    ASSERT_TRUE(bar);
    int applied = 0;
    // Listens only for notices sent by this document's clone settings.
    auto heard = ns::NotificationCenter::defaultCenter().addObserver(kVXCloneAndStampDidApply, vxIdentity(&clone()),
                                                                    [&](const ns::Notification&) { ++applied; });
    QTest::mouseClick(bar->applyButton(), Qt::LeftButton);
    EXPECT_EQ(applied, 1);
    // The button goes off at once, so a second click cannot apply again while the first is being
    // carried out.
    EXPECT_FALSE(bar->applyButton()->isEnabled());
    EXPECT_EQ(state->currentMode(), VXModeTransit) << "held until the canvas has made its layer";
    // Plays the part of the canvas, which lets go of the hold when its layer is made. Only then
    // does the mode leave transit.
    state->transitRelease("canvas");
    EXPECT_EQ(state->currentMode(), VXModeHand);

    // The first bar is held by the list and by the local pointer, and both are dropped so that
    // only the second bar can answer the cancel.
    controllers.clear();
    bar.reset();
    state->transitStartWithRelease(VXModeClone);
    auto second = load<VXCloneModeViewController>("VXCloneModeViewController");
    ASSERT_TRUE(second);
    // False means cancel. Unlike apply it needs no release from the canvas, and the count of 1
    // checked below shows that it sends no apply notice.
    state->onSubbarApplyOrCancel(false);
    EXPECT_EQ(state->currentMode(), VXModeHand) << "no hold left behind";
    EXPECT_EQ(state->transitCount(), 0);
    EXPECT_EQ(applied, 1);
}

TEST_F(ToolBars, BrushPresetsSetAllThreeValuesAndStayPushed) {
    state->forceTransit(VXModeBrush);
    auto panel = load<VXBrushControlController>("VXBrushControlController");
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->buttons().size(), 18u);
    int announced = 0;
    // The panel sends this notice with the clone settings as its sender even when the mask brush
    // is the one being set, so an observer must ask for that sender.
    auto heard = ns::NotificationCenter::defaultCenter().addObserver(kVXBrushControlPresetButtonPressedNotification,
                                                                    vxIdentity(&clone()),
                                                                    [&](const ns::Notification&) { ++announced; });
    struct Case {
        int row, column;
        double radius, softness, opacity;
    };
    // Two presets one after the other, so the second round also shows that the push moves on from
    // the first button.
    for (const Case c : {Case{2, 4, 38, 25, 50}, Case{0, 0, 135, 0, 100}}) {
        // The 18 buttons lie in three rows of six, counted row by row: row 2, column 4 is index 6
        // * 2 + 4 = 16.
        VXButton* preset = panel->buttons()[std::size_t(6 * c.row + c.column)];
        QTest::mouseClick(preset, Qt::LeftButton);
        const VXBrushSettings& s = state->brushSettings();
        EXPECT_EQ((std::vector<double>{s.brushRadius(), s.softness(), s.opacity()}),
                  (std::vector<double>{c.radius, c.softness, c.opacity}))
            << c.row << "," << c.column;
        // The panel's slider shows diameters as well, so the radius of 38 appears as 76 and 135 as
        // 270.
        EXPECT_EQ(panel->brushRadiusSlider()->value(), 2 * c.radius);
        int pushed = 0;
        for (const auto& b : panel->buttons()) pushed += b->isPushed() ? 1 : 0;
        EXPECT_EQ(pushed, 1);
        EXPECT_TRUE(preset->isPushed());
        QTest::mouseClick(preset, Qt::LeftButton);
        EXPECT_TRUE(preset->isPushed()) << "a second click keeps it";
    }
    // Four clicks were made, two for each preset, and only the first of each pair changed
    // anything.
    EXPECT_EQ(announced, 2) << "a click that only keeps a preset pushed announces nothing";
    // A size change made elsewhere moves the panel's diameter slider.
    state->brushSettings().changeBrushRadiusWithStep(-1);
    // Compared with the radius as it now is, so the check does not depend on how large a step is.
    EXPECT_EQ(panel->brushRadiusSlider()->value(), 2 * state->brushSettings().brushRadius());
}

TEST_F(ToolBars, InCloneModeTheBrushPanelFollowsTheCloneSettings) {
    state->forceTransit(VXModeClone);
    auto panel = load<VXBrushControlController>("VXBrushControlController");
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->cloneAndStampMode());
    clone().setBrushRadius(20);
    clone().setOpacity(40);
    clone().setSoftness(10);
    // Only the size is doubled, 20 to 40. The opacity slider shows 40 because that is the opacity
    // itself.
    EXPECT_EQ(panel->brushRadiusSlider()->value(), 40);
    EXPECT_EQ(panel->opacitySlider()->value(), 40);
    EXPECT_EQ(panel->softnessSlider()->value(), 10);
    panel->softnessSlider()->sliderDidChangeValue(60);
    EXPECT_EQ(clone().softness(), 60);
    EXPECT_FALSE(panel->softnessSlider()->slidingCursor()) << "no brush cursor while sliding in clone mode";
    // The mask brush still has its 100, although the panel has just set a softness of 60 on the
    // clone brush.
    EXPECT_EQ(state->brushSettings().softness(), 100) << "the mask brush is left alone";
}

TEST_F(ToolBars, MaskFunctionsWorkOnTheEditedLayersMask) {
    ASSERT_TRUE(dir.isValid());
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(qRgb(90, 120, 150));
    processor = optiontest::loadedProcessor(picture, dir.filePath("flat.png"));
    ASSERT_TRUE(processor);
    document->setImageProcessor(processor);
    document->configureImageProcessor();
    auto layer = processor->createLayerAtIndex(1);
    ASSERT_TRUE(layer);
    // 0.25 is far from the middle, so inverting visibly changes it. A mask of 0.5 would look the
    // same afterwards and the wait below could not tell.
    layer->createMaskAndFillWith(0.25, true);
    processor->setEditedLayer(layer);
    layer->mask()->setFeather(35);

    auto panel = load<VXMaskFunctionsController>("VXMaskFunctionsController");
    ASSERT_TRUE(panel);
    // The feather slider runs at a tenth of the mask's value: 35 shows as 3.5, and 5 on the slider
    // sets 50. Density is passed on unchanged.
    EXPECT_DOUBLE_EQ(panel->sliderViewFeather()->value(), 3.5);
    panel->sliderViewFeather()->sliderDidChangeValue(5);
    EXPECT_DOUBLE_EQ(layer->mask()->feather(), 50);
    panel->sliderViewDensity()->sliderDidChangeValue(70);
    EXPECT_DOUBLE_EQ(layer->mask()->density(), 70);

    // Reads the mask afresh on each call and returns a copy, so the values from before the
    // inversion stay comparable.
    const auto values = [&] {
        auto m = layer->getMask();
        return m && m->buffer() ? *m->buffer() : std::vector<float>{};
    };
    const auto before = values();
    ASSERT_FALSE(before.empty());
    auto history = document->historyManager();
    ASSERT_TRUE(history);
    ns::RunLoop::main().runUntilIdle();  // the slider's step is closed
    // Counted only after the sliders' own step is closed, so that the two inversions account for
    // exactly two more levels.
    const auto levels = history->levelsOfHistory();
    ASSERT_EQ(processor->editedLayer(), layer);
    ASSERT_TRUE(layer->hasMask());
    QTest::mouseClick(panel->btnInvert(), Qt::LeftButton);
    // The mask changes some time after the click, so the loop is run until the values differ, for
    // up to 60 seconds. The second inversion waits in the same way, so the two do not overlap.
    EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return values() != before; }, std::chrono::seconds(60)));
    QTest::mouseClick(panel->btnInvert(), Qt::LeftButton);
    EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return values() == before; }, std::chrono::seconds(60)));
    EXPECT_EQ(history->levelsOfHistory(), levels + 2);
    EXPECT_TRUE(panel->btnInvert()->isEnabled());
    EXPECT_FALSE(panel->btnInvert()->isPushed());

    // Paste stays off until a mask has been copied, and Copy turns it on at once.
    EXPECT_FALSE(panel->btnPaste()->isEnabled());
    QTest::mouseClick(panel->btnCopy(), Qt::LeftButton);
    EXPECT_TRUE(panel->btnPaste()->isEnabled());

    // Without an edited layer nothing happens and the buttons come back as they were.
    processor->setEditedLayer(nullptr);
    const auto levelsNow = history->levelsOfHistory();
    QTest::mouseClick(panel->btnFill(), Qt::LeftButton);
    EXPECT_EQ(history->levelsOfHistory(), levelsNow);
    EXPECT_TRUE(panel->btnFill()->isEnabled());
}

TEST_F(ToolBars, LuminosityZonesAreElevenGreyCellsThatKeepTheirSelection) {
    auto panel = load<VXLuminocityMaskToolController>("VXLuminocityMaskToolController");
    ASSERT_TRUE(panel);
    VXLuminocityMaskNumbersBarView* bar = panel->numbersBarView();
    const auto cells = bar->zoneCells();
    ASSERT_EQ(cells.size(), 11u);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(cells[i]->button()->text(), QString::number(i));
        // White titles on the dark zones 0 to 5, dark grey ones on the light zones 6 to 10, so
        // that each number can be read on its own cell.
        EXPECT_EQ(cells[i]->button()->fontColor(), i < 6 ? QColor(255, 255, 255) : QColor(64, 64, 64)) << i;
    }
    EXPECT_EQ(cells[0]->backgroundColor(), QColor(0, 0, 0));
    EXPECT_EQ(cells[0]->borderColor(), QColor(58, 58, 58));
    EXPECT_EQ(cells[1]->borderColor(), QColor(64, 64, 64));
    // An invalid colour means no border. Zones 0 and 1 have one, in a grey lighter than black.
    EXPECT_FALSE(cells[2]->borderColor().isValid());
    EXPECT_EQ(cells[10]->backgroundColor(), QColor(255, 255, 255));
    EXPECT_TRUE(bar->enabledNumbers().empty());

    // The zones run from 0 to 10, so 12 matches none and is dropped. Three cells are then selected
    // and the other eight are not.
    bar->setEnabledNumbers({2, 5, 9, 12});
    EXPECT_EQ(bar->enabledNumbers(), (std::vector<int64_t>{2, 5, 9}));
    EXPECT_EQ(bar->selectedCells().size(), 3u);
    EXPECT_EQ(bar->unselectedCells().size(), 8u);
    // Zone 5 is the one to look at, because its title was white before it was selected.
    EXPECT_EQ(cells[5]->button()->fontColor(), QColor(0, 0, 0)) << "a selected zone's title is black";

    // The row as it is drawn: 11 cells of 24 with 2 between them.
    window.adjustSize();
    ns::RunLoop::main().runUntilIdle();
    const QImage row = bar->grab().toImage();
    // 11 cells of 24 make 264 and the 10 gaps of 2 add 20, which gives 284. A grabbed picture is
    // measured in device pixels, so the figure holds at a screen scale of 1.
    EXPECT_EQ(row.width(), 284);
    // The last cell starts at 10 * 26 = 260, so a point 2 in from the right edge lies inside zone
    // 10 and clear of its number.
    EXPECT_EQ(row.pixelColor(row.width() - 2, row.height() / 2).lightness(), 255) << "zone 10 is white";

    QTest::mouseClick(cells[7]->button(), Qt::LeftButton);
    // The click adds zone 7 to the selection, and the numbers come back in ascending order, not in
    // the order they were selected.
    EXPECT_EQ(bar->enabledNumbers(), (std::vector<int64_t>{2, 5, 7, 9}));
    QTest::mouseClick(panel->selectAllButton(), Qt::LeftButton);
    EXPECT_EQ(bar->enabledNumbers().size(), 11u);
    // Without a delegate Apply and Cancel do nothing.
    QTest::mouseClick(panel->applyButton(), Qt::LeftButton);
    QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
    QTest::mouseClick(panel->showMaskButton(), Qt::LeftButton);
    EXPECT_TRUE(panel->showMaskEnabled());
    EXPECT_TRUE(panel->showMaskButton()->isPushed());
}

}  // namespace
