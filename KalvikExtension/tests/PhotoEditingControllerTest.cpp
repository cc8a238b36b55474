/*
 * Drives the photo editing controller through a host's edit: an input arrives, the photo loads,
 * and the edit is finished or cancelled, with checks on what the host receives and what is left on
 * disk. Tests use the fixture's host and controller, or make their own controller where they must
 * choose the order of the calls or leave one out. Loading and rendering go on while the main run
 * loop turns, so a test runs the loop until a condition holds before it looks at the result. A
 * refused photo ends the process, so those cases run in a child process.
 */
#include <Platform/ImageIO/ImageSource.h>

#include <QApplication>
#include <fstream>
#include <string>

#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Application/UserStories/VXProgressWindow.h"
#include "Classes/Application/UserStories/Topbar/Controllers/VXTopbarViewController.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/Document.h"
#include "Platform/Foundation/Clock.h"
#include "VXCore/ImageProcessing/VXVexaHelper.h"
#include "support/ExtensionFixture.h"

using exttest::ExtensionFixture;
using State = ph::ExtensionHost::State;
namespace fs = std::filesystem;

TEST_F(ExtensionFixture, ContractDeclinesEarlierEditsAndMarksOutput) {
    const ph::AdjustmentData data = PhotoEditingViewController::adjustmentData();
    EXPECT_EQ(data.formatIdentifier, "com.quarnel.corvanehdr.photoextension");
    EXPECT_EQ(data.formatVersion, "1.0");
    EXPECT_EQ(std::string(data.data.begin(), data.data.end()), "VelmoraExtentionAdjustData");
    // The 26 bytes are the characters alone, with no terminating zero.
    EXPECT_EQ(data.data.size(), 26u);
    // Even the extension's own record is declined, so a matching identifier and version are not
    // enough to resume an earlier edit.
    EXPECT_FALSE(controller->canHandleAdjustmentData(data));
    EXPECT_FALSE(controller->shouldShowCancelConfirmation());

    // An earlier edit's record is declined, so the input carries none.
    ASSERT_TRUE(host->open(plainPicture(60, 60), rendered(), ph::ExtensionHost::Order::InputFirst, data));
    ASSERT_TRUE(controller->input());
    EXPECT_FALSE(controller->input()->adjustmentData());
    EXPECT_TRUE(waitForLoad(*controller));
}

// Presenting waits for both the input and the view's appearance, whichever comes first.
TEST_F(ExtensionFixture, PresentsOnceInputAndAppearanceHaveBothCome) {
    // Both controllers share one input and are driven without the host, so that the test sets the
    // order of the two calls.
    auto input = std::make_shared<ph::ContentEditingInput>(ns::URL::fileURLWithPath(plainPicture(64, 64)),
                                                           ns::URL::fileURLWithPath(rendered()));
    auto appearFirst = PhotoEditingViewController::make();
    appearFirst->view();
    appearFirst->viewWillAppear();
    // An idle loop gives a presentation queued too early its chance to run; without this turn the
    // null check below could pass merely because nothing had run yet.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(appearFirst->mainModel());
    appearFirst->startContentEditingWithInput(input, nullptr);
    EXPECT_TRUE(waitForLoad(*appearFirst));

    auto inputFirst = PhotoEditingViewController::make();
    inputFirst->view();
    inputFirst->startContentEditingWithInput(input, nullptr);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(inputFirst->mainModel());
    inputFirst->viewWillAppear();
    EXPECT_TRUE(waitForLoad(*inputFirst));
    // No host finishes or cancels these two edits, so their content is cleared by hand.
    appearFirst->clearContent();
    inputFirst->clearContent();
}

