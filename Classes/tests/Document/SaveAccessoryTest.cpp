/*
 * Tests the accessory of the save panel, which estimates the document's size and offers check
 * boxes for what to save, and the export menu item whose view carries a button. The history and
 * processor fakes return known amounts, so the number shown tells which options the controller
 * passed on. Box states go to the user defaults as well as to the document, and a newly opened
 * controller starts from those defaults. The size is read only after the run loop is idle.
 */
#include <memory>

#include <gtest/gtest.h>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/VXExportDocumentAccessoryController.h"
#include "Classes/Application/UserStories/VXExportToImageItem.h"
#include "Document/DocumentFakes.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace {

// Gives each pair of flags its own sum: 1000 for all steps or 100 otherwise, plus 10000 with the
// originals. A total of 10100 thus means not all steps, with originals.
struct SizedHistory : VXHistoryManager {
    int sizeRequests = 0;
    void historySizeInBytesAllSteps(bool all, bool withOriginals, const SizeHandler& handler) override {
        ++sizeRequests;
        handler((all ? 1000.0 : 100.0) + (withOriginals ? 10000.0 : 0.0));
    }
};

struct Small : FakeImage {
    explicit Small(ns::Size s) : FakeImage(s) {}
    imageio::ImageRef CGImage() override { return apptest::greyBitmap(size_t(s_.width), size_t(s_.height), 0x55); }
    // Orientations from 5 upwards swap the axes, so a 40 by 30 picture with orientation 6 becomes
    // 30 by 40. Only the size is changed, which is all the tests look at.
    std::shared_ptr<VXImageProtocol> imageByApplyingOrientation(uint32_t o) override {
        return std::make_shared<Small>(o >= 5 ? ns::Size{s_.height, s_.width} : s_);
    }
};

struct ThumbProcessor : FakeProcessor {
    int renders = 0;
    bool give = true;
    uint64_t orientation() const override { return 6; }
    // Answers before it returns. With give set to false the completion receives null, as for a
    // render that failed.
    void processLowResForThumbnail(std::function<void(std::shared_ptr<VXImageProtocol>)> completion) override {
        ++renders;
        completion(give ? std::make_shared<Small>(ns::Size{40, 30}) : nullptr);
    }
};

class SaveAccessory : public ::testing::Test {
protected:
    void SetUp() override {
        // Defaults outlive a single test, so boxes ticked by an earlier one would otherwise decide
        // the starting state here.
        for (const char* key : {VXDeleteOrigResourcesKey, VXSaveHistoryToDocumentKey, VXWinCompatibleDocumentKey})
            ns::UserDefaults::standardUserDefaults().removeObjectForKey(key);
        doc->setImageProcessor(processor);
        doc->setHistoryManager(history);
    }
    // The manager is shared by the whole process; without this, plugin mode would carry over into
    // the next test.
    void TearDown() override { VXSPluginModeManager::sharedManager().readArguments({}); }
    std::shared_ptr<VXExportDocumentAccessoryController> open() {
        auto c = VXExportDocumentAccessoryController::initWithMainModel(doc);
        // Asking for the view loads it and sets off the size estimate, so it must come before the
        // loop is run and before any box is used.
        c->view();
        ns::RunLoop::main().runUntilIdle();
        return c;
    }
    static uint64_t shown(const VXExportDocumentAccessoryController& c) {
        // Reads the plain byte count kept as a property rather than the text on display. A
        // property that was never set reads as 0.
        return c.documentSizeTextField()->property("bytes").toULongLong();
    }

    vxtest::ScopedUserFolders folders;
    BoundFakes fakes;
    std::shared_ptr<ThumbProcessor> processor = std::make_shared<ThumbProcessor>();
    std::shared_ptr<SizedHistory> history = std::make_shared<SizedHistory>();
    std::shared_ptr<VXDocument> doc = std::make_shared<VXDocument>();
};

}  // namespace

