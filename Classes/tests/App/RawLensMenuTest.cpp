// A raw picture in the real application: on a layer of the original picture the lens menu's
// switches reach the develop layer's lens correction, each a step that the canvas shows.
#include "Classes/Service/Services/VXMenuTags.h"
#include "Classes/tests/App/AppFixture.h"
#include "Classes/Common/KLCommon+LayerEffects.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "support/TestData.h"

namespace apptest {
namespace {

TEST_F(RealApplication, TheLensMenusSwitchesReachTheOriginalPictureLayersLensCorrection) {
    VX_REQUIRE_TESTDATA(raw, "raw-real/canon-eos-6d-lossy-linear.dng");
    openEditor(copied(raw.parent_path(), {"canon-eos-6d-lossy-linear.dng"}));
    auto doc = document();
    ASSERT_TRUE(doc);
    auto layer = doc->imageProcessor()->activeLayer();
    // The merged picture's layer is an adjustment layer, which has no lens switches; a layer of
    // the original picture has them.
    ASSERT_TRUE(layer && layer->isAdjustmentLayer());
    QAction* original = actionOf(openedMenu(VXMenuTagLayers), "action", "addOriginalImageLayer:");
    ASSERT_TRUE(original && original->isEnabled());
    original->trigger();
    ASSERT_TRUE(pump([&] { return doc->imageProcessor()->activeLayer() != layer; }));
    layer = doc->imageProcessor()->activeLayer();
    ASSERT_TRUE(layer && !layer->isAdjustmentLayer() && layer->containsDevelop());

    // The layer shows the raw picture, so it is raw and offers all three switches.
    EXPECT_TRUE(layer->isRaw());
    const std::vector<std::string> expected{"onFixLensDistortion:", "onRemoveChromaticAberration:", "onDefringe:"};
    QMenu* lens = openedMenu(VXMenuTagFilters);
    ASSERT_TRUE(lens);
    std::vector<std::string> switches;
    for (QAction* a : lens->actions()) {
        const std::string action = a->property("action").toString().toStdString();
        if (action == "onFixLensDistortion:" || action == "onRemoveChromaticAberration:" || action == "onDefringe:") {
            switches.push_back(action);
            EXPECT_TRUE(a->isEnabled()) << action;
            EXPECT_FALSE(a->isChecked()) << action;
        }
    }
    EXPECT_EQ(switches, expected);

    // Each switch is a step on the develop layer's lens correction, and the canvas shows it; this
    // camera's record has no aberration data, so that switch has nothing to correct here.
    auto history = doc->historyManager();
    for (const std::string& action : expected) {
        SCOPED_TRACE(action);
        ASSERT_TRUE(pump(canvasSettles(canvasPixels)));
        const QImage before = canvasPixels();
        const auto levels = history->levelsOfHistory();
        actionOf(openedMenu(VXMenuTagFilters), "action", QString::fromStdString(action))->trigger();
        EXPECT_EQ(history->levelsOfHistory(), levels + 1);
        EXPECT_TRUE(actionOf(openedMenu(VXMenuTagFilters), "action", QString::fromStdString(action))->isChecked());
        // On a loaded machine the new render can start after the old picture looked settled:
        // the change itself is waited for.
        if (action != "onRemoveChromaticAberration:") {
            EXPECT_TRUE(pump([&] { return maxDifference(before, canvasPixels()) > 0; })) << "the canvas shows it";
        }
    }
    const auto defringe = KLCommon::lensCorrectionParameterWithId("DefringeOn", layer);
    ASSERT_TRUE(defringe);
    EXPECT_GT(defringe->value(), 0);
    actionOf(openedMenu(VXMenuTagFilters), "action", "onDefringe:")->trigger();
    EXPECT_EQ(defringe->value(), 0);
    EXPECT_FALSE(actionOf(openedMenu(VXMenuTagFilters), "action", "onDefringe:")->isChecked());
}

}  // namespace
}  // namespace apptest
