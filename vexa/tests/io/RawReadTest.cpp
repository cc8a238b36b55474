#include <atomic>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <libraw/libraw.h>

#include <vexa/image/ToneMaps.h>
#include <vexa/core/CropDescription.h>
#include <vexa/io/DngReader.h>
#include <vexa/io/ImageFactories.h>
#include <vexa/io/ImageReader.h>
#include <vexa/io/ImageSourceRaw.h>
#include <vexa/io/RawDecoding.h>
#include <vexa/image/model/CancelFlag.h>
#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/camera_profiles/DCPData.h>
#include <vexa/raw/RawImage.h>
#include <vexa/raw/RawImageDataRGB.h>

#include "IoFixtures.h"
#include "support/Capture.h"
#include "support/TestData.h"
#include "support/Wait.h"

using namespace vexa;
namespace fs = std::filesystem;

namespace {

constexpr const char* kBayer = "raw-synth/ghost-bayer/IMG_0960.dng";
constexpr const char* kOrient6 = "raw-synth/grbg-orient6-realestate/2_grbg_orient6.dng";
// The engine's flags with the fast preview: what a document opens a raw with.
const ImageReaderOpenFlag kFast = ImageReaderOpenFlag_EngineDefault | ImageReaderOpenFlag_FastRawPreview;

// Holds the decode task at its start until released, so that a test sees every step in order.
class HeldDecoder {
public:
    HeldDecoder() : real_(rawDecoding()) {
        RawDecoding held = real_;
        held.makeDecoder = [this](std::shared_ptr<bool> cancel) {
            vxtest::waitUntil([&] { return released_.load() || isCancelRequested(cancel); });
            std::shared_ptr<RawImage> made = real_.makeDecoder(cancel);
            made_ = made;
            ++count;
            return made;
        };
        registerRawDecoding(held);
    }
    ~HeldDecoder() { registerRawDecoding(real_); }
    void release() { released_ = true; }
    std::weak_ptr<RawImage> made_;
    std::atomic<int> count{0};

private:
    RawDecoding real_;
    std::atomic<bool> released_{false};
};

// Records the source's status at every listener call.
struct StatusLog {
    std::mutex lock;
    std::vector<int> seen;
    std::shared_ptr<ListenerCallback> callback;
    void attach(const ImageSourceRaw& source) {
        callback = std::make_shared<ListenerCallback>([this, &source] {
            std::lock_guard guard(lock);
            seen.push_back(int(source.status()));
            return std::function<void()>();
        });
        source.setUpdateCallback(callback);
    }
    std::vector<int> get() {
        std::lock_guard guard(lock);
        return seen;
    }
};

}  // namespace

TEST(RawSource, PreviewThenReducedThenFullWithAListenerCallEach) {
    VX_REQUIRE_TESTDATA(path, kBayer);
    HeldDecoder hold;
    auto source = std::make_shared<const ImageSourceRaw>(path.string(), kFast, nullptr);
    EXPECT_EQ(source->status(), THUMBNAIL);
    EXPECT_EQ(source->getOpenError(), NoError);
    ASSERT_TRUE(source->getImageData());
    EXPECT_EQ(source->size(), Size(900, 600));  // the default crop of the 916 x 616 sensor
    StatusLog log;
    log.attach(*source);
    hold.release();
    source->waitForFullRaw();
    EXPECT_EQ(log.get(), (std::vector<int>{QUARTER_LOADED, FULL_LOADED}));
    EXPECT_EQ(source->status(), FULL_LOADED);
    EXPECT_EQ(source->getOpenError(), NoError);
    EXPECT_EQ(source->getImageData()->size(), Size(900, 600));
    EXPECT_EQ(source->colorProfileType(), ImageDataColorProfileType_KelvraRGB);
    const ImageMetadataPtr metadata = source->fullMetadata();
    ASSERT_TRUE(metadata);
    EXPECT_TRUE(metadata->exif.isRaw);
    EXPECT_TRUE(metadata->exif.isDng);
    EXPECT_TRUE(metadata->exif.dcpData);  // the DNG's embedded profile
}

TEST(RawSource, WithoutPreviewFlagTheConstructorDecodesEverything) {
    VX_REQUIRE_TESTDATA(path, kBayer);
    auto source = std::make_shared<const ImageSourceRaw>(path.string(), ImageReaderOpenFlag_EngineDefault, nullptr);
    EXPECT_EQ(source->status(), FULL_LOADED);
    EXPECT_EQ(source->getOpenError(), NoError);
    source->waitForFullRaw();
}