TEST_F(SaveAccessory, SizeIsHistoryPlusAThumbnailMadeOnce) {
    auto c = open();
    EXPECT_EQ(processor->renders, 1);
    ASSERT_GT(c->thumbDataLength(), 0u);
    ASSERT_TRUE(doc->quickLookThumbnail());
    EXPECT_EQ(doc->quickLookThumbnail()->imageWidth(), 30u);  // turned as the processor is
    // At the start the history is not saved in full and the originals are kept: 100 + 10000 on top
    // of the thumbnail.
    EXPECT_EQ(shown(*c), c->thumbDataLength() + 10100);
    EXPECT_TRUE(c->saveOrigResButton()->isChecked());
    EXPECT_FALSE(c->documentSizeTextField()->isHidden());
    EXPECT_TRUE(c->progressIndicator()->isHidden());

    // Saving the full history exchanges the 100 for 1000, which makes 11000 with the originals.
    c->saveHistoryButton()->click();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(doc->needSaveFullHistory(), std::optional<bool>(true));
    EXPECT_TRUE(ns::UserDefaults::standardUserDefaults().boolForKey(VXSaveHistoryToDocumentKey));
    EXPECT_EQ(shown(*c), c->thumbDataLength() + 11000);
    // The box says keep while the document stores delete, so unticking it sets deleteOrigResources
    // to true and takes the 10000 off.
    c->saveOrigResButton()->click();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(doc->deleteOrigResources(), std::optional<bool>(true));
    EXPECT_EQ(shown(*c), c->thumbDataLength() + 1000);
    EXPECT_EQ(processor->renders, 1);  // the thumbnail is not made again

    // A render without a picture leaves the size at the history's.
    processor->give = false;
    // A new controller on the same document takes its boxes from the defaults stored by the clicks
    // above: all steps without originals, hence 1000.
    auto other = VXExportDocumentAccessoryController::initWithMainModel(doc);
    other->view();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(other->thumbDataLength(), 0u);
    EXPECT_EQ(shown(*other), 1000u);
}

TEST_F(SaveAccessory, WindowsCompatibleAndPluginModeDisableBoxes) {
    // Both options are set at once to show that Windows compatibility wins: the history box is
    // unticked and its stored default goes back to false.
    ns::UserDefaults::standardUserDefaults().setBool(VXSaveHistoryToDocumentKey, true);
    ns::UserDefaults::standardUserDefaults().setBool(VXWinCompatibleDocumentKey, true);
    auto c = open();
    EXPECT_FALSE(c->saveHistoryButton()->isEnabled());
    EXPECT_FALSE(c->saveOrigResButton()->isEnabled());
    EXPECT_FALSE(c->saveHistoryButton()->isChecked());
    EXPECT_FALSE(ns::UserDefaults::standardUserDefaults().boolForKey(VXSaveHistoryToDocumentKey));
    EXPECT_FALSE(ns::UserDefaults::standardUserDefaults().boolForKey(VXDeleteOrigResourcesKey));
    EXPECT_EQ(doc->needSaveFullHistory(), std::optional<bool>(false));
    EXPECT_EQ(doc->deleteOrigResources(), std::optional<bool>(false));
    c->winCompatibleButton()->click();  // off again: enabled, states not restored
    ns::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(c->saveHistoryButton()->isEnabled());
    EXPECT_TRUE(c->saveOrigResButton()->isEnabled());
    EXPECT_FALSE(c->saveHistoryButton()->isChecked());

    VXSPluginModeManager::sharedManager().readArguments({"/tmp/host.tif", "-VXPhotoshopPluginOwner", "-VXPluginMode"});
    ASSERT_TRUE(VXSPluginModeManager::sharedManager().isPluginMode());
    // Set before opening, so that the false read below can only come from the controller. The
    // Windows box was switched off above, which leaves plugin mode as the reason for the disabled
    // box.
    ns::UserDefaults::standardUserDefaults().setBool(VXDeleteOrigResourcesKey, true);
    auto plugin = open();
    EXPECT_FALSE(plugin->saveOrigResButton()->isEnabled());
    EXPECT_TRUE(plugin->saveHistoryButton()->isEnabled());
    EXPECT_FALSE(ns::UserDefaults::standardUserDefaults().boolForKey(VXDeleteOrigResourcesKey));
}

TEST(ExportToImageItem, TheButtonDoesWhatTheItemDoes) {
    int item = 0, later = 0;
    VXExportToImageItem entry("Export", "export", [&](VXSuperMenuItem&) { ++item; });
    auto target = std::make_shared<int>(1);
    entry.setTarget(target);
    entry.view();
    entry.exportButton()->click();
    EXPECT_EQ(item, 1);
    EXPECT_EQ(entry.buttonTarget().lock(), target);
    // The button must look up the current action when clicked. One that kept the action from the
    // time its view loaded would raise item to 2 and leave later at 0.
    entry.setAction([&](VXSuperMenuItem&) { ++later; });  // after the view loaded
    entry.exportButton()->click();
    EXPECT_EQ(later, 1);
    EXPECT_EQ(item, 1);
    ASSERT_TRUE(entry.action());
}

TEST(ExportToImageItem, AnActionSetThroughTheMenuItemTypeReachesTheButton) {
    int later = 0;
    VXExportToImageItem entry("Export", "export", nullptr);
    entry.view();
    VXSuperMenuItem& item = entry;
    // The call goes through the base type, so it reaches an override in VXExportToImageItem only
    // if setAction is virtual. The item began with a null action, and the button has to pick up
    // the new one.
    item.setAction([&](VXSuperMenuItem&) { ++later; });
    entry.exportButton()->click();
    EXPECT_EQ(later, 1);
}
