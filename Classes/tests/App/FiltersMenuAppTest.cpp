// The menu bar's Add Filter... in the real application: on the merged sample it opens the filter
// catalogue over the column, a filter chosen there becomes a row of the active layer's filter
// list. Install Plug-ins... stays off: no host plug-in can be installed on Linux.
#include <QLabel>

#include "Classes/Service/Services/VXMenuTags.h"
#include "Classes/tests/App/AppFixture.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectSelectionPopover/VXEffectSelectionCellController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectSelectionPopover/VXEffectSelectionController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXToolbarViewController/VXToolbarViewController.h"
#include "Classes/Common/VXContentProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "support/TestData.h"

namespace apptest {
namespace {

// Counts labels at any depth below the root whose text matches exactly. A label inside a hidden
// parent is not visible and is left out: of three matching labels with one hidden, the result is
// 2.
int shownLabels(QWidget* root, const QString& text) {
    int n = 0;
    for (auto* label : root->findChildren<QLabel*>()) n += label->isVisible() && label->text() == text ? 1 : 0;
    return n;
}

TEST_F(RealApplication, AddFilterFromTheMenuBarOpensTheCatalogueWhoseFilterJoinsTheActiveLayer) {
    VX_REQUIRE_TESTDATA(folder, "brackets-ghost-people");
    openEditor(copied(folder, {"IMG_0959.JPG", "IMG_0960.JPG", "IMG_0961.JPG"}));
    auto doc = document();
    ASSERT_TRUE(doc);
    // A cast of a null pointer gives null, so a window controller that was not made ends at the
    // assertion on the main controller below.
    auto windowController = std::dynamic_pointer_cast<VXWindowController>(VXDocument::sharedWindowControllerIfMade());
    auto main = windowController ? std::dynamic_pointer_cast<VXMainViewController>(windowController->contentViewController())
                                 : nullptr;
    ASSERT_TRUE(main);
    auto catalogue = std::dynamic_pointer_cast<VXEffectSelectionController>(main->effectSelectionController());
    auto toolbar = std::dynamic_pointer_cast<VXToolbarViewController>(main->toolHandler());
    ASSERT_TRUE(catalogue && toolbar);
    QWidget* list = std::dynamic_pointer_cast<VXContainerProtocol>(toolbar->adjustList())->contentView();
    ASSERT_TRUE(list);
    // The catalogue has to start hidden, or the wait after the trigger would prove nothing.
    ASSERT_TRUE(catalogue->hidden());

    QAction* install = actionOf(openedMenu(VXMenuTagApplication), "action", "installPlugins:");
    ASSERT_TRUE(install);
    EXPECT_FALSE(install->isEnabled());

    // Fetched from a freshly opened menu just before use, so its enabled state is that of the
    // document now open.
    QAction* addFilter = actionOf(openedMenu(VXMenuTagFilters), "action", "showEffectsPopover:");
    ASSERT_TRUE(addFilter);
    ASSERT_TRUE(addFilter->isEnabled());
    addFilter->trigger();
    ASSERT_TRUE(pump([&] { return !catalogue->hidden() && catalogue->contentView()->isVisible(); }));
    // The rows can arrive after the catalogue itself is shown. The lookup by identifier further
    // down throws if the entry is missing, so it is awaited here.
    ASSERT_TRUE(pump([&] { return catalogue->cellControllers().count("ExposureAdjustmentLayer") != 0; }));

    // Exposure chosen by a double click on its row.
    auto layer = doc->imageProcessor()->activeLayer();
    // Both counts are taken before the choice, and the checks below look for growth, not for fixed
    // numbers.
    const std::size_t before = layer->subLayers().size();
    const int rowsBefore = shownLabels(list, "Exposure");
    // Passed as a function, so the row's view is looked up when it is asked for and not held from
    // before the clicks.
    doubleClickAsDelivered([&] { return catalogue->cellControllers().at("ExposureAdjustmentLayer")->view(); });
    ASSERT_TRUE(pump([&] { return layer->subLayers().size() > before; }));
    // The wait above guarantees at least one sublayer, so taking the last is valid.
    EXPECT_EQ(layer->subLayers().back()->identifier(), "ExposureAdjustmentLayer");
    // An Exposure label may already be in the list: with one shown before, two are needed now.
    EXPECT_TRUE(pump([&] { return shownLabels(list, "Exposure") > rowsBefore; })) << "the filter list shows the new row";
}

}  // namespace
}  // namespace apptest