TEST(RawSource, NonRawFileFailsAtOnce) {
    vxtest::TempDir dir;
    const std::string path = dir / "noise.nef";
    iofix::writeFile(path, std::vector<uint8_t>(5000, 0x5a));
    auto source = std::make_shared<const ImageSourceRaw>(path, kFast, nullptr);
    EXPECT_EQ(source->status(), LOAD_ERROR);
    EXPECT_EQ(source->getOpenError(), ReadFailed);
    EXPECT_EQ(source->colorProfileType(), ImageDataColorProfileType_Mask);
    source->waitForFullRaw();             // returns at once: there is no task
    EXPECT_TRUE(source->fullMetadata());  // and so does this, instead of waiting for ever
    EXPECT_FALSE(source->getImageData());
    ImagePtr image;
    EXPECT_EQ(fastRawRead(path, image, kFast, nullptr), ReadFailed);
    EXPECT_FALSE(image);
}

TEST(RawSource, DestructorCancelsAndWaitsForItsTask) {
    VX_REQUIRE_TESTDATA(path, kBayer);
    std::weak_ptr<RawImage> decoder;
    auto cancel = std::make_shared<bool>(false);
    {
        HeldDecoder hold;
        auto source = std::make_shared<const ImageSourceRaw>(path.string(), kFast, cancel);
        EXPECT_EQ(source->status(), THUMBNAIL);
        source.reset();  // the held task sees the cancel flag, makes its decoder, which stops
        decoder = hold.made_;
    }
    EXPECT_TRUE(isCancelRequested(cancel));
    EXPECT_TRUE(decoder.expired());  // released by the task before the destructor returned
}

TEST(RawSource, CancelledDecodeReleasesEveryWaiter) {
    VX_REQUIRE_TESTDATA(path, kBayer);
    auto cancel = std::make_shared<bool>(false);
    HeldDecoder hold;
    auto source = std::make_shared<const ImageSourceRaw>(path.string(), kFast, cancel);
    requestCancel(cancel);
    hold.release();
    source->waitForFullRaw();
    EXPECT_TRUE(source->fullMetadata());
    EXPECT_EQ(source->status(), LOAD_ERROR);
    EXPECT_EQ(source->getOpenError(), Cancelled);
}

// Opens into a small full-colour container and fails every render.
class FailingRenderDecoder : public RawImage {
public:
    using RawImage::RawImage;
    bool open(const std::string&, int, int) override {
        rawData = std::make_shared<RawImageDataRGB>(8, 6, Rect(), std::make_shared<ImageProcessingStatus>());
        return true;
    }
    void render(Rect, _ImageData<PixelRGB<float>>*, bool, bool, bool, LensCorrectionData*) override {
        throw std::runtime_error("render failed on purpose");
    }
};

TEST(RawSource, RenderFailureServesABlankImageAndTheError) {
    VX_REQUIRE_TESTDATA(path, kBayer);
    const RawDecoding real = rawDecoding();
    RawDecoding failing = real;
    failing.makeDecoder = [](std::shared_ptr<bool> cancel) -> std::shared_ptr<RawImage> {
        return std::make_shared<FailingRenderDecoder>(std::move(cancel));
    };
    registerRawDecoding(failing);
    std::shared_ptr<const ImageSourceRaw> source;
    const std::string err = vxtest::stderrOf([&] {
        source = std::make_shared<const ImageSourceRaw>(path.string(), kFast, nullptr);
        source->waitForFullRaw();
    });
    registerRawDecoding(real);
    EXPECT_NE(err.find("render failed on purpose"), std::string::npos) << err;
    EXPECT_EQ(source->status(), LOAD_ERROR);
    EXPECT_EQ(source->getOpenError(), ReadFailed);
    const ImageDataPtrConst image = source->getImageData();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), Size(900, 600));
    EXPECT_EQ(image->at(450, 300).g, 0.0f);
    EXPECT_TRUE(source->fullMetadata());
}

