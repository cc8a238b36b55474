// The main menu's Mask commands in the real application, on the layer that Merge to Stamped
// Layer makes from the merged sample bracket: they are the document's items moved into the bar.
#include "App/AppFixture.h"
#include "Classes/Service/Services/VXMenuTags.h"
#include "support/ApplicationScenario.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXMaskProtocol.h"

namespace apptest {
namespace {

TEST_F(RealApplication, MaskFillIsAStepThatGivesTheStampedLayerAFullMask) {
    openEditor(samples());
    auto doc = document();
    ASSERT_TRUE(doc);
    const auto processor = doc->imageProcessor();
    const std::size_t count = processor->layers().size();
    QAction* stamp = actionOf(openedMenu(VXMenuTagLayers), "action", "menuItemMergeToStampedLayerPressed:");
    ASSERT_TRUE(stamp && stamp->isEnabled());
    stamp->trigger();
    ASSERT_TRUE(pump([&] { return processor->layers().size() == count + 1 && !doc->isProgressActiveOnCurrentWindow(); }));
    const auto stamped = processor->activeLayer();
    ASSERT_TRUE(stamped);
    EXPECT_EQ(stamped->name(), "Stamped Layer");
    EXPECT_FALSE(stamped->hasMask());

    auto history = doc->historyManager();
    const auto level = history->currentLevelOfHistory();
    QAction* fill = actionOf(openedMenu(VXMenuTagMask), "vxIdentifier", "VXUIIdMaskFill");
    ASSERT_TRUE(fill && fill->isEnabled());
    fill->trigger();
    EXPECT_EQ(history->currentLevelOfHistory(), level + 1);
    EXPECT_TRUE(pump([&] { return stamped->hasMask() && optiontest::sumOf(stamped->getMask()) > 0; }));
}

}  // namespace
}  // namespace apptest
