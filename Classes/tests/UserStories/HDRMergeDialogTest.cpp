/*
 * Follows the HDR merge dialog from the exposure sort through Create, Cancel and removing a
 * bracket to the fades that show and hide it. The sort answers on the main queue, so a test that
 * needs its result calls waitForSort() before reading the list, the grid or the settings. A fake
 * document records the Create and Cancel commands the dialog sends. Create is reached through a
 * notification that carries the document's identity or through the button's reaction. Fades are
 * finished by moving the animation to its end instead of waiting.
 */
#include <QAction>
#include <QGraphicsEffect>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>

#include "Classes/Application/UserStories/HDRMerge/VXHDRMergeSettingsController.h"
#include "Classes/Application/UserStories/HDRMerge/VXHDRMergeViewController.h"
#include "Classes/Application/UserStories/HDRMerge/VXHDROptionsController.h"
#include "Classes/Application/UserStories/HDRMerge/VXHDRPreviewItem.h"
#include "Classes/Common/VXCorMainModelProtocol.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Common/TestBundle.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRSettings.h"
#include "support/TestData.h"

namespace {

// A product document that records the dialog's two commands.
class FakeProductDocument : public VXMainModelProtocol, public VXCorMainModelProtocol {
public:
    // Each entry is the object sent with the command: a VXHDRMergeRequest for Create and a null
    // value for Cancel.
    std::vector<ns::Value> created, cancelled;
    void reactionVXUIIdCreateHDR(const ns::Value& object) override { created.push_back(object); }
    void reactionVXUIIdCancelHDR(const ns::Value& object) override { cancelled.push_back(object); }
};

class HDRMergeDialog : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a folder to write to.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // Writes a plain grey picture into the temporary folder. QImage takes the format from the
    // name's extension, so the name needs a known one.
    ns::URL picture(const std::string& name) {
        QImage image(48, 32, QImage::Format_RGB32);
        image.fill(Qt::darkGray);
        const QString path = dir_.filePath(QString::fromStdString(name));
        EXPECT_TRUE(image.save(path));
        return ns::URL::fileURLWithPath(path.toStdString());
    }
    // No test here shows a window, so the view is given a size by hand.
    std::shared_ptr<VXHDRMergeViewController> dialog(const std::vector<ns::URL>& urls) {
        auto d = VXHDRMergeViewController::initWithMainModel(document_, urls);
        d->view()->resize(800, 500);
        return d;
    }
    // The answer is delivered on the main queue, so merely sleeping would never see it. The wait
    // ends after two minutes, and callers assert the result.
    static bool waitForSort(VXHDRMergeViewController& d) {
        return ns::RunLoop::main().runUntil([&] { return d.sortAnswered(); }, std::chrono::minutes(2));
    }
    // Reads the order from the grid's cells, so comparing it with urls() shows whether the screen
    // and the list agree.
    static std::vector<ns::URL> shownInGrid(VXHDRMergeViewController& d) {
        std::vector<ns::URL> out;
        for (const auto& item : d.hdrPreviewController()->collectionView()->visibleItems())
            out.push_back(static_cast<VXHDRPreviewItem*>(item.data())->url());
        return out;
    }
    // A value that holds no request gives an empty list, so the comparison fails instead of a null
    // pointer being followed.
    static std::vector<std::string> createdUrls(const ns::Value& object) {
        std::vector<std::string> out;
        if (const auto request = object.objectAs<VXHDRMergeRequest>())
            for (const ns::URL& u : request->urls) out.push_back(u.absoluteString());
        return out;
    }

    TestBundle bundle_;
    QTemporaryDir dir_;
    std::shared_ptr<FakeProductDocument> document_ = std::make_shared<FakeProductDocument>();
};