TEST(RawSource, RectanglesAndSizes) {
    EXPECT_EQ(ImageSourceRaw::scaleRect(Rect(10, 10, 101, 101), Size(1000, 750), Size(4000, 3000)), Rect(2, 2, 25, 25));
    struct Case {
        const char* make;
        const char* model;
        int width, height, flip;
        double aspect;
        Size expected;
    } cases[] = {
        {"Foo", "Bar", 1000, 1000, 0, 0.5, {1000, 2000}},   // pixel aspect below 1 stretches the height
        {"Foo", "Bar", 1000, 800, 0, 1.5, {1500, 800}},     // above 1 the width
        {"Foo", "Bar", 1000, 800, 6, 1.0, {800, 1000}},     // flip 6 exchanges the sides
        {"Canon", "EOS 5D", 4400, 2950, 0, 0.5, {4368, 2912}},  // a crop-table entry as it stands
    };
    for (const Case& c : cases) {
        LibRaw raw(0);
        std::snprintf(raw.imgdata.idata.make, sizeof raw.imgdata.idata.make, "%s", c.make);
        std::snprintf(raw.imgdata.idata.model, sizeof raw.imgdata.idata.model, "%s", c.model);
        raw.imgdata.sizes.width = ushort(c.width);
        raw.imgdata.sizes.height = ushort(c.height);
        raw.imgdata.sizes.flip = c.flip;
        raw.imgdata.sizes.pixel_aspect = c.aspect;
        EXPECT_EQ(ImageSourceRaw::getSize(&raw), c.expected) << c.make << " " << c.width << "x" << c.height;
    }
    EXPECT_EQ(ImageSourceRaw::getSize(nullptr), Size());
}

TEST(RawReader, SampleRawsOpenInFullAndAsThumbnails) {
    const char* files[] = {kBayer, kOrient6, "raw-synth/xtrans-stlouis/2_StLouisArchMultExpEV+1.18_xtrans.dng",
                           "raw/RAW_KODAK_C330_FORMAT_NONE_YRGB.raw", "raw-real/nikon-d1.nef",
                           "raw-real/canon-eos-550d-magiclantern.dng", "raw-real/lg-g4-lossy-linear.dng",
                           "raw-real/kodak-dc120-uncompressed.kdc"};
    ImageReader* reader = ImageReader::instance();
    int opened = 0;
    for (const char* name : files) {
        const fs::path path = vxtest::testDataFile(name);
        if (path.empty()) continue;
        ++opened;
        for (ImageReaderOpenFlag flags : {kFast, ImageReaderOpenFlag_EngineDefault | ImageReaderOpenFlag_ApplyRawDevelopment}) {
            const ImageReaderResult r = reader->open(path, Size(), flags, nullptr);
            ASSERT_EQ(r.error, NoError) << name;
            ASSERT_TRUE(r.image) << name;
            r.image->waitForFullRaw();
            const ImageDataPtr full = r.image->imageData(Size(), Rect(), true);
            ASSERT_TRUE(full) << name;
            EXPECT_EQ(full->size(), r.image->size()) << name;
            EXPECT_EQ(r.image->imageSource()->status(), FULL_LOADED) << name;
            EXPECT_EQ(r.image->imageSource()->metadata()->exif.developed,
                      (uint32_t(flags) & ImageReaderOpenFlag_ApplyRawDevelopment) != 0)
                << name;
        }
        ImageMetadataPtr metadata;
        const ImageDataPtr thumb = reader->getThumbnail(path, 128, &metadata, nullptr);
        ASSERT_TRUE(thumb) << name;
        EXPECT_EQ(std::max(thumb->width(), thumb->height()) <= 128 || thumb->width() == 128, true) << name;
        const Size size = reader->getImageSize(path);
        EXPECT_GT(size.width, 0) << name;
        EXPECT_GT(reader->getColorDepth(path), 0) << name;
    }
    // The other real raws, of every decoder and colour-filter layout, open the fast way.
    const char* more[] = {"raw-real/canon-eos-d30.crw", "raw-real/canon-powershot-g1-cmyg.crw",
                          "raw-real/canon-powershot-g2-colorchecker.crw", "raw-real/canon-powershot-s40-colorchecker.crw",
                          "raw-real/canon-eos-6d-lossy-linear.dng", "raw-real/kodak-dc120-compressed.kdc",
                          "raw-real/kodak-dc50.kdc"};
    for (const char* name : more) {
        const fs::path path = vxtest::testDataFile(name);
        if (path.empty()) continue;
        ++opened;
        const ImageReaderResult r = reader->open(path, Size(), kFast, nullptr);
        ASSERT_EQ(r.error, NoError) << name;
        r.image->waitForFullRaw();
        EXPECT_EQ(r.image->imageSource()->status(), FULL_LOADED) << name;
        EXPECT_GT(r.image->size().width, 0) << name;
    }
    if (opened == 0) GTEST_SKIP() << "no sample raws present";
    reader->waitForAllTasks();
}

