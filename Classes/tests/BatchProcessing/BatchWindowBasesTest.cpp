/*
 * Checks the base controllers of the batch window without running a real batch. The options step
 * hands its choices to a start callback and stores them as named presets; the processing step
 * passes a cancel to its engine and an OK to its completion handler; the window shows one step's
 * view at a time. Buttons are pressed by calling their handlers directly.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include <filesystem>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXServices/Qt/VXBatchOptionsViewController.h"
#include "Platform/VXServices/Qt/VXBatchProcessViewController.h"
#include "Platform/VXServices/Qt/VXBatchProcessingWindowController.h"
#include "Platform/VXServices/Qt/VXBatchProgressIndicator.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace {

TEST(BatchWindowBases, OptionsStepCallbacksAndStoredSets) {
    // Must outlive the controller, so that presets are stored in the scoped user folders.
    vxtest::ScopedUserFolders folders;
    VXBatchOptionsViewController options;
    std::optional<VXBatchOptions> started;
    int backs = 0;
    options.setStartCallback([&](const VXBatchOptions& o) { started = o; });
    options.setCancelCallback([&] { ++backs; });
    VXBatchOptions chosen;
    chosen.saveType = "public.png";
    options.setBatchOptions(chosen);
    options.startButtonPressed();
    options.backButtonPressed();
    // Comparing the optional itself also fails when the start callback was not called.
    EXPECT_EQ(started, chosen);
    EXPECT_EQ(backs, 1);

    // A typed name never leads out of the presets folder.
    for (const char* name : {"Web export", "../../escape", "/etc/passwd"}) {
        // A plain path join would turn the third name into /etc/passwd, since an absolute right
        // side replaces the folder.
        ASSERT_TRUE(options.saveBatchOptionsPreset(name)) << name;
        const std::filesystem::path stored = options.presetPathForName(name);
        EXPECT_EQ(stored.parent_path(), std::filesystem::path(options.presetsFolderPath())) << name;
        // Reading the file back shows that the preset was stored at the path reported for it, with
        // its values intact.
        EXPECT_EQ(VXBatchOptions::optionsWithContentsOfFile(stored.string()), chosen) << name;
    }
}

// Stands in for the engine and counts the cancels it receives from the step.
class RecordingEngine : public VXBatchProcessingControllerProtocol {
public:
    void cancelProcessing() override { ++cancels; }
    int cancels = 0;
};

TEST(BatchWindowBases, ProcessingStepProgressAndWindow) {
    VXBatchProgressIndicator bar;
    bar.setMinValue(2);
    bar.setMaxValue(6);
    bar.setCurrentValue(3);
    // The fraction is measured from the minimum: (3 - 2) / (6 - 2) = 0.25.
    EXPECT_DOUBLE_EQ(bar.fraction(), 0.25);
    bar.setMaxValue(2);
    // With minimum and maximum both 2 the range is empty; the result is 0, not a division by zero.
    EXPECT_DOUBLE_EQ(bar.fraction(), 0.0);

    auto step = std::make_shared<VXBatchProcessViewController>();
    auto engine = std::make_shared<RecordingEngine>();
    step->setProcessingController(engine);
    std::vector<bool> finished;
    step->setCompletionHandler([&](bool ok) { finished.push_back(ok); });
    step->progressIndicator()->setMaxValue(4);
    step->progressIndicator()->setCurrentValue(1);
    step->updateStatusLabel();
    EXPECT_EQ(step->statusLabel()->text().toStdString(), "1 of 4");
    step->cancelButtonPressed();
    step->okButtonPressed();
    EXPECT_EQ(engine->cancels, 1);
    // Cancel reaches the engine and leaves the completion handler alone; the one entry comes from
    // OK.
    EXPECT_EQ(finished, std::vector<bool>{true});

    VXBatchProcessingWindowController window;
    auto options = std::make_shared<VXBatchOptionsViewController>();
    window.presentViewController(options.get(), nullptr);
    EXPECT_EQ(options->view()->parentWidget(), window.window());
    window.presentViewController(step.get(), options.get());
    EXPECT_EQ(step->view()->parentWidget(), window.window());
    // Presenting the next step takes the previous view out of the window.
    EXPECT_NE(options->view()->parentWidget(), window.window());
    window.presentViewController(nullptr, nullptr);
    int closes = 0;
    window.batchProcessCloseHandler = [&] { ++closes; };
    window.closeButtonPressed();
    window.closeButtonPressed();
    // A second press must not call the handler again.
    EXPECT_EQ(closes, 1);
}

}  // namespace
