#include <QWidget>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include <Platform/ImageIO/ImageSource.h>

#include "Classes/Application/Models/VX2018ShareMenuController.h"
#include "Classes/Application/Models/VXVelShareModel.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Service/Services/VXMenuTags.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Platform/VXServices/VXStatistics.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "Topbar/TopbarFakes.h"

namespace fs = std::filesystem;
using namespace topbartest;

namespace {

// Three bytes per pixel without row padding: 8 * 3 = 24 bytes a row and 24 * 6 = 144 bytes in all,
// each set to 120. The buffer size follows from bytesPerRow, so a change of width or height has to
// keep the three values in step.
imageio::ImageRef flatPicture() {
    auto picture = std::make_shared<imageio::Image>();
    picture->width = 8;
    picture->height = 6;
    picture->bytesPerRow = 8 * 3;
    picture->pixels.assign(picture->bytesPerRow * 6, 120);
    return picture;
}

// Holds the whole environment of a share: temporary user folders, one installed viewer, a document
// that is current, and a File menu to extend. The shared objects it changes outlive a test, which
// is why the former runner and presenters are kept as members until TearDown.
class ShareModelTest : public ::testing::Test {
protected:
    // The order matters in places: the viewer's desktop entry is on disk before a test can build a
    // model, and the presenters are saved before the SmugMug one is replaced.
    void SetUp() override {
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        // Desktop entries are searched in the XDG data folders. Pointing the system part into the
        // temporary root keeps programs installed on the machine out of the Open In list.
        setenv("XDG_DATA_DIRS", (folders.root() / "system").c_str(), 1);
        fs::create_directories(folders.dataHome() / "applications");
        // The unnamed stream closes at the end of the statement, so the entry is complete on disk
        // when it is looked up. %f stands for one file path, which is how the tests come to expect
        // the command {"viewer", path}.
        std::ofstream(folders.dataHome() / "applications/viewer.desktop")
            << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\nMimeType=image/tiff;\n";
        // setRunner hands back the runner it replaces, and TearDown needs that value to undo the
        // change.
        previousRunner = VXShareManager::sharedManager().setRunner(runner);
        controller->current = doc;
        ns::Application::sharedApplication().setDelegate(controller);
        ns::Application::sharedApplication().setMainMenu(mainMenu);
        doc->state->forceTransit(VXModeHand);
        doc->rendered = flatPicture();
        savedSmugMug = VXVelShareModel::smugMugPresenter();
        saved500px = VXVelShareModel::fiveHundredPxPresenter();
        // The accessor returns a reference, so this assignment replaces the presenter for the
        // whole process. The closure holds the fixture's this and may not stay installed after the
        // fixture is gone.
        VXVelShareModel::smugMugPresenter() = [this](const VXShareTargetRequest& r) {
            shown.push_back(r);
            return true;
        };
    }
    // Undoes SetUp on the shared objects while the fixture's members still exist. The presenters
    // go first because the installed one writes into shown.
    void TearDown() override {
        VXVelShareModel::smugMugPresenter() = savedSmugMug;
        VXVelShareModel::fiveHundredPxPresenter() = saved500px;
        ns::Application::sharedApplication().setMainMenu(nullptr);
        ns::Application::sharedApplication().setDelegate(nullptr);
        VXShareManager::sharedManager().setRunner(previousRunner);
        // The web targets are registered in the shared manager under their identifiers. Left
        // there, they would show up in the lists of later tests in the same process.
        VXShareManager::sharedManager().removeSharingWithIdentifier("SmugMug");
        VXShareManager::sharedManager().removeSharingWithIdentifier("500px");
        unsetenv("XDG_DATA_DIRS");
    }
    std::shared_ptr<ns::Menu> file() { return mainMenu->itemWithTag(VXMenuTagFile)->submenu(); }
    // Finds an entry in the submenu of the File item with the given tag. The submenu must have
    // been built already, by createShareMenuIfNeeded or validateMenu. The result is null when no
    // title matches or the item is of another class, and the pointer is owned by the menu, so it
    // should not be kept across a rebuild.
    VXShareMenuItem* entry(int64_t tag, const std::string& title) {
        for (const auto& i : file()->itemWithTag(tag)->submenu()->items())
            if (i->title() == title) return dynamic_cast<VXShareMenuItem*>(i.get());
        return nullptr;
    }

