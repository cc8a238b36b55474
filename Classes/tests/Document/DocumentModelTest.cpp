/*
 * Exercises one document object at a time, or two where sharing matters, against fakes that record
 * what the document asks of them. Most tests change a piece of state twice and count the
 * notifications posted for that document, since a setter here must stay silent when nothing
 * changes. Documents share a window controller that lives outside them, so tests on closing also
 * follow who still holds a reference to it. The application object and the plug-in mode manager
 * are shared as well, which is why the fixture resets the application around each test and
 * installs its own controller as delegate.
 */
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "Classes/Application/Document/VXDocumentViews.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXOnboardingMainModelProtocol.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/tests/support/HeardNotifications.h"
#include "Document/DocumentFakes.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace fs = std::filesystem;

namespace {

using apptest::countPosts;

// Google Test builds a new instance for each test, so the folders, the bound fakes and the
// controller start fresh every time, while state in shared objects has to be reset by hand.
class DocumentModel : public ::testing::Test {
protected:
    void SetUp() override {
        // Called without options, copy_file throws if the target is already there, so the
        // resources folder must not yet hold an Info.plist.
        fs::copy_file(fs::path(VX_SOURCE_DIR) / "Resources" / "Info.plist", folders.resources() / "Info.plist");
        ns::Application::sharedApplication().resetForTesting();
        ns::Application::sharedApplication().setDelegate(controller);
    }
    void TearDown() override {
        // Runs while the members below still exist, because Google Test calls TearDown before it
        // destroys the fixture.
        resetApplication();
    }
    // Members are destroyed in reverse order, so the controller and the fakes go first and the
    // folders outlive both.
    vxtest::ScopedUserFolders folders;
    BoundFakes fakes;
    std::shared_ptr<RecordingDocumentController> controller = std::make_shared<RecordingDocumentController>();
};

}  // namespace

// Two histories are in play: one that others lend to the document and one of its own.
// historyManager() answers with the lent one while it is set, but hasChanges() looks at the own
// one alone.
TEST_F(DocumentModel, TheAlternateHistoryWinsAndOnlyTheOwnOneCountsAsChanges) {
    auto doc = std::make_shared<VXDocument>();
    auto alternate = std::make_shared<VXHistoryManager>();
    alternate->setLastSavedLevel(4);  // "changed", but not the document's own history
    // Posts are counted for this sender only, so notifications from other objects do not disturb
    // the numbers.
    const void* id = vxIdentity(doc.get());
    EXPECT_EQ(countPosts(VXMainModelDidChangeHistoryManagerNotification, id, [&] { doc->setAlternateHistoryManager(alternate); }), 1);
    EXPECT_EQ(doc->historyManager(), alternate);
    // Asking for the history while an alternate is set must not make an own one as a side effect.
    EXPECT_FALSE(doc->ownHistoryManager());
    EXPECT_FALSE(doc->hasChanges());
    EXPECT_EQ(countPosts(VXMainModelDidChangeHistoryManagerNotification, id, [&] {
                  doc->setAlternateHistoryManager(nullptr);
                  doc->setAlternateHistoryManager(nullptr);  // unchanged: no second post
              }),
              1);

    auto own = doc->historyManager();  // made now, by the injector
    ASSERT_TRUE(own);
    // FakeHistory::last is a weak pointer, so locking it shows that the injector's newest history
    // is still alive and is the very object the document holds.
    EXPECT_EQ(own.get(), FakeHistory::last.lock().get());
    EXPECT_EQ(doc->ownHistoryManager(), own);
    EXPECT_FALSE(doc->hasChanges());
    // The same kind of call on the alternate left hasChanges() false above; on the own history it
    // is enough to turn it true.
    own->setLastSavedLevel(3);
    EXPECT_TRUE(doc->hasChanges());
    EXPECT_TRUE(doc->isDocumentEdited());
    doc->resetChanges();
    EXPECT_FALSE(doc->hasChanges());
}

