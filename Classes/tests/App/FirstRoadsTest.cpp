#include <QImage>
#include <set>
#include <sstream>
#include <string_view>
#include <QWidget>
#include <csignal>
#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "App/AppFixture.h"
#include "Classes/Service/Services/VXMenuTags.h"
#include "support/TestData.h"
#include "Classes/Application/Document/VXDocumentTypes.h"
#include "Classes/Common/VXCanvasImage.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageView.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXVexaHelper.h"
#include "VXCore/Utils/VXImageUtils.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "Classes/Common/KLCommon+Application.h"
#include "Classes/Common/KLCommon+LayerEffects.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Thread.h"
#include "Platform/Foundation/UserDefaults.h"

using namespace apptest;

namespace {

// A JPEG's start-of-image and APP0 markers with no picture after them (18 bytes).
constexpr std::string_view kDamagedJpeg = "\xff\xd8\xff\xe0 not a picture";

// Every file of a package, by relative path, with its bytes.
std::map<std::string, std::string> contentsOf(const fs::path& root) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    if (fs::is_regular_file(root, ec)) {
        std::ifstream in(root, std::ios::binary);
        files[""] = std::string(std::istreambuf_iterator<char>(in), {});
        return files;
    }
    for (const auto& e : fs::recursive_directory_iterator(root, ec))
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            files[fs::relative(e.path(), root).string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    return files;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file the document's first layer (the merged picture) was written to or read from.
std::string mergedTextureOf(VXDocument& document) {
    const auto processor = std::dynamic_pointer_cast<VXVexaProcessor>(document.imageProcessor());
    const auto first = processor ? processor->initialLayer() : nullptr;
    return first && first->textureURL() ? first->textureURL()->path() : std::string();
}

}  // namespace

TEST_F(RealApplication, FirstRunShowsTheTourAndOpensTheFilesHandedOverAfterSkip) {
    const auto files = samples();
    launch(files);
    ASSERT_TRUE(pump([&] { return mode() == VXModeOnboarding; }));
    // Kept, not dropped, while the tour runs.
    EXPECT_EQ(controller()->filesAfterOnboarding().size(), 3u);
    EXPECT_FALSE(controller()->hdrMergeHandler());
    skipTour();
    ASSERT_TRUE(pump([&] { return controller()->hdrMergeHandler() && mode() == VXModeHDRMerge; }));
    EXPECT_EQ(controller()->hdrMergeHandler()->urls().size(), 3u);
    EXPECT_TRUE(controller()->filesAfterOnboarding().empty());
    // The dialog's sort runs in the background; it ends before the application goes.
    EXPECT_TRUE(pump([&] {
        auto dialog = controller()->hdrMergeHandler();
        return dialog && dialog->createButton() && dialog->createButton()->isEnabled();
    }));
}

TEST_F(RealApplication, FileOpenIsEnabledOnTheStartScreenOfTheFirstRun) {
    launch({});
    ASSERT_TRUE(pump([&] { return mode() == VXModeOnboarding; }));
    QAction* open = actionOf(openedMenu(VXMenuTagFile), "vxIdentifier", "VXUIIdOpenDocument");
    ASSERT_TRUE(open);
    EXPECT_FALSE(open->isEnabled());  // the tour first
    skipTour();
    ASSERT_TRUE(pump([&] { return mode() == VXModeLoad; }));
    open = actionOf(openedMenu(VXMenuTagFile), "vxIdentifier", "VXUIIdOpenDocument");
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->isEnabled());
    // And it opens the panel; its answer goes the way of any opened files.
    openPanels->answer = samples();
    open->trigger();
    ASSERT_TRUE(pump([&] { return controller()->hdrMergeHandler() != nullptr; }));
    EXPECT_EQ(openPanels->asked, 1);
    EXPECT_EQ(controller()->hdrMergeHandler()->urls().size(), 3u);
    EXPECT_TRUE(pump([&] {
        auto dialog = controller()->hdrMergeHandler();
        return dialog && dialog->createButton() && dialog->createButton()->isEnabled();
    }));
}

TEST_F(RealApplication, CtrlSSavesAPackageThatReopensToTheSameLayersAndRender) {
    openEditor(samples());
    auto first = document();
    ASSERT_TRUE(pressKey("]", kCommand));  // an edit worth keeping
    bool arrived = false;
    const QImage before = exportRender(*first, arrived);
    ASSERT_TRUE(pump([&] { return arrived; }));
    ASSERT_FALSE(before.isNull());
    const std::vector<std::string> layers = layerNames(*first);

    const fs::path package = folders.root() / "saved.vxcor2";
    ASSERT_NO_FATAL_FAILURE(saveWithCtrlS(package));
    // The notice of the first save, then the panel.
    ASSERT_FALSE(alerts->shown.empty());
    EXPECT_EQ(alerts->shown.front().messageText, "Important notice!");
    EXPECT_EQ(savePanels->shown.size(), 1u);
    // The merged picture as the first document stored it (its history goes when it closes).
    const std::string written = mergedTextureOf(*first), stored = fileBytes(written);
    ASSERT_FALSE(written.empty());
    ASSERT_FALSE(stored.empty());

    controller()->openDocumentsWithContentsOfURLs({ns::URL::fileURLWithPath(package.string())});
    ASSERT_TRUE(pump([&] {
        auto d = document();
        return d && d != first && d->documentLoaded() && mode() == VXModeHand;
    }));
    auto reopened = document();
    EXPECT_EQ(layerNames(*reopened), layers);
    // The stored orientation is applied once the reopened layers are in place.
    EXPECT_TRUE(pump([&] {
        return reopened->imageProcessor()->orientation() == first->imageProcessor()->orientation() &&
               reopened->imageProcessor()->imageSize() == first->imageProcessor()->imageSize();
    }));
    // The reopened HDR document renders from the merged image its package keeps, not from a new
    // merge: the first document's merge, stored with every value (the sample's merge goes up to
    // 1.13), so it renders the same to the bit.
    const std::string read = mergedTextureOf(*reopened);
    ASSERT_FALSE(read.empty());
    EXPECT_NE(read, written);  // the reopened package's own copy
    EXPECT_TRUE(fileBytes(read) == stored);

    const QImage after = exportRender(*reopened, arrived);
    ASSERT_TRUE(pump([&] { return arrived; }));
    EXPECT_EQ(maxDifference(before, after), 0);

    // Save on the reopened document writes its own package, with no panel.
    ASSERT_TRUE(pressKey("]", kCommand));
    ASSERT_TRUE(pump([&] { return reopened->isDocumentEdited(); }));
    const auto savedBefore = contentsOf(package);
    ASSERT_TRUE(pressKey("s", kCommand));
    ASSERT_TRUE(pump([&] { return !reopened->isDocumentEdited(); }));
    EXPECT_EQ(savePanels->shown.size(), 1u) << "no second panel";
    ASSERT_TRUE(reopened->fileURL());
    EXPECT_EQ(reopened->fileURL()->path(), package.string());
    EXPECT_TRUE(contentsOf(package) != savedBefore) << "the edit is in the package";
}