TEST(RawReader, OrientedDngIsUpright) {
    VX_REQUIRE_TESTDATA(path, kOrient6);
    ImageReader* reader = ImageReader::instance();
    EXPECT_EQ(reader->getImageSize(path), Size(1936, 1456));  // before the default crop
    const ImageReaderResult r = reader->open(path, Size(), kFast, nullptr);
    ASSERT_EQ(r.error, NoError);
    r.image->waitForFullRaw();
    EXPECT_EQ(r.image->size(), Size(1920, 1440));
    const ImageDataPtr thumb = reader->getThumbnailQuickly(path, Size(0, 0), nullptr, nullptr);
    ASSERT_TRUE(thumb);
    EXPECT_GT(thumb->width(), thumb->height());  // the preview turned upright too
    reader->waitForAllTasks();
}

TEST(RawReader, RepeatedOpensDecodeOnce) {
    VX_REQUIRE_TESTDATA(path, kBayer);
    ImageReader* reader = ImageReader::instance();
    HeldDecoder hold;  // the first read stays pending until released
    const ImageReaderResult a = reader->open(path, Size(), kFast, nullptr);
    const ImageReaderResult b = reader->open(path, Size(), kFast, nullptr);
    ASSERT_EQ(a.error, NoError);
    EXPECT_EQ(a.image, b.image);
    const ImageReaderResult other = reader->open(path, Size(64, -1), kFast, nullptr);  // same read, resized
    ASSERT_EQ(other.error, NoError);
    EXPECT_EQ(other.image->size(), Size(64, 42));
    hold.release();
    reader->waitForAllTasks();
    EXPECT_EQ(hold.count.load(), 1);
}

// A decoder that sends every file down the DNG road.
class NotRawDecoder : public RawImage {
public:
    using RawImage::RawImage;
    bool open(const std::string&, int, int) override { throw RawImage::exception_t::DngIsNotRaw(); }
};

TEST(RawReader, DngTheDecoderRefusesGoesTheDngRoad) {
    VX_REQUIRE_TESTDATA(path, kOrient6);
    const RawDecoding real = rawDecoding();
    RawDecoding refusing = real;
    refusing.makeDecoder = [](std::shared_ptr<bool> cancel) -> std::shared_ptr<RawImage> {
        return std::make_shared<NotRawDecoder>(std::move(cancel));
    };
    registerRawDecoding(refusing);
    for (ImageReaderOpenFlag flags : {ImageReaderOpenFlag_RawOpen, kFast}) {
        ImagePtr image;
        EXPECT_EQ(rawImageRead(path, image, flags, nullptr), NoError);
        ASSERT_TRUE(image);
        image->waitForFullRaw();
        EXPECT_EQ(image->size(), Size(1920, 1440));
        EXPECT_EQ(image->imageSource()->status(), FULL_LOADED);
        const ImageMetadataPtr m = image->imageSource()->metadata();
        EXPECT_TRUE(m->exif.isDng);
        EXPECT_FALSE(m->exif.isRaw);
    }
    registerRawDecoding(real);
}

TEST(RawReader, PrunedAndFuzzedRawsFailWithReaderCodes) {
    const char* files[] = {"raw/fuzz-and-pruned/issue_1097_poc.crw", "raw/fuzz-and-pruned/issue_1791_new.raf",
                           "raw/fuzz-and-pruned/issue_839_poc.rw2", "raw/fuzz-and-pruned/issue_857_poc.raf",
                           "raw-real/gopro-hero7-vc5.gpr"};
    ImageReader* reader = ImageReader::instance();
    int tried = 0;
    for (const char* name : files) {
        const fs::path path = vxtest::testDataFile(name);
        if (path.empty()) continue;
        ++tried;
        for (ImageReaderOpenFlag flags : {kFast, ImageReaderOpenFlag_RawOpen}) {
            const std::string err = vxtest::stderrOf([&] {
                const ImageReaderResult r = reader->open(path, Size(), flags, nullptr);
                EXPECT_NE(r.error, NoError) << name;
                EXPECT_LE(int(r.error), int(Cancelled)) << name;
                EXPECT_FALSE(r.image) << name;
            });
            (void)err;
        }
        vxtest::stderrOf([&] { EXPECT_FALSE(reader->getThumbnail(path, 64, nullptr, nullptr)) << name; });
    }
    const fs::path pruned = vxtest::testDataFile("raw/fuzz-and-pruned/IMG_1361.dng");
    if (!pruned.empty()) {
        ++tried;
        vxtest::stderrOf([&] {
            const ImageReaderResult r = reader->open(pruned, Size(), kFast, nullptr);
            EXPECT_EQ(r.error == NoError, bool(r.image));
            if (r.image) r.image->waitForFullRaw();
        });
    }
    if (tried == 0) GTEST_SKIP() << "no damaged raws present";
    reader->waitForAllTasks();
}

