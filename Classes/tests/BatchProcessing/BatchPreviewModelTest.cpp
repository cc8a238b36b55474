/*
 * Drives the batch input's model from adding files to the grouping that follows, then checks a set
 * of path helpers on their own. Each model test gets a fresh model, a temporary folder and a
 * delegate that counts messages. Adding works on a parsing queue and ends with messages on the
 * main queue, so a test has to run the main loop until the grouping message arrives before it
 * reads the list. Most pictures are written on the spot; the CMYK and Lab ones are copied from the
 * test data.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Classes/Application/UserStories/BatchProcessing/VXBatchHelper.h"
#include "Classes/Application/UserStories/BatchProcessing/VXBatchPreviewModel.h"
#include "Classes/Common/NSObject+ProperClass.h"
#include "Classes/tests/BatchProcessing/BatchTestSupport.h"
#include "Classes/tests/Common/TestBundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"

namespace {

namespace fs = std::filesystem;
using batchtest::RecordingDelegate;

class BatchInput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        model_ = VXProperClass::newInstanceAs<VXBatchPreviewModel>("VXBatchPreviewModel");
        ASSERT_TRUE(model_);
        delegate_ = std::make_shared<RecordingDelegate>();
        model_->setDelegate(delegate_);
    }
    // The model goes first, then the main queue is drained, so blocks still queued run while the
    // delegate and the folder exist.
    void TearDown() override {
        model_.reset();
        ns::RunLoop::main().runUntilIdle();
    }

    std::string path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }
    ns::URL url(const std::string& name) const { return ns::URL::fileURLWithPath(path(name)); }
    ns::URL picture(const std::string& name, size_t w = 64, size_t h = 64) {
        fs::create_directories(fs::path(path(name)).parent_path());
        return batchtest::savedShot(dir_, name, {}, w, h);
    }
    // copy_file throws when the target exists, so each target name can be used once per test.
    ns::URL fixture(const std::string& name, const std::string& as) {
        fs::create_directories(fs::path(path(as)).parent_path());
        fs::copy_file(fs::path(VX_SOURCE_DIR) / "Classes/tests/data/batch" / name, path(as));
        return url(as);
    }
    // The count is read before the call because waiting is relative to it: after two groupings
    // this waits for the third. A failed ASSERT here leaves this helper, not the calling test.
    void add(const std::vector<ns::URL>& urls, bool subfolders = false) {
        const int before = delegate_->groupings;
        model_->addURLs(urls, subfolders);
        ASSERT_TRUE(batchtest::waitForGroupings(*model_, *delegate_, before + 1));
    }
    // Paths are given relative to the temporary folder, in list order, so expectations can be
    // written as plain names. fs::relative resolves symbolic links on both sides, which matters
    // where the temporary folder is reached through one.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const ns::URL& u : model_->URLs()) out.push_back(fs::relative(u.path(), dir_.path().toStdString()).string());
        return out;
    }

    TestBundle bundle_;
    QTemporaryDir dir_;
    std::shared_ptr<VXBatchPreviewModel> model_;
    std::shared_ptr<RecordingDelegate> delegate_;
};

TEST_F(BatchInput, AcceptsReportsAndDropsAsTheTableSays) {
    // Given directly.
    const ns::URL small = picture("small.jpg", 49, 100);
    // The smallest accepted size: 50 on both sides passes, while 49 x 100 fails on its width
    // alone.
    const ns::URL fits = picture("fits.jpg", 50, 50);
    const ns::URL cmyk = fixture("cmyk.jpg", "cmyk.jpg");
    const ns::URL lab = fixture("lab.tif", "lab.tif");
    const ns::URL gone = picture("gone.jpg");
    fs::remove(gone.path());
    // savedShot writes JPEG data for an extension it doesn't know, so this is a readable 10 x 10
    // picture. Unlike small.jpg it is reported.
    const ns::URL tinyDocument = picture("tiny.vxn", 10, 10);  // past the size check, refused by its kind
    std::ofstream(path("notes.txt")) << "not a picture";
    // Inside a folder: only good pictures, never a report.
    picture("folder/in.jpg");
    picture("folder/small.jpg", 49, 100);
    fixture("cmyk.jpg", "folder/cmyk.jpg");
    fixture("lab.tif", "folder/lab.tif");
    picture("folder/.hidden.jpg");
    picture("folder/sub/deep.jpg");
    picture("folder/sub/.hid/deeper.jpg");
    picture("folder/Tool.app/inside.jpg");
    picture("Other.app/inside.jpg");

    add({small, fits, cmyk, lab, gone, tinyDocument, url("notes.txt"), url("folder"), url("Other.app")});
    // small.jpg and Other.app appear neither here nor among the invalid paths: a picture that is
    // too small and a package are dropped without a report.
    EXPECT_EQ(names(), (std::vector<std::string>{"fits.jpg", "folder/in.jpg"}));
    EXPECT_EQ(delegate_->invalidPaths(),
              (std::vector<std::string>{cmyk.path(), lab.path(), gone.path(), tinyDocument.path(), path("notes.txt")}));

    // Subfolders when asked: every level, still no hidden folder and no package; files already
    // there are not added again.
    add({url("folder"), fits}, true);
    // deep.jpg is appended after the entries already there; in.jpg and fits.jpg keep their single
    // entry and their place.
    EXPECT_EQ(names(), (std::vector<std::string>{"fits.jpg", "folder/in.jpg", "folder/sub/deep.jpg"}));
    // Still the five from the first call: the bad files met again inside the folder add no report.
    EXPECT_EQ(delegate_->invalidPaths().size(), 5u);

    // The duplicate test reads the stored list only: a folder and a file in it, in one call.
    model_->removeURLs(model_->URLs());
    // No run loop turn is needed here; removeURLs has changed the list by the time it returns.
    EXPECT_TRUE(model_->URLs().empty());
    add({url("folder"), url("folder/in.jpg")});
    // Neither entry was stored when the call checked for duplicates, so the file is listed twice.
    EXPECT_EQ(names(), (std::vector<std::string>{"folder/in.jpg", "folder/in.jpg"}));
}

TEST_F(BatchInput, AnEmptyAddStillRunsBothStagesAndClearingWaitsForTheMainQueue) {
    model_->addURLs({}, false);
    // The flag is up as soon as addURLs returns, which lets waitForGroupings rely on it.
    EXPECT_TRUE(model_->parsingURLs());
    ASSERT_TRUE(batchtest::waitForGroupings(*model_, *delegate_, 1));
    // Draining the queue before counting makes a surplus late message show up in the exact counts
    // below.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(delegate_->changes, 2);
    EXPECT_EQ(delegate_->loads, 1);
    EXPECT_EQ(delegate_->groupings, 1);

    add({picture("a.jpg"), picture("b.jpg")});
    const int changes = delegate_->changes;
    // The test holds the main thread in join, so the clearing block can be queued but can't run
    // until runUntilIdle.
    std::thread([&] { model_->clearPhotos(); }).join();
    EXPECT_EQ(model_->URLs().size(), 2u);  // not before the main queue runs
    ns::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(model_->URLs().empty());
    EXPECT_EQ(delegate_->changes, changes + 1);

    // Removing what is not there changes nothing but still tells.
    model_->removeURLs({url("nothing.jpg")});
    // Two more than before the clear: one message for clearPhotos and one for this removal, which
    // arrives without a loop turn.
    EXPECT_EQ(delegate_->changes, changes + 2);
}

// The files don't exist and were not added to the model, so the selection is kept apart from the
// list of pictures.
TEST_F(BatchInput, SelectionFollowsTheCellNotification) {
    const ns::URL a = url("a.jpg");
    auto& center = ns::NotificationCenter::defaultCenter();
    center.post(VXBatchCellSelected, nullptr, {{"selected", true}, {"url", a.absoluteString()}});
    center.post(VXBatchCellSelected, nullptr, {{"selected", true}, {"url", url("b.jpg").absoluteString()}});
    center.post(VXBatchCellSelected, nullptr, {{"selected", false}, {"url", url("b.jpg").absoluteString()}});
    // If a missing flag were read as false, this would deselect a.jpg and the next check would
    // fail.
    center.post(VXBatchCellSelected, nullptr, {{"url", a.absoluteString()}});  // no flag: ignored
    EXPECT_EQ(model_->selectedURLs(), std::vector<ns::URL>{a});
    // Removing a URL also takes it out of the selection, even though it was not in the list.
    model_->removeURLs({a});
    EXPECT_TRUE(model_->selectedURLs().empty());
}

// Readers on other threads copy the list while the parsing queue appends to it; run under the
// thread sanitizer this shows any unguarded access.
TEST_F(BatchInput, ReadersNeverSeeTheListChange) {
    std::vector<ns::URL> files;
    for (int i = 0; i < 12; ++i) files.push_back(picture("f" + std::to_string(i) + ".jpg"));
    std::atomic<bool> stop{false};
    std::atomic<size_t> largest{0};
    std::thread reader([&] {
        while (!stop) {
            const size_t n = model_->URLs().size();
            // This thread is the sole writer of largest, so a separate load and store are enough.
            if (n > largest) largest = n;
            // The answer is not needed; the call adds a second kind of read to compete with the
            // appends.
            model_->urlAlreadyAdded(files[0]);
        }
    });
    // The second call is made without waiting for the first, so two passes of six files are
    // outstanding together.
    model_->addURLs({files.begin(), files.begin() + 6}, false);
    model_->addURLs({files.begin() + 6, files.end()}, false);
    // The result is kept and asserted after join: an ASSERT here could return while the thread is
    // still joinable, and its destructor would then end the program.
    const bool done = batchtest::waitForGroupings(*model_, *delegate_, 2);
    stop = true;
    reader.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(model_->URLs().size(), 12u);
    EXPECT_LE(largest.load(), 12u);
    // The passes ran in the order of the calls.
    EXPECT_EQ(model_->URLs().front(), files[0]);
    EXPECT_EQ(model_->URLs().back(), files[11]);
}

TEST(BatchHelper, SizesOrderAndPackages) {
    QTemporaryDir dir;
    const ns::URL late = batchtest::savedShot(dir, "late.jpg", {.date = "2024:03:01 10:00:09"});
    const ns::URL early = batchtest::savedShot(dir, "early.jpg", {.date = "2024:03:01 10:00:01"});
    const ns::URL tiff = batchtest::savedShot(dir, "a.tif", {.date = "2024:03:01 09:00:00"});
    const ns::URL png = batchtest::savedShot(dir, "b.png", {}, 49, 100);
    // Extension comes before time: the TIFF was taken first, at 09:00, yet sorts last, after jpg
    // and png. Within jpg, 10:00:01 precedes 10:00:09.
    EXPECT_EQ(VXBatchHelper::sortURLsByExtensionAndTime({late, tiff, png, early}), (std::vector<ns::URL>{early, late, png, tiff}));
    EXPECT_EQ(VXBatchHelper::sizeForImagePath(png.path()), (ns::Size{49, 100}));
    EXPECT_FALSE(VXBatchHelper::validateSizeForPath(png.path()));
    EXPECT_TRUE(VXBatchHelper::validateSizeForPath(early.path()));
    // A folder passes the size check, so a true result doesn't mean the path is a picture.
    EXPECT_TRUE(VXBatchHelper::validateSizeForPath(dir.path().toStdString()));
    // A missing file gives a zero size, not an error.
    EXPECT_EQ(VXBatchHelper::sizeForImagePath(dir.filePath("missing.jpg").toStdString()), ns::Size{});
    // The capital A checks that the package extension is matched without regard to case; plain.d
    // shows that a folder with some other extension is not a package.
    fs::create_directories(dir.filePath("Some.App").toStdString());
    fs::create_directories(dir.filePath("plain.d").toStdString());
    EXPECT_TRUE(VXBatchHelper::isPackageAtPath(dir.filePath("Some.App").toStdString()));
    EXPECT_FALSE(VXBatchHelper::isPackageAtPath(dir.filePath("plain.d").toStdString()));
    EXPECT_FALSE(VXBatchHelper::isPackageAtPath(early.path()));
}

}  // namespace