    // Declared first, so it is constructed before the other members and destroyed after them; the
    // folders exist as long as anything that may point into them.
    vxtest::ScopedUserFolders folders;
    std::shared_ptr<vxtest::RecordingShareRunner> runner = std::make_shared<vxtest::RecordingShareRunner>();
    std::shared_ptr<VXShareManager::Runner> previousRunner;
    std::shared_ptr<Document> doc = std::make_shared<Document>();
    std::shared_ptr<Controller> controller = std::make_shared<Controller>();
    std::shared_ptr<ns::Menu> mainMenu = makeMainMenu();
    VXShareTargetPresenter savedSmugMug, saved500px;
    // One element per request that reached the SmugMug presenter, in order of arrival.
    std::vector<VXShareTargetRequest> shown;
};

// Covers the life of the two menu entries: built once, found again after being cleared, and placed
// between the items that were already in the File menu.
TEST_F(ShareModelTest, TheFileMenuGetsExportAndShareAfterTheirSeparator) {
    auto model = VXVelShareModel::initWithMainModel(nullptr);
    // The model was given no main model, so it has to find the document through the application
    // delegate, whose current document SetUp set.
    EXPECT_EQ(model->activeMainModel(), doc);
    model->createShareMenuIfNeeded();
    // Comparing the complete tag list checks the position as well as the presence: both new items
    // follow the export item and come before the item that closed the menu before.
    EXPECT_EQ(tags(*file()), (std::vector<int64_t>{kFileItemBeforeTag, VXMenuTagShareAnchor, kExportItemTag,
                                                   VXMenuTagOpenIn, VXMenuTagShare, kFileItemAfterTag}));
    EXPECT_EQ(file()->itemWithTag(VXMenuTagOpenIn)->title(), "Open In");
    EXPECT_EQ(file()->itemWithTag(VXMenuTagShare)->title(), "Share");
    EXPECT_TRUE(model->menuCreated());
    EXPECT_TRUE(model->hasRepresentedObject());
    model->createShareMenuIfNeeded();  // made once
    // Still six after the second call; a second build would have added two more.
    EXPECT_EQ(file()->items().size(), 6u);

    // Emptied by someone else: the next validation builds it again.
    model->clearShareMenu();
    EXPECT_FALSE(model->menuCreated());
    model->validateMenu();
    EXPECT_EQ(tags(*file()), (std::vector<int64_t>{kFileItemBeforeTag, VXMenuTagShareAnchor, kExportItemTag,
                                                   VXMenuTagOpenIn, VXMenuTagShare, kFileItemAfterTag}));

    // The share submenu hides Mail unless a mail program is the default.
    auto share = file()->itemWithTag(VXMenuTagShare)->submenu();
    // Visibility is worked out when the submenu updates, so update has to run again after the mail
    // handler changes. The Mail entry exists in both cases and just has its hidden flag changed.
    share->update();
    EXPECT_TRUE(entry(VXMenuTagShare, "Mail")->isHidden());
    runner->mailHandler = "mail.desktop\n";
    share->update();
    EXPECT_FALSE(entry(VXMenuTagShare, "Mail")->isHidden());
}

// Walks through mode and sheet combinations and compares Open In and Share separately, because a
// sheet affects just one of them. In mode 1 the sheet turns Open In off and leaves Share on, while
// modes 3 and 1005 turn both off without any sheet.
TEST_F(ShareModelTest, ExportIsEnabledOnlyInHandOrBrushWithoutASheet) {
    QWidget window;
    // The sheet below is begun on this same window, which ties it to the document under test.
    doc->window = &window;
    auto model = VXVelShareModel::initWithMainModel(nullptr);
    struct Case {
        uint64_t mode;
        bool sheet, exportEnabled, shareEnabled;
    } cases[] = {{2, false, true, true}, {1, false, true, true}, {1, true, false, true}, {3, false, false, false},
                 {1005, false, false, false}};
    for (const auto& c : cases) {
        doc->state->forceTransit(c.mode);
        if (c.sheet) VXProgress::beginProgressForWindow(&window, "Saving...", false);
        // No createShareMenuIfNeeded is needed before this: validating also builds the missing
        // entries, so the lookups below find them from the first case on.
        model->validateMenu();
        EXPECT_EQ(file()->itemWithTag(VXMenuTagOpenIn)->isEnabled(), c.exportEnabled) << c.mode;
        // The single program inside Open In must agree with its parent item, so it is checked
        // against exportEnabled and not shareEnabled.
        EXPECT_EQ(entry(VXMenuTagOpenIn, "Viewer")->validate(), c.exportEnabled) << c.mode;
        EXPECT_EQ(file()->itemWithTag(VXMenuTagShare)->isEnabled(), c.shareEnabled) << c.mode;
        // Ends the sheet within the same round; otherwise the cases after it would be validated
        // with a sheet still up.
        if (c.sheet) VXProgress::endProgressForWindow(&window, false);
    }
}

// Follows two shares down to the files on disk: the command lines, the file formats, the render
// requests and the rights of the folder. Then it repeats one with a symbolic link waiting at the
// target name.
TEST_F(ShareModelTest, EmailGetsAJpegEverythingElseATiffInAPrivateFolder) {
    // Set before the model is built, so that a default mail program is known by the time Mail is
    // performed.
    runner->mailHandler = "mail.desktop\n";
    auto model = VXVelShareModel::initWithMainModel(nullptr);
    model->createShareMenuIfNeeded();
    entry(VXMenuTagShare, "Mail")->perform();
    entry(VXMenuTagOpenIn, "Viewer")->perform();
    const std::string folder = VXVelShareModel::shareFolder();
    const std::string jpeg = folder + "/Lake_edit.jpeg", tiff = folder + "/Lake_edit.tiff";
    // Mail is performed first and Viewer second, and the runner keeps that order. Both files share
    // the base name Lake_edit and differ in extension, so the two can lie side by side in one
    // folder.
    ASSERT_EQ(runner->launched, (std::vector<std::vector<std::string>>{{"xdg-email", "--attach", jpeg}, {"viewer", tiff}}));
    // Reading the files back shows that they were written in the format their extension promises,
    // which the command line alone cannot tell.
    EXPECT_EQ(imageio::ImageSource::createWithPath(jpeg)->type(), "public.jpeg");
    EXPECT_EQ(imageio::ImageSource::createWithPath(tiff)->type(), "public.tiff");
    // Full size, the working colour space, 16 bits.
    EXPECT_EQ(doc->renders, (std::vector<std::pair<int64_t, uint64_t>>{{0, 16}, {0, 16}}));
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask keeps the nine permission bits and drops the file type bits that stat also reports.
    // 0700 means the owner may list, write and enter, and nobody else may do anything.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A second share writes a new file; a link planted at the name is replaced, not followed.
    const std::string elsewhere = (folders.root() / "elsewhere").string();
    std::ofstream(elsewhere) << "keep";
    // The earlier TIFF has to go first, since create_symlink fails when the name is taken.
    fs::remove(tiff);
    fs::create_symlink(elsewhere, tiff);
    entry(VXMenuTagOpenIn, "Viewer")->perform();
    EXPECT_FALSE(fs::is_symlink(tiff));
    std::ifstream kept(elsewhere);
    std::string text;
    // Had the share written through the link, the file would now start with image data and the
    // word read here would differ from "keep".
    kept >> text;
    EXPECT_EQ(text, "keep");
}

// Performs Mail and the first Open In program from the popover and expects the same two file names
// as from the menu, so both routes have to go through the model's own preparation of the picture.
TEST_F(ShareModelTest, TheTopBarPopoverUsesTheSameHandlers) {
    runner->mailHandler = "mail.desktop\n";
    auto model = VXVelShareModel::initWithMainModel(nullptr);
    auto popover = model->shareController();
    EXPECT_EQ(model->shareController(), popover);  // kept
    for (const auto& item : popover->sharingMenuItems())
        if (item->title() == "Mail") item->perform();
    popover->exportMenuItems()[0]->perform();
    ASSERT_EQ(runner->launched.size(), 2u);
    // The path is the last argument of both commands, {"xdg-email", "--attach", path} and
    // {"viewer", path}, so back() fits either one. Only the file name is compared here, not the
    // folder.
    EXPECT_EQ(fs::path(runner->launched[0].back()).filename(), "Lake_edit.jpeg");
    EXPECT_EQ(fs::path(runner->launched[1].back()).filename(), "Lake_edit.tiff");
    popover->items().front()->perform();  // "Export to Image..."
    EXPECT_EQ(doc->exports, 1);
}

// Takes the share down its failure path: no picture comes out of the render, so no command may be
// launched and exactly one alert has to appear.
TEST_F(ShareModelTest, AFailedRenderShowsTheAlertAndSharesNothing) {
    // Answers with the first button at once, so no dialog waits for a user. The presenter is
    // global, hence the former one is kept and put back at the end.
    auto alerts = std::make_shared<ns::ScriptedAlertPresenter>([](const ns::Alert&) { return ns::AlertFirstButtonReturn; });
    auto previous = ns::setAlertPresenter(alerts);
    doc->rendered = nullptr;
    auto model = VXVelShareModel::initWithMainModel(nullptr);
    model->createShareMenuIfNeeded();
    entry(VXMenuTagOpenIn, "Viewer")->perform();
    EXPECT_TRUE(runner->launched.empty());
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].messageText, "Image cannot be saved");
    ns::setAlertPresenter(previous);
}