TEST_F(RealApplication, SaveAsAsksForAPathAndAFailedSaveTellsAndKeepsTheOldPackage) {
    openEditor(samples());
    auto doc = document();
    const fs::path folder = folders.root() / "out";
    fs::create_directories(folder);
    const fs::path package = folder / "kept.vxcor2";
    savePanels->path = package.string();
    ASSERT_TRUE(pressKey("S", kCommand));
    ASSERT_TRUE(pump([&] { return fs::exists(package) && !doc->isDocumentEdited(); }));
    EXPECT_EQ(savePanels->shown.size(), 1u);
    const auto old = contentsOf(package);
    ASSERT_FALSE(old.empty());

    // An edit, then a save over the package that cannot be written.
    // Keys are refused while the save's sheet is still up (on a loaded machine it outlasts the
    // package's appearance): the turn is pressed once the document takes keys again.
    ASSERT_TRUE(pump([&] { return !doc->isProgressActiveOnCurrentWindow(); }));
    ASSERT_TRUE(pressKey("]", kCommand));
    ASSERT_TRUE(pump([&] { return doc->isDocumentEdited(); }));
    const size_t alertsBefore = alerts->shown.size();
    rlimit saved{};
    const bool root = geteuid() == 0;
    if (root) {
        // Permissions do not stop root: a file-size limit makes the write fail instead.
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit tiny = saved;
        tiny.rlim_cur = 512;
        std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &tiny);
    } else {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    }
    ASSERT_TRUE(pressKey("s", kCommand));
    const bool told = pump([&] { return alerts->shown.size() > alertsBefore; });
    if (root)
        setrlimit(RLIMIT_FSIZE, &saved);
    else
        fs::permissions(folder, fs::perms::owner_all);
    ASSERT_TRUE(told);
    EXPECT_NE(alerts->shown.back().messageText.find("could not be saved"), std::string::npos);
    EXPECT_EQ(contentsOf(package), old);
    EXPECT_TRUE(doc->isDocumentEdited());
    // Saving over the file asked no second panel.
    EXPECT_EQ(savePanels->shown.size(), 1u);
}

TEST_F(RealApplication, QuitWithUnsavedChangesAsksAndFollowsTheAnswer) {
    openEditor(samples());
    ASSERT_TRUE(pressKey("]", kCommand));
    auto& app = ns::Application::sharedApplication();
    ASSERT_TRUE(document()->isDocumentEdited());

    answer = [](const ns::Alert& a) {
        return a.buttons.size() == 3 ? ns::AlertSecondButtonReturn : ns::AlertFirstButtonReturn;  // Cancel
    };
    app.terminate(nullptr);
    EXPECT_FALSE(app.isTerminated());
    ASSERT_FALSE(alerts->shown.empty());
    EXPECT_EQ(alerts->shown.back().buttons, (std::vector<std::string>{"Save", "Cancel", "Don't Save"}));

    // Save: the panel, the package, then the quit.
    const fs::path package = folders.root() / "on-quit.vxcor2";
    savePanels->path = package.string();
    answer = [](const ns::Alert&) { return ns::AlertFirstButtonReturn; };  // Save (and Continue)
    app.terminate(nullptr);
    ASSERT_TRUE(pump([&] { return app.isTerminated(); }));
    EXPECT_TRUE(fs::exists(package));
    EXPECT_EQ(exitStatus(), 0);
}

TEST_F(RealApplication, QuitWithoutSavingQuits) {
    openEditor(samples());
    ASSERT_TRUE(pressKey("]", kCommand));
    answer = [](const ns::Alert& a) {
        return a.buttons.size() == 3 ? ns::AlertFirstButtonReturn + 2 : ns::AlertFirstButtonReturn;  // Don't Save
    };
    ns::Application::sharedApplication().terminate(nullptr);
    EXPECT_TRUE(ns::Application::sharedApplication().isTerminated());
    EXPECT_EQ(exitStatus(), 0);
}

// A quit request of another process (SIGTERM: `kill`, the session's end) has nobody to answer a
// question: the application asks nothing, keeps the edit in a copy of the document beside the
// user's files (which stay as they were) and ends. Before, the question came up and every further
// SIGTERM only asked again.
TEST_F(RealApplication, SigtermKeepsTheEditInACopyAndEndsWithoutAQuestion) {
    const auto files = samples();
    std::vector<std::string> originals;
    for (const auto& f : files) originals.push_back(fileBytes(f));
    openEditor(files);
    ASSERT_TRUE(pressKey("]", kCommand));
    auto doc = document();
    ASSERT_TRUE(doc->isDocumentEdited());
    const uint64_t turned = doc->imageProcessor()->orientation();
    // The merged document takes its first bracket's name a moment after it opens; on a busy
    // machine the merge can load before that.
    ASSERT_TRUE(pump([&] { return fs::path(doc->displayName()).stem() == fs::path(files.front()).stem(); }));
    const std::string name = fs::path(doc->displayName()).stem().string();
    const size_t alertsBefore = alerts->shown.size();
    answer = [](const ns::Alert&) { return ns::AlertSecondButtonReturn; };  // Cancel, were it asked

    auto& app = ns::Application::sharedApplication();
    ::raise(SIGTERM);
    ASSERT_TRUE(pump([&] { return app.isTerminated(); }));
    EXPECT_EQ(alerts->shown.size(), alertsBefore);
    EXPECT_EQ(exitStatus(), 0);
    for (size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(fileBytes(files[i]) == originals[i]) << files[i];

    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(VXDocumentController::unsavedChangesFolder())) kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].filename().string().rfind(name + " ", 0), 0u) << kept[0];
    EXPECT_EQ(kept[0].extension(), ".vxcor2");

    // The copy opens with the edit.
    doc.reset();
    app.resetForTesting();
    launch({});
    ASSERT_TRUE(pump([&] { return mode() == VXModeLoad; }));
    controller()->openDocumentsWithContentsOfURLs({ns::URL::fileURLWithPath(kept[0].string())});
    ASSERT_TRUE(pump([&] {
        auto d = document();
        return d && d->documentLoaded() && mode() == VXModeHand && d->imageProcessor() &&
               d->imageProcessor()->orientation() == turned;
    }));
}

