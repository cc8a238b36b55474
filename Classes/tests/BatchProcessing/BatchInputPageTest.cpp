/*
 * Drives the batch input page and its thumbnail provider through widgets, with the open panel and
 * the alerts replaced by scripted ones. The fixture writes small pictures with chosen exposures
 * and capture times, hands them to the page and compares the brackets it forms by file name.
 * Parsing and grouping finish asynchronously, so a test turns the main run loop before it reads
 * the page. Presenters, renderer and class registry are shared by the whole process, so whatever a
 * test puts there has to be put back before the next one runs.
 */
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>

#include "Classes/Application/UserStories/BatchProcessing/VXBatchPreviewBracketViewController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXCorBatchPreviewModel.h"
#include "Classes/Application/UserStories/BatchProcessing/VXBatchPreviewCollectionViewConrtoller.h"
#include "Classes/Application/UserStories/BatchProcessing/VXBatchPreviewController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXCorBatchPreviewController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXThumbBatchPreview.h"
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchPreviewCell.h"
#include "Classes/Common/NSObject+ProperClass.h"
#include "Classes/tests/BatchProcessing/BatchTestSupport.h"
#include "Classes/tests/Common/TestBundle.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/OpenPanel.h"
#include "Platform/AppKit/Qt/SavePanel.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXServices/Qt/VXSOpenDragView.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace {

using batchtest::Shot;
using Brackets = std::vector<std::vector<std::string>>;

// An open panel that answers with the given paths and, when asked, flips its check box.
class ScriptedOpenPanel : public ns::OpenPanelPresenter {
public:
    // Left empty, this plays a user who cancels the panel.
    std::vector<std::string> answer;
    // Unset leaves the box as the page prepared it, so the recorded panel shows the page's own
    // choice.
    std::optional<bool> toggleTo;
    std::vector<ns::OpenPanel> asked;
    int present(ns::OpenPanel& panel) override {
        // The state is written before the callback runs, so a callback that looks at the panel
        // finds the value it is handed.
        if (toggleTo) {
            panel.accessoryCheckBoxState = *toggleTo;
            if (panel.accessoryCheckBoxChanged) panel.accessoryCheckBoxChanged(*toggleTo);
        }
        // A copy taken before the answer is filled in: it holds what the page asked for, plus the
        // flip above if there was one.
        asked.push_back(panel);
        panel.paths = answer;
        panel.currentDirectory = answer.empty() ? std::string() : answer.front();
        return answer.empty() ? ns::ModalResponseCancel : ns::ModalResponseOK;
    }
};

