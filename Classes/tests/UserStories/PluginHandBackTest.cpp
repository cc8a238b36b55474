/*
 * Writes an edited picture back over the file a host application handed over and checks the file,
 * the exit status and what the user is told. The plug-in state comes from argument lists read by a
 * shared manager, so each test sets the host up before it applies or cancels. Some tests pass a
 * generated picture straight to applyImage; the last one goes through applyPlugin, where a
 * document's fake processor renders first and the result arrives through the run loop. Quitting,
 * alerts and the TIFF helper are replaced by counters and records, and the result is judged by the
 * bytes on disk.
 */
#include <QCoreApplication>
#include <QProcess>
#include <QPushButton>
#include <QWidget>

#include <tiffio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Platform/ImageIO/ImageWriter.h>

#include "Classes/Application/UserStories/Main/Controllers/VXPluginHandBack.h"
#include "Classes/Application/UserStories/Main/Controllers/VXPluginHostWatch.h"
#include "Classes/Application/UserStories/VXExportHelper.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Common/KLCommon+Paths.h"
#include "Document/DocumentFakes.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXServices/VXSLogger.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace fs = std::filesystem;

namespace {

// Three bytes per pixel without row padding: 32 by 24 gives rows of 96 bytes and 2304 bytes in
// all. The values climb in steps of 5 and wrap at 256, so byte 52 holds 4 and the picture is not
// one flat colour.
imageio::ImageRef picture(size_t w, size_t h) {
    auto image = std::make_shared<imageio::Image>();
    image->width = w, image->height = h;
    image->bytesPerRow = w * 3;
    image->pixels.resize(image->bytesPerRow * h);
    for (size_t i = 0; i < image->pixels.size(); ++i) image->pixels[i] = uint8_t(i * 5);
    return image;
}

// Returns at most n bytes. A shorter file gives just what it holds, because gcount counts the
// bytes really read, and a file that cannot be opened gives an empty string.
std::string head(const fs::path& path, size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string s(n, '\0');
    in.read(s.data(), std::streamsize(n));
    return s.substr(0, size_t(in.gcount()));
}

bool isJpeg(const fs::path& p) { return head(p, 2) == "\xFF\xD8"; }
// The lengths are spelled out because both marks contain a zero byte, at which a plain C string
// would end. The two marks are the little-endian and the big-endian form.
bool isTiff(const fs::path& p) { return head(p, 4) == std::string("II*\0", 4) || head(p, 4) == std::string("MM\0*", 4); }

uint16_t tiffCompression(const fs::path& p) {
    // libtiff stores a 16-bit value through this pointer, so the type must stay as it is. The 0
    // remains when the file cannot be opened, and it is no TIFF compression scheme.
    uint16_t compression = 0;
    if (TIFF* t = TIFFOpen(p.c_str(), "r")) {
        TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
        TIFFClose(t);
    }
    return compression;
}

imageio::Dictionary withProfile(const char* name) {
    imageio::Dictionary d;
    // A null name leaves the key out altogether, which stands for a file without a profile name.
    if (name) d.set(imageio::key::ProfileName, name);
    return d;
}

class PluginHandBack : public ::testing::Test {
protected:
    void SetUp() override {
        ns::Application::sharedApplication().resetForTesting();
        previousAlerts = ns::setAlertPresenter(alerts);
        // Notes every launch first. With a status set it returns that and starts nothing; without
        // one it runs the real helper and waits for its exit code.
        previousLauncher = VXExportHelper::setHelperLauncher([this](const std::string& program, const std::vector<std::string>& args) {
            launches.emplace_back(program, args);
            if (helperStatus) return *helperStatus;
            QStringList list;
            for (const auto& a : args) list << QString::fromStdString(a);
            return QProcess::execute(VX_TIFF_ZIP_HELPER, list);
        });
        // A successful hand-back ends the application; counting instead keeps the test process
        // alive.
        previousTerminator = VXPluginHandBack::setTerminator([this] { ++quits; });
        host = folders.root() / "host.jpg";
        // Plain text, so neither type check can pass until the file has really been replaced, and
        // an untouched file is easy to recognise.
        std::ofstream(host) << "the host's picture";
    }
    void TearDown() override {
        // Stopped first, so that a watch left running by a failed test cannot raise an alert while
        // the presenters are being exchanged.
        VXPluginHostWatch::stop();
        VXPluginHandBack::setTerminator(previousTerminator);
        VXExportHelper::setHelperLauncher(previousLauncher);
        ns::setAlertPresenter(previousAlerts);
        auto& manager = VXSPluginModeManager::sharedManager();
        // Handlers set by the tests capture local variables by reference and must not outlive
        // them.
        manager.setQuitHandler(nullptr);
        manager.readArguments({});
        ns::Application::sharedApplication().resetForTesting();
    }
    // A failed assertion in here returns only from this helper, not from the test that called it.
    void hostIs(const fs::path& file, const char* owner) {
        VXSPluginModeManager::sharedManager().readArguments({file.string(), owner, "-VXPluginMode"});
        ASSERT_EQ(VXSPluginModeManager::sharedManager().savePath(), file.string());
    }
    // Lists the names beginning with a dot next to the host's file, where an intermediate file
    // would remain. The iterator leaves out the entries for the folder itself and its parent, so
    // an empty list means that nothing was left.
    std::vector<std::string> leftBeside() const {
        std::vector<std::string> hidden;
        for (const auto& e : fs::directory_iterator(folders.root()))
            if (e.path().filename().string().front() == '.') hidden.push_back(e.path().filename().string());
        return hidden;
    }

