/*
 * Exercises the shared ImageReader instance: joining of identical pending reads, cancellation,
 * requested sizes, error codes, queries, and release of finished pictures. The concurrency tests
 * replace the reader's decoder with one that blocks, start opens on other threads, wait until
 * those have reached the decoder or joined a pending read, and then open the gate before
 * collecting results. Because the reader is shared between tests, many of them end by waiting for
 * its tasks, so that no work carries over into the next test.
 */
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <Magick++.h>

#include <vexa/image/model/CancelFlag.h>
#include <vexa/io/ImageReader.h>

#include "IoFixtures.h"
#include "support/TestData.h"
#include "support/Wait.h"

using namespace vexa;

namespace {

// A decoder that blocks until released and counts its calls, so that reads are pending for as
// long as a test needs.
void waitForJoiners(const ImageReader& reader, const std::string& path, int n) {
    // The wait ends at n or more and the exact count is asserted afterwards, so a surplus joiner
    // fails as well as a missing one.
    vxtest::waitUntil([&] { return reader.joinedReads(path) >= n; });
    ASSERT_EQ(reader.joinedReads(path), n);
}

// Stands in for the real decoder during its lifetime. Calls collect inside it until release() is
// called, so a test must release before it asks a future for its result, or the get would wait
// forever. Once opened, the gate stays open and later calls pass straight through.
class GatedDecoder {
public:
    explicit GatedDecoder(bool throws = false) : throws_(throws) {
        // The installed function captures this, which is why the destructor has to uninstall it.
        ImageReader::setDecoder([this](const std::string&, ImageReaderOpenFlag, const std::shared_ptr<bool>& cancel) {
            {
                std::unique_lock lock(m_);
                ++calls_;
                cancels_.push_back(cancel);
                // One condition variable serves both the tests waiting for a call count and the
                // calls waiting at the gate, so notify_all is needed: waking a single waiter could
                // pick the wrong kind.
                cv_.notify_all();
                // Waiting gives up the mutex, so several decodes can stand here together and
                // calls() stays usable.
                cv_.wait(lock, [this] { return open_; });
            }
            if (throws_) throw std::runtime_error("decoder broke");
            // Same 40 x 30 size as the default of jpegFile, so size expectations hold with this
            // decoder and with the real one.
            auto data = std::make_shared<ImageData>(Size(40, 30), PixelRGB<float>{0.5f, 0.5f, 0.5f},
                                                    ImageDataColorProfileType_KelvraRGB);
            ImageReaderResult r;
            // A new Image for every call lets a test tell from pointer equality whether two opens
            // shared one decode.
            r.image = std::make_shared<Image>(std::make_shared<const ImageSource>(data, std::make_shared<ImageMetadata>()));
            r.error = NoError;
            return r;
        });
    }
    // Lets blocked calls out first and then passes null, after which opens decode real files
    // again, as the throwing test relies on.
    ~GatedDecoder() {
        release();
        ImageReader::setDecoder(nullptr);
    }
    // Returns once n decodes have begun, not finished; with the gate closed they are then known to
    // be pending.
    void waitForCalls(int n) {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return calls_ >= n; });
    }
    void release() {
        // Changing the flag under the mutex keeps a waiter from testing it, finding it closed, and
        // then sleeping through the notification.
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    int calls() {
        std::lock_guard lock(m_);
        return calls_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
    bool throws_;
    int calls_ = 0;
    std::vector<std::shared_ptr<bool>> cancels_;
};

std::string jpegFile(const vxtest::TempDir& dir, const std::string& name, int w = 40, int h = 30) {
    const std::string path = dir / name;
    iofix::writeFile(path, iofix::encodeJpeg(w, h));
    return path;
}

const ImageReaderOpenFlag kFlags = ImageReaderOpenFlag(0x8);

TEST(ImageReaderJoin, IdenticalOpensDecodeOnceOtherFlagsDecodeAgain) {
    vxtest::TempDir dir;
    const std::string path = jpegFile(dir, "a.jpg");
    ImageReader* reader = ImageReader::instance();
    GatedDecoder decoder;
    auto first = std::async(std::launch::async, [&] { return reader->open(path, Size(), kFlags, nullptr); });
    // The first read must be inside the decoder before the others start, otherwise it would be
    // open which of them decodes and which joins.
    decoder.waitForCalls(1);
    auto joined = std::async(std::launch::async, [&] { return reader->open(path, Size(), kFlags, nullptr); });
    // Another size does not prevent joining: this read shares the decode and is scaled afterwards,
    // 40 x 30 to width 20 giving height 15.
    auto resized = std::async(std::launch::async, [&] { return reader->open(path, Size(20, -1), kFlags, nullptr); });
    auto other = std::async(std::launch::async, [&] {
        // 0x48 is kFlags with bit 0x40 added, so this read differs from the first in its flags
        // alone.
        return reader->open(path, Size(), ImageReaderOpenFlag(0x48), nullptr);
    });
    decoder.waitForCalls(2);  // only the read with other flags starts a decode of its own
    // Both joiners must be attached before the gate opens. A late one would find no pending read
    // and start a third decode.
    waitForJoiners(*reader, path, 2);
    decoder.release();
    const ImageReaderResult a = first.get(), b = joined.get(), c = resized.get(), d = other.get();
    EXPECT_EQ(decoder.calls(), 2);
    ASSERT_TRUE(a.image && b.image && c.image && d.image);
    EXPECT_EQ(a.image, b.image);  // the same decoded image, not a copy
    EXPECT_EQ(c.image->size(), Size(20, 15));
    EXPECT_NE(c.image, a.image);
    EXPECT_NE(d.image, a.image);
    EXPECT_TRUE(d.image->imageSource()->metadata()->exif.developed);  // 0x40 on a non-raw file
    reader->waitForAllTasks();
}

// An exception in the decoder must reach neither caller. Both the read that decodes and the one
// that joined it get ReadFailed, and the single call shows that the joiner does not try again by
// itself.
TEST(ImageReaderJoin, ThrowingReadReleasesItsJoinersWithAFailure) {
    vxtest::TempDir dir;
    const std::string path = jpegFile(dir, "b.jpg");
    ImageReader* reader = ImageReader::instance();
    {
        // The inner block ends the decoder's life, so the open that follows it goes to the real
        // decoder.
        GatedDecoder decoder(true);
        auto first = std::async(std::launch::async, [&] { return reader->open(path, Size(), kFlags, nullptr); });
        decoder.waitForCalls(1);
        auto joined = std::async(std::launch::async, [&] { return reader->open(path, Size(), kFlags, nullptr); });
        waitForJoiners(*reader, path, 1);
        // Capturing starts before the release, since the exception is thrown on another thread as
        // soon as the gate opens, and ends after both results are in.
        testing::internal::CaptureStderr();
        decoder.release();
        const ImageReaderResult a = first.get(), b = joined.get();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(a.error, ReadFailed);
        EXPECT_EQ(b.error, ReadFailed);
        EXPECT_FALSE(a.image || b.image);
        EXPECT_EQ(decoder.calls(), 1);
        reader->waitForAllTasks();
    }
    // The failed entry is gone: the next open reads the file itself.
    ImageReaderResult r;
    // Polled because the futures may be ready slightly before the reader has dropped its failed
    // entry, and an open in that gap could still meet the old failure.
    EXPECT_TRUE(vxtest::waitUntil([&] {
        r = reader->open(path, Size(), kFlags, nullptr);
        return r.error == NoError;
    })) << "the failed read stayed pending";
    ASSERT_TRUE(r.image);
    EXPECT_EQ(r.image->size(), Size(40, 30));
}

TEST(ImageReaderCancel, CancelsOnlyReadsOfExactlyThatFile) {
    vxtest::TempDir dir;
    // The second path begins with the whole of the first, which exposes a cancel that matches by
    // prefix or substring.
    const std::string a = jpegFile(dir, "a.jpg"), longer = jpegFile(dir, "a.jpg.jpg"), other = jpegFile(dir, "b.jpg");
    ImageReader* reader = ImageReader::instance();
    GatedDecoder decoder;
    auto fa = std::make_shared<bool>(false), fa2 = std::make_shared<bool>(false);
    auto fl = std::make_shared<bool>(false), fo = std::make_shared<bool>(false);
    std::vector<std::future<ImageReaderResult>> reads;
    reads.push_back(std::async(std::launch::async, [&] { return reader->open(a, Size(), kFlags, fa); }));
    // Different flags keep this read from joining the first. It thus has its own decode, which the
    // wait for four calls counts on.
    reads.push_back(std::async(std::launch::async, [&] { return reader->open(a, Size(8, 8), ImageReaderOpenFlag(0x9), fa2); }));
    reads.push_back(std::async(std::launch::async, [&] { return reader->open(longer, Size(), kFlags, fl); }));
    reads.push_back(std::async(std::launch::async, [&] { return reader->open(other, Size(), kFlags, fo); }));
    // Cancelling is tested on pending reads, so the four of them must have reached the decoder
    // first.
    decoder.waitForCalls(4);
    reader->cancel(a);
    EXPECT_TRUE(isCancelRequested(fa));
    EXPECT_TRUE(isCancelRequested(fa2));  // every size and flag set of the file
    EXPECT_FALSE(isCancelRequested(fl));  // a path that merely contains it
    EXPECT_FALSE(isCancelRequested(fo));
    reader->cancel("");
    EXPECT_FALSE(isCancelRequested(fo));
    // The reads that cancelling a left alone are still pending, and this call has to reach them.
    reader->cancelAll();
    EXPECT_TRUE(isCancelRequested(fl));
    EXPECT_TRUE(isCancelRequested(fo));
    decoder.release();
    for (auto& r : reads) r.get();
    reader->waitForAllTasks();
}

TEST(ImageReaderOpen, SizesAndFailures) {
    vxtest::TempDir dir;
    ImageReader* reader = ImageReader::instance();
    const std::string path = jpegFile(dir, "big.jpg", 400, 300);
    struct {
        // A -1 side follows from the aspect of 400 x 300: width 64 gives 64 * 300 / 400 = 48,
        // height 30 gives 40. With both sides 0 or both -1 the picture keeps its own size.
        Size asked, expected;
    } cases[] = {{{0, 0}, {400, 300}}, {{64, -1}, {64, 48}}, {{-1, 30}, {40, 30}}, {{-1, -1}, {400, 300}}};
    for (const auto& c : cases) {
        const ImageReaderResult r = reader->open(path, c.asked, kFlags, nullptr);
        ASSERT_EQ(r.error, NoError);
        EXPECT_EQ(r.image->size(), c.expected);
        EXPECT_EQ(r.image->imageSource()->colorProfileType(), ImageDataColorProfileType_KelvraRGB);
        // A JPEG must come back marked as developed even though kFlags does not contain 0x40.
        EXPECT_FALSE(r.image->imageSource()->metadata()->exif.developed == false);
    }
    EXPECT_EQ(reader->open(dir / "missing.jpg", Size(), kFlags, nullptr).error, FileNotFound);
    // The in-memory overload reports a null pointer or a zero length as ReadFailed, in contrast to
    // the FileNotFound of a missing path.
    EXPECT_EQ(reader->open(nullptr, 10).error, ReadFailed);
    EXPECT_EQ(reader->open(path.data(), 0).error, ReadFailed);
    reader->waitForAllTasks();
}

TEST(ImageReaderOpen, RawNamedFilesThatHoldNoRawFailCleanly) {
    vxtest::TempDir dir;
    ImageReader* reader = ImageReader::instance();
    const struct {
        const char* name;
        ImageReaderErrorCode code;
    } cases[] = {{"a.CR2", ReadFailed}, {"b.dng", UnsupportedFile}, {"c.nef", ReadFailed}};
    for (const auto& c : cases) {
        // The same bytes open normally under a .jpg name, so the failure comes from the name
        // leading the reader to treat the file as raw.
        const std::string path = jpegFile(dir, c.name);  // JPEG bytes under a raw name
        testing::internal::CaptureStderr();
        const ImageReaderResult r = reader->open(path, Size(), kFlags, nullptr);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.error, c.code) << c.name;
        EXPECT_FALSE(r.image);
    }
    reader->waitForAllTasks();
}

