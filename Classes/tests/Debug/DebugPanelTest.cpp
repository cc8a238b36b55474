// The debug panel and its window over a document's preview tuning.
#include <gtest/gtest.h>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/VXDebugWindow/VXVelDebugViewController.h"
#include "Classes/Application/UserStories/VXDebugWindow/VXVelDebugWindowController.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXLayerWithLensProtocol.h"

namespace {

class DebugPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The stored tuning is dropped before the model is built, so that the tests start from the
        // defaults whatever ran earlier.
        ns::UserDefaults::standardUserDefaults().removeObjectForKey(kVXVelDebugStoreKey);
        model = std::make_shared<VXVelDebugModel>();
        panel.setDebugViewModel(VXVelDebugViewModel::initWithDebugModel(model));
        panel.view();
    }
    // QLineEdit does not emit editingFinished for setText, only for Return or a loss of focus, so
    // the signal is emitted by hand to imitate a finished entry.
    void type(QLineEdit* field, const char* text) {
        field->setText(text);
        emit field->editingFinished();
    }
    // Shared with the panel's view model, so a test can check what a control did to it and also
    // change it behind the panel's back.
    std::shared_ptr<VXVelDebugModel> model;
    VXVelDebugViewController panel;
};

TEST_F(DebugPanelTest, ControlsChangeTheModelAndResetShowsTheDefaultsAtOnce) {
    EXPECT_TRUE(panel.enableLowResButton()->isChecked());
    EXPECT_EQ(panel.minSideLengthField()->text(), "200");
    EXPECT_EQ(panel.lcpStatusLabel()->text(), "LCP not found");

    // Every control is moved away from its starting state first, so that the reset below has
    // something to undo or to leave alone.
    panel.enableLowResButton()->click();
    panel.showFPSButton()->click();
    panel.fastRAWButton()->click();
    panel.showDevelopButton()->click();
    type(panel.retinaScale(), "0.5");
    type(panel.maxSideLength(), "4096");
    EXPECT_FALSE(model->enableLowRes());
    EXPECT_TRUE(model->showFPS());
    EXPECT_TRUE(model->fastRAWOpeningEnabled());
    EXPECT_TRUE(model->showDevelopFilters());
    EXPECT_EQ(model->lowresRetinaScale(), 0.5);
    EXPECT_EQ(model->maxSideLength(), 4096.0);

    // The controls are read straight after the click with no turn of the event loop between, so
    // the reset has to refresh them synchronously.
    panel.resetButton()->click();
    EXPECT_TRUE(panel.enableLowResButton()->isChecked());
    EXPECT_FALSE(panel.showDevelopButton()->isChecked());
    EXPECT_EQ(panel.retinaScale()->text(), "0.6");
    EXPECT_EQ(panel.maxSideLength()->text(), "20000");
    // The frame counter and fast raw keep their state.
    EXPECT_TRUE(panel.showFPSButton()->isChecked());
    EXPECT_TRUE(panel.fastRAWButton()->isChecked());
}

TEST_F(DebugPanelTest, TheLensProfileLineFollowsThePicturesCameraSummary) {
    // Of all the picture's data only lcpAvailable matters here. It is copied from found on each
    // call of exifInfo, so the test switches the answer by setting one flag.
    struct Picture : VXIPLayer, VXLayerWithLensProtocol {
        bool found = false;
        Picture() : VXIPLayer(nullptr) {}
        std::shared_ptr<VXIPLayer> developLayer() override { return nullptr; }
        std::optional<VXExifInfo> exifInfo() const override {
            VXExifInfo info;
            info.lcpAvailable = found;
            return info;
        }
    };
    // Offers the one picture both as the initial layer and as the whole layer list; the remaining
    // overrides only satisfy the interface.
    struct Processor : VXImageProcessorProtocol {
        std::shared_ptr<Picture> picture = std::make_shared<Picture>();
        std::vector<std::shared_ptr<VXIPLayer>> layers() const override { return {picture}; }
        std::shared_ptr<VXIPLayer> initialLayer() const override { return picture; }
        void childDidChangeState(const void*, const ns::Dictionary&) override {}
        std::shared_ptr<VXHistoryManagerProtocol> historyManager() const override { return nullptr; }
        std::string fullName() const override { return {}; }
        void moveLayer(const std::shared_ptr<VXIPLayer>&, std::size_t) override {}
    };
    auto processor = std::make_shared<Processor>();
    // True comes first because the panel starts at "LCP not found": the first round proves that
    // the line changes, the second that it changes back.
    for (const bool found : {true, false}) {
        processor->picture->found = found;
        // Each round gets a new view model over the same tuning model, and the flag is set before
        // it is built, so the label must be right as soon as the panel receives it.
        auto viewModel = VXVelDebugViewModel::initWithDebugModel(model);
        viewModel->setLcpModel(VXLcpModel::initWithProcessor(processor));
        panel.setDebugViewModel(viewModel);
        EXPECT_EQ(panel.lcpStatusLabel()->text(), found ? "LCP found" : "LCP not found");
    }
}

TEST_F(DebugPanelTest, TextThatIsNotANumberPassesZero) {
    // The text cannot be parsed, so zero reaches the model in place of the former 200, and the
    // field is rewritten to show what was really taken.
    type(panel.minSideLengthField(), "abc");
    EXPECT_EQ(model->minSideLength(), 0.0);
    EXPECT_EQ(panel.minSideLengthField()->text(), "0");
    // A model changed elsewhere shows at once.
    model->setMinSideLength(321);
    EXPECT_EQ(panel.minSideLengthField()->text(), "321");
}

TEST(DebugWindow, ShowsTheTuningOfTheDocumentLastGiven) {
    ns::UserDefaults::standardUserDefaults().removeObjectForKey(kVXVelDebugStoreKey);
    auto first = std::make_shared<VXDocument>();
    auto second = std::make_shared<VXDocument>();
    ASSERT_TRUE(first->appState() && second->appState());
    // The controller is one object for the whole process, so what this test gives it would outlast
    // the test.
    auto& controller = VXVelDebugWindowController::sharedInstance();
    EXPECT_EQ(&controller, &VXVelDebugWindowController::sharedInstance());
    VXVelDebugWindowController::showDebugWindowWithMainModel(first);
    EXPECT_TRUE(controller.window()->isVisible());
    // Compares the model objects themselves: two new documents hold equal tuning values, which
    // would not tell them apart.
    EXPECT_EQ(controller.debugViewController().debugViewModel()->debugModel(), first->appState()->debugModel());
    VXVelDebugWindowController::showDebugWindowWithMainModel(second);
    EXPECT_EQ(controller.debugViewController().debugViewModel()->debugModel(), second->appState()->debugModel());
    // A change made in the second document's model has to reach the field, so the panel must be
    // observing that model and not just have read it once.
    second->appState()->debugModel()->setMaxSideLength(1000);
    EXPECT_EQ(controller.debugViewController().maxSideLength()->text(), "1000");
    controller.window()->hide();
    // Takes the document away from the shared controller, so that later tests do not start with
    // this one's.
    controller.setMainModel(nullptr);
}

}  // namespace
