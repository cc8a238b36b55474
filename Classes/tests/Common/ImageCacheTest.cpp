/*
 * Tests a keyed disk cache with expiry dates, a memory store for thumbnails with its render queue,
 * and an operation that prepares bitmaps. Cache writes finish in the background, so tests wait for
 * pending work before they look at files. The index is written later still, once the clock has
 * advanced and the main run loop has turned. Thumbnail callbacks for rendered images also need the
 * main run loop, and the queue is suspended where the order of requests matters.
 */
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Classes/Common/VXImageCache.h"
#include "Classes/Common/VXImagePrepareCGImageOperation.h"
#include "Classes/Common/VXImageUtils+Cache.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "VXCore/ImageProcessing/VXIPImage.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own temporary folder and a clock that moves only when told to, so expiry and
// the delayed index write do not depend on how fast the test runs.
class ImageCache : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vx-imagecache-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters, so it needs the string's own
        // writable buffer, and root can be taken from it only afterwards.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        root = pattern;
        // Only a name so far: the folder is not created here, so each test also covers a cache
        // that starts without one.
        dir = (root / "cache").string();
    }
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code does not throw when the clean-up fails.
        fs::remove_all(root, ec);
    }
    // Runs the coalesced index write that is due.
    void flushIndex(VXImageCache& cache) {
        // The order matters. Changes still in progress are finished first, then the half second
        // makes the index write due, the run loop starts it, and the last wait lets it reach the
        // disk.
        cache.waitForPendingWork();
        clock->advance(0.5);
        ns::RunLoop::main().runUntilIdle();
        cache.waitForPendingWork();
    }
    std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>();
    // Must stay below clock: members are initialised in declaration order, and this one takes the
    // pointer.
    ns::ScopedClock scoped{clock};
    fs::path root;
    std::string dir;
};

// Builds packed RGB rows without padding and sets the first byte of every three. A 6x4 image has
// 18 bytes per row and 72 in all.
imageio::NSImage redImage(int w, int h) {
    auto image = std::make_shared<imageio::Image>();
    image->width = size_t(w);
    image->height = size_t(h);
    image->bitsPerPixel = 24;
    image->bytesPerRow = size_t(w) * 3;
    image->pixels.assign(image->bytesPerRow * size_t(h), 0);
    for (size_t i = 0; i < image->pixels.size(); i += 3) image->pixels[i] = 255;
    return imageio::NSImage::withCGImage(image);
}

TEST_F(ImageCache, TypedEntriesRoundTrip) {
    VXImageCache cache(dir);
    EXPECT_EQ(cache.defaultTimeoutInterval(), 86400);
    cache.setData({1, 2, 3}, "data");
    EXPECT_TRUE(cache.dateForKey("data"));  // at once, before the write
    // Umlauts and sharp s take more than one byte in UTF-8, so this would show text cut or recoded
    // on the way.
    cache.setString("grüße", "text");
    cache.setPlist(ns::Value(ns::Dictionary{{"n", 3}}), "plist");
    cache.setObject(ns::Value(ns::Array{"a", 2}), "object");
    cache.setImage(redImage(6, 4), "image");
    // A property list cannot hold an arbitrary object. After the wait below, this key must have
    // neither a date nor a cached file.
    cache.setPlist(ns::Value(ns::Value::object(std::make_shared<int>(1))), "not a plist");
    cache.waitForPendingWork();

    EXPECT_EQ(cache.dataForKey("data"), (ns::Data{1, 2, 3}));
    EXPECT_EQ(cache.stringForKey("text"), "grüße");
    EXPECT_EQ(cache.plistForKey("plist"), ns::Value(ns::Dictionary{{"n", 3}}));
    const auto raw = ns::FileManager::defaultManager().contentsAtPath(cache.pathForKey("plist"));
    ASSERT_TRUE(raw);
    // The first eight bytes are the header of a binary property list, so this proves the format on
    // disk and not only that the value can be read back.
    EXPECT_EQ(std::string(raw->begin(), raw->begin() + 8), "bplist00");
    EXPECT_EQ(cache.objectForKey("object"), ns::Value(ns::Array{"a", 2}));
    EXPECT_FALSE(cache.objectForKey("plist"));  // not an archive
    const auto image = cache.imageForKey("image");
    ASSERT_TRUE(image.cgImage);
    EXPECT_EQ(image.width, 6);
    EXPECT_FALSE(cache.hasCacheForKey("not a plist"));
    EXPECT_FALSE(cache.dateForKey("not a plist"));
    EXPECT_FALSE(cache.dataForKey("missing"));
    EXPECT_TRUE(cache.imageForKey("text").cgImage == nullptr);  // undecodable

    cache.removeCacheForKey("data");
    // The date goes at once, while the file is sure to be gone only after the wait.
    EXPECT_FALSE(cache.dateForKey("data"));
    cache.waitForPendingWork();
    EXPECT_FALSE(fs::exists(cache.pathForKey("data")));
}

