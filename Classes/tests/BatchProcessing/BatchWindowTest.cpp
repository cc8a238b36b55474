/*
 * Runs the real batch window against small pictures on disk and checks what the user is told and
 * what is written. The fixture fills the processing controller directly, sets JPEG output into a
 * scratch folder and presses Start; work then proceeds while the main loop runs, until the
 * completion report appears. A scripted presenter answers alerts, so a failed item can be
 * continued past or stopped at. Other tests take the processing step, the report and the shared
 * entry point one at a time, the last of these keeping state between tests that has to be put
 * back.
 */
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Classes/Application/UserStories/BatchProcessing/VXBatchCompletionWindowController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXBatchPreviewController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXThumbBatchPreview.h"
#include "Platform/VXServices/Qt/VXBatchProgressIndicator.h"
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchOptionsViewController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchProcessViewController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchProcessingController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchProcessingWindowController.h"
#include "Classes/Application/UserStories/VXVelmoraBatchProcessing.h"
#include "Classes/tests/BatchProcessing/BatchTestSupport.h"
#include "Classes/tests/support/ApplicationScenario.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/VXServices/VXAnalytics.h"
#include "support/TestData.h"

namespace {

namespace fs = std::filesystem;

// A workspace that records the paths it is asked to open and starts nothing on the desktop.
// openFile returns true so that the caller sees success; the other requests answer no or nothing.
struct OpenedFolders : ns::Workspace::Backend {
    std::vector<std::string> opened;
    std::optional<std::string> urlForApplicationWithBundleIdentifier(const std::string&) override { return std::nullopt; }
    std::vector<ns::RunningApplicationInfo> runningApplicationsWithBundleIdentifier(const std::string&) override { return {}; }
    bool terminate(const ns::RunningApplicationInfo&) override { return false; }
    bool launchApplication(const std::string&) override { return false; }
    bool openURL(const std::string&) override { return false; }
    bool openFile(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
};

// Tests compare this count before and after an action to see whether it sent an event.
size_t analyticsLines() { return VXAnalytics::sink().lines().size(); }

class BatchWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        optiontest::prepareApplication(folders_);
        // The Continue/Stop question gets answer_; other alerts get their first button. answer_ is
        // read when an alert is shown, so a test can change it between runs without a new
        // presenter.
        alerts_ = std::make_shared<ns::ScriptedAlertPresenter>([this](const ns::Alert& a) {
            return a.buttons.size() == 2 && a.buttons[1] == "Stop" ? answer_ : ns::AlertFirstButtonReturn;
        });
        ns::setAlertPresenter(alerts_);
    }
    void TearDown() override {
        // The presenter captures the fixture, so it is removed before the fixture goes; blocks
        // still queued then run while the folders exist.
        ns::setAlertPresenter(nullptr);
        ns::RunLoop::main().runUntilIdle();
    }
    std::string out() const { return (fs::path(dir_.path().toStdString()) / "out").string(); }
    // The window with these pictures (merged in these brackets when any are given), writing
    // JPEGs into out(), after its Start.
    std::shared_ptr<VXVelmoraBatchProcessingWindowController> startInTheWindow(
        const std::vector<ns::URL>& urls, const std::vector<std::vector<ns::URL>>& brackets = {}) {
        auto window = std::make_shared<VXVelmoraBatchProcessingWindowController>();
        window->windowDidLoad();
        window->window()->show();
        // The pictures go straight to the processing controller, past the input model, so an
        // unreadable file can reach the batch.
        window->batchProcessingController()->setImageUrls(urls);
        if (!brackets.empty()) window->batchProcessingController()->setBrackets(brackets);
        // Without brackets each URL is an item of its own; with them each bracket is one item.
        window->batchProcessingController()->setUseBrackets(!brackets.empty());
        auto options = window->batchOptionsViewController();
        options->view();
        // The step's current options are copied and changed in part, so settings not named here
        // keep their values.
        VXBatchOptions o = options->batchOptions();
        o.chooseFolder = true;
        o.outputFolderPath = out();
        o.saveType = "public.jpeg";
        options->setBatchOptions(o);
        options->startButtonPressed();
        return window;
    }
    // Five pictures whose second cannot be read, through the window's Start.
    std::shared_ptr<VXVelmoraBatchProcessingWindowController> startFiveWithTheSecondBroken() {
        std::vector<ns::URL> urls;
        for (const char* name : {"one.jpg", "two.jpg", "three.jpg", "four.jpg", "five.jpg"}) {
            if (std::string(name) == "two.jpg") {
                const std::string path = dir_.filePath(name).toStdString();
                std::ofstream(path) << "not a picture";
                urls.push_back(ns::URL::fileURLWithPath(path));
            } else {
                urls.push_back(batchtest::savedShot(dir_, name, {}, 96, 64));
            }
        }
        auto window = startInTheWindow(urls);
        EXPECT_TRUE(window->processingStarted());
        // Once processing has started the window's title label is hidden.
        EXPECT_FALSE(window->windowTitleLabel()->isVisibleTo(window->window()));
        return window;
    }
    // Returns null after 120 seconds without a report. The EXPECT records the failure but goes on,
    // so callers assert the pointer before using it.
    VXBatchCompletionWindowController* waitForReport(VXVelmoraBatchProcessingWindowController& window) {
        const auto step = window.batchProcessViewController();
        EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return step->completionWindowController() != nullptr; }, std::chrono::seconds(120)));
        return step->completionWindowController();
    }
    std::vector<std::string> written() const {
        std::vector<std::string> names;
        // With an error code, a folder that was not created gives an empty list instead of an
        // exception.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(out(), ec)) names.push_back(e.path().filename().string());
        // Directory order is unspecified, so names are sorted before they are compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    vxtest::ScopedUserFolders folders_;
    QTemporaryDir dir_;
    std::shared_ptr<ns::ScriptedAlertPresenter> alerts_;
    int answer_ = ns::AlertFirstButtonReturn;
};