// A document that never opened holds nothing to keep: a quit request of another process ends
// the application at once and writes no copy of it. Before, the failed document was kept as
// megabytes of "unsaved changes" at every quit, and with a FIFO for its photo the copy's
// thumbnail waited on the FIFO for ever, deaf to SIGTERM.
TEST_F(RealApplication, SigtermEndsAtOnceAndKeepsNothingOfADocumentThatNeverOpened) {
    const fs::path fifo = folders.root() / "IMG_0001.jpg", damaged = folders.root() / "IMG_0002.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(damaged, std::ios::binary) << kDamagedJpeg;
    for (const fs::path& photo : {fifo, damaged}) {
        ns::Application::sharedApplication().resetForTesting();
        launch({photo.string()});
        if (photo == fifo) skipTour();  // the first run's tour, once
        // The refusal is said; the document stays behind the start view, never opened.
        ASSERT_TRUE(pump([&] { return !alerts->shown.empty(); })) << photo;
        auto doc = document();
        ASSERT_TRUE(doc) << photo;
        EXPECT_FALSE(doc->documentLoaded()) << photo;
        doc.reset();

        // A watchdog sets a reader waiting on the FIFO free, so that a regression fails instead
        // of hanging.
        std::promise<void> ended;
        std::atomic<bool> freed{false};
        std::thread watchdog([&, finished = ended.get_future()] {
            if (finished.wait_for(std::chrono::seconds(60)) == std::future_status::ready) return;
            freed = true;
            const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (w >= 0) ::close(w);
        });
        auto& app = ns::Application::sharedApplication();
        ::raise(SIGTERM);
        const bool terminated = pump([&] { return app.isTerminated(); });
        ended.set_value();
        watchdog.join();
        ASSERT_TRUE(terminated) << photo;
        EXPECT_FALSE(freed) << photo << ": the quit waited on the FIFO";
        EXPECT_EQ(exitStatus(), 0);
        std::error_code ec;
        EXPECT_TRUE(fs::is_empty(VXDocumentController::unsavedChangesFolder(), ec) || ec) << photo << ": a copy was kept";
        alerts->shown.clear();
    }
}

// A package saved with its whole history and without copies of its photos reads them from beside
// it. When they can no longer be read (damaged, or a FIFO in their place) and the package's own
// thumbnail is damaged too, the package opens to a refusal: that document never opened, and its
// stored history is no edit to ask about or keep. Before, the failed document counted as edited
// (its history not yet restored): the quit asked to save it, a quit request kept a copy of its
// whole history every time, and with a FIFO for its photo that copy's thumbnail waited on the FIFO
// for ever. The same package, opened while its photos were whole and edited, is still kept.
TEST_F(RealApplication, APackageWhosePhotosCannotBeReadIsNeitherAskedAboutNorKeptAtQuit) {
    VX_REQUIRE_TESTDATA(folder, "brackets-ghost-people");
    const auto files = copied(folder, {"IMG_0959.JPG", "IMG_0960.JPG", "IMG_0961.JPG"});
    // What the save panel's "Save history" ticked and "Save original resources" unticked store.
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    defaults.setBool(VXSaveHistoryToDocumentKey, true);
    defaults.setBool(VXDeleteOrigResourcesKey, true);
    openEditor(files);
    ASSERT_TRUE(pressKey("]", kCommand));
    const fs::path package = folders.root() / "beside.vxcor2";
    ASSERT_NO_FATAL_FAILURE(saveWithCtrlS(package));
    ASSERT_NO_FATAL_FAILURE(quitAtOnce());
    auto& app = ns::Application::sharedApplication();
    const std::string unsaved = VXDocumentController::unsavedChangesFolder();
    auto kept = [&] {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(unsaved, ec)) found.push_back(e.path());
        return found;
    };
    const auto openPackage = [&] {
        app.resetForTesting();
        alerts->shown.clear();
        launch({package.string()});
    };

    // Whole photos: the package opens, an edit on it is kept at a quit request.
    openPackage();
    ASSERT_TRUE(pump([&] { return document() && document()->documentLoaded() && mode() == VXModeHand; }));
    ASSERT_TRUE(pressKey("]", kCommand));
    ASSERT_TRUE(document()->isDocumentEdited());
    ::raise(SIGTERM);
    ASSERT_TRUE(pump([&] { return app.isTerminated(); }));
    EXPECT_EQ(exitStatus(), 0);
    ASSERT_EQ(kept().size(), 1u) << "the edit of a reopened package was lost";
    fs::remove_all(kept().front());

    std::ofstream(package / "Contents" / "Thumbnail", std::ios::binary | std::ios::trunc) << "\xff\xd8 damaged";
    answer = [](const ns::Alert& a) {
        return a.buttons.size() == 3 ? ns::AlertSecondButtonReturn : a.answerWithoutUser;  // Cancel, were it asked
    };
    for (const bool fifo : {false, true}) {
        for (const auto& f : files) {
            fs::remove(f);
            if (fifo)
                ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
            else
                std::ofstream(f, std::ios::binary) << kDamagedJpeg;
        }
        openPackage();
        ASSERT_TRUE(pump([&] { return !alerts->shown.empty(); })) << fifo;
        EXPECT_NE(alerts->shown.front().messageText.find("could not be opened"), std::string::npos) << fifo;
        ASSERT_TRUE(document()) << fifo;
        EXPECT_FALSE(document()->documentLoaded()) << fifo;
        const size_t told = alerts->shown.size();
        if (!fifo) {
            // Quit from the menu: nothing to ask about.
            app.terminate(nullptr);
            EXPECT_EQ(alerts->shown.size(), told) << "asked to save a document that never opened";
            if (!app.isTerminated()) {
                ADD_FAILURE() << "the quit stopped for the question";
                ::raise(SIGTERM);
            }
            ASSERT_TRUE(pump([&] { return app.isTerminated(); }));
        } else {
            // A watchdog sets a reader waiting on a FIFO free, so that a regression fails
            // instead of hanging.
            std::promise<void> ended;
            std::atomic<bool> freed{false};
            std::thread watchdog([&, finished = ended.get_future()] {
                if (finished.wait_for(std::chrono::seconds(60)) == std::future_status::ready) return;
                freed = true;
                for (const auto& f : files)
                    if (const int w = ::open(f.c_str(), O_WRONLY | O_NONBLOCK); w >= 0) ::close(w);
            });
            ::raise(SIGTERM);
            const bool terminated = pump([&] { return app.isTerminated(); });
            ended.set_value();
            watchdog.join();
            ASSERT_TRUE(terminated);
            EXPECT_FALSE(freed) << "the quit waited on a FIFO";
        }
        EXPECT_EQ(exitStatus(), 0) << fifo;
        EXPECT_TRUE(kept().empty()) << fifo << ": a copy of a document that never opened was kept";
        for (const auto& k : kept()) fs::remove_all(k);
    }
}

