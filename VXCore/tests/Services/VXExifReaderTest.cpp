/*
 * Checks which flags reach the image decoder and what the metadata readers report for unreadable,
 * turned and specially handled files. The flag test swaps in a decoder that records its flags
 * instead of decoding, then varies the shared reader's switches and the call's arguments one step
 * at a time. The metadata tests write small files into a temporary folder and compare the values
 * read back. The reader and its decoder are shared by the whole process, so the flag test puts
 * both back before it ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <Platform/ImageIO/ImageDestination.h>

#include <vexa/io/ImageReader.h>

#include "support/TestData.h"
#include "VXCore/ImageProcessing/VXImageReader.h"
#include "VXCore/Services/VXExifReader.h"
#include "VXCore/tests/support/ExifJpeg.h"
#include "VXCore/Utils/VXImageUtils.h"

namespace {

namespace fs = std::filesystem;

using vxtest::writeJpegWithExif;

TEST(ImageReader, ReadsPassTheFlagsOfSwitchesAndArguments) {
    vxtest::TempDir tmp;
    const std::string path = (tmp / "any.jpg").string();
    std::ofstream(path) << "x";
    // Static, so the lambda can write to it without a capture, and atomic, so the reads below hold
    // whichever thread the decoder runs on.
    static std::atomic<uint32_t> seen{0};
    vexa::ImageReader::setDecoder([](const std::string&, vexa::ImageReaderOpenFlag flags, const std::shared_ptr<bool>&) {
        seen = uint32_t(flags);
        return vexa::ImageReaderResult{};
    });
    VXImageReader& reader = VXImageReader::sharedReader();
    // The reader is shared: a processor class made earlier in this process may have switched it.
    for (auto set : {&VXImageReader::setUseNewOpenMethod, &VXImageReader::setFineDenoise,
                     &VXImageReader::setFastRawPreview, &VXImageReader::setApplyRawDevelop})
        (reader.*set)(true);
    EXPECT_FALSE(reader.readImageWithPath(path));
    EXPECT_EQ(seen.load(), 0xE7Eu);
    reader.setUseNewOpenMethod(false);
    reader.setFineDenoise(false);
    reader.readImageWithPath(path, false, false);
    // Both explicit arguments are false, and they win over the fast preview and raw develop
    // properties, which are still on.
    EXPECT_EQ(seen.load(), 0x81Eu);
    // The properties stand in only for the arguments a shorter call leaves out.
    reader.setFastRawPreview(false);
    reader.readImageWithPath(path, true, false);
    // 0x81E + 0x40: the first of two arguments adds 0x40. The next read gets the same sum from the
    // raw develop property alone.
    EXPECT_EQ(seen.load(), 0x85Eu);
    reader.readImageWithPath(path);
    EXPECT_EQ(seen.load(), 0x85Eu);
    reader.setApplyRawDevelop(false);
    reader.readImageWithPath(path, true);
    // 0x81E + 0x400: a lone argument sets another flag than the first of two does, and raw
    // develop, now off, no longer adds 0x40. With the 0x220 of the two switches turned off
    // earlier, these add up to the 0xE7E of the first read.
    EXPECT_EQ(seen.load(), 0xC1Eu);
    vexa::ImageReader::setDecoder({});
    for (auto set : {&VXImageReader::setUseNewOpenMethod, &VXImageReader::setFineDenoise,
                     &VXImageReader::setFastRawPreview, &VXImageReader::setApplyRawDevelop})
        (reader.*set)(true);

    bool called = false;
    reader.cancelWithCompletionHandler([&](VXComputeUnitProtocol& unit) { called = &unit == &reader; });
    EXPECT_TRUE(called);
    bool registered = false;
    for (const auto& unit : VXComputeUnitsManager::sharedManager().computeUnits())
        registered = registered || unit.get() == &reader;
    EXPECT_TRUE(registered);
    EXPECT_FALSE(reader.readImageWithPath((tmp / "missing.jpg").string()));
}

TEST(ExifInfo, NoMetadataGivesMinusOneEverywhere) {
    vxtest::TempDir tmp;
    const std::string path = (tmp / "nothing.jpg").string();
    std::ofstream(path) << "not an image";
    // One path holds text instead of a picture, the other does not exist; both must give the same
    // record.
    for (const std::string& p : {path, (tmp / "missing.jpg").string()}) {
        const VXExifInfo info = VXImageUtils::exifInfoForImageAtPath(p);
        for (double v : {info.isoSpeed, info.shutterSpeed, info.fNumber, info.focaleLen, info.ev, info.minFocalLen,
                         info.maxFocalLen, info.minShutter, info.maxShutter})
            EXPECT_EQ(v, -1.0);
        EXPECT_EQ(info.bitsPerSample, 0);
        EXPECT_FALSE(info.isRaw || info.isAppleCamera || info.isHDR || info.lcpAvailable);
        EXPECT_TRUE(info.cameraName.empty() && info.cameraModel.empty());
    }
    // The platform decoder cannot read it: the library's record fills in.
    VXExifReader reader(path);
    EXPECT_FALSE(reader.properties());
    EXPECT_EQ(reader.isoSpeed(), -1.0);
    EXPECT_EQ(reader.fNumber(), -1.0);
    EXPECT_EQ(reader.cameraName(), "");
    EXPECT_EQ(reader.bps(), 0);
    EXPECT_EQ(reader.width(), 0.0);
}

TEST(ExifReader, TurnedPictureSwapsSidesAndReadsItsShootingData) {
    vxtest::TempDir tmp;
    const std::string path = writeJpegWithExif(tmp / "turned.jpg", 6, "2017:06:15 10:00:00");
    VXExifReader reader(path);
    ASSERT_TRUE(reader.properties());
    // Orientation 6 is a quarter turn, so the 40 by 20 pixels as stored are reported as 20 by 40.
    // The file with orientation 1 below keeps its width of 40.
    EXPECT_EQ(reader.orientation(), 6.0);
    EXPECT_EQ(reader.width(), 20.0);
    EXPECT_EQ(reader.height(), 40.0);
    EXPECT_EQ(reader.isoSpeed(), 400.0);
    EXPECT_EQ(reader.cameraName(), "Owner");
    // The properties were readable here, so the value tests as false instead of being the -1 that
    // the undecodable file gave.
    EXPECT_FALSE(reader.fNumber());
    EXPECT_FALSE(reader.bps());
    std::tm local{};
    // tm counts years from 1900 and months from 0, so 117 and 5 mean June 2017. The EXIF text
    // names no time zone; it is taken as local time, and -1 lets mktime work out daylight saving.
    local.tm_year = 117, local.tm_mon = 5, local.tm_mday = 15, local.tm_hour = 10, local.tm_isdst = -1;
    ASSERT_TRUE(reader.date());
    EXPECT_EQ(reader.date()->timeIntervalSince1970(), double(std::mktime(&local)));
    EXPECT_EQ(reader.fileSize(), fs::file_size(path));
    EXPECT_TRUE(reader.modificationDate());

    // An unparsable date stays empty rather than falling back to the creation date.
    VXExifReader bad(writeJpegWithExif(tmp / "bad.jpg", 1, "15.06.2017 10:00"));
    EXPECT_FALSE(bad.date());
    EXPECT_EQ(bad.width(), 40.0);
}

TEST(ExifReader, ExceptionalExtensionsTakeTheSizeQuery) {
    EXPECT_TRUE(VXExifReader::isExceptionalFileExtension("KDC"));
    EXPECT_TRUE(VXExifReader::isExceptionalFileExtension("mef"));
    EXPECT_FALSE(VXExifReader::isExceptionalFileExtension("jpg"));
    vxtest::TempDir tmp;
    const fs::path jpeg = writeJpegWithExif(tmp / "x.jpg", 1, "2017:06:15 10:00:00");
    // The bytes are those of the JPEG, so the extension alone sends the reader down the other
    // route.
    fs::copy_file(jpeg, tmp / "x.KDC");
    const std::string kdc = (tmp / "x.KDC").string();
    VXExifReader reader(kdc);
    // The expected sides come from the size query itself, so the test ties the two together
    // without fixing any number.
    const ns::Size query = VXImageUtils::sizeForImageWithPath(kdc);
    EXPECT_EQ(reader.width(), query.width);
    EXPECT_EQ(reader.height(), query.height);
}

}  // namespace