TEST_F(BatchWindow, AFailedItemAsksContinueOrStopAndTheReportFollows) {
    for (const int answer : {ns::AlertFirstButtonReturn, ns::AlertSecondButtonReturn}) {
        SCOPED_TRACE(answer == ns::AlertFirstButtonReturn ? "Continue" : "Stop");
        // Files from the Continue run would otherwise be counted as output of the Stop run. The
        // list of shown alerts is cleared for the same reason.
        fs::remove_all(out());
        alerts_->shown.clear();
        answer_ = answer;
        auto window = startFiveWithTheSecondBroken();
        bool closed = false;
        window->setBatchProcessCloseHandler([&] { closed = true; });
        VXBatchCompletionWindowController* report = waitForReport(*window);
        ASSERT_TRUE(report);
        // One bad picture asks one question; the three after it are processed without another.
        ASSERT_EQ(alerts_->shown.size(), 1u);
        EXPECT_EQ(alerts_->shown[0].buttons, (std::vector<std::string>{"Continue", "Stop"}));
        const auto step = window->batchProcessViewController();
        if (answer == ns::AlertFirstButtonReturn) {
            // Finished, but not a success: the report says what was written and what was lost.
            EXPECT_EQ(report->type(), VXBatchCompletionWindowController::TypeFinished);
            EXPECT_FALSE(report->succeeded());
            EXPECT_EQ(report->iconName(), "icon_batch_cancel");
            // The failed item is taken off the total: 5 - 1 = 4 written.
            EXPECT_EQ(report->completionTextfield()->text(), "4 of 5 items written\nNot written:");
            ASSERT_TRUE(report->failedItemsList()->isVisibleTo(report->window()));
            ASSERT_EQ(report->failedItemsList()->count(), 1);
            // The reason in the list is the text the alert showed, so the two must stay the same
            // string.
            EXPECT_EQ(report->failedItemsList()->item(0)->text(),
                      QString("two.jpg \u2014 ") + QString::fromStdString(alerts_->shown[0].messageText));
            EXPECT_FALSE(alerts_->shown[0].messageText.empty());
            EXPECT_TRUE(report->showInFinderButton() && report->showInFinderButton()->isVisibleTo(report->window()));
            EXPECT_EQ(written(), (std::vector<std::string>{"five.jpg", "four.jpg", "one.jpg", "three.jpg"}));
            // Progress counts items dealt with, not items written, so it reaches 5 although
            // two.jpg failed.
            EXPECT_EQ(step->progressIndicator()->currentValue(), 5);
            EXPECT_EQ(report->destinationPaths.size(), 5u);  // every item that started
            // The report hangs 64 points below the top of the window, the same offset
            // willPositionSheet gives.
            EXPECT_EQ(report->window()->frameGeometry().top(), window->window()->geometry().top() + 64);
            QTest::mouseClick(report->backButton(), Qt::LeftButton);
            // After a finished batch the report's button closes the whole window; the list of
            // failed paths in the step is not shown.
            ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return closed; }));
            EXPECT_FALSE(step->failedPathsListContainer()->isVisibleTo(step->view()));
        } else {
            EXPECT_EQ(report->type(), VXBatchCompletionWindowController::TypeCanceled);
            // A cancelled report has no Finder button at all, whereas a finished one can have a
            // hidden button.
            EXPECT_FALSE(report->showInFinderButton());
            EXPECT_EQ(report->backButton()->text(), "Back to Corvane HDR");
            // one.jpg was done before the question came up and is kept; Stop doesn't remove
            // earlier output.
            EXPECT_EQ(written(), (std::vector<std::string>{"one.jpg"}));
            // The report's OK fires nothing of its own.
            const size_t events = analyticsLines();
            QTest::mouseClick(report->backButton(), Qt::LeftButton);
            ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return step->completionWindowController() == nullptr; }));
            EXPECT_EQ(analyticsLines(), events);
            // After Stop the report's button goes back to the processing step, and the window
            // stays open until that step's own OK.
            EXPECT_FALSE(closed);
            EXPECT_TRUE(step->failedPathsListContainer()->isVisibleTo(step->view()));
            EXPECT_FALSE(step->processingContainer()->isVisibleTo(step->view()));
            // Stop counts the failed picture and those not reached: two, three, four and five.
            ASSERT_EQ(step->failedToProcessUrls().size(), 4u);
            ASSERT_EQ(step->failedPathsTableView()->count(), 4);
            const auto* cell = static_cast<VXVelmoraBatchProcessFailedPathCell*>(
                step->failedPathsTableView()->itemWidget(step->failedPathsTableView()->item(0)));
            // The cell shows the path without its leading slash, hence substr(1).
            EXPECT_EQ(cell->textField()->text().toStdString(), dir_.filePath("two.jpg").toStdString().substr(1));
            EXPECT_GT(step->tableViewHeightOfRow(0), 15);
            step->failedPathsOkButtonPressed();
            ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return closed; }));
        }
    }
}