// A saved document is a folder: named on the command line (as a file manager starts the
// application) it opens as the document, as File > Open opens it; a plain folder beside it is
// refused and the user is told why.
TEST_F(RealApplication, APackageOnTheCommandLineOpensAsTheDocumentAPlainFolderIsRefused) {
    openEditor(samples());
    auto doc = document();
    ASSERT_TRUE(pressKey("]", kCommand));
    const uint64_t turned = doc->imageProcessor()->orientation();
    const fs::path package = folders.root() / "handed.vxcor2";
    ASSERT_NO_FATAL_FAILURE(saveWithCtrlS(package));
    doc.reset();
    ASSERT_NO_FATAL_FAILURE(quitAtOnce());
    auto& app = ns::Application::sharedApplication();

    const fs::path plain = folders.root() / "photos";
    fs::create_directories(plain);
    app.resetForTesting();
    const size_t alertsBefore = alerts->shown.size();
    launch({plain.string(), package.string()});
    ASSERT_TRUE(pump([&] {
        auto d = document();
        return d && d->documentLoaded() && mode() == VXModeHand && d->imageProcessor() &&
               d->imageProcessor()->orientation() == turned;
    }));
    ASSERT_TRUE(document()->fileURL());
    std::error_code ec;
    EXPECT_TRUE(fs::equivalent(document()->fileURL()->path(), package, ec)) << document()->fileURL()->path();
    EXPECT_FALSE(controller()->hdrMergeHandler());
    ASSERT_GT(alerts->shown.size(), alertsBefore);
    EXPECT_EQ(alerts->shown[alertsBefore].messageText, "Some files could not be opened.");
    EXPECT_EQ(alerts->shown[alertsBefore].informativeText, "\"" + plain.string() + "\" is a folder, not an image file.");
}

// ---- plug-in mode ----

class PluginRun : public RealApplication {
protected:
    std::string host;
    std::string original;
    void startEdit() {
        host = samples().front();
        original = fileBytes(host);
        launch({host, "-VXLightroomPluginOwner", "-VXPluginMode"});
        pressCreate();
    }
};

TEST_F(PluginRun, ApplyWritesTheHostsFileAndExitsWithZero) {
    startEdit();
    QAbstractButton* apply = topbarButton("Apply");
    ASSERT_TRUE(apply);
    ASSERT_TRUE(topbarButton("Cancel"));
    EXPECT_GT(apply->sizeHint().height(), 0);
    EXPECT_LE(apply->height(), window()->height());
    apply->click();
    ASSERT_TRUE(pump([] { return ns::Application::sharedApplication().isTerminated(); }));
    EXPECT_NE(fileBytes(host), original);
    EXPECT_EQ(exitStatus(), 0);
}

TEST_F(PluginRun, CancelAndAPlainQuitLeaveTheHostsFileAndExitWithOne) {
    startEdit();
    QAbstractButton* cancel = topbarButton("Cancel");
    ASSERT_TRUE(cancel);
    cancel->click();
    ASSERT_TRUE(pump([] { return ns::Application::sharedApplication().isTerminated(); }));
    EXPECT_EQ(fileBytes(host), original);
    EXPECT_EQ(exitStatus(), 1);

    ns::Application::sharedApplication().resetForTesting();
    startEdit();
    ns::Application::sharedApplication().terminate(nullptr);  // the menu's Quit, SIGTERM
    ASSERT_TRUE(ns::Application::sharedApplication().isTerminated());
    EXPECT_EQ(fileBytes(host), original);
    EXPECT_EQ(exitStatus(), 1);
}

TEST_F(PluginRun, AMissingFileEndsTheEditWithOneAndSaysWhy) {
    testing::internal::CaptureStderr();
    launch({(folders.root() / "gone.tif").string(), "-VXLightroomPluginOwner", "-VXPluginMode"});
    const bool ended = pump([] { return ns::Application::sharedApplication().isTerminated(); });
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    EXPECT_EQ(exitStatus(), 1);
    EXPECT_NE(err.find("no such file, not opened: " + (folders.root() / "gone.tif").string()), std::string::npos);
    EXPECT_NE(err.find("plug-in mode without an image to edit"), std::string::npos);
}