TEST(RawReader, ClassicRoadWhenFastOpeningIsOff) {
    VX_REQUIRE_TESTDATA(path, kBayer);
    ImagePtr image;
    EXPECT_EQ(rawImageRead(path, image, ImageReaderOpenFlag_RawOpen, nullptr), NoError);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), Size(900, 600));
    EXPECT_EQ(image->imageSource()->status(), FULL_LOADED);
}

TEST(RawReader, FactoryAndPickerTakeRawFiles) {
    VX_REQUIRE_TESTDATA(path, kBayer);
    const std::shared_ptr<PxImage> created = CreateImage(path.string());
    ASSERT_TRUE(created);
    // The picker on camera-space pixels develops the picked pixel with each candidate.
    ImagePtr image;
    ASSERT_EQ(classicRawRead(path, image, ImageReaderOpenFlag_RawOpen, nullptr), NoError);
    const ImageMetadataPtr m = image->imageSource()->metadata();
    ASSERT_TRUE(m->exif.dcpData && m->exif.hasCameraProfile);
    ImageMetadata record(*m);
    const ImageDataPtr pixels = image->imageData(Size(), Rect(), true);
    float t = 0, tint = 0;
    ASSERT_TRUE(getTemperatureTintForPickedPoint(pixels, record, {pixels->width() / 2, pixels->height() / 2}, &t, &tint));
    EXPECT_GE(t, 2000.0f);
    EXPECT_LE(t, 25000.0f);
    EXPECT_GE(tint, -100.0f);
    EXPECT_LE(tint, 100.0f);
}

TEST(RawReader, ColourDepthOfARaw) {
    VX_REQUIRE_TESTDATA(path, kBayer);  // 14-bit samples, white level 16000
    ImageReader* reader = ImageReader::instance();
    EXPECT_EQ(reader->getPreciseColorDepth(path), 14);
    EXPECT_EQ(reader->getColorDepth(path), 16);
    vxtest::TempDir dir;
    EXPECT_EQ(reader->getPreciseColorDepth(dir / "missing.nef"), 0);
    EXPECT_EQ(rawImageGetSize(dir / "missing.nef"), Size());
}

TEST(RawReader, ThumbnailLargerThanThePreviewIsDecodedTheHardWay) {
    VX_REQUIRE_TESTDATA(path, kBayer);  // its embedded preview is 256 pixels wide
    ImageReader* reader = ImageReader::instance();
    const ImageDataPtr quick = reader->getThumbnailQuickly(path, Size(128, -1), nullptr, nullptr);
    ASSERT_TRUE(quick);
    EXPECT_EQ(std::max(quick->width(), quick->height()), 128);
    EXPECT_FALSE(reader->getThumbnailQuickly(path, Size(512, -1), nullptr, nullptr));
    ImageMetadataPtr metadata;
    const ImageDataPtr hard = reader->getThumbnail(path, Size(512, -1), &metadata, nullptr);
    ASSERT_TRUE(hard);
    EXPECT_EQ(hard->size(), Size(512, 341));  // a width of 512: the reader's size rule
    ASSERT_TRUE(metadata);
    EXPECT_TRUE(metadata->exif.isRaw);
    reader->waitForAllTasks();
}