class BatchInputPage : public ::testing::Test {
protected:
    // Both presenters go in before the page exists, so no panel or alert it raises can wait for a
    // real user. A failed ASSERT here makes the framework skip the test body, though TearDown()
    // still runs.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        alerts_ = std::make_shared<ns::ScriptedAlertPresenter>(nullptr);
        ns::setAlertPresenter(alerts_);
        panels_ = std::make_shared<ScriptedOpenPanel>();
        ns::setOpenPanelPresenter(panels_);
        page_ = VXProperClass::newInstanceAs<VXCorBatchPreviewController>("VXBatchPreviewController");
        ASSERT_TRUE(page_);
        page_->closeBatchHandler = [this] { ++closes_; };
        page_->view()->resize(700, 600);
        page_->view()->show();
    }
    void TearDown() override {
        // The page is let go first, while the presenters and renderer it may call are still in
        // place. The run loop is emptied last, so that work already queued ends here and not
        // inside the next test.
        page_.reset();
        ns::setOpenPanelPresenter(nullptr);
        ns::setAlertPresenter(nullptr);
        VXThumbBatchPreview::setRenderer(nullptr);
        ns::RunLoop::main().runUntilIdle();
    }

    ns::URL shot(const std::string& name, Shot s) {
        const ns::URL url = batchtest::savedShot(dir_, name, s);
        // Remembered by path, so brackets() can turn the page's URLs back into the short names the
        // tests compare.
        names_[url.path()] = name;
        return url;
    }
    // One frame alone, a bracket of three, a bracket of four.
    std::vector<ns::URL> threeBrackets() {
        // Frames of one bracket lie a second apart, the brackets an hour. The first number is two
        // to the power of the second: 0.25 goes with -2, 4 with 2. The tests index this list: 0 is
        // a1, 1 to 3 are b1 to b3, 4 to 7 are c1 to c4.
        return {shot("a1.jpg", {1, 0, 100, "2024:03:01 09:00:00"}), shot("b1.jpg", {0.25, -2, 100, "2024:03:01 10:00:00"}),
                shot("b2.jpg", {1, 0, 100, "2024:03:01 10:00:01"}),  shot("b3.jpg", {4, 2, 100, "2024:03:01 10:00:02"}),
                shot("c1.jpg", {0.25, -2, 100, "2024:03:01 11:00:00"}), shot("c2.jpg", {0.5, -1, 100, "2024:03:01 11:00:01"}),
                shot("c3.jpg", {2, 1, 100, "2024:03:01 11:00:02"}),  shot("c4.jpg", {4, 2, 100, "2024:03:01 11:00:03"})};
    }
    bool settled() {
        const auto& m = page_->model();
        // A model that has not started yet is idle too, so an empty URL list does not count as
        // finished. For the same reason this cannot wait for a load that yields no usable file.
        return ns::RunLoop::main().runUntil([&] { return !m->parsingURLs() && !m->parsingBrackets() && !m->URLs().empty(); });
    }
    void load(const std::vector<ns::URL>& urls) {
        page_->addURLs(urls);
        ASSERT_TRUE(settled());
        ns::RunLoop::main().runUntilIdle();
    }
    Brackets brackets() {
        Brackets out;
        for (const auto& b : page_->brackets()) {
            out.emplace_back();
            // A path that shot() never recorded comes out as an empty name, so an unexpected file
            // shows up as a mismatch.
            for (const ns::URL& u : b) out.back().push_back(names_[u.path()]);
        }
        return out;
    }
    VXBatchPreviewBracketViewController& list() { return page_->bracketCollectionController(); }
    // Imitates the drag of one of the page's own cells: the URL travels as text under the private
    // drag type, and the height of the point within the row decides what the drop means. The loop
    // is run before returning, so callers fetch rows() again for the next drop instead of keeping
    // a row.
    void dropOn(VXCorvaneBracketCellView* row, const ns::URL& url, QPointF at) {
        QMimeData data;
        data.setData(kVXBracketCellDragType, QByteArray::fromStdString(url.absoluteString()));
        ASSERT_TRUE(row->performDragOperation(&data, at));
        ns::RunLoop::main().runUntilIdle();
    }

    // Members are destroyed in reverse order, so the folders and the bundle outlast everything
    // declared after them.
    vxtest::ScopedUserFolders folders_;
    TestBundle bundle_;
    QTemporaryDir dir_;
    std::shared_ptr<ns::ScriptedAlertPresenter> alerts_;
    std::shared_ptr<ScriptedOpenPanel> panels_;
    std::shared_ptr<VXCorBatchPreviewController> page_;
    std::map<std::string, std::string> names_;
    int closes_ = 0;
};

TEST_F(BatchInputPage, SubfoldersSwitchPanelBoxAndDefaultMoveTogether) {
    // Unset: shown on and written as YES.
    EXPECT_TRUE(page_->includeSubfoldersCheckBox()->isChecked());
    EXPECT_TRUE(ns::UserDefaults::standardUserDefaults().boolForKey(kVXBatchPreviewIncludeSubfoldersKey));
    // The panel's box turns the page's switch and the default off at once.
    panels_->toggleTo = false;
    // With no answer scripted the panel returns cancel. The flipped box has to reach the page and
    // the default all the same.
    page_->loadImagesButtonPressed();
    ASSERT_EQ(panels_->asked.size(), 1u);
    EXPECT_EQ(panels_->asked[0].accessoryCheckBoxTitle, "Include subfolders");
    EXPECT_FALSE(page_->includeSubfoldersCheckBox()->isChecked());
    EXPECT_FALSE(ns::UserDefaults::standardUserDefaults().boolForKey(kVXBatchPreviewIncludeSubfoldersKey));
    // And the page's switch the panel's box.
    panels_->toggleTo.reset();
    // The panel left the switch off, so a single click turns it on.
    QTest::mouseClick(page_->includeSubfoldersCheckBox(), Qt::LeftButton);
    EXPECT_TRUE(ns::UserDefaults::standardUserDefaults().boolForKey(kVXBatchPreviewIncludeSubfoldersKey));
    page_->loadImagesButtonPressed();
    // Nothing flips the box this time, so the recorded state is the one the page gave the panel.
    EXPECT_TRUE(panels_->asked[1].accessoryCheckBoxState);
}