// A bracket whose first frame was cut short after it was listed (it is not the frame that
// names the item) is not merged from what decodes of it: the alert and the report name it.
TEST_F(BatchWindow, ABracketWithAFrameCutShortIsRefusedAndTheFrameNamed) {
    std::vector<ns::URL> frames;
    for (const char* name : {"IMG_0959.JPG", "IMG_0960.JPG", "IMG_0961.JPG"}) {
        const fs::path sample = vxtest::testDataFile(std::string("brackets-ghost-people/") + name);
        // The sample photographs may be absent, in which case the test is skipped, not failed.
        if (sample.empty()) GTEST_SKIP() << "sample file not present: " << name;
        const fs::path copy = fs::path(dir_.path().toStdString()) / name;
        fs::copy_file(sample, copy, fs::copy_options::overwrite_existing);
        // copy_file carries over the sample's permissions, and a read-only copy could not be cut
        // short below.
        fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
        frames.push_back(ns::URL::fileURLWithPath(copy.string()));
    }
    // Half of the file remains, so its start is still there to be read and the damage shows up
    // later in the data.
    fs::resize_file(frames[0].path(), fs::file_size(frames[0].path()) / 2);
    // The three frames form a single bracket, so the batch has one item and a refusal leaves
    // nothing to write.
    auto window = startInTheWindow(frames, {frames});
    VXBatchCompletionWindowController* report = waitForReport(*window);
    ASSERT_TRUE(report);
    ASSERT_EQ(alerts_->shown.size(), 1u);
    // The message names the damaged frame, while the informative text lists the whole bracket.
    EXPECT_EQ(alerts_->shown[0].messageText, "Can't open image at selected path: IMG_0959.JPG");
    EXPECT_EQ(alerts_->shown[0].informativeText, "IMG_0959.JPG, IMG_0960.JPG, IMG_0961.JPG");
    EXPECT_FALSE(report->succeeded());
    ASSERT_EQ(report->failedItemsList()->count(), 1);
    EXPECT_EQ(report->failedItemsList()->item(0)->text().toStdString(),
              "IMG_0959.JPG, IMG_0960.JPG, IMG_0961.JPG \u2014 Can't open image at selected path: IMG_0959.JPG");
    EXPECT_TRUE(written().empty());
}