TEST(RawReader, ChromaticAberrationCorrectionTakesTheFullRaw) {
    VX_REQUIRE_TESTDATA(path, kBayer);
    ImageReader* reader = ImageReader::instance();
    const ImageReaderResult r =
        reader->open(path, Size(), kFast | ImageReaderOpenFlag_ChromaticAberration, nullptr);
    ASSERT_EQ(r.error, NoError);
    EXPECT_EQ(r.image->imageSource()->status(), FULL_LOADED);
    EXPECT_EQ(r.image->imageSource()->getImageData()->size(), Size(900, 600));  // not the 256-px preview
    EXPECT_TRUE(r.image->imageSource()->metadata()->exif.isRaw);                // the decoder's record
    reader->waitForAllTasks();
}

// The record a raw source serves once its full picture is out says whether its pixels come
// developed and carries the render's lens estimate; the chromatic-aberration road copies it.
TEST(RawReader, EveryRecordSaysWhetherItsPixelsComeDeveloped) {
    VX_REQUIRE_TESTDATA(path, kBayer);
    ImageReader* reader = ImageReader::instance();
    for (const ImageReaderOpenFlag extra : {ImageReaderOpenFlag(0), ImageReaderOpenFlag_ApplyRawDevelopment,
                                            ImageReaderOpenFlag_ChromaticAberration}) {
        const ImageReaderOpenFlag flags = kFast | extra;
        const ImageReaderResult r = reader->open(path, Size(), flags, nullptr);
        ASSERT_EQ(r.error, NoError);
        r.image->waitForFullRaw();
        const ImageMetadataPtr m = r.image->imageSource()->metadata();
        EXPECT_TRUE(m->exif.isRaw) << int(extra);
        EXPECT_EQ(m->exif.developed, extra == ImageReaderOpenFlag_ApplyRawDevelopment) << int(extra);
        // The full render's estimate of the lens's chromatic aberration, for the lens correction.
        EXPECT_TRUE(m->exif.lensCorrection.autoCA) << int(extra);
        reader->waitForAllTasks();
    }
}

// Camera raws without a profile file develop on the colour-filter road through a profile made
// from LibRaw's matrix for the camera (its XYZ matrix, or for the old Kodaks its sRGB one); what
// such a profile cannot describe keeps to LibRaw's processing, forced to RGB.
TEST(RawReader, CameraRawsTakeAProfileFromTheDecodersMatrix) {
    struct Case {
        const char* file;
        bool profiled;
    };
    const Case cases[] = {
        {"raw-real/canon-powershot-g2-colorchecker.crw", true},
        {"raw-real/kodak-dc50.kdc", true},                 // LibRaw knows its sRGB matrix only
        {"raw-real/kodak-dc120-uncompressed.kdc", false},  // non-square pixels
        {"raw-real/canon-powershot-g1-cmyg.crw", false},   // four colours
    };
    int tried = 0;
    for (const Case& c : cases) {
        const auto path = vxtest::testDataFile(c.file);
        if (path.empty()) continue;
        ++tried;
        std::shared_ptr<RawImage> decoder = rawDecoding().makeDecoder(std::make_shared<bool>(false));
        decoder->open(path.string(), int(ImageReaderOpenFlag_HDRFullOpen), 0);
        ASSERT_TRUE(decoder->rawData) << c.file;
        EXPECT_EQ(bool(decoder->exifData.dcpData), c.profiled) << c.file;
        EXPECT_EQ(decoder->exifData.hasCameraProfile, c.profiled) << c.file;
        EXPECT_EQ(dynamic_cast<RawImageDataRGB*>(decoder->rawData.get()) == nullptr, c.profiled) << c.file;
        if (c.profiled) {
            EXPECT_TRUE(decoder->exifData.dcpData->profile->emulated) << c.file;
        }
    }
    if (tried == 0) GTEST_SKIP() << "no sample camera raws present";
}

namespace {

// The largest channel of every pixel, row by row.
std::vector<float> peaksOf(const ImageData& data) {
    std::vector<float> peaks;
    peaks.reserve(size_t(data.area()));
    for (int y = 0; y < data.height(); ++y)
        for (int x = 0; x < data.width(); ++x) {
            const auto p = data.at(x, y);
            peaks.push_back(std::max({p.r, p.g, p.b}));
        }
    return peaks;
}

// Those of the named samples that are present, each developed on the raw road (null where that
// failed); empty when none is present.
std::vector<std::pair<std::string, ImageDataPtrConst>> developedSamples(std::initializer_list<const char*> files) {
    std::vector<std::pair<std::string, ImageDataPtrConst>> developed;
    for (const char* file : files)
        if (const auto path = vxtest::testDataFile(file); !path.empty())
            developed.emplace_back(file, iofix::developedOnTheRawRoad(path.string()));
    return developed;
}

}  // namespace