TEST_F(BatchInputPage, BracketRowsSizeMoveAndDelete) {
    const auto files = threeBrackets();
    EXPECT_FALSE(page_->processButton()->isEnabled());
    // The answer is the folder, not its files, so the page has to find the eight pictures in it.
    panels_->answer = {dir_.path().toStdString()};
    page_->loadImagesButtonPressed();
    ASSERT_TRUE(settled());
    // The model is done at this point; this turn lets the updates it queued reach the rows and
    // buttons.
    ns::RunLoop::main().runUntilIdle();
    ASSERT_EQ(brackets(), (Brackets{{"a1.jpg"}, {"b1.jpg", "b2.jpg", "b3.jpg"}, {"c1.jpg", "c2.jpg", "c3.jpg", "c4.jpg"}}));
    EXPECT_TRUE(page_->processButton()->isEnabled());
    // What is kept is the folder's URL string, not its plain path.
    EXPECT_EQ(ns::UserDefaults::standardUserDefaults().stringForKey("LastOpenedDirectoryPreview"),
              ns::URL::fileURLWithPath(dir_.path().toStdString()).absoluteString());
    // One frame and three frames give the same height, four give 94 more. The drop points below
    // are measured against the 133.
    EXPECT_EQ(list().heightOfRow(0), 133);
    EXPECT_EQ(list().heightOfRow(1), 133);
    EXPECT_EQ(list().heightOfRow(2), 227);
    ASSERT_EQ(list().rows().size(), 3u);
    EXPECT_EQ(list().rows()[2]->height(), 227);
    EXPECT_EQ(list().rows()[1]->title(), "b1.jpg");

    // Body: into that bracket; below zone: a bracket after the row; the first row's top: one
    // before all.
    dropOn(list().rows()[0], files[3], QPointF(100, 60));  // b3 joins a1
    // The frame is moved, not copied: b3 leaves its old bracket, which closes up to two frames.
    EXPECT_EQ(brackets(), (Brackets{{"a1.jpg", "b3.jpg"}, {"b1.jpg", "b2.jpg"}, {"c1.jpg", "c2.jpg", "c3.jpg", "c4.jpg"}}));
    // At 130 the point is three above the lower edge of a row 133 high, which is the zone for a
    // new bracket after it.
    dropOn(list().rows()[1], files[7], QPointF(100, 133 - 3));  // c4 after b1's row
    EXPECT_EQ(brackets(), (Brackets{{"a1.jpg", "b3.jpg"}, {"b1.jpg", "b2.jpg"}, {"c4.jpg"}, {"c1.jpg", "c2.jpg", "c3.jpg"}}));
    // Row 0 holds a1 and b3 by now. Taking a1 out to the top leaves b3 as a bracket of its own in
    // second place.
    dropOn(list().rows()[0], files[0], QPointF(100, 2));  // a1 to the top
    EXPECT_EQ(brackets(),
              (Brackets{{"a1.jpg"}, {"b3.jpg"}, {"b1.jpg", "b2.jpg"}, {"c4.jpg"}, {"c1.jpg", "c2.jpg", "c3.jpg"}}));
    // A drag that is not one of our cells is refused.
    QMimeData finder;
    // Names a file the page already holds, but only as an ordinary file URL without the private
    // type. Both the check and the drop itself must turn it down.
    finder.setUrls({QUrl::fromLocalFile(QString::fromStdString(files[1].path()))});
    EXPECT_FALSE(VXCorvaneBracketCellView::shouldAllowDrag(&finder));
    EXPECT_FALSE(list().rows()[0]->performDragOperation(&finder, QPointF(100, 60)));

    // Deleting a selected frame deletes every selected frame of every row; the row's button its
    // bracket.
    auto cellOf = [&](size_t row, size_t i) { return list().collectionViews()[row]->cells()[i]; };
    QTest::mouseClick(cellOf(2, 0), Qt::LeftButton);  // b1
    QTest::mouseClick(cellOf(4, 2), Qt::LeftButton);  // c3
    // Picking c3 in another row must not have dropped the selection of b1, or the deletion below
    // would take one frame only.
    ASSERT_TRUE(cellOf(2, 0)->selected());
    // The callback is given c3 alone, yet b1 has to go with it.
    cellOf(4, 2)->deleteCallback(cellOf(4, 2)->imageURL());
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(brackets(), (Brackets{{"a1.jpg"}, {"b3.jpg"}, {"b2.jpg"}, {"c4.jpg"}, {"c1.jpg", "c2.jpg"}}));
    list().rows()[4]->deleteButtonPressed();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(brackets(), (Brackets{{"a1.jpg"}, {"b3.jpg"}, {"b2.jpg"}, {"c4.jpg"}}));
    // Eight files, less the two selected frames, less c1 and c2 with their row, leaves four.
    EXPECT_EQ(page_->urls().size(), 4u);

    // Single images: the process button counts files; the grid shows each.
    page_->singleBracketController().onSingleImageButton();
    EXPECT_FALSE(page_->useBrackets());
    EXPECT_EQ(page_->singleCollectionController().collectionView()->visibleCells().size(), 4u);
    EXPECT_TRUE(page_->toneMappingController().view()->isVisibleTo(page_->view()));
}