TEST_F(ExtensionFixture, SizeCheckAcceptsFiftyPixelsAndUnreadableFiles) {
    // The limit holds for each side on its own and includes 50: 49x1000 fails on its width alone
    // although it has far more pixels than 50x50, which passes.
    struct Case { int width, height; bool valid; } cases[] = {{50, 50, true}, {49, 1000, false}, {1000, 49, false}, {51, 50, true}};
    for (const auto& c : cases) {
        const ns::URL url = ns::URL::fileURLWithPath(plainPicture(c.width, c.height));
        EXPECT_EQ(PhotoEditingViewController::sizeForImageURL(url), ns::Size(c.width, c.height));
        EXPECT_EQ(PhotoEditingViewController::validateSizeForURL(url), c.valid) << c.width << "x" << c.height;
    }
    // The load reports an unreadable file itself.
    const std::string garbage = (folder / "garbage.jpg").string();
    FILE* f = std::fopen(garbage.c_str(), "wb");
    std::fputs("not a picture", f);
    std::fclose(f);
    // An unreadable file gives an empty size, which the check must not take for a picture below 50
    // pixels; otherwise the user would see the size alert instead of the load's own error.
    EXPECT_EQ(PhotoEditingViewController::sizeForImageURL(ns::URL::fileURLWithPath(garbage)), ns::Size());
    EXPECT_TRUE(PhotoEditingViewController::validateSizeForURL(ns::URL::fileURLWithPath(garbage)));
}

using ExtensionDeathTest = ExtensionFixture;
// GoogleTest runs suites whose names end in DeathTest before the others, which is why the fixture
// has this second name.
TEST_F(ExtensionDeathTest, TooSmallPhotoShowsTheAlertAndEndsTheProcess) {
    // In this style the child starts the test program afresh and runs this test up to the death
    // statement, rather than going on from a fork of a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string small = plainPicture(49, 1000);
    // The condition is never true, so the loop turns until the process exits by itself; after 20
    // seconds the statement would return and the test would fail. The pattern lets any text, line
    // breaks included, stand between the alert's title and its message.
    EXPECT_EXIT(
        {
            host->open(small, rendered());
            ns::RunLoop::main().runUntil([] { return false; }, std::chrono::seconds(20));
        },
        ::testing::ExitedWithCode(1), "Incorrect image size(.|\n)*The minimum image size is 50x50 pixels.");
}

// A photo cut short decodes with its missing part grey; it is refused as damaged, as on every
// other road, and Photos gets no edit of the partial picture.
TEST_F(ExtensionDeathTest, ACutShortPhotoIsRefusedAsDamagedAndEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    VX_REQUIRE_TESTDATA(photo, kSamplePhoto);
    const fs::path cut = folder / "cut.jpg";
    fs::copy_file(photo, cut, fs::copy_options::overwrite_existing);
    // The copy takes over the permissions of the test data, which may be read-only, and shortening
    // the file needs write access.
    fs::permissions(cut, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    fs::resize_file(cut, fs::file_size(cut) / 2);
    EXPECT_EXIT(
        {
            host->open(cut.string(), rendered());
            ns::RunLoop::main().runUntil([] { return false; }, std::chrono::seconds(20));
        },
        ::testing::ExitedWithCode(1), "The file \"cut.jpg\" could not be opened.");
    EXPECT_FALSE(fs::exists(rendered()));
}

TEST_F(ExtensionFixture, FinishWritesSixteenBitSRGBTiffWithThePhotosMetadata) {
    VX_REQUIRE_TESTDATA(photo, kSamplePhoto);
    ASSERT_TRUE(openAndLoad(photo.string()));
    EXPECT_FALSE(VXProgress::isProgressActive(host->window()));
    ASSERT_TRUE(finishAndWait());
    // The wait also succeeds when the edit fails, as the failed export test shows, so the state
    // has to be checked separately.
    ASSERT_EQ(host->state(), State::Finished);
    ASSERT_TRUE(host->output()->adjustmentData());
    EXPECT_EQ(*host->output()->adjustmentData(), PhotoEditingViewController::adjustmentData());

    exttest::expectRenderedPhoto(rendered(), photo.string(), 900, 600);
    // In the library's own sRGB profile.
    const auto image = imageio::ImageSource::createWithPath(rendered())->createImage(0);
    ASSERT_TRUE(image);
    // The whole profile is compared, so another profile that also describes sRGB would not pass.
    EXPECT_EQ(image->iccProfile, VXVexaHelper::cgColorSpaceForVXImageColorSpace(VXImageColorSpaceSRGB)->iccProfile);

    // The clean-up has closed the document.
    EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return controller->mainModel() == nullptr; }));
}