TEST_F(BatchWindow, ProcessingStepFitsThumbnailsAndDropsStaleOnes) {
    struct Fit {
        ns::Size image, box, fitted;
    };
    for (const Fit& f : {Fit{{3000, 2000}, {600, 400}, {600, 400}}, Fit{{2000, 3000}, {600, 400}, {400.0 * 2000 / 3000, 400}},
                         Fit{{1000, 1000}, {600, 400}, {600, 600}}}) {
        const ns::Size got = VXVelmoraBatchProcessViewController::aspectFitForImageSize(f.image, f.box);
        EXPECT_NEAR(got.width, f.fitted.width, 1e-9);
        EXPECT_NEAR(got.height, f.fitted.height, 1e-9);
    }
    // A tall picture is limited by the height: 400 / 3000 of 2000 gives a width of 266.67.
    EXPECT_NEAR(VXVelmoraBatchProcessViewController::aspectFitForImageSize({2000, 3000}, {600, 400}).width, 266.67, 0.01);

    VXVelmoraBatchProcessViewController step;
    step.view()->show();
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    step.setCurrentImagePath("/b.jpg");
    // This thumbnail belongs to a path that is no longer current, so it is dropped and the preview
    // stays empty.
    step.thumbnailArrived("/a.jpg", red);
    EXPECT_TRUE(step.previewImageView()->pixmap().isNull());
    // A null image for the current path means there is no thumbnail: the notice fades in to
    // opacity 1 over 1000 ms.
    step.thumbnailArrived("/b.jpg", QImage());
    EXPECT_TRUE(step.notAvaliableView()->isVisibleTo(step.view()));
    ASSERT_TRUE(step.notAvaliableAnimation());
    // The animation's target is checked, not the opacity reached, so the test need not wait for
    // the fade.
    EXPECT_EQ(step.notAvaliableAnimation()->endValue().toDouble(), 1.0);
    EXPECT_EQ(step.notAvaliableAnimation()->duration(), 1000);
    // A usable picture that arrives later replaces the notice, which fades back to 0.
    step.thumbnailArrived("/b.jpg", red);
    EXPECT_FALSE(step.previewImageView()->pixmap().isNull());
    ASSERT_TRUE(step.notAvaliableAnimation());
    EXPECT_EQ(step.notAvaliableAnimation()->endValue().toDouble(), 0.0);

    VXVelmoraBatchProcessFailedPathCell cell;
    cell.configureForIndex(0, ns::URL::fileURLWithPath("/Users/a/b.jpg"));
    EXPECT_EQ(cell.textField()->text(), "Users/a/b.jpg");
}