// A host hands over a bracket whose first picture was cut short: the reader would fill its
// missing part in grey and the merge would write that over the host's file. Automatic, the edit
// ends with 1 and the host's file stays as it was.
TEST_F(PluginRun, ACutShortPictureIsRefusedAndTheHostsFileStays) {
    VX_REQUIRE_TESTDATA(bracket, "brackets-ghost-people");
    std::vector<std::string> files;
    for (const char* name : {"IMG_0959.JPG", "IMG_0960.JPG", "IMG_0961.JPG"}) {
        const fs::path to = folders.root() / name;
        fs::copy_file(bracket / name, to, fs::copy_options::overwrite_existing);
        fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
        files.push_back(to.string());
    }
    fs::resize_file(files.front(), fs::file_size(files.front()) / 2);
    const std::string cut = fileBytes(files.front());
    std::vector<std::string> args = files;
    for (const char* a : {"-VXShouldProcessAutomatically", "-VXLightroomPluginOwner", "-VXPluginMode"}) args.push_back(a);
    launch(args);
    ASSERT_TRUE(pump([] { return ns::Application::sharedApplication().isTerminated(); }));
    EXPECT_EQ(exitStatus(), 1);
    EXPECT_TRUE(fileBytes(files.front()) == cut) << "the host's file was rewritten";
    ASSERT_FALSE(alerts->shown.empty());
    EXPECT_EQ(alerts->shown.back().messageText, "The file \"IMG_0959.JPG\" could not be opened.");
}

// A host takes its image back over the path it gave: a document package is no such image, so the
// host's edit ends at once with nothing opened.
TEST_F(PluginRun, ADocumentPackageIsNoImageOfTheHostsAndEndsTheEditWithOne) {
    const fs::path package = folders.root() / "kept.vxcor2";
    fs::create_directories(package);
    testing::internal::CaptureStderr();
    launch({package.string(), "-VXLightroomPluginOwner", "-VXPluginMode"});
    const bool ended = pump([] { return ns::Application::sharedApplication().isTerminated(); });
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended) << err;
    EXPECT_EQ(exitStatus(), 1);
    EXPECT_NE(err.find("a folder, not an image file; not opened: " + package.string()), std::string::npos);
    EXPECT_NE(err.find("plug-in mode without an image to edit"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(package));
}

// ---- keys ----