// A render that cannot be written, or no render at all, is a failed edit: the host keeps no
// adjustment data without a picture.
TEST_F(ExtensionFixture, FailedExportTellsTheHostTheEditFailed) {
    VX_REQUIRE_TESTDATA(photo, kSamplePhoto);
    // The folder "missing" is never created, so the render has nowhere to go; the export must not
    // create it either.
    ASSERT_TRUE(host->open(photo.string(), (folder / "missing" / "FullSizeRender.tiff").string()));
    ASSERT_TRUE(waitForLoad(*controller));
    ASSERT_TRUE(finishAndWait());
    EXPECT_EQ(host->state(), State::Failed);
    EXPECT_FALSE(host->output());
    EXPECT_FALSE(fs::exists(folder / "missing"));

    // Finished with no picture to render (no document was made for the photo: an unreadable
    // one is refused before, ACutShortPhotoIsRefusedAsDamagedAndEndsTheProcess): nothing is
    // written and the host hears of a failed edit.
    auto early = PhotoEditingViewController::make();
    // The view's appearance is left out on purpose: with the input alone the controller keeps
    // waiting and makes no document.
    early->view();
    early->startContentEditingWithInput(std::make_shared<ph::ContentEditingInput>(ns::URL::fileURLWithPath(photo.string()),
                                                                                  ns::URL::fileURLWithPath(rendered())),
                                        nullptr);
    ns::RunLoop::main().runUntilIdle();
    ASSERT_FALSE(early->document());
    // The output starts out null, and null is also the answer expected for a failed edit, so a
    // separate flag tells that the handler was called.
    bool called = false;
    std::shared_ptr<ph::ContentEditingOutput> output;
    early->finishContentEditingWithCompletionHandler([&](std::shared_ptr<ph::ContentEditingOutput> result) {
        called = true;
        output = std::move(result);
    });
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return called; }));
    EXPECT_FALSE(output);
    EXPECT_FALSE(fs::exists(rendered()));
}

TEST_F(ExtensionFixture, CancelAfterLoadingRemovesTheDocumentAndWritesNothing) {
    VX_REQUIRE_TESTDATA(photo, kSamplePhoto);
    ASSERT_TRUE(openAndLoad(photo.string()));
    auto& documents = ns::DocumentController::sharedDocumentController();
    auto isOpen = [&](const std::shared_ptr<VXDocument>& document) {
        for (const auto& d : documents.documents())
            if (d == document) return true;
        return false;
    };
    // Holding the document keeps it alive past the cancel, so the search by pointer afterwards
    // cannot match a new document at a reused address.
    const auto document = controller->document();
    ASSERT_TRUE(isOpen(document));
    host->cancel();
    EXPECT_EQ(host->state(), State::Cancelled);
    EXPECT_FALSE(controller->mainModel());
    EXPECT_FALSE(isOpen(document));
    // Work still queued at the cancel gets its turn here, so that a late write would be noticed.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(fs::exists(rendered()));
}