// hasChanges() keeps telling the truth about the history, while isDocumentEdited(), which agrees
// with it outside plug-in mode, turns false inside it.
TEST_F(DocumentModel, PluginModeNeverReportsUnsavedChanges) {
    const fs::path image = folders.root() / "host.tif";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before its path is handed to the manager.
    std::ofstream(image) << "x";
    auto doc = std::make_shared<VXDocument>();
    doc->historyManager()->setLastSavedLevel(2);
    EXPECT_TRUE(doc->isDocumentEdited());
    VXSPluginModeManager::sharedManager().readArguments({image.string(), "-VXLightroomPluginOwner", "-VXPluginMode"});
    EXPECT_TRUE(doc->hasChanges());
    EXPECT_FALSE(doc->isDocumentEdited());
}

TEST_F(DocumentModel, TheSameProcessorAgainChangesNothing) {
    auto doc = std::make_shared<VXDocument>();
    auto processor = std::make_shared<FakeProcessor>();
    const void* id = vxIdentity(doc.get());
    // The two counts are nested so that one pair of setter calls is measured for both
    // notifications. The second call passes the same pointer and must add to neither, which leaves
    // one post of each.
    EXPECT_EQ(countPosts(VXDocumentNotification::didChangeImageProcessorWrapper(), id, [&] {
                  EXPECT_EQ(countPosts(VXDocumentNotification::didChangeImageProcessor(), id, [&] {
                                doc->setImageProcessor(processor);
                                doc->setImageProcessor(processor);
                            }),
                            1);
              }),
              1);
    // Kept to compare at the end: the wrapper must still be this same object after
    // makeImageProcessor().
    auto wrapper = doc->imageProcessorWrapper();
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(wrapper->processor(), processor);
    // Configuring gives the processor the document's history; after it, the orientation model in
    // the app state refers to the same processor.
    doc->configureImageProcessor();
    EXPECT_EQ(processor->history, doc->historyManager());
    EXPECT_EQ(doc->appState()->imageOrientationModel()->processor(), processor);
    doc->makeImageProcessor();  // one is there: none is made
    EXPECT_EQ(doc->imageProcessor(), processor);
    EXPECT_EQ(doc->imageProcessorWrapper(), wrapper);
}

// The window controller belongs to the documents jointly: it must survive while one of them is
// open and go with the last one.
TEST_F(DocumentModel, ClosingTheLastDocumentDropsTheSharedWindowController) {
    auto first = std::make_shared<VXDocument>(), second = std::make_shared<VXDocument>();
    controller->addDocument(first);
    controller->addDocument(second);
    first->makeWindowControllers();
    second->makeWindowControllers();
    // Only looks the controller up. sharedWindowController(), used at the end of this test, makes
    // one when there is none.
    auto shared = VXDocument::sharedWindowControllerIfMade();
    ASSERT_TRUE(shared);
    EXPECT_EQ(first->windowControllers(), second->windowControllers());
    EXPECT_EQ(first->appState()->currentWindow(), shared->window());
    // The first document's own history (the window's top bar may make the second one's too).
    auto firstHistory = std::dynamic_pointer_cast<FakeHistory>(first->historyManager());

    first->close();  // one of two: the window stays
    EXPECT_EQ(VXDocument::sharedWindowControllerIfMade(), shared);
    EXPECT_EQ(controller->documents().size(), 1u);
    // The closed document lets go of the controller although the controller itself lives on for
    // the second document.
    EXPECT_TRUE(first->windowControllers().empty());
    ASSERT_TRUE(firstHistory);
    // The fake is still held here, so its counter can be read after the close: the history was
    // cleared exactly once.
    EXPECT_EQ(firstHistory->clears, 1);

    // A QPointer turns null by itself when its widget is destroyed, so it can report the window's
    // end without keeping it alive.
    QPointer<QWidget> window = shared->window();
    // This local reference has to go before the close; otherwise it would keep the controller and
    // its window alive and the checks below would fail.
    shared.reset();
    second->close();  // the last: the controller and its window go
    EXPECT_FALSE(VXDocument::sharedWindowControllerIfMade());
    EXPECT_TRUE(controller->documents().empty());
    EXPECT_TRUE(window.isNull());
    second->close();  // twice is harmless
    auto next = VXDocument::sharedWindowController();
    EXPECT_TRUE(next);
}