TEST(ImageReaderOpen, MemoryBytesOfAnyFormat) {
    const auto jpeg = iofix::encodeJpeg(12, 10);
    ImageReader* reader = ImageReader::instance();
    const ImageReaderResult r = reader->open(jpeg.data(), jpeg.size());
    ASSERT_EQ(r.error, NoError);
    EXPECT_EQ(r.image->size(), Size(12, 10));
    // Pictures from memory keep the sRGB profile, unlike those opened from a path, which arrive in
    // KelvraRGB. A caller mixing the two has to convert.
    EXPECT_EQ(r.image->imageSource()->colorProfileType(), ImageDataColorProfileType_sRGB);
    const std::vector<uint8_t> junk(100, 7);
    testing::internal::CaptureStderr();
    EXPECT_EQ(reader->open(junk.data(), junk.size()).error, ReadFailed);
    testing::internal::GetCapturedStderr();
}

TEST(ImageReaderQueries, SizeDepthAndFormats) {
    vxtest::TempDir dir;
    ImageReader* reader = ImageReader::instance();
    const std::string upright = jpegFile(dir, "u.jpg", 40, 30), turned = jpegFile(dir, "t.jpg", 40, 30);
    // Orientation 6 is a quarter turn, so the size query must report the sides exchanged, as the
    // picture is shown and not as it is stored.
    iofix::setExif(turned, {{"Exif.Image.Orientation", "6"}});
    EXPECT_EQ(reader->getImageSize(upright), Size(40, 30));
    EXPECT_EQ(reader->getImageSize(turned), Size(30, 40));
    testing::internal::CaptureStdout();
    EXPECT_EQ(reader->getImageSize(dir / "missing.png"), Size());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(reader->getColorDepth(upright), 8);
    const std::string t16 = dir / "deep.tif";
    Magick::Image deep(Magick::Geometry(4, 4), Magick::Color("gray"));
    deep.depth(16);
    deep.write(t16);
    EXPECT_EQ(reader->getPreciseColorDepth(t16), 16);
    EXPECT_EQ(reader->getColorDepth(t16), 16);
    // Nothing is written under this name; 0 is the answer for a raw file whose depth cannot be
    // determined.
    EXPECT_EQ(reader->getColorDepth(dir / "rejected.nef"), 0);  // LibRaw cannot open it
    EXPECT_TRUE(reader->allSupportedFormats().count("jpeg"));
    EXPECT_TRUE(reader->allSupportedFormats().count("tif"));
    // An exact count, so adding or removing a raw format means changing this number too.
    EXPECT_EQ(reader->rawSupportedFormats().size(), 28u);
    EXPECT_TRUE(reader->isHEIC("x.HEIC"));
}