TEST_F(HDRMergeDialog, AMissingBracketKeepsTheOrderWithEvZeroEverywhere) {
    const auto a = picture("a.png"), b = picture("b.png");
    const auto missing = ns::URL::fileURLWithPath(dir_.filePath("gone.png").toStdString());
    // The order is neither alphabetical nor by existence, so any reordering would show.
    auto d = dialog({b, missing, a});
    EXPECT_EQ(d->alpha(), 0.0);
    // Nothing has turned the main queue yet, so no exposure can have arrived.
    EXPECT_TRUE(d->urlsEVsDic().empty());
    ASSERT_TRUE(waitForSort(*d));
    EXPECT_EQ(d->urls(), (std::vector<ns::URL>{b, missing, a}));
    // The missing file needs a value too: an unset one would not compare equal to 0.
    for (const ns::URL& u : d->urls()) EXPECT_EQ(d->evForURL(u), 0.0f);
    EXPECT_EQ(shownInGrid(*d), d->urls());
    EXPECT_EQ(static_cast<VXHDRPreviewItem*>(d->hdrPreviewController()->collectionView()->visibleItems()[0].data())
                  ->evValueLabel()->text(),
              "EV 0.0");
}

TEST_F(HDRMergeDialog, TheSortReordersGridLabelsAndReferenceMenu) {
    VX_REQUIRE_TESTDATA(folder, "brackets-ghost-people");
    const auto at = [&](const char* n) { return ns::URL::fileURLWithPath((folder / n).string()); };
    const std::vector<ns::URL> collected = {at("IMG_0961.JPG"), at("IMG_0959.JPG"), at("IMG_0960.JPG")};
    auto d = dialog(collected);
    // Set to 2 so that the 1 found after the sort can only have been written by its answer.
    d->hdrSettingsModel()->setGhostRefImageIdx(2);  // before the answer comes
    ASSERT_TRUE(waitForSort(*d));
    const auto sorted = d->urls();
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_NE(sorted, collected);  // the collected order was not the exposure order
    // The darkest EV value comes first, and two equal values would fail as well.
    for (size_t i = 1; i < sorted.size(); ++i) EXPECT_LT(*d->evForURL(sorted[i - 1]), *d->evForURL(sorted[i]));
    EXPECT_EQ(shownInGrid(*d), sorted);
    EXPECT_EQ(d->hdrSettingsModel()->ghostRefImageIdx(), 1);
    auto content = d->hdrOptionsController()->hdrSettingsController();
    QMenu* menu = content->deghostingReferenceImageMenu();
    // Stops before the loop below could index past the end of the menu.
    ASSERT_EQ(menu->actions().size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(menu->actions()[i]->text().toStdString(),
                  VXHDRMergeSettingsController::referenceTitle(sorted[size_t(i)], d->evForURL(sorted[size_t(i)])));
    EXPECT_EQ(static_cast<VXHDRPreviewItem*>(d->hdrPreviewController()->collectionView()->visibleItems()[0].data())
                  ->evValueLabel()->text(),
              VXHDRPreviewItem::evText(d->evForURL(sorted[0])));
}

TEST_F(HDRMergeDialog, CreateDisablesItselfAndPassesListAndSettings) {
    const auto a = picture("a.png"), b = picture("b.png");
    auto d = dialog({a, b});
    ASSERT_TRUE(waitForSort(*d));
    // Return in mode 200: the document posts, the dialog acts as Create.
    ns::NotificationCenter::defaultCenter().post(kVXCreateHDRNotification, vxIdentity(document_.get()));
    ASSERT_EQ(document_->created.size(), 1u);
    // Once the merge has been ordered, a click on the button must not order it again.
    EXPECT_FALSE(d->createButton()->isEnabled());
    const auto request = document_->created[0].objectAs<VXHDRMergeRequest>();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->urls.size(), 2u);
    EXPECT_EQ(createdUrls(document_->created[0]), (std::vector<std::string>{a.absoluteString(), b.absoluteString()}));
    ASSERT_TRUE(request->settings);
    // The request holds the dialog's own settings object and not a copy, so a later change in the
    // dialog would reach the merge.
    EXPECT_EQ(request->settings, d->hdrSettingsModel());

    // Another document's Return is not this dialog's.
    FakeProductDocument other;
    // The notification centre is shared by all documents. The identity sent along is what keeps
    // this post away from the dialog.
    ns::NotificationCenter::defaultCenter().post(kVXCreateHDRNotification, vxIdentity(&other));
    EXPECT_EQ(document_->created.size(), 1u);

    // Cancel still reaches the document after Create, with nothing attached.
    QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
    ASSERT_EQ(document_->cancelled.size(), 1u);
    EXPECT_TRUE(document_->cancelled[0].isNull());
}