TEST_F(RealApplication, RotateKeysTurnTheLayerAndUndoTurnsItBackZoomKeysChangeTheScale) {
    openEditor(samples());
    auto doc = document();
    auto state = doc->appState();
    ASSERT_TRUE(pump([&] { return state->imageScale > 0; }));
    const double fit = state->imageScale;
    QAction* zoomIn = actionOf(openedMenu(VXMenuTagView), "vxIdentifier", "VXUIIdZoomIn");
    ASSERT_TRUE(zoomIn);
    EXPECT_TRUE(zoomIn->isEnabled());
    zoomIn->trigger();
    ASSERT_TRUE(pump([&] { return state->imageScale > fit; }));
    const double in = state->imageScale;
    ASSERT_TRUE(pressKey("-", kCommand));
    ASSERT_TRUE(pump([&] { return state->imageScale < in; }));
    // The top bar's "+" does what the menu does.
    const double out = state->imageScale;
    QAbstractButton* plus = topbarButton("+");
    ASSERT_TRUE(plus);
    ASSERT_TRUE(plus->isEnabled());
    plus->click();
    ASSERT_TRUE(pump([&] { return state->imageScale > out; }));

    const uint64_t start = doc->imageProcessor()->orientation();
    // The top bar's Redo is off with nothing to redo, as the menu's item.
    QAbstractButton* redo = topbarButton("Redo");
    ASSERT_TRUE(redo);
    EXPECT_FALSE(redo->isEnabled());
    ASSERT_TRUE(pressKey("]", kCommand));
    const uint64_t turned = doc->imageProcessor()->orientation();
    EXPECT_NE(turned, start);
    ASSERT_TRUE(pressKey("z", kCommand));
    ASSERT_TRUE(pump([&] { return doc->imageProcessor()->orientation() == start; }));
    EXPECT_TRUE(pump([&] { return redo->isEnabled(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(pressKey("[", kCommand));
    EXPECT_NE(doc->imageProcessor()->orientation(), start);

}

// A sheet closed before the window system's activation of it arrives (a quick save's progress)
// becomes the application's active window while hidden: the document keeps its keys.
TEST_F(RealApplication, ASheetClosedBeforeItsActivationDoesNotTakeTheDocumentsKeys) {
    openEditor(samples());
    auto doc = document();
    QWidget sheet;
    sheet.show();
    sheet.hide();
    ASSERT_TRUE(pump([&] { return QApplication::activeWindow() == &sheet; }, std::chrono::seconds(10)));
    EXPECT_TRUE(doc->isCurrentWindowKey());
    const uint64_t start = doc->imageProcessor()->orientation();
    ASSERT_TRUE(pressKey("]", kCommand));
    EXPECT_NE(doc->imageProcessor()->orientation(), start);
    // A shown window of its own is another matter.
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    ASSERT_TRUE(pump([&] { return QApplication::activeWindow() == &sheet && sheet.isVisible(); }));
    EXPECT_FALSE(doc->isCurrentWindowKey());
}

// ---- the window's own buttons ----

TEST_F(RealApplication, BatchIsOnHistoryAndPluginsOpenTheirMenus) {
    openEditor(samples());
    auto doc = document();
    // The batch window is there: the top bar's Batch button is on, as the menu's item.
    QAbstractButton* batch = topbarButton("Batch");
    ASSERT_TRUE(batch);
    EXPECT_TRUE(batch->isEnabled());
    QAction* batchItem = actionOf(openedMenu(VXMenuTagFile), "action", "batchProcessingAction:");
    ASSERT_TRUE(batchItem);
    EXPECT_TRUE(batchItem->isEnabled());

    // Edit > History is the top bar's History button: off with one step, then it opens the popover.
    const auto historyItem = [&] { return actionOf(openedMenu(VXMenuTagEdit), "vxIdentifier", "VXUIIdHistory"); };
    ASSERT_TRUE(historyItem());
    EXPECT_FALSE(historyItem()->isEnabled());
    ASSERT_TRUE(pressKey("]", kCommand));
    ASSERT_TRUE(pump([&] { return historyItem()->isEnabled(); }));
    int opened = 0;
    ns::Observation open = ns::NotificationCenter::defaultCenter().addObserver(
        kVXTopbarHistoryOpenNotification, nullptr, [&](const ns::Notification&) { ++opened; });
    historyItem()->trigger();
    EXPECT_EQ(opened, 1);

    // The palette's Plugins button shows the Plugins menu's products.
    auto* plugins = window()->findChild<QAbstractButton*>("pluginsButton");
    ASSERT_TRUE(plugins);
    ASSERT_TRUE(plugins->isVisibleTo(window()));
    plugins->click();
    EXPECT_TRUE(pump([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != window()->window()) return true;
        return false;
    }, std::chrono::seconds(10)));
    const auto titles = doc->pluginsMenuWithType(1).titles();
    ASSERT_GE(titles.size(), 3u);
    EXPECT_EQ(titles[0], "Plugins");
    EXPECT_EQ(titles[2], "Velmora");
    // The filters found on the machine are reached from there too.
    EXPECT_EQ(titles.back(), "Other");
}

// A turn of a fitted picture fits it again: the scale the app state reports is the canvas's,
// not that of the compare view, which is not on screen and was never laid out.
TEST_F(RealApplication, ATurnOfAFittedPictureKeepsItFitted) {
    openEditor(samples());
    auto state = document()->appState();
    ASSERT_TRUE(pump([&] { return state->imageScale > 0; }));
    ASSERT_TRUE(state->fitToScreen);
    const double landscape = state->imageScale;
    ASSERT_TRUE(pressKey("]", kCommand));
    ASSERT_TRUE(pump([&] { return state->imageScale != landscape; }, std::chrono::seconds(20)));
    const double portrait = state->imageScale;
    EXPECT_TRUE(state->fitToScreen);
    EXPECT_GT(portrait, 0.0);
    EXPECT_LT(portrait, 1.0);  // the 900 × 600 sample in a window smaller than it, either way up
    ASSERT_TRUE(pressKey("[", kCommand));
    ASSERT_TRUE(pump([&] { return state->imageScale != portrait; }, std::chrono::seconds(20)));
    EXPECT_DOUBLE_EQ(state->imageScale, landscape);
}

// ---- the top bar ----

// At the window's least width every title of the bar is whole: no button is squeezed below its
// text, none overlaps another or leaves the bar; the toggles that do not fit are in the bar's
// overflow menu, which runs them.
TEST_F(RealApplication, TheTopBarsTitlesAreWholeAtTheLeastWindowWidth) {
    openEditor(samples());
    QWidget* top = window()->window();
    QWidget* bar = top->findChild<QWidget*>("VXTopbarView");
    ASSERT_TRUE(bar);
    for (const int width : {1920, 1000, top->minimumWidth()}) {
        SCOPED_TRACE(width);
        top->resize(width, 700);
        ASSERT_TRUE(pump([&] { return top->width() == width && bar->width() <= width; }, std::chrono::seconds(10)));
        QCoreApplication::processEvents();
        std::vector<QRect> placed;
        for (auto* b : bar->findChildren<QAbstractButton*>()) {
            if (!b->isVisibleTo(bar) || b->text().isEmpty()) continue;
            const QRect r(b->mapTo(bar, QPoint(0, 0)), b->size());
            EXPECT_GE(r.width(), b->sizeHint().width()) << b->text().toStdString();
            EXPECT_TRUE(bar->rect().contains(r)) << b->text().toStdString();
            for (const QRect& other : placed) EXPECT_FALSE(other.intersects(r)) << b->text().toStdString();
            placed.push_back(r);
        }
        EXPECT_GT(placed.size(), 8u);
    }
    // At the least width the panel toggles are in the overflow menu, and run from it.
    QAbstractButton* more = bar->findChild<QAbstractButton*>("topbarOverflowButton");
    ASSERT_TRUE(more);
    EXPECT_TRUE(more->isVisibleTo(bar));
    QAbstractButton* histogram = bar->findChild<QAbstractButton*>("VXUIIdHisto");
    ASSERT_TRUE(histogram);
    EXPECT_FALSE(histogram->isVisibleTo(bar));
    const bool shown = document()->appState()->isHistogramVisible();
    more->click();
    QMenu* menu = nullptr;
    ASSERT_TRUE(pump([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) menu = m;
        return menu != nullptr;
    }, std::chrono::seconds(10)));
    QAction* item = actionOf(menu, "vxIdentifier", "VXUIIdHisto");
    ASSERT_TRUE(item);
    item->trigger();
    menu->close();
    EXPECT_TRUE(pump([&] { return document()->appState()->isHistogramVisible() != shown; }, std::chrono::seconds(10)));
    // Wide again: the toggles are back in the bar and the overflow button goes.
    top->resize(1920, 700);
    ASSERT_TRUE(pump([&] { return histogram->isVisibleTo(bar) && !more->isVisibleTo(bar); }, std::chrono::seconds(10)));
}

// ---- the canvas ----

// The sRGB export is the render converted into sRGB: the working-space export matched into sRGB
// through its own profile, under sRGB's profile (the service's own copy used to hand on the
// working space's numbers whatever was asked). The canvas, on a screen taken to be sRGB, shows
// the same colours.
TEST_F(RealApplication, TheCanvasShowsTheColoursOfTheSRGBExport) {
    // Flat, strongly saturated patches: red, green, blue, a deep orange.
    QImage patches(400, 100, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(230, 20, 20), qRgb(20, 200, 40), qRgb(30, 40, 220), qRgb(240, 120, 10)};
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 100; ++y) patches.setPixel(x, y, colours[x / 100]);
    const fs::path file = folders.root() / "patches.png";
    ASSERT_TRUE(patches.save(QString::fromStdString(file.string())));
    openEditor({file.string()});
    auto doc = document();
    const ns::Size size = doc->imageProcessor()->imageSize();
    auto exportIn = [&](VXImageColorSpace space) {
        doc->exportService()->setExportImage(nullptr);  // a render each time, not the kept picture redrawn
        bool arrived = false;
        imageio::ImageRef bitmap;
        doc->generateImageForExport(
            [&](imageio::ImageRef image) {
                bitmap = std::move(image);
                arrived = true;
            },
            size, space, 8);
        EXPECT_TRUE(pump([&] { return arrived; }));
        return bitmap;
    };
    const imageio::ImageRef srgb = exportIn(VXImageColorSpaceSRGB), working = exportIn(VXImageColorSpaceNone);
    ASSERT_TRUE(srgb && working);
    const imageio::ColorSpaceRef srgbSpace = VXVexaHelper::cgColorSpaceForVXImageColorSpace(VXImageColorSpaceSRGB);
    ASSERT_TRUE(srgbSpace);
    EXPECT_TRUE(srgb->iccProfile == srgbSpace->iccProfile);
    EXPECT_FALSE(working->iccProfile == srgbSpace->iccProfile);
    const imageio::ImageRef matched = VXImageUtils::cgImageFromCGImage(working, size, VXImageColorSpaceSRGB, 8);
    ASSERT_TRUE(matched);
    const QImage exported = VXCanvasImage::rasterFromBitmap(*srgb), reference = VXCanvasImage::rasterFromBitmap(*matched);
    ASSERT_FALSE(exported.isNull());
    ASSERT_EQ(exported.size(), reference.size());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QRgb a = exported.pixel(i * 100 + 50, 50), b = reference.pixel(i * 100 + 50, 50);
        EXPECT_LE(std::abs(qRed(a) - qRed(b)), 2);
        EXPECT_LE(std::abs(qGreen(a) - qGreen(b)), 2);
        EXPECT_LE(std::abs(qBlue(a) - qBlue(b)), 2);
    }
    QWidget* view = window();
    ASSERT_TRUE(view);
    // The canvas as the screen gets it; the picture fits the view, centred. Its span on the
    // middle row is where the colour differs from the background's.
    QImage shown;
    int left = -1, right = -1;
    ASSERT_TRUE(pump([&] {
        shown = view->grab().toImage();
        if (shown.isNull()) return false;
        const int y = shown.height() / 2;
        const QRgb background = shown.pixel(1, shown.height() - 2);
        left = right = -1;
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb p = shown.pixel(x, y);
            const bool picture = std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                                     std::abs(qBlue(p) - qBlue(background)) > 60;
            // The first run only: the panel column further right has colours of its own.
            if (picture && (left < 0 || right == x - 1)) {
                if (left < 0) left = x;
                right = x;
            } else if (left >= 0 && !picture) {
                break;
            }
        }
        return right - left > 100;
    }));
    const QRect picture(left, shown.height() / 2, right - left + 1, 1);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QPoint at(picture.left() + int(picture.width() * (i * 0.25 + 0.125)), picture.center().y());
        const QPoint there(int(exported.width() * (i * 0.25 + 0.125)), exported.height() / 2);
        const QRgb a = shown.pixel(at), b = exported.pixel(there);
        EXPECT_LE(std::abs(qRed(a) - qRed(b)), 2);
        EXPECT_LE(std::abs(qGreen(a) - qGreen(b)), 2);
        EXPECT_LE(std::abs(qBlue(a) - qBlue(b)), 2);
    }
}