// Follows VXDocumentViews::shared() through three stages: no window, a window made by a document,
// and no window again after the close.
TEST_F(DocumentModel, TheSharedWindowControllerAnswersWhatTheDocumentAsksOfItsViews) {
    // The controller is static state and could be left from another test, so the test starts by
    // dropping it.
    VXDocument::dropSharedWindowController();
    // Before any window is made, a window controller that shows none answers.
    auto* windowless = dynamic_cast<ns::WindowController*>(&VXDocumentViews::shared());
    ASSERT_TRUE(windowless);
    EXPECT_FALSE(windowless->isWindowLoaded());

    auto doc = std::make_shared<VXDocument>();
    controller->addDocument(doc);
    doc->makeWindowControllers();
    auto shared = VXDocument::sharedWindowControllerIfMade();
    ASSERT_TRUE(shared);
    // The controller is reached through another base class, so the pointer is cast to the views
    // interface before the addresses are compared.
    EXPECT_EQ(&VXDocumentViews::shared(), dynamic_cast<VXDocumentViews*>(shared.get()));
    QWidget* window = shared->window();
    ASSERT_TRUE(window);
    doc->beginProgress("Working...");
    // Progress is looked up by window, so this also shows that the document put it over the shared
    // window.
    EXPECT_TRUE(VXProgress::isProgressActive(window));
    EXPECT_TRUE(doc->mainWindowHasSheet());
    doc->endProgress();
    EXPECT_FALSE(VXProgress::isProgressActive(window));
    // The layer menus come from the views, once per document.
    EXPECT_TRUE(doc->layerMenus());
    // Asked twice, the document must hand back the same menus and not build a second set.
    EXPECT_EQ(doc->layerMenus(), doc->layerMenus());
    EXPECT_TRUE(doc->layerMenuController());

    // As in the closing test, the local reference must be released or the controller would outlive
    // the document.
    shared.reset();
    doc->close();
    // The window has gone with its controller: the windowless one answers again.
    EXPECT_FALSE(VXDocument::sharedWindowControllerIfMade());
    // Compares addresses: the fallback is the same object as at the start, not a new one.
    EXPECT_EQ(dynamic_cast<ns::WindowController*>(&VXDocumentViews::shared()), windowless);
}

TEST_F(DocumentModel, ExtensionsByDocumentType) {
    const auto images = VXDocumentTypes::allowedExtensions(std::string("ImageType"));
    EXPECT_NE(std::find(images.begin(), images.end(), "jpg"), images.end());
    EXPECT_NE(std::find(images.begin(), images.end(), "cr2"), images.end());
    // With no type given the list is longer than the one for images alone, while a type nobody
    // knows gives an empty list and no error.
    EXPECT_GT(VXDocumentTypes::allowedExtensions(std::nullopt).size(), images.size());
    EXPECT_TRUE(VXDocumentTypes::allowedExtensions(std::string("NoSuchType")).empty());
}

TEST_F(DocumentModel, CachedCopiesAndTheOriginalName) {
    auto doc = std::make_shared<VXDocument>();
    // The cast gives access to the fake's cachedPath, which decides below whether a cached copy
    // exists.
    auto history = std::dynamic_pointer_cast<FakeHistory>(doc->historyManager());
    ASSERT_TRUE(history);
    EXPECT_EQ(doc->cachedUrlForPath("/photos/a.jpg").path(), "/photos/a.jpg");  // no copy made: the path itself
    history->cachedPath = "/history/resources/1.jpg";
    EXPECT_EQ(doc->cachedUrlForPath("/photos/a.jpg").path(), "/history/resources/1.jpg");

    const void* id = vxIdentity(doc.get());
    EXPECT_EQ(countPosts(kVXMainModelOriginalImageNameDidChange, id, [&] {
                  doc->setOriginalImageName("a.jpg");
                  doc->setOriginalImageName("a.jpg");
              }),
              1);
    // Setting the name alone yields no URL; the URL is made from the path, which is set next.
    EXPECT_FALSE(doc->originalImageURL());
    doc->setOriginalImagePath("/photos/a.jpg");
    EXPECT_EQ(doc->originalImageURL()->path(), "/photos/a.jpg");
    // The onboarding screens reach the document through their own interface.
    const auto onboarding = std::dynamic_pointer_cast<VXOnboardingMainModelProtocol>(doc);
    ASSERT_TRUE(onboarding);
    EXPECT_EQ(onboarding->originalImagePath(), "/photos/a.jpg");
}