TEST_F(ImageCache, KeysNeverShareOrLeaveTheFolder) {
    VXImageCache cache(dir);
    // If a slash were merely replaced by an underscore, the first two keys would share a file. The
    // key with %2F is what percent-encoding makes of a/b, so the percent sign needs escaping too.
    cache.setString("slash", "a/b");
    cache.setString("underscore", "a_b");
    // Used as file names, two dots and one dot would mean the parent folder and the folder itself.
    cache.setString("up", "..");
    cache.setString("dot", ".");
    cache.setString("percent", "a%2Fb");
    cache.waitForPendingWork();
    EXPECT_EQ(cache.stringForKey("a/b"), "slash");
    EXPECT_EQ(cache.stringForKey("a_b"), "underscore");
    EXPECT_EQ(cache.stringForKey(".."), "up");
    EXPECT_EQ(cache.stringForKey("a%2Fb"), "percent");
    for (const char* key : {"a/b", "..", ".", "a%2Fb"}) EXPECT_EQ(fs::path(cache.pathForKey(key)).parent_path(), dir);
    EXPECT_FALSE(fs::exists(root / "up"));

    // The index's own name is refused for storing and removing.
    cache.setString("x", VXImageCache::kIndexFileName);
    cache.copyFilePath(cache.pathForKey("a_b"), VXImageCache::kIndexFileName);
    cache.removeCacheForKey(VXImageCache::kIndexFileName);
    cache.waitForPendingWork();
    EXPECT_FALSE(cache.dateForKey(VXImageCache::kIndexFileName));
    // The clock has not moved, so the cache has not written its index yet. A file of this name
    // could only have come from the refused calls.
    EXPECT_FALSE(fs::exists(fs::path(dir) / VXImageCache::kIndexFileName));
}

TEST_F(ImageCache, TimeoutsTheIndexAndClearing) {
    {
        VXImageCache cache(dir);
        cache.setString("kept", "a");
        cache.setString("unindexed", "b", 0);  // written, but not in the index
        cache.setString("short", "c", 1);
        cache.waitForPendingWork();
        EXPECT_FALSE(cache.hasCacheForKey("b"));
        EXPECT_TRUE(fs::exists(cache.pathForKey("b")));
        // The entries are known in memory and the files are written, but the index waits for the
        // clock.
        EXPECT_FALSE(fs::exists(fs::path(dir) / VXImageCache::kIndexFileName));
        flushIndex(cache);  // one write for all three changes
        const auto index = ns::PropertyListSerialization::propertyListWithContentsOfFile(
            (fs::path(dir) / VXImageCache::kIndexFileName).string());
        ASSERT_TRUE(index && index->asDictionary());
        // Keys a and c; b had a timeout of 0 and was never entered.
        EXPECT_EQ(index->asDictionary()->size(), 2u);
    }
    // An entry whose date has come is deleted when a cache opens; files without an entry stay.
    ns::Dictionary stale{{"a", ns::Date::now().dateByAddingTimeInterval(3600)}, {"c", ns::Date::now()}};
    // The entry for c was stored for 1 second and the clock has moved only 0.5, so it has not
    // expired yet. The index is rewritten by hand to make it due, while a keeps an hour.
    ns::PropertyListSerialization::writePropertyList(ns::Value(stale), (fs::path(dir) / VXImageCache::kIndexFileName).string(), true);
    {
        VXImageCache cache(dir);
        EXPECT_TRUE(cache.hasCacheForKey("a"));
        EXPECT_FALSE(cache.dateForKey("c"));
        EXPECT_FALSE(fs::exists(cache.pathForKey("c")));
        bool completed = false;
        cache.clearCacheWithCompletion([&] { completed = true; });
        cache.waitForPendingWork();
        EXPECT_TRUE(completed);
        EXPECT_TRUE(cache.allKeys().empty());
        EXPECT_FALSE(fs::exists(cache.pathForKey("a")));
        // Clearing goes by the index, so the file without an entry survives it, just as it
        // survived the opening of a new cache.
        EXPECT_TRUE(fs::exists(cache.pathForKey("b")));
    }
    // An unreadable index gives an empty cache.
    std::ofstream(fs::path(dir) / VXImageCache::kIndexFileName) << "garbage";
    VXImageCache cache(dir);
    EXPECT_TRUE(cache.allKeys().empty());
}