// ---- every enabled menu item acts ----

namespace {

struct RecordingWorkspace : ns::Workspace::Backend {
    int calls = 0;
    std::optional<std::string> urlForApplicationWithBundleIdentifier(const std::string&) override { return {}; }
    std::vector<ns::RunningApplicationInfo> runningApplicationsWithBundleIdentifier(const std::string&) override {
        return {};
    }
    bool terminate(const ns::RunningApplicationInfo&) override { return false; }
    bool launchApplication(const std::string&) override { return ++calls > 0; }
    bool openURL(const std::string&) override { return ++calls > 0; }
    bool selectFile(const std::string&, const std::string&) override { return ++calls > 0; }
};

}  // namespace

TEST_F(RealApplication, EveryEnabledMenuItemOfTheEditorChangesSomething) {
    openEditor(samples());
    auto workspace = std::make_shared<RecordingWorkspace>();
    auto previousWorkspace = ns::Workspace::setBackend(workspace);
    int links = 0;
    KLCommon::setLinkOpener([&](const std::string&) { ++links; });
    savePanels->answer = ns::ModalResponseCancel;
    int packPanels = 0;
    VXMainMenuController::setPresetPackPanel([&](const std::string&) -> std::optional<std::string> {
        ++packPanels;
        return std::nullopt;
    });
    // What the interface hears comes on the main thread; a post beside it is a fault of its own
    // (and kept apart here, not in the list the main thread reads).
    std::vector<std::string> posted, offMain;
    std::mutex offMainLock;
    ns::Observation all = ns::NotificationCenter::defaultCenter().addObserver("", nullptr, [&](const ns::Notification& n) {
        if (ns::isMainThread()) {
            posted.push_back(n.name);
            return;
        }
        const std::lock_guard<std::mutex> hold(offMainLock);
        offMain.push_back(n.name);
    });

    // Everything a user could notice.
    auto snapshot = [&] {
        auto doc = document();
        auto s = doc ? doc->appState() : nullptr;
        std::ostringstream o;
        o << doc.get() << ' ' << mode() << ' ' << alerts->shown.size() << ' ' << savePanels->shown.size() << ' '
          << openPanels->asked << ' ' << prints->runs << ' ' << links << ' ' << workspace->calls << ' ' << packPanels;
        if (s)
            o << ' ' << s->isHistogramVisible() << s->isLayersVisible() << s->isPresetsVisible() << s->isAdjustersVisible()
              << s->isImageInfoAvailable() << s->isClippedPixelsShown() << s->compareEnabled() << s->quickCompareEnabled()
              << s->isSingleViewMode() << s->isImageFullScreen() << ' ' << s->imageScale;
        if (doc && doc->currentHistoryManager()) o << ' ' << doc->currentHistoryManager()->currentLevelOfHistory();
        if (doc && doc->imageProcessor()) {
            o << ' ' << doc->imageProcessor()->orientation();
            if (auto layer = doc->imageProcessor()->activeLayer())
                o << ' ' << KLCommon::fixLensDistortionEnabledForLayer(layer)
                  << KLCommon::removeChromaticAberrationEnabledForLayer(layer) << KLCommon::defringeEnabledForLayer(layer);
        }
        int shownWindows = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) shownWindows += w->isVisible() ? 1 : 0;
        o << ' ' << shownWindows;
        if (doc && window()) o << ' ' << window()->isFullScreen();
        return o.str();
    };
    // The plain editor at rest: the hand tool, no transition, no merge or rasterize running and
    // the picture rendered. An item's work can outlast the change seen (a stamped merge goes on
    // after its layer appears, a tool's Cancel restores the layer after it was asked, and on a
    // loaded machine each takes long): the next item is validated and chosen only at rest, so the
    // enabling and the choice see the same layer and its effects.
    auto atRest = [&] {
        auto s = document() ? document()->appState() : nullptr;
        return s && pump([&] {
                   return mode() == VXModeHand && s->transitCount() == 0 &&
                          !document()->isProgressActiveOnCurrentWindow();
               }) && pump(canvasSettles(canvasPixels));
    };
    // Notifications a render or a timer posts by themselves do not count.
    auto background = [&] {
        posted.clear();
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        pump([&] { return std::chrono::steady_clock::now() > until; });
        return std::set<std::string>(posted.begin(), posted.end());
    };

    // The share model's items follow Export in the File menu, each with its applications or
    // services.
    QMenu* file = openedMenu(VXMenuTagFile);
    QAction* exportItem = actionOf(file, "vxIdentifier", "VXUIIdExportToImage");
    ASSERT_TRUE(exportItem);
    const qsizetype exportAt = file->actions().indexOf(exportItem);
    ASSERT_GE(file->actions().size(), exportAt + 3);
    EXPECT_EQ(file->actions()[exportAt + 1]->property("tag").toLongLong(), VXMenuTagOpenIn);
    EXPECT_EQ(file->actions()[exportAt + 2]->property("tag").toLongLong(), VXMenuTagShare);
    for (const qlonglong tag : {VXMenuTagOpenIn, VXMenuTagShare}) {
        QAction* shareItem = actionOf(openedMenu(VXMenuTagFile), "tag", QString::number(tag));
        ASSERT_TRUE(shareItem && shareItem->menu()) << tag;
        emit shareItem->menu()->aboutToShow();
        EXPECT_FALSE(shareItem->menu()->actions().isEmpty()) << tag;
    }

    const int64_t tags[] = {VXMenuTagApplication, VXMenuTagFile,   VXMenuTagEdit, VXMenuTagLayers,
                            VXMenuTagTools,       VXMenuTagMask,   VXMenuTagView, VXMenuTagFilters,
                            VXMenuTagPlugins,     VXMenuTagWindow, VXMenuTagHelp};
    std::vector<std::string> dead, tried;
    for (int64_t tag : tags) {
        QMenu* menu = openedMenu(tag);
        if (!menu) continue;
        const int count = int(menu->actions().size());
        for (int i = 0; i < count; ++i) {
            menu = openedMenu(tag);  // validated again: the last item may have changed the mode
            if (!menu || i >= menu->actions().size()) break;
            QAction* item = menu->actions()[i];
            const QString action = item->property("action").toString();
            const std::string name = item->text().section('\t', 0, 0).toStdString();
            if (item->isSeparator() || !item->isEnabled()) continue;
            // Quitting and closing end what the rest of the table works on; their roads have
            // their own tests.
            if (action == "quit:" || action == "performClose:") continue;
            // Choosing the checked tool again keeps it; raising the window is the window
            // system's, which the offscreen platform does not show.
            if (item->isCheckable() && item->isChecked()) continue;
            if (item->property("vxIdentifier").toString() == "VXUIIdWindowOrderFront") continue;
            // The mask menu's Copy writes the document's own pasteboard, which is not watched
            // here, and its Paste gives the layer the mask it has already.
            if (tag == VXMenuTagMask && (name == "Copy" || name == "Paste")) continue;
            if (QMenu* sub = item->menu()) {
                emit sub->aboutToShow();
                if (sub->actions().isEmpty()) dead.push_back(name + " (empty submenu)");
                continue;
            }
            ASSERT_TRUE(atRest()) << "the editor did not come to rest before " << name;
            const auto ignored = background();
            // Validated once more at rest, with nothing run between it and the choice.
            menu = openedMenu(tag);
            if (!menu || i >= menu->actions().size()) break;
            item = menu->actions()[i];
            // Items are made anew on each opening; the rest may also have moved them.
            if (item->property("action").toString() != action || item->text().section('\t', 0, 0).toStdString() != name)
                continue;
            if (!item->isEnabled()) continue;
            const std::string before = snapshot();
            posted.clear();
            item->trigger();
            const bool changed = pump([&] {
                if (snapshot() != before) return true;
                for (const auto& n : posted)
                    if (!ignored.count(n)) return true;
                return false;
            });  // every item answers at once or after one render
            tried.push_back(name);
            if (!changed) {
                const auto layer = document()->imageProcessor()->activeLayer();
                dead.push_back(name + " (active layer \"" + (layer ? layer->name() : std::string()) + "\", mode " +
                               std::to_string(mode()) + ")");
            }
            // Back to the plain editor for the next item: windows and the filter catalogue the
            // item opened go.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w != window()->window()) w->close();
            if (auto s = document()->appState(); s && s->isFilterCatalogVisible()) s->setFilterCatalogVisible(false);
            if (auto s = document()->appState(); s && mode() != VXModeHand) {
                // A tool is left as its bar's Cancel leaves it, once it has been entered: a
                // transition under way takes no choice, and any other way out applies.
                ASSERT_TRUE(pump([&] { return mode() != VXModeTransit && s->transitCount() == 0; })) << name;
                s->onSubbarApplyOrCancel(false);
                // A Cancel still running is waited for; only a mode that takes none is left
                // another way.
                if (!pump([&] { return mode() == VXModeHand; })) {
                    s->transitStartWithRelease(VXModeHand);
                    ASSERT_TRUE(pump([&] { return mode() == VXModeHand; })) << name;
                }
            }
            if (window()->isFullScreen()) window()->window()->showNormal();
            if (document()->appState()->isImageFullScreen()) document()->appState()->setImageFullScreen(false);
        }
    }
    EXPECT_TRUE(dead.empty()) << "enabled but dead: " << testing::PrintToString(dead);
    EXPECT_GT(tried.size(), 20u) << testing::PrintToString(tried);
    all.remove();
    EXPECT_TRUE(offMain.empty()) << "posted beside the main thread: " << testing::PrintToString(offMain);
    KLCommon::setLinkOpener(nullptr);
    ns::Workspace::setBackend(previousWorkspace);
}