// Checks what a web presenter is handed: the picture, the plain name, the key pair from the
// credentials file and a flattened set of metadata. The SmugMug presenter from SetUp records the
// request.
TEST_F(ShareModelTest, WebTargetsGetThePictureTheKeysAndTheMetadata) {
    fs::create_directories(folders.root() / "config/CorvaneHDR");
    ns::PropertyListSerialization::writePropertyList(
        ns::Value(ns::Dictionary{{"SmugMugAPIKey", "k32"}, {"SmugMugAPISecret", "s64"}}),
        (folders.root() / "config/CorvaneHDR/ShareCredentials.plist").string(), true);
    auto model = VXVelShareModel::initWithMainModel(nullptr);
    EXPECT_TRUE(model->metadata().empty());  // no properties: nothing to tell

    // Image properties come as nested groups under names in braces. The model lifts a few values
    // to the top: Make "Kestrel" and Model "K7" become camera "Kestrel K7", LensModel becomes
    // lens, and Latitude becomes latitude.
    imageio::Dictionary tiff, aux, exif, gps, properties;
    tiff.set("Make", "Kestrel");
    tiff.set("Model", "K7");
    aux.set("LensModel", "24-70");
    exif.set("ISOSpeedRatings", 200);
    gps.set("Latitude", 46.5);
    properties.set("{TIFF}", tiff);
    properties.set("{ExifAux}", aux);
    properties.set("{Exif}", exif);
    properties.set("{GPS}", gps);
    doc->properties = properties;
    const auto info = model->metadata();
    EXPECT_EQ(*info.at("camera").asString(), "Kestrel K7");
    EXPECT_EQ(*info.at("lens").asString(), "24-70");
    // The Exif group is passed on as a dictionary under its own name, next to the values lifted
    // out of the other groups.
    EXPECT_TRUE(info.at("{Exif}").asDictionary());
    EXPECT_EQ(*info.at("latitude").asReal(), 46.5);
    // A value the picture lacks leaves its key out altogether, so a receiver can tell an unknown
    // longitude from one of 0.
    EXPECT_FALSE(info.count("longitude"));

    model->createShareMenuIfNeeded();
    entry(VXMenuTagShare, "SmugMug")->perform();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].image);
    // The plain name, without the _edit ending that the exported files carry.
    EXPECT_EQ(shown[0].imageName, "Lake");
    EXPECT_EQ(shown[0].apiKey, "k32");
    EXPECT_EQ(shown[0].apiSecret, "s64");
    EXPECT_EQ(*shown[0].userInfo.at("camera").asString(), "Kestrel K7");

    // Something that is no picture shows nothing; the 500px target is not available here.
    model->shareToSmugMug(ns::Array{ns::Value(42)});
    // A number is no path at all and this path leads to no file. Neither reaches the presenter, so
    // the count stays at the one request from above.
    model->shareToSmugMug(ns::Array{ns::Value("/nowhere/x.tiff")});
    EXPECT_EQ(shown.size(), 1u);
    entry(VXMenuTagShare, "500px")->perform();
    EXPECT_EQ(shown.size(), 1u);
}