TEST_F(BatchWindow, TheReportOpensTheOneOutputFolderOnly) {
    auto desktop = std::make_shared<OpenedFolders>();
    // The previous backend is kept and put back at the end, because the setting is shared by the
    // whole process.
    const auto previous = ns::Workspace::setBackend(desktop);
    const std::string folder = dir_.path().toStdString();
    fs::create_directories(folder + "/other");
    VXBatchCompletionWindowController report;
    // A folder is opened when all paths share it. One file under other is enough to open nothing,
    // and so is an empty list.
    for (const auto& [paths, opens] : std::vector<std::pair<std::vector<std::string>, bool>>{
             {{folder + "/a.jpg", folder + "/b.jpg", folder + "/c.jpg"}, true},
             {{folder + "/a.jpg", folder + "/other/b.jpg", folder + "/c.jpg"}, false},
             {{}, false}}) {
        desktop->opened.clear();
        report.destinationPaths = paths;
        report.onShowInFinder();
        EXPECT_EQ(desktop->opened, opens ? std::vector<std::string>{folder} : std::vector<std::string>{});
    }
    ns::Workspace::setBackend(previous);
}

TEST_F(BatchWindow, TheReportSaysHowManyWereWrittenAndWhichWereNot) {
    using Failed = VXBatchCompletionWindowController::FailedItem;
    struct Case {
        size_t items;
        std::vector<Failed> failed;
        const char* text;
        bool finderButton;
    };
    const Failed full{"c.jpg", "No space left on device"};
    // Each entry in the failed list is one item, even when it names several frames: with 5 items
    // and the entries c, "d, e" and f, 5 - 3 = 2 were written. Counting file names would give 1.
    for (const Case& c : {Case{3, {}, "Batch completed successfully", true},
                          Case{5, {full, {"d.jpg, e.jpg", "No space left on device"}, {"f.jpg", "No space left on device"}},
                               "2 of 5 items written\nNot written:", true},
                          Case{1, {full}, "0 of 1 items written\nNot written:", false}}) {
        SCOPED_TRACE(c.text);
        // Declared before the report, so it is destroyed after it.
        QWidget parent;
        VXBatchCompletionWindowController report;
        report.itemCount = c.items;
        report.failedItems = c.failed;
        report.showInWindow(&parent, 0, VXBatchCompletionWindowController::TypeFinished, {});
        EXPECT_EQ(report.completionTextfield()->text().toStdString(), c.text);
        // Success depends on the failed list being empty; a finished type alone is not enough.
        EXPECT_EQ(report.succeeded(), c.failed.empty());
        EXPECT_EQ(report.iconName(), c.failed.empty() ? "icon_batch_success" : "icon_batch_cancel");
        EXPECT_EQ(report.failedItemsList()->isVisibleTo(report.window()), !c.failed.empty());
        ASSERT_EQ(report.failedItemsList()->count(), int(c.failed.size()));
        for (size_t i = 0; i < c.failed.size(); ++i)
            EXPECT_EQ(report.failedItemsList()->item(int(i))->text().toStdString(),
                      c.failed[i].name + " \u2014 " + c.failed[i].reason);
        // The button shows when at least one item was written: 3 and 2 in the first cases, 0 in
        // the last.
        EXPECT_EQ(report.showInFinderButton()->isVisibleTo(report.window()), c.finderButton);
    }
}

