#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <exiv2/exiv2.hpp>

#include <vexa/image/model/ImageMetadata.h>
#include <vexa/io/ExifReader.h>
#include <vexa/io/FileProbe.h>
#include <vexa/io/ImageReader.h>
#include <vexa/io/ThumbnailReader.h>
#include <vexa/io/imageio/ImageReaderObjCHelper.h>

#include "IoFixtures.h"
#include "support/TestData.h"

using namespace vexa;

namespace {

// The kernel's count of openings of one file, whoever opens it (exiv2, ImageMagick, LibRaw, the
// DNG parser and our own readers alike). inotify folds an event into an identical one still
// queued, so reads and closes are watched too, to stand between two openings; openings nested
// without a read between them still count once, so a count is at least a floor, and 0 is 0.
class OpenCounter {
public:
    explicit OpenCounter(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) watch_ = inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE);
    }
    ~OpenCounter() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool watching() const { return fd_ >= 0 && watch_ >= 0; }
    // Openings since the last call.
    int take() {
        int n = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + got; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                if (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) ++n;
        return n;
    }

private:
    int fd_;
    int watch_ = -1;
};

struct Answers {
    bool canOpen = false, raw = false;
    Size size;
    int storedOrientation = 0;
    std::string model;
    float exposure = 0;
    bool operator==(const Answers&) const = default;
};

// The questions the merge dialog, the batch and the automatic road ask of a photo before any
// pixel is decoded.
Answers ask(const std::string& path) {
    Answers a;
    ImageReader& reader = *ImageReader::instance();
    a.canOpen = ImageReaderObjCHelper::canOpenImageAtURL(path);
    a.raw = reader.isRawImageFile(path);
    a.size = reader.getImageSize(path);
    a.storedOrientation = int(JpegThumbnailReader::getImageOrientation(path));
    if (const ImageMetadataPtr m = reader.readMetadata(path)) {
        a.model = m->exif.cameraName;
        a.exposure = m->exif.shutterSpeed;
    }
    if (const auto exif = reader.readExif(path); exif && !exif->empty()) {
        auto it = exif->findKey(Exiv2::ExifKey("Exif.Image.Make"));
        if (it != exif->end()) EXPECT_EQ(it->toString(), a.model);
    }
    return a;
}

TEST(FileProbe, AskingAgainWhatAPhotoIsOpensItNoMoreAndARewriteIsAskedAnew) {
    FileProbe::forgetAll();
    vxtest::TempDir dir;
    const std::string path = dir / "frame.jpg";
    iofix::writeFile(path, iofix::encodeJpeg(48, 32));
    iofix::setExif(path, {{"Exif.Image.Make", "Probe One"}, {"Exif.Photo.ExposureTime", "1/50"},
                          {"Exif.Image.Orientation", "6"}});
    OpenCounter opens(path);
    ASSERT_TRUE(opens.watching()) << "inotify is not available here";

    const Answers first = ask(path);
    EXPECT_TRUE(first.canOpen);
    EXPECT_FALSE(first.raw);
    EXPECT_EQ(first.size, Size(32, 48));  // turned upright by its orientation
    EXPECT_EQ(first.storedOrientation, 6);
    EXPECT_EQ(first.model, "Probe One");
    EXPECT_FLOAT_EQ(first.exposure, 0.02f);
    const int firstOpens = opens.take();
    EXPECT_GT(firstOpens, 0);
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(ask(path), first);
        EXPECT_EQ(opens.take(), 0) << "round " << round;
    }

    // The same name, another picture: nothing of the old one is answered.
    iofix::writeFile(path, iofix::encodeJpeg(20, 10));
    iofix::setExif(path, {{"Exif.Image.Make", "Probe Two"}});
    opens.take();
    const Answers second = ask(path);
    EXPECT_EQ(second.size, Size(20, 10));
    EXPECT_EQ(second.model, "Probe Two");
    EXPECT_GT(opens.take(), 0);
    EXPECT_EQ(ask(path), second);
    EXPECT_EQ(opens.take(), 0);
}

TEST(FileProbe, AFileOfNoKnownExtensionIsToldByItsContentOnce) {
    FileProbe::forgetAll();
    vxtest::TempDir dir;
    const std::string path = dir / "frame.bin";
    iofix::writeFile(path, iofix::encodeJpeg(16, 16));
    OpenCounter opens(path);
    ASSERT_TRUE(opens.watching()) << "inotify is not available here";
    EXPECT_FALSE(ExifReader::isRawImage(path));
    EXPECT_GT(opens.take(), 0);
    for (int round = 0; round < 3; ++round) EXPECT_FALSE(ExifReader::isRawImage(path));
    EXPECT_EQ(opens.take(), 0);
}

}  // namespace
