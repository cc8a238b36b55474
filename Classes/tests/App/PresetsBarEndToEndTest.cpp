// The presets bar in the real application on the sample bracket: the shipped group shown as
// thumbnails of the merged picture, a click applying a preset as one step that changes the
// canvas, the right arrow key choosing the next preset, and Edit > Undo bringing the pixels back;
// presets of the previous version offered at launch and from the File menu.
#include <QKeyEvent>
#include <QTest>

#include "Classes/Application/UserStories/Presets/VXPresetViewController.h"
#include "Classes/Application/UserStories/Main/Controllers/VXMainViewController.h"
#include "Classes/Application/UserStories/VXStartView.h"
#include "Classes/Application/Window/VXWindowController.h"
#include "Classes/Service/Services/VXMenuTags.h"
#include "Classes/tests/App/AppFixture.h"
#include "Classes/tests/support/KeyedArchiveWriter.h"
#include "Platform/Foundation/FileManager.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/Model/Entities/VXPreset.h"
#include "support/TestData.h"

namespace apptest {
namespace {

std::shared_ptr<VXPresetViewController> presetsBar() {
    auto main = optiontest::mainViewController();
    return main ? std::dynamic_pointer_cast<VXPresetViewController>(main->presetHandler()) : nullptr;
}

TEST_F(RealApplication, ThePresetsBarShowsAndAppliesTheShippedGroup) {
    VX_REQUIRE_TESTDATA(bracket, "brackets-ghost-people");
    openEditor(copied(bracket, {"IMG_0959.JPG", "IMG_0960.JPG", "IMG_0961.JPG"}));
    auto doc = document();
    ASSERT_TRUE(doc);
    auto bar = presetsBar();
    ASSERT_TRUE(bar) << "the injector makes the presets bar for the main view";
    ASSERT_TRUE(bar->viewModel()) << "the main view hands the bar its model";

    // The shipped group; each cell in view gets a thumbnail of the merged picture.
    const auto visible = [&] { return bar->collectionView()->grid()->indexesForVisibleItems(); };
    ASSERT_TRUE(pump([&] {
        if (bar->presets().size() != 6 || visible().size() < 3) return false;
        for (size_t i : visible()) {
            auto* cell = bar->cellForItem(i);
            if (!cell || !cell->viewModel() || !cell->viewModel()->renderedImage().cgImage) return false;
        }
        return true;
    })) << bar->presets().size() << " presets, " << visible().size() << " in view";
    EXPECT_EQ(bar->groupLabel()->text().toStdString(), "ESSENTIALS");
    EXPECT_EQ(bar->presets().front()->name(), "Brighten");
    const auto& first = *bar->cellForItem(0)->viewModel()->renderedImage().cgImage;
    // The picture's own proportions within 340 × 230.
    const ns::Size canvas = doc->imageProcessor()->canvasSize();
    EXPECT_EQ(first.width, 340u);
    EXPECT_NEAR(double(first.height), 340 * canvas.height / canvas.width, 1.0);
    // Each preset's thumbnail shows its own look.
    const QImage brighten = VXCanvasImage::rasterFromBitmap(first);
    const QImage punchy = VXCanvasImage::rasterFromBitmap(*bar->cellForItem(1)->viewModel()->renderedImage().cgImage);
    EXPECT_GT(maxDifference(brighten, punchy), 20);

    auto history = doc->historyManager();
    const auto levels = history->levelsOfHistory();
    const auto level = history->currentLevelOfHistory();
    QImage before;
    ASSERT_TRUE(pump(canvasSettles(canvasPixels)));
    before = canvasPixels();

    // A click on "Punchy" applies it as one step and the canvas shows it.
    auto* punchyCell = bar->cellForItem(1);
    QTest::mouseClick(punchyCell, Qt::LeftButton, {}, QPoint(40, 40));
    ASSERT_TRUE(pump([&] { return history->levelsOfHistory() == levels + 1; }));
    EXPECT_EQ(history->undoActionName().value_or(""), "Preset Punchy: Activated");
    EXPECT_TRUE(punchyCell->pushed());
    QImage applied;
    ASSERT_TRUE(pump([&] { return maxDifference(before, applied = canvasPixels()) > 20; })) << "the canvas shows the preset";
    // The same preset again records nothing.
    QTest::mouseClick(punchyCell, Qt::LeftButton, {}, QPoint(40, 40));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(history->levelsOfHistory(), levels + 1);

    // The right arrow key chooses the next preset.
    QWidget* win = window();
    ASSERT_TRUE(win);
    // As the X server delivers it (key code 114 on the evdev keymap), to the focused view,
    // which the window hands to its key handling.
    win->activateWindow();
    QWidget* focus = QApplication::focusWidget();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::KeypadModifier, 114, 0xff53, 0);
    QApplication::sendEvent(focus && focus->window() == win ? focus : win, &press);
    ASSERT_TRUE(pump([&] { return history->levelsOfHistory() == levels + 2; }));
    EXPECT_EQ(history->undoActionName().value_or(""), "Preset Warm: Activated");
    EXPECT_TRUE(bar->cellForItem(2)->pushed());
    EXPECT_FALSE(punchyCell->pushed());