// Quits twice with the same two documents, first as a normal application and then in plug-in mode,
// and compares what happens to the processor.
TEST_F(DocumentModel, HeadlessQuitWithTwoDocumentsEnds) {
    // No presenter installed: on the offscreen platform no one can answer the question.
    auto first = std::make_shared<VXDocument>(), second = std::make_shared<VXDocument>();
    auto processor = std::make_shared<FakeProcessor>();
    first->setImageProcessor(processor);
    controller->addDocument(first);
    controller->addDocument(second);
    auto& app = ns::Application::sharedApplication();
    // The automatic answer shows up only as text on standard error, so the output is captured
    // around the quit.
    testing::internal::CaptureStderr();
    app.terminate(nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(app.isTerminated());
    EXPECT_NE(err.find("-> \"No\", as no one can answer"), std::string::npos);
    EXPECT_EQ(processor->cancelledQueues, 0);

    // In plug-in mode the current document's processor stops whatever it renders.
    app.resetForTesting();
    // Set again after the reset, in the same order as in SetUp.
    app.setDelegate(controller);
    const fs::path image = folders.root() / "host.tif";
    std::ofstream(image) << "x";
    VXSPluginModeManager::sharedManager().readArguments({image.string(), "-VXPhotoshopPluginOwner", "-VXPluginMode"});
    // This capture just keeps the expected message out of the test output; its text is thrown
    // away.
    testing::internal::CaptureStderr();
    app.terminate(nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(app.isTerminated());
    // The counter stood at 0 after the first quit, so this 1 comes from the plug-in quit alone.
    EXPECT_EQ(processor->cancelledQueues, 1);
}

TEST_F(DocumentModel, TheWindowTitleFollowsTheDocumentsName) {
    auto doc = std::make_shared<VXDocument>();
    EXPECT_EQ(doc->displayName(), "Untitled");
    doc->setFileURL(ns::URL::fileURLWithPath("/photos/Harbour.vxcor2"));
    // Without a name set by hand, the last path component is used with its extension:
    // /photos/Harbour.vxcor2 gives Harbour.vxcor2.
    EXPECT_EQ(doc->displayName(), "Harbour.vxcor2");
    doc->makeWindowControllers();
    QWidget* window = VXDocument::sharedWindowControllerIfMade()->window();
    // The name was set before the window existed, so the title must be picked up when the window
    // is made.
    EXPECT_EQ(window->windowTitle().toStdString(), "Harbour.vxcor2");
    doc->setDisplayName("Evening");
    // This time the window is already open, so the change has to reach it from the document.
    EXPECT_EQ(window->windowTitle().toStdString(), "Evening");
}

TEST_F(DocumentModel, RasterizingALayerIsOneStepUnderASheet) {
    auto doc = std::make_shared<VXDocument>();
    auto processor = std::make_shared<FakeProcessor>();
    doc->setImageProcessor(processor);
    // A plain widget is enough here: the progress needs some current window to attach to, not the
    // shared controller's.
    auto window = std::make_unique<QWidget>();
    doc->appState()->setCurrentWindow(window.get());
    auto history = std::dynamic_pointer_cast<FakeHistory>(doc->historyManager());
    ASSERT_TRUE(history);

    doc->rasterizeLayer(VXIPLayerFactory::layer());  // not one of the processor's: nothing
    EXPECT_TRUE(processor->merges.empty());
    doc->rasterizeLayer(processor->first);
    EXPECT_EQ(history->steps, std::vector<std::string>{"Layer: Rasterize"});
    // Registration stays off while the merge is pending, so the work in between adds no steps
    // beyond the one recorded above.
    EXPECT_TRUE(history->disableHistoryRegistration());
    EXPECT_TRUE(VXProgress::isProgressActive(window.get()));
    ASSERT_EQ(processor->merges.size(), 1u);
    // One merge was asked for, with index 0 as its only layer index.
    EXPECT_EQ(processor->merges[0], (std::pair<std::vector<std::size_t>, uint64_t>{{0}, 3}));
    // The fake keeps the completion instead of calling it, which lets the test look at the state
    // in between. Even with a null result the completion must turn registration back on and end
    // the progress.
    processor->pendingMerge(nullptr);
    EXPECT_FALSE(history->disableHistoryRegistration());
    EXPECT_FALSE(VXProgress::isProgressActive(window.get()));
}