TEST_F(BatchInputPage, ProcessWaitsForABracketAndEscapeClearsAndCloses) {
    // Thumbnails are held in work, so Escape has renders to cancel. The gate is shared with the
    // renderer: a render thread may still be inside it after this test's body has returned.
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool release = false;
    };
    const auto gate = std::make_shared<Gate>();
    VXThumbBatchPreview::setRenderer([gate](const std::string&, QSize) {
        std::unique_lock lock(gate->m);
        gate->cv.wait(lock, [&] { return gate->release; });
        // The picture is of no interest here, only that a render is in progress until the gate
        // opens.
        return QImage();
    });
    const auto files = threeBrackets();
    page_->addURLs(files);
    // Read before the run loop has turned, while no bracket has been delivered.
    EXPECT_FALSE(page_->processButton()->isEnabled());
    ASSERT_TRUE(settled());
    ns::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(page_->processButton()->isEnabled());
    std::shared_ptr<VXBatchPreviewModel> handed;
    page_->completionHandler = [&](const std::shared_ptr<VXBatchPreviewModel>& model) { handed = model; };
    QTest::mouseClick(page_->processButton(), Qt::LeftButton);
    // The handler gets the page's own model, not a copy. Handing over also pauses the thumbnails
    // until the page appears again.
    EXPECT_EQ(handed, page_->model());
    EXPECT_TRUE(page_->batchThumb()->isGenerateThumbSuspended());
    page_->viewWillAppear();
    EXPECT_FALSE(page_->batchThumb()->isGenerateThumbSuspended());

    // Without work still registered here, the zero expected after Escape would prove nothing.
    EXPECT_GT(page_->batchThumb()->registeredOperationCount(), 0u);
    // Escape with a modifier is not the close command.
    QTest::keyClick(page_->view(), Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(closes_, 0);
    QTest::keyClick(page_->view(), Qt::Key_Escape);
    EXPECT_EQ(closes_, 1);
    // The gate is still shut at this point, so the operations are dropped without waiting for the
    // renders held inside it.
    EXPECT_EQ(page_->batchThumb()->registeredOperationCount(), 0u);
    {
        // The flag changes under the mutex, so a render thread cannot miss it between testing it
        // and going to sleep.
        std::lock_guard lock(gate->m);
        gate->release = true;
    }
    gate->cv.notify_all();
    ns::RunLoop::main().runUntil([&] { return page_->urls().empty(); });
    EXPECT_TRUE(page_->urls().empty());
    // Escape typed in the grid reaches the page as well.
    page_->singleBracketController().onSingleImageButton();
    // The key goes to the grid itself, and the close handler runs although the page has no files
    // left.
    QTest::keyClick(page_->singleCollectionController().collectionView(), Qt::Key_Escape);
    EXPECT_EQ(closes_, 2);
}