TEST(RealPhotos, OpenWithExposureThroughTheReader) {
    VX_REQUIRE_TESTDATA(path, "brackets-ghost-people/IMG_0960.JPG");
    ImageReader* reader = ImageReader::instance();
    testing::internal::CaptureStdout();
    const ImageReaderResult r = reader->open(path.string(), Size(), kFlags, nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(r.error, NoError);
    // The opened picture and the size query must agree on a real camera file, whatever orientation
    // its metadata holds.
    EXPECT_EQ(r.image->size(), reader->getImageSize(path.string()));
    const auto& exif = r.image->imageSource()->metadata()->exif;
    // A bracket exposure shorter than a second; 0 would mean that the shutter speed was not read.
    EXPECT_GT(exif.shutterSpeed, 0.0f);
    EXPECT_LT(exif.shutterSpeed, 1.0f);
    reader->waitForAllTasks();
}

}  // namespace

TEST(ImageReaderOpen, TheReaderKeepsNoPictureAliveOnceItsCallerLetsGo) {
    // The last read of a session must not hold its pixels until some later read comes along.
    vxtest::TempDir dir;
    const std::string path = jpegFile(dir, "kept.jpg");
    // A weak pointer observes the picture without owning it, so it expires as soon as the last
    // owner lets go.
    std::weak_ptr<Image> opened;
    {
        const ImageReaderResult r = ImageReader::instance()->open(path, Size(), ImageReaderOpenFlag_None, nullptr);
        ASSERT_EQ(r.error, NoError);
        ASSERT_TRUE(r.image);
        opened = r.image;
    }
    // Polled because the reader may finish its own bookkeeping shortly after open returns. No
    // further read is issued meanwhile, so the release has to happen without one.
    EXPECT_TRUE(vxtest::waitUntil([&] { return opened.expired(); }, std::chrono::seconds(20)));
}