// A camera that recorded no balance develops at one the road measures, as LibRaw's processing
// does, not at daylight: the D30's lamp-lit Christmas tree came out orange, the QuickTake's
// daylit room green. The developed picture's mean stays near grey.
TEST(RawReader, CamerasWithoutARecordedBalanceDevelopNearGrey) {
    const auto developed = developedSamples({"raw-real/canon-eos-d30.crw", "raw-real/apple-quicktake100-640x480.qtk"});
    if (developed.empty()) GTEST_SKIP() << "neither camera raw without a recorded balance is present";
    for (const auto& [file, data] : developed) {
        ASSERT_TRUE(data) << file;
        double sum[3] = {0, 0, 0};
        for (int y = 0; y < data->height(); ++y)
            for (int x = 0; x < data->width(); ++x) {
                const auto p = data->at(x, y);
                sum[0] += p.r, sum[1] += p.g, sum[2] += p.b;
            }
        const double hi = std::max({sum[0], sum[1], sum[2]}), lo = std::min({sum[0], sum[1], sum[2]});
        EXPECT_LT((hi - lo) / hi, 0.06) << file << ": mean " << sum[0] << " " << sum[1] << " " << sum[2];
    }
}

// The automatic exposure that matches the camera's own picture brightens the LG G4's linear DNG
// only as far as that picture clips at its white and the sensor clipped: its sky used to blow
// (about 15 % of the frame at white, the exposure applied twice on top, then 1.7 % with the
// preview's near-white counted as clipped) where LibRaw's and RawTherapee's developments clip 1.1 %.
TEST(RawReader, AutomaticExposureKeepsTheLgG4Sky) {
    VX_REQUIRE_TESTDATA(path, "raw-real/lg-g4-lossy-linear.dng");
    const auto data = iofix::developedOnTheRawRoad(path.string());
    ASSERT_TRUE(data);
    const std::vector<float> peaks = peaksOf(*data);
    const auto white = std::count_if(peaks.begin(), peaks.end(), [](float v) { return v >= 0.999f; });
    EXPECT_LE(double(white) / double(peaks.size()), 0.011);
}

// The DC120 goes LibRaw's processing, whose own output brightens it; the road kept its levels
// and matched its dim 80 x 60 preview as well, so white paper stayed under 0.47 linear.
TEST(RawReader, TheDc120ReachesWhite) {
    const auto developed = developedSamples({"raw-real/kodak-dc120-uncompressed.kdc", "raw-real/kodak-dc120-compressed.kdc"});
    if (developed.empty()) GTEST_SKIP() << "no DC120 sample present";
    for (const auto& [file, data] : developed) {
        ASSERT_TRUE(data) << file;
        std::vector<float> peaks = peaksOf(*data);
        std::nth_element(peaks.begin(), peaks.begin() + ptrdiff_t(peaks.size() * 98 / 100), peaks.end());
        EXPECT_GT(peaks[peaks.size() * 98 / 100], 0.9f) << file;
    }
}

// The open's reduced development (for the tone and distortion detections) runs in the
// background beside the first render, and both read and write the sensor data's clipped white:
// at all cores the two linear DNGs developed to other bits from one run to the next.
TEST(RawReader, ALinearDngDevelopsToTheSameBitsEveryTime) {
    int opened = 0;
    for (const char* name : {"raw-real/canon-eos-6d-lossy-linear.dng", "raw-real/lg-g4-lossy-linear.dng"}) {
        const fs::path path = vxtest::testDataFile(name);
        if (path.empty()) continue;
        ++opened;
        std::vector<float> first;
        for (int run = 0; run < 4; ++run) {
            const auto data = iofix::developedOnTheRawRoad(path.string());
            ASSERT_TRUE(data) << name;
            const auto* p = reinterpret_cast<const float*>(data->data());
            std::vector<float> bits(p, p + size_t(data->width()) * size_t(data->height()) * 3);
            if (run == 0)
                first = std::move(bits);
            else
                EXPECT_TRUE(bits == first) << name << ", run " << run;
        }
    }
    if (opened == 0) GTEST_SKIP() << "no linear DNG present";
}
