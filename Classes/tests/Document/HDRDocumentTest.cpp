/*
 * Drives a VXCorDocument that holds a set of bracketed pictures: loading it, sorting it, storing
 * and reading it back, cancelling, and taking over a merge request. The fixture binds
 * FakeProcessor as the image processor and adds the document to a recording controller, so loads
 * and alerts can be read without real rendering. Setting the brackets starts a sort that answers
 * later through the main run loop, so a test waits on the sort counters before it reads a sorted
 * result. The load likewise starts with the window controller and ends when the loop is idle.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>

#include "Classes/Application/UserStories/OnboardTourView/VXOnboardingViewController.h"
#include "Classes/Application/Document/VXCorDocument.h"
#include "Classes/Service/Services/VXModes.h"
#include "Common/TestBundle.h"
#include "Document/DocumentFakes.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRSettings.h"
#include "support/TestPictures.h"

namespace {

class HDRDocument : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT leaves SetUp at once and gtest then skips the test body but still calls
        // TearDown, which is why TearDown checks doc for null.
        ASSERT_TRUE(dir_.isValid());
        ns::UserDefaults::standardUserDefaults().setBool("VXHasLaunchedOnce", true);
        // A returning user: the image loads without waiting for the tour.
        VXOnboardingViewController::setOnboardingAlreadyShown();
        startApplication(controller, alerts);
        // Bound before the document exists, so a processor it asks for under this protocol name is
        // a FakeProcessor.
        VXBaseInjectorService::bindImplementationClass("VXHDRImageProcessorProtocol", "FakeProcessor");
        doc = std::make_shared<VXCorDocument>();
        controller->addDocument(doc);
    }
    void TearDown() override {
        // A sort still running on a worker would meet the process's exit.
        if (doc) ns::RunLoop::main().runUntil([&] { return doc->sortsAnswered() >= doc->sortsStarted(); }, std::chrono::minutes(2));
        if (doc && !doc->isClosed()) doc->close();
        doc.reset();
        // Blocks queued by the close and the release run here, while the fake class is still bound
        // and the application still stands.
        ns::RunLoop::main().runUntilIdle();
        VXBaseInjectorService::bindImplementationClass("VXHDRImageProcessorProtocol", "");
        resetApplication();
    }
    ns::URL picture(const std::string& name) { return apptest::savedPicture(dir_, name, 40, 30); }
    ns::URL tiff(const std::string& name) { return apptest::savedTiff(dir_, name, 40, 30, 90); }
    // The count n is a total since the document was made, not since the last wait: after two
    // different lists the caller passes 2.
    bool waitForSorts(uint64_t n) {
        return ns::RunLoop::main().runUntil([&] { return doc->sortsAnswered() >= n; }, std::chrono::minutes(2));
    }

    // Declared first and so destroyed last: the picture files outlive the document and the other
    // members below.
    QTemporaryDir dir_;
    TestBundle bundle_;
    std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>(50.0);
    // Initialised from clock, so it has to stay declared after it.
    ns::ScopedClock scopedClock{clock};
    BoundFakes fakes;
    std::shared_ptr<RecordingDocumentController> controller = std::make_shared<RecordingDocumentController>();
    std::shared_ptr<ns::ScriptedAlertPresenter> alerts = std::make_shared<ns::ScriptedAlertPresenter>(nullptr);
    std::shared_ptr<ns::WindowController> windowController = std::make_shared<PlainWindowController>();
    std::shared_ptr<VXCorDocument> doc;
};

TEST_F(HDRDocument, ARefusedSetMakesNoProcessorAndEndsOnTheStartScreen) {
    const auto a = picture("a.jpg"), b = tiff("b.tif");
    doc->setBracketURLs({a, b});
    doc->appState()->forceTransit(VXModeHDRMerge);  // the dialog's document
    doc->setURL(b);
    // Sampled after setURL and just before the window controller is added, so the later comparison
    // covers only the load and not processors made earlier.
    const int made = FakeProcessor::made;
    doc->addWindowController(windowController);
    ns::RunLoop::main().runUntilIdle();
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].informativeText, "All images should have the same file extension.");
    EXPECT_FALSE(doc->imageProcessor());
    EXPECT_EQ(FakeProcessor::made, made);
    EXPECT_EQ(doc->appState()->currentMode(), VXModeLoad);
}

TEST_F(HDRDocument, AnAcceptedSetLoadsEveryBracketWithTheSettings) {
    const std::vector<ns::URL> urls = {picture("1.png"), picture("2.png"), picture("3.png")};
    doc->setBracketURLs(urls);
    EXPECT_EQ(doc->urlsToLoad().size(), 3u);
    doc->setURL(urls[1]);
    doc->addWindowController(windowController);
    ns::RunLoop::main().runUntilIdle();
    auto processor = FakeProcessor::last.lock();
    ASSERT_TRUE(processor);
    // One load call carries all three brackets; three calls with one picture each would fail here.
    ASSERT_EQ(processor->loads.size(), 1u);
    EXPECT_EQ(processor->loads[0], doc->urlsToLoad());
    EXPECT_TRUE(alerts->shown.empty());
}

TEST_F(HDRDocument, ExposureTableEmptyWhenABracketIsMissingAndOneSortPerList) {
    const auto a = picture("a.png"), b = picture("b.png");
    const auto gone = ns::URL::fileURLWithPath(dir_.filePath("gone.png").toStdString());
    doc->setBracketURLs({a, gone, b});
    ASSERT_TRUE(waitForSorts(1));
    // One missing file empties the table for the whole list, so a and b have no exposure value
    // either, though both exist.
    EXPECT_TRUE(doc->urlsEVsDic().empty());
    for (const auto& u : {a, gone, b}) EXPECT_FALSE(doc->evForURL(u));
    EXPECT_EQ(doc->bracketURLs(), (std::vector<ns::URL>{a, gone, b}));  // the order is kept
    // An unchanged list starts no new sort and the count stays at 1; dropping gone from it makes a
    // different list and raises the count to 2.
    doc->setBracketURLs({a, gone, b});
    EXPECT_EQ(doc->sortsStarted(), 1u);
    doc->setBracketURLs({a, b});
    EXPECT_EQ(doc->sortsStarted(), 2u);
    ASSERT_TRUE(waitForSorts(2));
    EXPECT_EQ(doc->bracketURLs(), (std::vector<ns::URL>{a, b}));
}

TEST_F(HDRDocument, PackageEntriesAndTheHostsBrackets) {
    const auto a = picture("a.png"), b = picture("b.png");
    doc->setBracketURLs({a, b});
    doc->hdrSettings()->setAlignment(true);
    // Taken before any host arguments are read, so it holds a and b.
    const ns::Dictionary stored = doc->additionalProperties();

    // TearDown waits for doc alone, so the sorts of this and the two later documents must be
    // waited for in the test itself.
    auto reopened = std::make_shared<VXCorDocument>();
    reopened->readAddtionalPropertiesInfo(stored);
    EXPECT_EQ(reopened->bracketURLs(), doc->bracketURLs());
    EXPECT_TRUE(reopened->hdrSettings()->alignment());

    // A host hands over its own pictures: they take the place of the stored ones.
    const auto host1 = picture("h1.png"), host2 = picture("h2.png");
    auto& plugin = VXSPluginModeManager::sharedManager();
    plugin.readArguments({host1.path(), host2.path(), "-VXLightroomPluginOwner", "-VXPluginMode"});
    auto hosted = std::make_shared<VXCorDocument>();
    hosted->readAddtionalPropertiesInfo(stored);
    EXPECT_EQ(hosted->bracketURLs(), (std::vector<ns::URL>{host1, host2}));
    // Even a single host picture replaces both stored brackets, leaving a list of one. The
    // arguments must be read before the document reads its properties.
    plugin.readArguments({host1.path(), "-VXLightroomPluginOwner", "-VXPluginMode"});
    auto single = std::make_shared<VXCorDocument>();
    single->readAddtionalPropertiesInfo(stored);
    EXPECT_EQ(single->bracketURLs(), std::vector<ns::URL>{host1});
    // Their sorts end before the test does.
    for (const auto& d : {reopened, hosted, single})
        ns::RunLoop::main().runUntil([&] { return d->sortsAnswered() >= d->sortsStarted(); }, std::chrono::minutes(2));
}

TEST_F(HDRDocument, CancelEndsTheHostsEditInPluginModeElseGoesToTheStartScreen) {
    doc->appState()->forceTransit(VXModeHDRMerge);
    doc->reactionVXUIIdCancelHDR(ns::Value());
    EXPECT_EQ(doc->appState()->currentMode(), VXModeLoad);

    // Stays at -1 unless the quit handler runs, so the 1 below proves that cancel ended the host's
    // edit.
    int status = -1;
    auto& plugin = VXSPluginModeManager::sharedManager();
    plugin.readArguments({picture("p.png").path(), "-VXLightroomPluginOwner", "-VXPluginMode"});
    plugin.setQuitHandler([&](int s) { status = s; });
    // The first cancel left the document in VXModeLoad, so the merge mode is forced again. In
    // plugin mode cancel leaves it as it is.
    doc->appState()->forceTransit(VXModeHDRMerge);
    doc->reactionVXUIIdCancelHDR(ns::Value());
    EXPECT_EQ(status, 1);
    EXPECT_EQ(doc->appState()->currentMode(), VXModeHDRMerge);
}

TEST_F(HDRDocument, CreateHandsListAndSettingsToTheController) {
    const std::vector<ns::URL> urls = {picture("1.png"), picture("2.png")};
    auto settings = VXHDRSettings::defaultSettings();
    settings->setGhostReduction(true);
    doc->reactionVXUIIdCreateHDR(
        ns::Value::object(std::make_shared<VXHDRMergeRequest>(VXHDRMergeRequest{.urls = urls, .settings = settings})));
    EXPECT_TRUE(controller->isLoading());
    EXPECT_EQ(doc->bracketURLs(), urls);  // the only document, with no image yet, is reused
    EXPECT_EQ(doc->originalImagePath(), urls[1].path());
    // Compares pointers: the document must hold the very settings object of the request, not an
    // equal copy.
    EXPECT_EQ(doc->hdrSettings(), settings);
}

}  // namespace