// A grouping pass that waits until the test lets it go.
class HeldGrouping : public VXCorBatchPreviewModel {
public:
    // Static because the registry builds the instance: the test can work the gate without holding
    // the model.
    static inline std::mutex m;
    static inline std::condition_variable cv;
    // Stays true once set, so later passes of this class run straight through.
    static inline bool released = false;
    // Holds the pass back and then runs the real grouping, so the result is the usual one. The
    // wait has to happen off the main thread, as it is the test on the main thread that ends it.
    std::optional<std::vector<Bracket>> parseBracketsWithURLs(const URLList& urls) override {
        std::unique_lock lock(m);
        cv.wait(lock, [] { return released; });
        return VXCorBatchPreviewModel::parseBracketsWithURLs(urls);
    }
};

TEST_F(BatchInputPage, InBracketModeProcessWaitsForTheGrouping) {
    VXClassRegistry::registerClass("VXCorBatchPreviewModel", [] { return std::make_shared<HeldGrouping>(); });
    // A page of its own, since the fixture's was built and shown before the held model was
    // registered.
    auto page = VXProperClass::newInstanceAs<VXCorBatchPreviewController>("VXBatchPreviewController");
    // The page makes its model when first asked: asked here, while the held one is registered.
    page->model();
    // Put back at once, ahead of the first assertion that could leave the test, so later pages get
    // the plain model.
    VXClassRegistry::registerClass("VXCorBatchPreviewModel", [] { return std::make_shared<VXCorBatchPreviewModel>(); });
    page->view()->show();
    page->addURLs(threeBrackets());
    // Waits for the files only. settled() would also wait for the grouping, which cannot end while
    // it is held.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return !page->model()->parsingURLs() && !page->urls().empty(); }));
    ns::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(page->brackets().empty());
    // If the registration had missed this page, the checks on the buttons would depend on timing
    // alone.
    ASSERT_TRUE(std::dynamic_pointer_cast<HeldGrouping>(page->model())) << "the grouping is not the held one";
    EXPECT_FALSE(page->processButton()->isEnabled());
    EXPECT_FALSE(page->loadButton()->isEnabled());  // still busy grouping
    // Single images need no grouping; back in bracket mode the wait goes on.
    page->singleBracketController().onSingleImageButton();
    EXPECT_TRUE(page->processButton()->isEnabled());
    page->singleBracketController().onHDRBracketButton();
    EXPECT_FALSE(page->processButton()->isEnabled());
    {
        std::lock_guard lock(HeldGrouping::m);
        HeldGrouping::released = true;
    }
    HeldGrouping::cv.notify_all();
    // Waits for the three brackets to arrive as well as for the flag, since it is the brackets
    // that the button depends on.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return !page->model()->parsingBrackets() && page->brackets().size() == 3; }));
    ns::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(page->processButton()->isEnabled());
}

TEST_F(BatchInputPage, AnInvalidFileGivenDirectlyIsReportedOnceByName) {
    const std::string bad = dir_.filePath("broken.jpg").toStdString();
    {
        // The extension is that of a picture and the content is not, so the name alone cannot give
        // it away.
        std::FILE* f = std::fopen(bad.c_str(), "wb");
        std::fputs("not a picture", f);
        std::fclose(f);
    }
    const ns::URL good = shot("good.jpg", {1, 0, 100, "2024:03:01 09:00:00"});
    // The bad file comes first: its failure must not keep the good one after it from loading.
    page_->addURLs({ns::URL::fileURLWithPath(bad), good});
    ASSERT_TRUE(settled());
    ns::RunLoop::main().runUntilIdle();
    ASSERT_EQ(alerts_->shown.size(), 1u);
    EXPECT_EQ(alerts_->shown[0].messageText, "The file \"broken.jpg\" could not be opened.");
    EXPECT_EQ(page_->urls().size(), 1u);
    // The drop area takes only drags that bring something usable.
    EXPECT_FALSE(page_->validateDrop({ns::URL::fileURLWithPath(dir_.filePath("notes.txt").toStdString()), good}));
    // The mixed drag above is refused although good.jpg is in it, while a folder on its own is
    // taken.
    EXPECT_TRUE(page_->validateDrop({ns::URL::fileURLWithPath(dir_.path().toStdString())}));
}