    vxtest::ScopedUserFolders folders;
    fs::path host;
    std::shared_ptr<ns::ScriptedAlertPresenter> alerts = std::make_shared<ns::ScriptedAlertPresenter>(nullptr);
    std::shared_ptr<ns::AlertPresenter> previousAlerts;
    VXExportHelper::HelperLauncher previousLauncher;
    std::vector<std::pair<std::string, std::vector<std::string>>> launches;
    // Starts as 0, a helper that succeeds without running. A test sets another status to make a
    // launch fail, and an empty value would start the real helper.
    std::optional<int> helperStatus = 0;
    VXPluginHandBack::Terminator previousTerminator;
    int quits = 0;
    // Tells a failure that was reported from a mere refusal: with no save path applyImage returns
    // false and this stays 0.
    int failures = 0;
    std::function<void()> failure = [this] { ++failures; };
};

}  // namespace

TEST_F(PluginHandBack, OnlyAHostsAutomaticRunGoesWithoutPictureCopiesInItsHistory) {
    // Nobody undoes, saves or reopens an automatic run; a Photoshop smart object goes back to
    // the host as a document, pictures and all.
    const std::string file = (folders.root() / "a.tif").string();
    const std::string store = (folders.root() / "store.vkp").string();
    // Only the fourth row goes without copies, as it joins a host with the automatic flag. The
    // second row has the host alone, the third the flag alone, and the fifth has both but adds an
    // exchange file for Photoshop and keeps them again.
    const struct {
        std::vector<std::string> arguments;
        bool keeps;
    } cases[] = {
        {{file}, true},
        {{file, "-VXLightroomPluginOwner", "-VXPluginMode"}, true},
        {{file, "-VXShouldProcessAutomatically"}, true},
        {{file, "-VXLightroomPluginOwner", "-VXPluginMode", "-VXShouldProcessAutomatically"}, false},
        {{file, "-VXPresetPath", store, "-VXPhotoshopPluginOwner", "-VXPluginMode", "-VXShouldProcessAutomatically"}, true},
    };
    for (const auto& c : cases) {
        VXSPluginModeManager::sharedManager().readArguments(c.arguments);
        // Made after the arguments have been read, because the answer depends on the manager's
        // state at that time.
        const auto history = std::make_shared<VXDocument>()->newHistoryManager();
        ASSERT_TRUE(history);
        EXPECT_EQ(history->keepsPictureCopies(), c.keeps) << c.arguments.size() << " arguments, last " << c.arguments.back();
    }
}

TEST_F(PluginHandBack, ColourSpaceAndDepthFromTheHandedOverFile) {
    // An unknown name and a missing one both give 0. The mixed name contains two known words in
    // lower case and gets 2, so Adobe is preferred over sRGB and case does not matter.
    const std::pair<const char*, int64_t> profiles[] = {
        {"Adobe RGB (1998)", 2}, {"sRGB IEC61966-2.1", 1}, {"ProPhoto RGB", 3},       {"Display P3", 4},
        {"DCI-P3", 4},           {"Generic Gray Profile", 0}, {"adobe srgb mix", 2}, {nullptr, 0},
    };
    for (const auto& [name, index] : profiles)
        EXPECT_EQ(VXPluginHandBack::colorSpaceFromOrigImageProperties(withProfile(name)), index) << (name ? name : "none");
    imageio::Dictionary eight;
    eight.set(imageio::key::Depth, 8);
    EXPECT_EQ(VXPluginHandBack::depthFromOrigImageProperties(eight), 8u);
    // A missing depth and a depth of 0 are treated alike: both give 16 bits.
    EXPECT_EQ(VXPluginHandBack::depthFromOrigImageProperties({}), 16u);
    imageio::Dictionary zero;
    zero.set(imageio::key::Depth, 0);
    EXPECT_EQ(VXPluginHandBack::depthFromOrigImageProperties(zero), 16u);
}

