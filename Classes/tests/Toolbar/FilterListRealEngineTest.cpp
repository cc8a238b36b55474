// The filter list as the application makes it, over the engine's own processor on a real
// photograph with the "default" workspace: the product list shows its four filters, and a
// filter's enable button changes the render as one step that undo takes back.
#include "Toolbar/PanelFixture.h"

#include <QLabel>

#include "support/TestData.h"

#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListHeaderController/VXCorAdjustListHeaderController/VXCorAdjustListHeaderController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListViewController/VXCorAdjustListViewController/VXCorAdjustListViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXFilterViewController/VXFilterViewController.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/VXClasses/VXBaseInjectorService.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"
#include "VXCore/ImageProcessing/VXLayerMaskProtocol.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"
#include "VXCore/Services/Workspaces/VXWorkspaceService.h"

namespace {

using namespace paneltest;

// The shown filter rows of the list, top to bottom.
std::vector<std::shared_ptr<VXFilterViewController>> shownRows(VXAdjustListViewController& list) {
    std::vector<std::shared_ptr<VXFilterViewController>> rows;
    for (const auto& r : list.rows())
        if (auto row = std::dynamic_pointer_cast<VXFilterViewController>(r); row && row->isViewLoaded() && !row->view()->isHidden())
            rows.push_back(row);
    return rows;
}

TEST(FilterListRealEngine, TheDefaultWorkspaceShowsFourFiltersAndAnEnableClickIsOneUndoableStep) {
    VX_REQUIRE_TESTDATA(file, "brackets-ghost-people/IMG_0960.JPG");
    ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
    VXBaseInjectorService::bindImplementationClass("VXImageProcessorProtocol", "");
    VXWorkspaceService::saveDefaultWorkspaceByIdentifier("default");
    auto document = std::make_shared<VXDocument>();
    auto processor = loadEngineDocument(*document, file.string());
    ASSERT_TRUE(processor);
    VXWorkspaceService::resetActiveLayerToDefaultWorkspaceInProcessor(processor);
    ns::RunLoop::main().runUntilIdle();

    const auto stepsWithoutList = document->historyManager()->historyDictsArray().size();
    auto list = std::dynamic_pointer_cast<VXCorAdjustListViewController>(
        VXInjectorService::makeInstanceByProtocol("VXAdjustListProtocol", document));
    ASSERT_TRUE(list);
    list->view()->resize(300, 900);
    list->view()->show();
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return shownRows(*list).size() == 4; }, std::chrono::seconds(10)));
    std::vector<std::string> names;
    for (const auto& row : shownRows(*list)) names.push_back(row->filterModel()->filterName());
    EXPECT_EQ(names, (std::vector<std::string>{"Exposure", "Contrast", "Highlights", "Saturation"}));
    // Showing the filters changes nothing.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(document->historyManager()->historyDictsArray().size(), stepsWithoutList);

    auto contrast = shownRows(*list)[1];
    auto* header = dynamic_cast<VXCorAdjustListHeaderController*>(contrast->headerController());
    ASSERT_TRUE(header);
    auto layer = contrast->filterModel()->layer();
    ASSERT_TRUE(layer && layer->isEnabled() && layer->effects() && !layer->effects()->empty());
    // A contrast that does something, so that switching it off shows.
    auto amount = parameterOf(layer->effects()->front(), "Contrast");
    ASSERT_TRUE(amount);
    amount->setValue(amount->maxValue());
    ns::RunLoop::main().runUntilIdle();
    const double before = renderedMean(*processor);
    ASSERT_GT(before, 0);
    auto history = document->historyManager();
    const auto stepsBefore = history->historyDictsArray().size();

    // The pointer over the row shows the enable button; a click switches the filter off.
    contrast->viewModel()->validateMouseOver(true);
    ASSERT_FALSE(header->enableButton()->isHidden());
    header->enableButton()->click();
    EXPECT_FALSE(layer->isEnabled());
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return history->historyDictsArray().size() > stepsBefore; },
                                             std::chrono::seconds(30)));
    EXPECT_EQ(history->historyDictsArray().size(), stepsBefore + 1);
    const double off = renderedMean(*processor);
    EXPECT_GT(std::abs(off - before), 1e-4);

    history->undo();
    // Undo brings the stored state back, perhaps as new layer objects: the filter is found by name.
    const auto contrastEnabled = [&] {
        for (const auto& f : processor->activeLayer()->subLayers())
            if (f->name() == "Contrast") return f->isEnabled();
        return false;
    };
    ASSERT_TRUE(ns::RunLoop::main().runUntil(contrastEnabled, std::chrono::seconds(30)));
    EXPECT_NEAR(renderedMean(*processor), before, 1e-6);

    // A painted mask on a filter shows in its header.
    auto exposure = shownRows(*list)[0];
    auto* exposureHeader = dynamic_cast<VXCorAdjustListHeaderController*>(exposure->headerController());
    ASSERT_TRUE(exposureHeader);
    auto filter = exposure->filterModel()->layer();
    ASSERT_TRUE(filter);
    filter->createMaskAndFillWith(1.0, true);
    const void* sender = static_cast<const VXLayerMaskProtocol*>(filter->mask().get());
    ns::NotificationCenter::defaultCenter().post(kVXLayerMaskDidChangeNotification, sender, {});
    QLabel* mask = exposureHeader->maskImageView();
    ASSERT_TRUE(mask);
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return !mask->pixmap().isNull() && exposureHeader->maskRenders() > 0; },
                                             std::chrono::seconds(30)))
        << "shown " << mask->isVisibleTo(exposureHeader->view()) << " renders " << exposureHeader->maskRenders() << " updates "
        << exposureHeader->maskPreviewUpdates() << " name " << exposureHeader->maskImageName().toStdString();
    EXPECT_TRUE(mask->isVisibleTo(exposureHeader->view()));
    EXPECT_EQ(QColor(mask->pixmap().toImage().pixel(mask->pixmap().width() / 2, mask->pixmap().height() / 2)), QColor(Qt::white));
    ns::Bundle::setMainBundlePath({});
}

}  // namespace
