/*
 * Tests ImageSource, which ties pixel data to metadata, together with the error conversion and the
 * metadata types it relies on. A source hands out its own buffer for the full image and makes new
 * ones through createImage. Its destructor waits for detections still held in the metadata, which
 * the tests observe through a future that counts its waits. The metadata tests pin down printed
 * defaults and what copying and moving carry along.
 */
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>

#include "support/Pictures.h"

using namespace vexa;

namespace {

ImageDataPtr ramp(int w, int h) { return vxtest::rampImage(w, h, ImageDataColorProfileType_LinearSRGB, 0.5f); }

ImageMetadataPtr defaultMetadata() { return std::make_shared<ImageMetadata>(QuarnelExifData(), nullptr); }

// Stands in for a running detection. The counter belongs to the test and is held by reference, so
// it can be read after the future is gone and must outlive it.
class CountingFuture : public IFuture<LensCorrectionData::AutoDetected::distortion_t> {
public:
    explicit CountingFuture(int& waits, bool throws) : waits_(waits), throws_(throws) {}
    bool valid() const override { return true; }
    void wait() override {
        // Counted before the throw, so a failing wait is still visible in the total.
        ++waits_;
        if (throws_) throw std::runtime_error("detector failed");
    }
    LensCorrectionData::AutoDetected::distortion_t get() override { return {0.5f}; }

private:
    int& waits_;
    bool throws_;
};

}  // namespace

TEST(ImageSource, ServesItsDataSharedAndResampled) {
    const ImageDataPtr data = ramp(40, 30);
    const auto source = std::make_shared<const ImageSource>(data, defaultMetadata());
    EXPECT_EQ(source->getImageData().get(), data.get());
    EXPECT_EQ(source->fullImage().get(), data.get());
    EXPECT_EQ(source->size(), Size(40, 30));
    EXPECT_EQ(source->colorProfileType(), ImageDataColorProfileType_LinearSRGB);
    EXPECT_EQ(source->status(), FULL_LOADED);
    EXPECT_EQ(source->adjustRect({1, 2, 3, 4}), Rect(1, 2, 3, 4));
    // The data is fully loaded, so this has to return without anything else happening; a wait for
    // an outside event would hang the test.
    source->waitForFullRaw();
    // Even at the original size and full rectangle createImage returns a new buffer, unlike
    // getImageData and fullImage.
    const ImageDataPtr same = source->createImage({40, 30}, {0, 0, 40, 30}, false);
    ASSERT_TRUE(same);
    EXPECT_NE(same.get(), data.get());
    EXPECT_EQ(same->at(39, 29), data->at(39, 29));
    const ImageDataPtr small = source->createImage({20, 15}, {0, 0, 40, 30}, true);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), Size(20, 15));
}

TEST(ImageSource, RefusesMissingArguments) {
    struct Case { bool data, metadata; const char* tail; };
    for (const Case c : {Case{true, false, "ImageSourceException: metadata nullptr"},
                         Case{false, true, "ImageSourceException: imageData nullptr"},
                         Case{false, false, "ImageSourceException: imageData nullptr and metadata nullptr"}}) {
        try {
            ImageSource s(c.data ? ramp(2, 2) : nullptr, c.metadata ? defaultMetadata() : nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const ImageSource::ImageSourceException& e) {
            const std::string what = e.what();
            // Only the end of the message is compared, so text may precede it. The size check
            // comes first because the unsigned subtraction below would wrap for a shorter message.
            ASSERT_GE(what.size(), std::string(c.tail).size());
            EXPECT_EQ(what.substr(what.size() - std::string(c.tail).size()), c.tail);
        }
    }
}

TEST(ImageSource, HdrMarkIsSharedAndDestructionWaitsForDetections) {
    int waits = 0;
    auto md = std::make_shared<ImageMetadata>(QuarnelExifData(), nullptr);
    md->exif.lensCorrection.autoDistortion = std::make_shared<CountingFuture>(waits, false);
    // With this detection absent, the count of waits comes from the distortion future alone.
    md->exif.lensCorrection.autoCA = nullptr;
    {
        // The scope ends the source's life while md lives on, so the single wait counted
        // afterwards comes from the source's destructor and not from the metadata.
        auto source = std::make_shared<const ImageSource>(ramp(4, 4), md);
        source->setIsHDR(0.25f);
        EXPECT_TRUE(md->exif.isHDR);
    }
    EXPECT_EQ(waits, 1);

    auto md2 = std::make_shared<ImageMetadata>(QuarnelExifData(), nullptr);
    md2->exif.lensCorrection.autoDistortion = std::make_shared<CountingFuture>(waits, true);
    // Destructors are noexcept by default, so an exception escaping from one would end the
    // program. The detector's error must be caught inside; the count still rises from 1 to 2.
    EXPECT_NO_THROW({ ImageSource s(ramp(2, 2), md2); });  // the failure goes to the log
    EXPECT_EQ(waits, 2);
}

// Three codes have a meaning of their own; -7 and also 0 end up as ReadFailed. A fresh
// ImageReaderResult carries the same error, so a result nobody filled in does not pass for
// success.
TEST(ImageSource, ConvertsRawErrors) {
    EXPECT_EQ(convertError(-100010), Cancelled);
    EXPECT_EQ(convertError(-3), FileNotFound);
    EXPECT_EQ(convertError(-2), UnsupportedFile);
    EXPECT_EQ(convertError(0), ReadFailed);
    EXPECT_EQ(convertError(-7), ReadFailed);
    EXPECT_EQ(ImageReaderResult().error, ReadFailed);
}

TEST(ImageMetadata, DefaultsPrintAndCopySemantics) {
    std::ostringstream out;
    QuarnelExifData().print(out);
    const std::string text = out.str();
    for (const char* line : {"*: isoSpeed: -1\n", "*: aperture: 0\n", "*: WBTemperature: 6500\n", "*: lensId: -1\n",
                             "*: exposureBias: -999\n", "*: sizeRawMatrix.second: 0\n", "*: cameraName: \n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    // The pointer refers to an unrelated string and serves only as an identity to compare. The
    // empty deleter keeps it from being freed, and it must never be dereferenced.
    auto exif = std::shared_ptr<const Exiv2::ExifData>(reinterpret_cast<const Exiv2::ExifData*>(&text), [](auto*) {});
    ImageMetadata m(QuarnelExifData(), exif);
    m.properties.put("a.b", 3);
    // Copying shares the Exiv2 data but leaves the property tree behind: the entry put under "a.b"
    // does not reach the copy.
    const ImageMetadata copy(m);
    EXPECT_EQ(copy.exifData.get(), exif.get());
    EXPECT_TRUE(copy.properties.empty());

    QuarnelExifData src;
    src.cameraName = "Cam";
    src.isoSpeed = 200;
    src.rawAutoCorrection = std::shared_ptr<RawAutoCorrection>(reinterpret_cast<RawAutoCorrection*>(&src), [](auto*) {});
    QuarnelExifData dst;
    // Moving empties the source's string and shared pointer, while a plain number such as isoSpeed
    // is merely copied and stays 200. The standard promises only a valid state for a moved-from
    // string; this test asks for an empty one.
    dst = std::move(src);
    EXPECT_EQ(dst.cameraName, "Cam");
    EXPECT_TRUE(src.cameraName.empty());
    EXPECT_FALSE(src.rawAutoCorrection);
    EXPECT_EQ(src.isoSpeed, 200);
}
