// A new user's level choice makes the default workspace that the next picture's filter list
// shows: super pro "default", pro "essentials". With no level chosen the merged picture keeps the
// shipped "default" its processor gives every layer. The chooser writes through the app state to
// the workspace service; the picture is loaded by the application's document and processor and
// its active layer reset to the default workspace as the document does on loading.
#include "Toolbar/PanelFixture.h"

#include "support/TestData.h"

#include "Classes/Application/Document/VXCorDocument.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustListViewController/VXCorAdjustListViewController/VXCorAdjustListViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXFilterViewController/VXFilterViewController.h"
#include "Classes/Application/UserStories/Toolbar/Models/VXFilterModel.h"
#include "Classes/Application/UserStories/UserLevelView/VXCATextLabel.h"
#include "Classes/Application/UserStories/UserLevelView/VXUserLevelCardView.h"
#include "Classes/Application/UserStories/UserLevelView/VXUserLevelViewController.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/VXClasses/VXBaseInjectorService.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"
#include "VXCore/Services/Workspaces/VXWorkspaceService.h"

namespace {

using namespace paneltest;

std::vector<std::string> shownFilterNames(VXAdjustListViewController& list) {
    std::vector<std::string> names;
    for (const auto& r : list.rows())
        if (auto row = std::dynamic_pointer_cast<VXFilterViewController>(r); row && row->isViewLoaded() && !row->view()->isHidden())
            names.push_back(row->filterModel()->filterName());
    return names;
}

TEST(UserLevelWorkspace, TheChosenLevelsDefaultWorkspaceFillsTheNextPicturesFilterList) {
    VX_REQUIRE_TESTDATA(file, "brackets-ghost-people/IMG_0960.JPG");
    ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
    VXBaseInjectorService::bindImplementationClass("VXImageProcessorProtocol", "");
    struct Case {
        uint64_t level;  // 0: none chosen
        std::vector<std::string> filters;
    };
    const Case cases[] = {
        {3, {"Exposure", "Contrast", "Highlights", "Saturation"}},
        {2, {"Exposure", "Contrast", "Highlights", "Shadows", "Structure", "Vibrance"}},
        {0, {"Exposure", "Contrast", "Highlights", "Saturation"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // A first run: no default stored yet.
        ns::FileManager::defaultManager().removeItemAtPath(VXWorkspaceService::defaultWorkspacePlistPath());
        auto chooserDocument = std::make_shared<VXDocument>();
        if (c.level) {
            auto chooser = std::make_shared<VXUserLevelViewController>();
            chooser->initWithMainModel(chooserDocument);
            QWidget window;
            chooser->view()->setParent(&window);
            chooser->setSelectedUserLevel(c.level);
        }
        auto document = std::make_shared<VXCorDocument>();
        auto processor = loadEngineDocument(*document, file.string());
        ASSERT_TRUE(processor);
        VXWorkspaceService::resetActiveLayerToDefaultWorkspaceInProcessor(processor);
        ns::RunLoop::main().runUntilIdle();
        auto list = std::dynamic_pointer_cast<VXCorAdjustListViewController>(
            VXInjectorService::makeInstanceByProtocol("VXAdjustListProtocol", document));
        ASSERT_TRUE(list);
        list->view()->resize(300, 900);
        list->view()->show();
        ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return shownFilterNames(*list).size() == c.filters.size(); },
                                                 std::chrono::seconds(10)));
        ns::RunLoop::main().runUntilIdle();
        EXPECT_EQ(shownFilterNames(*list), c.filters);
        processor->cancelProcessingQueue();
        ns::RunLoop::main().runUntilIdle();
    }
    ns::Bundle::setMainBundlePath({});
}

}  // namespace