TEST_F(BatchWindow, OneWindowAtATimeBackReloadsAndSheetsHangLower) {
    auto& entry = VXVelmoraBatchProcessing::sharedBatchProcessing();
    // Set before the window is shown, since the options step is expected to have the preset as
    // soon as the window exists.
    entry.setAppliedPresetId("preset-7");
    int first = 0, second = 0;
    VXVelmoraBatchProcessing::showBatchProcessingIfNeededWithCompletionHandler([&] { ++first; });
    const auto window = entry.windowController();
    ASSERT_TRUE(window);
    EXPECT_TRUE(entry.batchProcessingShown());
    EXPECT_TRUE(window->window()->isVisible());
    EXPECT_EQ(window->batchOptionsViewController()->appliedPresetId(), std::optional<std::string>("preset-7"));
    VXVelmoraBatchProcessing::showBatchProcessingIfNeededWithCompletionHandler([&] { ++second; });
    // Asking again while the window is up keeps the same controller. The second handler is not
    // taken over either, as the zero count at the end shows.
    EXPECT_EQ(entry.windowController(), window);

    // Next, then Back: the input is shown again and reloaded.
    const auto input = window->batchPreviewViewController();
    input->addURLs({batchtest::savedShot(dir_, "one.jpg", {}, 96, 64)});
    // Both parsing stages must be over and a bracket present before the process button is clicked.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return !input->model()->parsingURLs() && !input->model()->parsingBrackets() && !input->brackets().empty(); }));
    ns::RunLoop::main().runUntilIdle();
    QTest::mouseClick(input->processButton(), Qt::LeftButton);
    const auto options = window->batchOptionsViewController();
    EXPECT_TRUE(options->view()->isVisible());
    EXPECT_FALSE(input->view()->isVisible());
    // The options step gets its name and size from the picture: one.jpg gives "one", and 96 is its
    // width.
    EXPECT_EQ(options->originalFileName(), "one");
    EXPECT_EQ(options->defaultImageSize().width, 96);
    QTest::mouseClick(options->backButton(), Qt::LeftButton);
    EXPECT_TRUE(input->view()->isVisible());
    // Thumbnail generation must be running again once Back has returned to the input.
    EXPECT_FALSE(input->batchThumb()->isGenerateThumbSuspended());

    // The sheet is moved down by 64, from 20 to 84; its left edge and size are kept.
    EXPECT_EQ(VXVelmoraBatchProcessingWindowController::willPositionSheet(QRect(10, 20, 300, 200)), QRect(10, 84, 300, 200));

    window->window()->close();
    // The close handler arrives through the main queue, so it has to be waited for.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return first == 1; }));
    EXPECT_FALSE(entry.batchProcessingShown());
    EXPECT_FALSE(entry.windowController());
    // Gives a late call to the second handler its chance to run before the count is checked.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(second, 0);
    // The entry point is shared by the whole process, so the preset would otherwise carry over
    // into later tests.
    entry.setAppliedPresetId(std::nullopt);
}

TEST_F(BatchWindow, TheEndOfTheApplicationStopsTheBatchAndClosesTheWindowFirst) {
    auto& entry = VXVelmoraBatchProcessing::sharedBatchProcessing();
    int closed = 0;
    VXVelmoraBatchProcessing::showBatchProcessingIfNeededWithCompletionHandler([&] { ++closed; });
    // Held weakly so that the test doesn't keep the window alive and can see it go.
    std::weak_ptr<VXVelmoraBatchProcessingWindowController> window = entry.windowController();
    ASSERT_FALSE(window.expired());
    // Taken separately because it is still queried after the window has gone.
    auto engine = window.lock()->batchProcessingController();
    engine->setImageUrls({batchtest::savedShot(dir_, "one.jpg", {}, 96, 64), batchtest::savedShot(dir_, "two.jpg", {}, 96, 64)});
    engine->setUseBrackets(false);
    VXBatchOptions o;
    o.chooseFolder = true;
    o.outputFolderPath = out();
    engine->setBatchOptions(o);
    std::vector<bool> completions;
    // Both per-item blocks are null; the completion block is enough to follow the run.
    engine->processImagesWithImageStartProcessBlock(nullptr, nullptr, [&](bool finished) { completions.push_back(finished); });
    // Processing counts as started when the call returns, before the main loop has run, so the
    // batch is under way when the queues are finished.
    ASSERT_TRUE(engine->isProcessing());

    // As the application ends, while the QApplication still exists.
    EXPECT_TRUE(ns::Application::sharedApplication().finishGlobalQueues());
    EXPECT_FALSE(engine->isProcessing());
    // The completion has been called once, with false, by the time finishGlobalQueues returns; the
    // test runs no loop in between.
    EXPECT_EQ(completions, std::vector<bool>{false});
    EXPECT_FALSE(entry.batchProcessingShown());
    EXPECT_TRUE(window.expired());
    ns::RunLoop::main().runUntilIdle();
    // Unlike an ordinary close, this path doesn't call the window's completion handler, not even
    // after the queue is drained.
    EXPECT_EQ(closed, 0);
}

}  // namespace