// The document's merge reads the handed-over settings on its own thread; an answer of the
// exposure sort that comes after Create must not write them (nor the list) under it.
TEST_F(HDRMergeDialog, ASortAnswerAfterCreateLeavesTheHandedOverSettingsAndListAlone) {
    VX_REQUIRE_TESTDATA(folder, "brackets-ghost-people");
    const auto at = [&](const char* n) { return ns::URL::fileURLWithPath((folder / n).string()); };
    const std::vector<ns::URL> collected = {at("IMG_0961.JPG"), at("IMG_0959.JPG"), at("IMG_0960.JPG")};
    auto d = dialog(collected);
    d->hdrSettingsModel()->setGhostRefImageIdx(2);
    // The answer reaches the main queue only when it runs, so Create comes first.
    ns::NotificationCenter::defaultCenter().post(kVXCreateHDRNotification, vxIdentity(document_.get()));
    ASSERT_EQ(document_->created.size(), 1u);
    const auto request = document_->created[0].objectAs<VXHDRMergeRequest>();
    ASSERT_TRUE(request && request->settings);
    // The late answer still has to arrive, and sortAnswered() turns true even though its result is
    // dropped. Without this wait the checks below would pass before anything could go wrong.
    ASSERT_TRUE(waitForSort(*d));
    // The same photos and the same index 2 end at 1 when the sort is applied, so 2 shows that the
    // settings were left alone.
    EXPECT_EQ(request->settings->ghostRefImageIdx(), 2);
    EXPECT_EQ(d->urls(), collected);
    EXPECT_EQ(request->urls, collected);
}

TEST_F(HDRMergeDialog, RemovingABracketShrinksTheListAndMovesTheReference) {
    const std::vector<ns::URL> urls = {picture("a.png"), picture("b.png"), picture("c.png"), picture("d.png")};
    auto d = dialog(urls);
    ASSERT_TRUE(waitForSort(*d));
    // Taken after the sort, because the removals below go by the dialog's order and not by the
    // order passed in.
    const auto before = d->urls();
    ASSERT_EQ(before.size(), 4u);
    EXPECT_EQ(d->hdrSettingsModel()->ghostRefImageIdx(), 1);
    // Calls the dialog the way the grid reports a removal, with the grid's controller as the
    // sender.
    d->hdrPreviewControllerRemoveUrl(*d->hdrPreviewController(), before[3]);
    EXPECT_EQ(d->urls(), (std::vector<ns::URL>{before[0], before[1], before[2]}));
    EXPECT_EQ(shownInGrid(*d), d->urls());
    EXPECT_EQ(d->hdrSettingsModel()->ghostRefImageIdx(), 1);
    d->hdrPreviewControllerRemoveUrl(*d->hdrPreviewController(), before[2]);
    // The reference must stay inside the shrinking list. The values seen here, 1 of four, 1 of
    // three and 0 of two, match (count - 1) / 2 in whole numbers.
    EXPECT_EQ(d->hdrSettingsModel()->ghostRefImageIdx(), 0);
    // Takes the button's route to Create, where other tests use the notification. The request has
    // to carry the shortened list.
    d->onReaction(d->createButton());
    ASSERT_EQ(document_->created.size(), 1u);
    EXPECT_EQ(createdUrls(document_->created[0]), (std::vector<std::string>{before[0].absoluteString(), before[1].absoluteString()}));
}

TEST_F(HDRMergeDialog, OnePhotoShowsOneCellAndTheToneMappingToggle) {
    auto d = dialog({picture("single.png")});
    ASSERT_TRUE(waitForSort(*d));
    ASSERT_EQ(shownInGrid(*d).size(), 1u);
    auto* only = static_cast<VXHDRPreviewItem*>(d->hdrPreviewController()->collectionView()->visibleItems()[0].data());
    // The only photo cannot be removed, which would leave the dialog with an empty list.
    EXPECT_FALSE(only->canRemoved);
    EXPECT_TRUE(only->evNum().has_value());
    // A single photo has nothing to be aligned with, so tone mapping takes the place of the
    // alignment button.
    EXPECT_TRUE(d->hdrOptionsController()->alignmentButton()->isHidden());
    EXPECT_FALSE(d->hdrOptionsController()->toneMappingButton()->isHidden());
}