// A web target with no sheet built in, or without the user's keys, would do nothing when chosen:
// its File > Share entry and its popover item are disabled, and performing it shows nothing.
TEST_F(ShareModelTest, AWebTargetWithoutItsSheetOrItsKeysIsDisabledEverywhere) {
    // The cases below rewrite this one file while the model and popover stay the same, so a change
    // of keys has to be noticed without building either of them again.
    const fs::path credentials = folders.root() / "config/CorvaneHDR/ShareCredentials.plist";
    fs::create_directories(credentials.parent_path());
    auto model = VXVelShareModel::initWithMainModel(nullptr);
    model->createShareMenuIfNeeded();
    QWidget sender;
    auto popover = model->shareController();
    // Looks a popover item up through its sharing object: the two lists run in parallel, so the
    // index of the title in sharingObjects is the index of the item in sharingMenuItems. The
    // popover keeps ownership of the item returned.
    auto popoverItem = [&](const std::string& title) -> VXSuperMenuItem* {
        const auto& objects = popover->sharingObjects();
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (objects[i]->title() == title) return popover->sharingMenuItems()[i].get();
        return nullptr;
    };
    int counted500px = 0;
    // The comma expression counts the call and then answers true, as a presenter that showed its
    // sheet would. It refers to a local of this test, and TearDown puts the saved presenter back.
    VXVelShareModel::fiveHundredPxPresenter() = [&](const VXShareTargetRequest&) { return ++counted500px, true; };
    struct Case {
        const char* what;
        ns::Dictionary keys;
        bool smugMugSheet;
        bool smugMug, fiveHundredPx;
    };
    // A target needs both halves of its own pair. In the second case SmugMug has a key without a
    // secret and 500px a secret without a key, so both stay disabled although two values are
    // present.
    const Case cases[] = {
        {"no keys", {}, true, false, false},
        {"half a pair", {{"SmugMugAPIKey", "k"}, {"500pxConsumerSecret", "s"}}, true, false, false},
        {"all keys", {{"SmugMugAPIKey", "k"}, {"SmugMugAPISecret", "s"}, {"500pxConsumerKey", "k"}, {"500pxConsumerSecret", "s"}},
         true, true, true},
        {"no SmugMug sheet (this build)",
         {{"SmugMugAPIKey", "k"}, {"SmugMugAPISecret", "s"}, {"500pxConsumerKey", "k"}, {"500pxConsumerSecret", "s"}},
         false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(ns::PropertyListSerialization::writePropertyList(ns::Value(c.keys), credentials.string(), true));
        // Not undone inside the loop, so the case without the sheet has to remain last; any case
        // put after it would need the presenter installed again.
        if (!c.smugMugSheet) VXVelShareModel::smugMugPresenter() = nullptr;
        EXPECT_EQ(entry(VXMenuTagShare, "SmugMug")->validate(), c.smugMug);
        EXPECT_EQ(entry(VXMenuTagShare, "500px")->validate(), c.fiveHundredPx);
        // The popover is opened anew for each case and its items are read while it is up, so they
        // reflect the keys just written.
        popover->show(&sender);
        ASSERT_TRUE(popoverItem("SmugMug") && popoverItem("500px"));
        EXPECT_EQ(popoverItem("SmugMug")->isEnabled(), c.smugMug);
        EXPECT_EQ(popoverItem("500px")->isEnabled(), c.fiveHundredPx);
        popover->close();
        // The counters run on through the cases, so each case is judged by its growth: with all
        // keys both grow by one, without keys neither does.
        const std::size_t before = shown.size();
        const int before500px = counted500px;
        entry(VXMenuTagShare, "SmugMug")->perform();
        // Goes straight to the manager, past the item and its enabled state. The refusal therefore
        // has to sit in the sharing itself and not just in the greyed item. It relies on 500px
        // being the last sharing object.
        VXShareManager::sharedManager().performWithSharingObject(popover->sharingObjects().back());  // 500px
        EXPECT_EQ(shown.size(), before + (c.smugMug ? 1 : 0));
        EXPECT_EQ(counted500px, before500px + (c.fiveHundredPx ? 1 : 0));
    }
}

}  // namespace