// The welcome tour is the application's: on a home where it was never seen the extension goes
// straight to the photo, and leaves the tour unseen for the application.
TEST_F(ExtensionFixture, AHomeThatNeverSawTheTourGoesStraightToThePhoto) {
    VX_REQUIRE_TESTDATA(photo, kSamplePhoto);
    auto settings = VXOnboardingViewController::savedSettings();
    // The key is removed rather than set to false, as on a home where nothing was ever stored.
    settings.erase(VXOnboardingViewController::kOnboardingAlreadyShownKey);
    VXOnboardingViewController::setSavedSettings(settings);
    ASSERT_TRUE(host->open(photo.string(), rendered()));
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return controller->document() != nullptr; }));
    auto state = controller->document()->appState();
    bool sawTour = false;
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] {
        // Checked on each evaluation of the condition and never reset, so a tour that came and
        // went before the photo was ready still counts; a transition towards it counts too.
        sawTour = sawTour || state->currentMode() == VXModeOnboarding || state->isToMode({VXModeOnboarding});
        return controller->document()->imageProcessor() && state->currentMode() == VXModeHand;
    }, std::chrono::seconds(120)));
    EXPECT_FALSE(sawTour);
    EXPECT_FALSE(VXOnboardingViewController::savedOnboardingAlreadyShown());
}

// A raw photo that is still loading after ten seconds (of the test's clock) says so.
TEST_F(ExtensionFixture, SlowRawLoadRetitlesTheProgress) {
    VX_REQUIRE_TESTDATA(raw, "raw-real/canon-eos-6d-lossy-linear.dng");
    // The manual clock is in place before the photo is opened, so that the title's delay is
    // measured on it and passes only when the test advances it.
    auto clock = std::make_shared<ns::ManualClock>();
    ns::ScopedClock scoped(clock);
    ASSERT_TRUE(host->open(raw.string(), rendered()));
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return controller->document() != nullptr; }));
    const void* document = vxIdentity(controller->document().get());
    bool loaded = false;
    ns::Observation heard = ns::NotificationCenter::defaultCenter().addObserver(
        kVXDocumentDidLoad, document, [&](const ns::Notification&) { loaded = true; });
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return VXProgress::isProgressActive(host->window()) || loaded; }));
    auto* sheet = VXProgress::progressWindowForWindow(host->window());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->progressTitle().value_or(""), "Processing...");
    // Half a second past the delay: with ten seconds, the clock moves on by 10.5.
    clock->advance(PhotoEditingViewController::kRawTitleDelay + 0.5);
    ns::RunLoop::main().runUntilIdle(ns::DefaultRunLoopMode, 5);
    // Loading takes real time whatever the manual clock says, so a fast machine may be done before
    // the title could change; that proves nothing either way, hence a skip and not a failure.
    if (loaded || !VXProgress::isProgressActive(host->window())) GTEST_SKIP() << "the raw photo loaded before the clock moved";
    EXPECT_EQ(sheet->progressTitle().value_or(""), "RAW Processing...");
    // The load is seen through to its end, so that it is not still running when the test's clock
    // and observer go away.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return loaded; }, std::chrono::seconds(120)));
}

// Nothing is opened, batched or exported from inside the host's edit, in any mode.
TEST_F(ExtensionFixture, TopBarHidesOpenBatchAndShare) {
    VX_REQUIRE_TESTDATA(photo, kSamplePhoto);
    ASSERT_TRUE(openAndLoad(photo.string()));
    auto topbar = std::dynamic_pointer_cast<VXTopbarViewController>(controller->topbarController());
    ASSERT_TRUE(topbar);
    auto state = controller->document()->appState();
    // Hand comes again after Crop to show that returning from a tool does not bring the buttons
    // back.
    for (VXMode mode : {VXModeHand, VXModeCrop, VXModeHand}) {
        state->transitStart(mode);
        state->transitRelease(vxTransitLabel());
        // The mode may change only on a later turn of the loop, so the buttons are read once the
        // new mode is current.
        ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return state->currentMode() == mode; })) << mode;
        EXPECT_TRUE(topbar->openButton()->isHidden()) << mode;
        EXPECT_TRUE(topbar->batchButton()->isHidden()) << mode;
        EXPECT_TRUE(topbar->shareButton()->isHidden()) << mode;
    }
    // Plug-in mode is off, so it cannot be what hides the buttons.
    EXPECT_FALSE(VXSPluginModeManager::sharedManager().isPluginMode());
}