TEST_F(PluginHandBack, TheResultTakesTheTypeOfTheExtensionAndReplacesTheHostsFile) {
    struct Case {
        const char* extension;
        bool lightroomExtras;
        bool jpeg;
    };
    // The host's file is called host.jpg in each row, so a TIFF result keeps that path too. A
    // leading dot and capitals still mean JPEG, an empty extension means TIFF, and in the last row
    // the Lightroom extras path turns a jpg request into a TIFF.
    const Case cases[] = {{"jpg", false, true}, {".JPG", false, true}, {"tif", false, false},
                          {"bmp", false, false},  // no writer for it: TIFF at the same path
                          {"", false, false},     {"jpg", true, false}};
    for (const Case& c : cases) {
        hostIs(host, "-VXPhotoshopPluginOwner");
        if (c.lightroomExtras) VXSPluginModeManager::sharedManager().setLightroomExtrasResPath("/extras");
        // The counter runs on over the rows, so each one is measured from where it began.
        const int before = quits;
        imageio::Dictionary properties;
        properties.set(imageio::key::Depth, 8);
        // The context is empty: applyImage is given its picture and needs no document.
        VXPluginHandBack back({});
        EXPECT_TRUE(back.applyImage(picture(32, 24), c.extension, properties, {}, failure)) << c.extension;
        EXPECT_EQ(isJpeg(host), c.jpeg) << c.extension;
        EXPECT_EQ(isTiff(host), !c.jpeg) << c.extension;
        EXPECT_EQ(quits, before + 1) << c.extension;
        EXPECT_EQ(VXSPluginModeManager::sharedManager().exitStatus(), 0);
    }
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(launches.empty());  // not a Lightroom Deflate TIFF
    EXPECT_TRUE(leftBeside().empty());
}

// The host's file is as private after the hand-back as its owner made it.
TEST_F(PluginHandBack, TheReplacedHostsFileKeepsItsPermissions) {
    // Two different modes, so a result with one fixed set of permissions could not pass both
    // rounds.
    for (const fs::perms mode : {fs::perms(0600), fs::perms(0640)}) {
        fs::permissions(host, mode);
        hostIs(host, "-VXLightroomPluginOwner");
        imageio::Dictionary properties;
        properties.set(imageio::key::Depth, 8);
        ASSERT_TRUE(VXPluginHandBack({}).applyImage(picture(32, 24), "tif", properties, {}, failure));
        // Checked before the permissions, because a file that was never replaced would keep its
        // mode anyway.
        ASSERT_TRUE(isTiff(host));
        EXPECT_EQ(fs::status(host).permissions(), mode);
    }
    EXPECT_TRUE(leftBeside().empty());
}