// Without the analytics table the share still runs; the log says why nothing is reported.
TEST_F(ShareModelTest, AMissingAnalyticsTableIsReportedAndTheShareRunsAnyway) {
    // A bundle with a Resources folder but no analytics table in it. The path replaces the one
    // SetUp chose, so it is set before the model is made.
    fs::create_directories(folders.root() / "bare" / "Resources");
    ns::Bundle::setMainBundlePath((folders.root() / "bare").string());
    // Drops whatever table an earlier share loaded, so the next action has to look in the bare
    // bundle. The sink is shared too and is emptied so that the later check sees just this test's
    // lines.
    VXTrackUserAction::forgetConfiguration();
    VXAnalytics::sink().clear();
    runner->mailHandler = "mail.desktop\n";
    auto model = VXVelShareModel::initWithMainModel(nullptr);
    model->createShareMenuIfNeeded();
    testing::internal::CaptureStderr();
    entry(VXMenuTagShare, "Mail")->perform();
    // Repeated on purpose: both shares have to launch, while the message may appear for the first
    // one alone.
    entry(VXMenuTagShare, "Mail")->perform();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(runner->launched.size(), 2u);
    EXPECT_TRUE(VXAnalytics::sink().lines().empty());
    const std::string said = "AnalyticsProperties.plist is missing";
    ASSERT_NE(err.find(said), std::string::npos) << err;
    // Searches again from one character past the first hit; finding nothing there proves the
    // message was written a single time.
    EXPECT_EQ(err.find(said, err.find(said) + 1), std::string::npos);  // once
    // The bundle path and the configuration outlast the test, so the ordinary bundle is put back
    // and the empty result forgotten.
    ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
    VXTrackUserAction::forgetConfiguration();
}