TEST_F(ImageCache, ThumbnailsFromTheStoreOrRenderedOnce) {
    // The store is shared by the whole process, so thumbnails left by other tests are dropped
    // first.
    VXImageUtilsCache::store().removeAllObjects();
    int calls = 0;
    // Starts as a real image, so an empty answer can be told from no answer at all.
    imageio::NSImage got = redImage(1, 1);
    VXImageUtilsCache::getCachedThumbForPath((root / "missing.jpg").string(), 100, [&](const imageio::NSImage& i) {
        ++calls;
        got = i;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(got.cgImage);
    // A missing file is answered within the call, with an empty image, and puts nothing on the
    // queue.
    EXPECT_EQ(VXImageUtilsCache::loadThumbOperationQueue().operationCount(), 0u);

    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const std::string path = (root / "photo.jpg").string();
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "JPEG"));
    std::vector<imageio::NSImage> answers;
    auto collect = [&](const imageio::NSImage& i) { answers.push_back(i); };
    // Holds back the first render until both requests are queued. Otherwise it could finish early,
    // and the second would be a plain hit that never queues.
    VXImageUtilsCache::loadThumbOperationQueue().setSuspended(true);
    VXImageUtilsCache::getCachedThumbForPath(path, 100, collect);
    VXImageUtilsCache::getCachedThumbForPath(path, 100, collect);  // waits behind the first render
    EXPECT_EQ(VXImageUtilsCache::loadThumbOperationQueue().operationCount(), 2u);
    VXImageUtilsCache::loadThumbOperationQueue().setSuspended(false);
    // The answers are delivered while the main run loop runs, so waiting on the queue alone would
    // not be enough.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return answers.size() == 2; }, std::chrono::minutes(2)));
    ASSERT_TRUE(answers[0].cgImage);
    // The size limits the longer side: 300 wide is reduced to 100.
    EXPECT_EQ(std::max(answers[0].width, answers[0].height), 100);
    // The same image pointer, so the second operation found the first one's result and did not
    // render again.
    EXPECT_EQ(answers[1].cgImage, answers[0].cgImage);  // the stored one

    // A hit answers at once; a larger side than stored misses.
    answers.clear();
    VXImageUtilsCache::getCachedThumbForPath(path, 80, collect);
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_FALSE(VXImageUtilsCache::storedImageForPath(path, 150).cgImage);
    // Without a size, whatever is stored will do.
    EXPECT_TRUE(VXImageUtilsCache::storedImageForPath(path).cgImage);
    VXImageUtilsCache::storeImage({}, path);  // ignored
    EXPECT_TRUE(VXImageUtilsCache::storedImageForPath(path).cgImage);
}

TEST(ImageCacheStore, KeepsTheFiftyMostRecent) {
    VXImageUtilsCache::ThumbnailStore store;
    for (int i = 0; i < 60; ++i) store.setObject(redImage(1, 1), std::to_string(i));
    // Sixty go in and fifty stay, so the earliest keys, such as 0, are the ones dropped.
    EXPECT_EQ(store.count(), 50u);
    EXPECT_FALSE(store.objectForKey("0").cgImage);
    EXPECT_TRUE(store.objectForKey("59").cgImage);
}

TEST(VXImagePrepareCGImageOperation, BuildsBitmapsAndFinishesWhenCancelled) {
    auto image = VXIPImage::initWithCGImage(redImage(4, 4).cgImage);
    ASSERT_TRUE(image);
    ns::OperationQueue queue("prepare");
    // A null in the list must be skipped without stopping the others.
    auto op = VXImagePrepareCGImageOperation::operationWithImages({image, nullptr});
    EXPECT_EQ(op->name(), "VXImagePrepareCGImageOperation");
    queue.addOperation(op);
    op->waitUntilFinished();
    EXPECT_TRUE(op->isFinished());
    EXPECT_TRUE(image->CGImage());

    queue.setSuspended(true);
    auto cancelled = VXImagePrepareCGImageOperation::operationWithImages({image});
    queue.addOperation(cancelled);
    // Cancelled while the queue is suspended, so before it could start. It must still report
    // itself finished, or the wait below would never return.
    cancelled->cancel();
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(cancelled->isFinished());
}

}  // namespace