// A hand-back that fails says why, on standard error and in the log, whoever answers the user.
TEST_F(PluginHandBack, AFailedHandBackGivesItsReason) {
    // The host's folder went away while the edit ran.
    const fs::path gone = folders.root() / "gone" / "host.jpg";
    fs::create_directories(gone.parent_path());
    std::ofstream(gone) << "the host's picture";
    hostIs(gone, "-VXPhotoshopPluginOwner");
    // Removed only after the arguments were read, so the manager still holds a save path whose
    // folder no longer exists.
    fs::remove_all(gone.parent_path());
    const fs::path log = folders.root() / "log.txt";
    const std::string previousLog = VXLogger::instance().outputPath();
    VXLogger::instance().setOutputPath(log.string());
    // No fatal assertion may stand between here and the end of the capture, as an early return
    // would leave standard error captured.
    testing::internal::CaptureStderr();
    const bool handed = VXPluginHandBack({}).applyImage(picture(32, 24), "jpg", {}, {}, failure);
    const std::string said = testing::internal::GetCapturedStderr();
    // Put back before the checks, so the shared logger does not go on writing into this test's
    // folder.
    VXLogger::instance().setOutputPath(previousLog);
    EXPECT_FALSE(handed);
    EXPECT_EQ(failures, 1);
    // The last words are the system's own text for a missing path; the rest names the file and the
    // step that failed.
    const std::string reason = "could not be handed back to " + gone.string() +
                               ": cannot create a file beside it: No such file or directory";
    EXPECT_NE(said.find(reason), std::string::npos) << said;
    std::ifstream in(log);
    const std::string logged((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(logged.find(reason), std::string::npos) << logged;
}

TEST_F(PluginHandBack, AHostsDeflateTiffComesBackDeflate) {
    imageio::Dictionary properties, tiff;
    // The same number as the libtiff constant compared below. It sits in a nested dictionary, as
    // the properties of a TIFF do.
    tiff.set(imageio::key::TIFFCompression, 8);
    properties.set(imageio::key::TIFFDictionary, tiff);
    properties.set(imageio::key::Depth, 8);
    const fs::path hostTiff = folders.root() / "lr.tif";
    std::ofstream(hostTiff) << "the host's picture";

    // The writer keeps the host's Deflate itself: no second pass through the helper, for
    // Lightroom as for Photoshop.
    for (const char* owner : {"-VXLightroomPluginOwner", "-VXPhotoshopPluginOwner"}) {
        SCOPED_TRACE(owner);
        // Restores the text for the second owner; otherwise the TIFF from the first round could
        // satisfy the checks.
        std::ofstream(hostTiff, std::ios::trunc) << "the host's picture";
        hostIs(hostTiff, owner);
        helperStatus = 1;  // would fail the hand-back if it ran
        EXPECT_TRUE(VXPluginHandBack({}).applyImage(picture(32, 24), "tif", properties, {}, failure));
        EXPECT_TRUE(launches.empty());
        EXPECT_EQ(tiffCompression(hostTiff), COMPRESSION_ADOBE_DEFLATE);
        EXPECT_EQ(failures, 0);
    }
    // One quit for each of the two owners.
    EXPECT_EQ(quits, 2);
    EXPECT_TRUE(leftBeside().empty());
}

TEST_F(PluginHandBack, NoSavePathWritesNothingAndCancelEndsTheEditWithoutAFile) {
    VXSPluginModeManager::sharedManager().readArguments({});
    // With nowhere to write, the call returns false but neither reports a failure nor quits.
    EXPECT_FALSE(VXPluginHandBack({}).applyImage(picture(32, 24), "jpg", {}, {}, failure));
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(quits, 0);

    hostIs(host, "-VXLightroomPluginOwner");
    int cancels = 0;
    // Adds up the statuses: a single call with 1 gives 1, while a second such call would give 2.
    VXSPluginModeManager::sharedManager().setQuitHandler([&](int status) { cancels += status; });
    QPushButton cancel("Cancel");
    VXPluginHandBack({}).cancelPlugin(&cancel);
    EXPECT_FALSE(cancel.isEnabled());
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(VXSPluginModeManager::sharedManager().exitStatus(), 1);
    // Reads up to 64 characters although the text has 18, so anything appended to the file would
    // show as well.
    EXPECT_EQ(head(host, 64), "the host's picture");
}

// The host that started the editor is killed while the user edits: the editor says so at once,
// Apply then says it again instead of writing a file nobody reads, and the edit stays open.
TEST_F(PluginHandBack, AHostThatEndsIsNoticedAndApplyNoLongerWritesForIt) {
    QProcess fakeHost;
    // A real process plays the host. It sleeps far longer than the 60 s wait below, so within the
    // test it ends only by being killed.
    fakeHost.start("sleep", {"600"});
    ASSERT_TRUE(fakeHost.waitForStarted());
    hostIs(host, "-VXPhotoshopPluginOwner");
    VXPluginHostWatch::watch(pid_t(fakeHost.processId()), "Photoshop");
    // Drained once while the process still lives, to show that watching alone raises no alert.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(VXPluginHostWatch::hostHasEnded());
    EXPECT_TRUE(alerts->shown.empty());

    fakeHost.kill();
    // The condition also handles Qt's events each time it is tried, so the news is seen whether it
    // comes through Qt or through the main run loop.
    const bool told = ns::RunLoop::main().runUntil(
        [&] {
            QCoreApplication::processEvents();
            return !alerts->shown.empty();
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(told);
    EXPECT_TRUE(VXPluginHostWatch::hostHasEnded());
    EXPECT_EQ(alerts->shown[0].messageText, "Photoshop is no longer running");
    EXPECT_NE(alerts->shown[0].informativeText.find("Your edit is kept here"), std::string::npos);

    QPushButton apply("Apply");
    // The context holds no document, and none is needed: the ended host is noticed before anything
    // is rendered.
    VXPluginHandBack({}).applyPlugin(&apply);
    ASSERT_EQ(alerts->shown.size(), 2u);
    EXPECT_EQ(alerts->shown[1].messageText, "Photoshop is no longer running");
    EXPECT_EQ(head(host, 64), "the host's picture");
    EXPECT_EQ(quits, 0);
    // Lets the killed process finish, so that the QProcess is not destroyed while it still counts
    // as running.
    fakeHost.waitForFinished();
    VXPluginHostWatch::stop();
}

namespace {

// Gives the encoder real pixels of the requested size, so that a file can actually be written.
struct Bitmap : FakeImage {
    explicit Bitmap(ns::Size s) : FakeImage(s) {}
    imageio::ImageRef CGImage() override { return picture(size_t(s_.width), size_t(s_.height)); }
};

// The document's processor: its export copies render the size asked, or nothing.
struct HandBackCopy : FakeProcessor {
    bool* render = nullptr;
    std::vector<std::pair<int64_t, int64_t>>* asked = nullptr;
    ns::Size imageSize() const override { return {64, 48}; }
    void processFullSizeImageForExport(int64_t colorspace, ns::Size size, int64_t depth,
                                       std::function<void(std::shared_ptr<VXImageProtocol>)> completion) override {
        // Noted before the outcome is decided, so a render that yields nothing is counted too.
        asked->push_back({colorspace, depth});
        completion(*render ? std::make_shared<Bitmap>(size) : nullptr);
    }
};

struct HandBackSource : FakeProcessor {
    // Hides the member of the same name in the base class and gives the test access to the fields
    // added here. Being weak, it does not keep the processor alive.
    static inline std::weak_ptr<HandBackSource> last;
    bool render = true;
    std::vector<std::pair<int64_t, int64_t>> asked;
    // The values passed in, in order: true when rendering is suspended, false when it is resumed.
    std::vector<bool> suspensions;
    ns::Size imageSize() const override { return {64, 48}; }
    void setSuspendProcessing(bool suspend) override { suspensions.push_back(suspend); }
    // Hands out a new copy each time and calls back at once. All copies share the source's switch
    // and list, so the test sets and reads them in one place.
    void obtainProcessorCopyForExport(std::function<void(std::shared_ptr<VXImageProcessorProtocol>)> completion) override {
        auto copy = std::make_shared<HandBackCopy>();
        copy->render = &render;
        copy->asked = &asked;
        completion(copy);
    }
};

}  // namespace

TEST_F(PluginHandBack, ApplyRendersTheDocumentAsTheHostsFileIsAndWritesItBack) {
    // The host hands over an 8-bit TIFF without a profile name: rendered at 8 bits in the working space.
    imageio::Dictionary options;
    options.set(imageio::key::Depth, 8);
    const fs::path handed = folders.root() / "handed.tif";
    ASSERT_TRUE(imageio::writeImageFile(handed.string(), "public.tiff", *picture(64, 48), options));
    BoundFakes fakes;
    registerRemembered<HandBackSource>("HandBackSource");
    VXBaseInjectorService::bindImplementationClass("VXImageProcessorProtocol", "HandBackSource");
    ns::UserDefaults::standardUserDefaults().setBool("VXHasLaunchedOnce", true);
    auto controller = std::make_shared<RecordingDocumentController>();
    ns::Application::sharedApplication().setDelegate(controller);
    auto windowController = std::make_shared<PlainWindowController>();
    std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>(100.0);
    ns::ScopedClock scopedClock{clock};
    hostIs(handed, "-VXPhotoshopPluginOwner");
    auto doc = std::make_shared<VXDocument>();
    controller->addDocument(doc);
    doc->setURL(ns::URL::fileURLWithPath(handed.string()));
    doc->addWindowController(windowController);
    ns::RunLoop::main().runUntilIdle();
    // The processor can be looked up only after the drain above, and the document counts as loaded
    // only after finish and another drain.
    auto source = HandBackSource::last.lock();
    ASSERT_TRUE(source);
    source->finish();
    ns::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(doc->documentLoaded());

    // No picture from the render: said, Apply offered again, the host's file untouched.
    const std::string before = head(handed, 1 << 20);
    source->render = false;
    QPushButton apply("Apply");
    VXPluginHandBack back{VXEditorContext(doc)};
    back.applyPlugin(&apply);
    // Read before the loop runs: the button is disabled at once and is enabled again only when the
    // failed render has been reported.
    EXPECT_FALSE(apply.isEnabled());
    ns::RunLoop::main().runUntil([&] { return !alerts->shown.empty(); });
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].messageText, "Image cannot be saved");
    EXPECT_TRUE(apply.isEnabled());
    EXPECT_EQ(head(handed, 1 << 20), before);
    EXPECT_EQ(quits, 0);

    // A smart object: the edit is left with the host too.
    const fs::path exchange = folders.root() / "exchange.plist";
    // An empty dictionary is enough for the exchange file to count as one, as the check below
    // confirms.
    ASSERT_TRUE(ns::PropertyListSerialization::writePropertyList(ns::Value(ns::Dictionary{}), exchange.string(), true, nullptr));
    VXSPluginModeManager::sharedManager().readArguments(
        {handed.string(), "-VXPresetPath", exchange.string(), "-VXPhotoshopPluginOwner", "-VXPluginMode"});
    ASSERT_TRUE(VXSPluginModeManager::sharedManager().isValidConditionsForPSSmartObject());
    source->render = true;
    back.applyPlugin(&apply);
    // Already true before the loop runs, so the edit is stored ahead of the picture being written
    // and the application quitting.
    EXPECT_TRUE(VXSPluginModeManager::sharedManager().psSmartObjectDataExists());
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return quits == 1; }));
    // Two requests, because the failed render asked as well. In the second, 0 comes from the
    // missing profile name and 8 from the file's depth.
    ASSERT_EQ(source->asked.size(), 2u);
    EXPECT_EQ(source->asked[1], (std::pair<int64_t, int64_t>{0, 8}));  // the handed-over file's depth
    EXPECT_TRUE(isTiff(handed));
    EXPECT_NE(head(handed, 1 << 20), before);
    EXPECT_EQ(alerts->shown.size(), 1u);
    EXPECT_FALSE(VXProgress::isProgressActive(windowController->window()));
    // The document's renders waited while the result was encoded; the application quits after.
    EXPECT_EQ(source->suspensions, std::vector<bool>{true});

    // A hand-back whose file cannot be written: said, and the document renders again.
    VXSPluginModeManager::sharedManager().readArguments({handed.string(), "-VXPhotoshopPluginOwner", "-VXPluginMode"});
    fs::remove(handed);
    fs::create_directory(handed);  // nothing can be moved over a folder
    back.applyPlugin(&apply);
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return alerts->shown.size() == 2; }));
    EXPECT_EQ(alerts->shown[1].messageText, "Image cannot be saved");
    // The first entry belongs to the successful hand-back. This failure added a suspend and a
    // resume, and the failed render had added nothing.
    EXPECT_EQ(source->suspensions, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(quits, 1);

    // Handed over automatically, the failure ends the edit with 1 and shows nothing: nobody is
    // there to close an alert.
    fs::remove(handed);
    // A proper TIFF stands here while the arguments are read; the folder takes its place only
    // afterwards, as if the file were lost during the edit.
    ASSERT_TRUE(imageio::writeImageFile(handed.string(), "public.tiff", *picture(64, 48), options));
    VXSPluginModeManager::sharedManager().readArguments(
        {handed.string(), "-VXPhotoshopPluginOwner", "-VXPluginMode", "-VXShouldProcessAutomatically"});
    ASSERT_TRUE(VXSPluginModeManager::sharedManager().shouldProcessAutomatically());
    // Below any status expected here, so the wait ends on 0 as well as on 1 and the next check
    // tells them apart.
    int cancelled = -1;
    VXSPluginModeManager::sharedManager().setQuitHandler([&](int status) { cancelled = status; });
    fs::remove(handed);
    fs::create_directory(handed);
    back.applyPlugin(&apply);
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return cancelled >= 0; }));
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(alerts->shown.size(), 2u);
    // This ending goes through the quit handler, so the terminator's count does not move.
    EXPECT_EQ(quits, 1);
    VXSPluginModeManager::sharedManager().setQuitHandler(nullptr);

    // Taken down from the document outwards: it is closed, released and its pending work drained
    // before the shared window goes. The class is unregistered last, when this document can no
    // longer ask for a processor.
    doc->close();
    doc.reset();
    ns::RunLoop::main().runUntilIdle();
    VXDocument::dropSharedWindowController();
    VXClassRegistry::unregisterClass("HandBackSource");
}