    // Edit > Undo twice brings back the merged picture's pixels.
    for (int i = 0; i < 2; ++i) {
        QAction* undo = actionOf(openedMenu(VXMenuTagEdit), "vxIdentifier", "VXUIIdUndo");
        ASSERT_TRUE(undo && undo->isEnabled());
        undo->trigger();
        ASSERT_TRUE(pump([&] { return history->currentLevelOfHistory() == level + 1 - i; }));
    }
    ASSERT_TRUE(pump([&] { return maxDifference(before, canvasPixels()) <= 3; })) << maxDifference(before, canvasPixels());
}


TEST_F(RealApplication, PreviousVersionPresetsAreOfferedAtLaunchAndShowInTheBar) {
    // Presets of the previous version in its group container, as a user upgrading has them.
    const auto writePreset = [](const fs::path& path, float exposure) {
        Cor2017PresetWriter w;
        const ns::Data data = w.preset({{"VEXAExposureEffect", {{"Exposure", w.parameter("Exposure", exposure, 0, 100)}}}});
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(ns::FileManager::defaultManager().writeData(data, path.string(), true));
    };
    writePreset(folders.dataHome() / "QUARNEL.com.quarnel.corvanehdr2017" / "Presets" / "Bright Old.map", 85);
    int asked = 0;
    answer = [&](const ns::Alert& a) {
        if (a.messageText != "We’ve found custom presets in Corvane HDR 2017, would you like to import them?")
            return a.answerWithoutUser;
        ++asked;
        return ns::AlertSecondButtonReturn;  // Import
    };
    openEditor(samples());
    EXPECT_EQ(asked, 1);
    auto bar = presetsBar();
    ASSERT_TRUE(bar);
    bar->setPresetGroupIndex(2);
    ASSERT_TRUE(pump([&] {
        if (bar->presets().size() != 1) return false;
        auto* cell = bar->cellForItem(0);
        return cell && cell->viewModel() && cell->viewModel()->renderedImage().cgImage;
    })) << bar->presets().size() << " user presets";
    EXPECT_EQ(bar->presets().front()->name(), "Bright Old");

    // File > Import Presets... takes a file the launch did not offer.
    writePreset(folders.root() / "Later.map", 20);
    QAction* import = nullptr;
    for (QAction* a : openedMenu(VXMenuTagFile)->actions())
        if (a->property("action").toString() == "importPresetsMenuItemClicked:") import = a;
    ASSERT_TRUE(import && import->isEnabled());
    openPanels->answer = {(folders.root() / "Later.map").string()};
    import->trigger();
    ASSERT_TRUE(pump([&] { return bar->presets().size() == 2; })) << bar->presets().size();
    EXPECT_EQ(asked, 1) << "the launch question is not asked again";
}

}  // namespace
}  // namespace apptest