// MARK: - Thumbnails

TEST(BatchThumbnailProvider, OneRenderPerFileAtMostFourAtOnceAndTheCacheOutlivesRemoval) {
    // Render threads change these counters under m. The test reads the totals without the lock
    // only after the announcements are in.
    std::mutex m;
    std::condition_variable cv;
    int running = 0, most = 0, renders = 0;
    bool release = false;
    VXThumbBatchPreview::setRenderer([&](const std::string& path, QSize) {
        std::unique_lock lock(m);
        ++renders;
        // Counted on entry, so renders held at the gate add to the peak.
        most = std::max(most, ++running);
        // One condition variable serves both sides: this wakes the test waiting for four renders,
        // and the test later wakes the renders through it.
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        --running;
        // An invalid size gives a null image, which stands for a file that yields no picture.
        QImage image(path.find("empty") != std::string::npos ? QSize() : QSize(30, 20), QImage::Format_RGB32);
        if (!image.isNull()) image.fill(Qt::red);
        return image;
    });
    auto thumbs = std::make_shared<VXThumbBatchPreview>();
    std::vector<ns::URL> urls;
    for (int i = 0; i < 6; ++i) urls.push_back(ns::URL::fileURLWithPath("/tmp/shot" + std::to_string(i) + ".jpg"));
    urls.push_back(ns::URL::fileURLWithPath("/tmp/empty.jpg"));
    for (const ns::URL& u : urls) EXPECT_FALSE(thumbs->imageForURL(u));
    EXPECT_FALSE(thumbs->imageForURL(urls[0]));  // in work: no second render
    // Seven files are registered and the repeated request adds none. The count takes in queued
    // work as well as the running four.
    EXPECT_EQ(thumbs->registeredOperationCount(), urls.size());
    {
        // None can leave before the release, so once four are inside, the fifth file is still
        // queued when it is removed below.
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return running == 4; });
    }
    // A cell shows what is announced for its own file only; an empty picture shows not-available.
    VXVelmoraBatchPreviewCell cell, emptyCell;
    cell.resize(134, 90);
    cell.setImageURL(urls[5]);
    emptyCell.setImageURL(urls[6]);
    thumbs->removeURLs({urls[4]});  // queued, never rendered
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    std::map<std::string, int> announced;
    // Added before the run loop turns, so announcements delivered by the loop are not missed.
    const auto observation = ns::NotificationCenter::defaultCenter().addObserver(
        VXBatchImageThumbReady, thumbs.get(), [&](const ns::Notification& n) { ++announced[ns::find(n.userInfo, "url")->stringValue()]; });
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return announced.size() == urls.size() - 1; }));
    EXPECT_EQ(most, 4);
    // Six renders: one for each file except the removed one, and no second one for the file asked
    // for twice.
    EXPECT_EQ(renders, int(urls.size()) - 1);
    EXPECT_EQ(announced.count(urls[4].absoluteString()), 0u);
    EXPECT_FALSE(cell.imagePreview()->pixmap().isNull());
    EXPECT_TRUE(cell.previewNotAvailableView()->isHidden());
    EXPECT_FALSE(emptyCell.previewNotAvailableView()->isHidden());
    // Removed and asked again: the cached picture at once, no new render.
    thumbs->removeURLs({urls[0]});
    const auto again = thumbs->imageForURL(urls[0]);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), QSize(30, 20));
    // After clearThumbs a file never finished renders again on a new queue.
    thumbs->clearThumbs();
    EXPECT_FALSE(thumbs->imageForURL(urls[4]));
    // This is the first announcement for this file, as its earlier request was removed while
    // queued.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return announced.count(urls[4].absoluteString()) == 1; }));
    // No fixture stands behind this test, so it puts the default renderer back itself.
    VXThumbBatchPreview::setRenderer(nullptr);
}

}  // namespace
