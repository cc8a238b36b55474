// A first start with the tour skipped (no level chosen): the merged picture's layer starts with the
// shipped "default" workspace, so clicking a shipped preset in the presets bar changes the canvas.
#include <QTest>

#include "Classes/Application/UserStories/Main/Controllers/VXMainViewController.h"
#include "Classes/Application/UserStories/Presets/VXPresetViewController.h"
#include "Classes/Application/Window/VXWindowController.h"
#include "Classes/tests/App/AppFixture.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/Model/Entities/VXWorkspace.h"
#include "support/TestData.h"

namespace apptest {
namespace {

TEST_F(RealApplication, WithNoLevelTheMergedLayerHasTheDefaultFiltersAndAShippedPresetChangesTheCanvas) {
    VX_REQUIRE_TESTDATA(bracket, "brackets-ghost-people");
    openEditor(copied(bracket, {"IMG_0959.JPG", "IMG_0960.JPG", "IMG_0961.JPG"}));
    auto doc = document();
    ASSERT_TRUE(doc);
    auto layer = doc->imageProcessor()->activeLayer();
    ASSERT_TRUE(layer);
    std::vector<std::string> filters;
    for (const auto& sub : layer->subLayers())
        if (sub && !sub->hidden()) filters.push_back(sub->identifier());
    ASSERT_TRUE(layer->workspace());
    EXPECT_EQ(layer->workspace()->identifier(), "default");
    EXPECT_EQ(filters.size(), 4u);

    auto bar = optiontest::mainViewController() ? std::dynamic_pointer_cast<VXPresetViewController>(optiontest::mainViewController()->presetHandler()) : nullptr;
    ASSERT_TRUE(bar);
    ASSERT_TRUE(pump([&] { return bar->presets().size() == 6 && bar->cellForItem(1); }));
    ASSERT_TRUE(pump(canvasSettles(canvasPixels)));
    const QImage before = canvasPixels();
    auto history = doc->historyManager();
    const auto levels = history->levelsOfHistory();
    QTest::mouseClick(bar->cellForItem(1), Qt::LeftButton, {}, QPoint(40, 40));
    ASSERT_TRUE(pump([&] { return history->levelsOfHistory() == levels + 1; }));
    EXPECT_EQ(history->undoActionName().value_or(""), "Preset Punchy: Activated");
    // Waited for rather than settled: under the thread sanitizer the render may not have begun
    // when the canvas has looked the same for a while.
    EXPECT_TRUE(pump([&] { return maxDifference(before, canvasPixels()) > 8; }))
        << "the canvas shows the preset (its contrast: the layer has no vibrance filter)";
}

}  // namespace
}  // namespace apptest