TEST_F(HDRMergeDialog, ShowFadesInHideFadesOutLeavesAndCompletes) {
    // Declared before the dialog, so it outlives it. The view needs a parent here, because leaving
    // that parent is part of what hiding has to do.
    QWidget window;
    auto d = dialog({picture("a.png"), picture("b.png")});
    d->view()->setParent(&window);
    d->hdrMergeControllerShow();
    ASSERT_TRUE(d->runningAnimation());
    ASSERT_TRUE(d->view()->graphicsEffect());
    EXPECT_TRUE(d->view()->graphicsEffect()->isEnabled());
    // Moving the time to the full duration ends the animation at once and runs its finish handlers
    // within this call, so no run loop is needed.
    d->runningAnimation()->setCurrentTime(d->runningAnimation()->duration());
    EXPECT_DOUBLE_EQ(d->alpha(), 1.0);
    // Shown in full, the dialog paints without the effect: left on, the window system's copy of
    // the thumbnails stayed half blended with the window under the dialog.
    EXPECT_FALSE(d->view()->graphicsEffect()->isEnabled());

    int completed = 0;
    d->hdrMergeControllerHideWithCompletion([&] { ++completed; });
    ASSERT_TRUE(d->runningAnimation());
    // Fading out needs the effect again, after it was switched off at full opacity.
    EXPECT_TRUE(d->view()->graphicsEffect()->isEnabled());
    EXPECT_EQ(d->runningAnimation()->easingCurve().type(), QEasingCurve::InOutQuad);
    // The completion belongs to the end of the fade and must not run when the hide is merely
    // started.
    EXPECT_EQ(completed, 0);
    d->runningAnimation()->setCurrentTime(d->runningAnimation()->duration());
    EXPECT_EQ(completed, 1);
    EXPECT_DOUBLE_EQ(d->alpha(), 0.0);
    // The view is detached and has no parent that would delete it.
    EXPECT_EQ(d->view()->parent(), nullptr);

    // A dialog released during its hide still completes.
    d->hdrMergeControllerHideWithCompletion([&] { ++completed; });
    // Destroying the dialog in the middle of the fade must run the completion itself, since no run
    // loop turn comes before the check. A caller that waits for it would otherwise wait forever.
    d.reset();
    EXPECT_EQ(completed, 2);
}

// In a host's automatic run nobody watches: the hide leaves at the next turn of the main queue,
// with no fade to wait for.
TEST_F(HDRMergeDialog, AnAutomaticRunHidesTheDialogWithoutAFade) {
    auto& plugin = VXSPluginModeManager::sharedManager();
    // The manager is shared by the whole process, so this switches every dialog to the automatic
    // run until the arguments are read again.
    plugin.readArguments({"-VXShouldProcessAutomatically"});
    ASSERT_TRUE(plugin.shouldProcessAutomatically());
    QWidget window;
    auto d = dialog({picture("a.png"), picture("b.png")});
    d->view()->setParent(&window);
    d->hdrMergeControllerShow();
    int completed = 0;
    d->hdrMergeControllerHideWithCompletion([&] { ++completed; });
    // Either there is no animation or it is not running. Both mean that there is no fade to wait
    // for.
    EXPECT_TRUE(!d->runningAnimation() || d->runningAnimation()->state() != QAbstractAnimation::Running);
    EXPECT_EQ(completed, 0);  // not inside the caller's own call
    // The completion waits in the main queue, so the loop has to turn. The time limit turns a lost
    // completion into a failure instead of a hang.
    ns::RunLoop::main().runUntil([&] { return completed > 0; }, std::chrono::seconds(60));
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(d->view()->parent(), nullptr);
    // Reading empty arguments takes the flag back, so later tests see the fades again.
    plugin.readArguments({});
}

}  // namespace
