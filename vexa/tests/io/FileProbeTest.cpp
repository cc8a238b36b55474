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

namespace {

// The first question about a photo, raw or DNG (can it be opened, is it a raw, its size, its
// camera record and EXIF, the stored orientation) reads the file once: its readers are fed the
// probe's bytes. A raw's stored orientation is ImageMagick's ping by the file's name, which may
// open it again: from bytes ImageMagick tells a raw by content, where by name it goes to its raw
// delegate. Each file is a copy in a folder of the test's own, so no other reading counts.
TEST(FileProbe, TheFirstQuestionAboutAFileOpensItOnce) {
    struct Case {
        const char* sample;
        bool raw, readable;  // LibRaw here has no VC-5 decoder: a GoPro raw is a raw nothing reads
    };
    const Case cases[] = {{"brackets-ghost-people/IMG_0959.JPG", false, true},
                          {"raw-real/nikon-d1.nef", true, true},
                          {"raw-real/canon-powershot-g2-colorchecker.crw", true, true},
                          {"raw-real/canon-eos-6d-lossy-linear.dng", true, true},
                          {"raw-real/gopro-hero7-vc5.gpr", true, false}};
    vxtest::TempDir dir;
    for (const Case& c : cases) {
        const std::filesystem::path sample = vxtest::testDataFile(c.sample);
        if (sample.empty()) GTEST_SKIP() << "sample file not present: " << c.sample;
        const std::string path = dir / sample.filename().string();
        std::filesystem::copy_file(sample, path);
        FileProbe::forgetAll();
        OpenCounter opens(path);
        ASSERT_TRUE(opens.watching()) << "inotify is not available here";
        ImageReader& reader = *ImageReader::instance();
        EXPECT_EQ(ImageReaderObjCHelper::canOpenImageAtURL(path), c.readable) << c.sample;
        EXPECT_EQ(reader.isRawImageFile(path), c.raw) << c.sample;
        EXPECT_EQ(reader.getImageSize(path).width > 0, c.readable) << c.sample;
        const ImageMetadataPtr metadata = reader.readMetadata(path);
        ASSERT_TRUE(metadata) << c.sample;
        EXPECT_FALSE(metadata->exif.cameraName.empty()) << c.sample;
        const auto exif = reader.readExif(path);
        ASSERT_TRUE(exif) << c.sample;
        EXPECT_FALSE(exif->empty()) << c.sample;
        EXPECT_EQ(opens.take(), 1) << c.sample;
        JpegThumbnailReader::getImageOrientation(path);
        const int pingOpens = opens.take();
        if (!c.raw) EXPECT_EQ(pingOpens, 0) << c.sample;
        EXPECT_EQ(ask(path), ask(path)) << c.sample;
        EXPECT_EQ(opens.take(), 0) << c.sample;
        // The quick thumbnail the merge dialog's and the batch's cells draw comes from the same bytes.
        if (c.readable) {
            EXPECT_TRUE(reader.getThumbnailQuickly(path, Size(160, -1), nullptr, nullptr)) << c.sample;
            EXPECT_EQ(opens.take(), 0) << c.sample;
        }
    }
}

// Bad input read from the probe's bytes: a photo or raw cut short, bytes of no image under an
// image's name and an empty file get the answers of a file nothing reads (never a crash or a
// read past the bytes), and are not read again.
TEST(FileProbe, ACutOrDamagedFileIsAnsweredFromItsBytesAsAFileNothingReads) {
    vxtest::TempDir dir;
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        bool raw;
    };
    std::vector<Case> cases;
    for (const char* sample : {"brackets-ghost-people/IMG_0959.JPG", "raw-real/nikon-d1.nef", "raw-real/canon-eos-6d-lossy-linear.dng"}) {
        const std::filesystem::path file = vxtest::testDataFile(sample);
        if (file.empty()) GTEST_SKIP() << "sample file not present: " << sample;
        std::vector<uint8_t> bytes = iofix::readFile(file.string());
        const bool raw = file.extension() != ".JPG";
        for (size_t keep : {size_t(64), size_t(2048), bytes.size() / 2}) {
            cases.push_back({"cut" + std::to_string(keep) + "-" + file.filename().string(),
                             std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(keep)), raw});
        }
    }
    std::vector<uint8_t> noise(50000);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t((i * 2654435761u) >> 13);
    cases.push_back({"noise.jpg", noise, false});
    cases.push_back({"noise.dng", noise, true});
    noise[0] = 'I', noise[1] = 'I', noise[2] = 42, noise[3] = 0;  // a TIFF header over noise
    cases.push_back({"tiffnoise.dng", noise, true});
    cases.push_back({"empty.jpg", {}, false});
    for (const Case& c : cases) {
        const std::string path = dir / c.name;
        iofix::writeFile(path, c.bytes);
        FileProbe::forgetAll();
        OpenCounter opens(path);
        ASSERT_TRUE(opens.watching()) << "inotify is not available here";
        const Answers first = ask(path);
        EXPECT_EQ(first.raw, c.raw) << c.name;
        if (c.bytes.size() < 4096) {
            // The platform says yes to a raw's name without looking, as it always has.
            if (!c.raw) EXPECT_FALSE(first.canOpen) << c.name;
            EXPECT_EQ(first.size, Size()) << c.name;
        }
        opens.take();
        EXPECT_EQ(ask(path), first) << c.name;
        EXPECT_EQ(opens.take(), 0) << c.name;
    }
}

}  // namespace
