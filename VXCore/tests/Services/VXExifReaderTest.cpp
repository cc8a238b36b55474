#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <Platform/ImageIO/ImageDestination.h>

#include <vexa/image/io/ImageReader.h>

#include "support/TestData.h"
#include "VXCore/ImageProcessing/VXImageReader.h"
#include "VXCore/Services/VXExifReader.h"
#include "VXCore/Utils/VXImageUtils.h"

namespace {

namespace fs = std::filesystem;

void put16(std::string& s, uint16_t v) { s += char(v & 0xFF), s += char(v >> 8); }
void put32(std::string& s, uint32_t v) { put16(s, uint16_t(v & 0xFFFF)), put16(s, uint16_t(v >> 16)); }
void entry(std::string& s, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    put16(s, tag), put16(s, type), put32(s, count), put32(s, value);
}

// A little-endian EXIF block: orientation in IFD 0; ISO speed, digitised date and owner name
// in the EXIF IFD.
std::string exifBlock(uint16_t orientation, const std::string& digitized) {
    std::string t = "II*";
    t += '\0';
    put32(t, 8);
    put16(t, 2);                                   // IFD 0 at 8: 2 entries, 30 bytes
    entry(t, 0x0112, 3, 1, orientation);
    entry(t, 0x8769, 4, 1, 38);                    // EXIF IFD
    put32(t, 0);
    const uint32_t data = 38 + 2 + 3 * 12 + 4;     // after the EXIF IFD
    put16(t, 3);
    entry(t, 0x8827, 3, 1, 400);
    entry(t, 0x9004, 2, 20, data);
    entry(t, 0xA430, 2, 6, data + 20);
    put32(t, 0);
    t += digitized.substr(0, 19);
    t.resize(data + 19, ' ');
    t += '\0';
    t += "Owner";
    t += '\0';
    return "Exif" + std::string(2, '\0') + t;
}

// A 40 × 20 JPEG carrying the EXIF block.
std::string writeJpegWithExif(const fs::path& path, uint16_t orientation, const std::string& digitized) {
    auto image = std::make_shared<imageio::Image>();
    image->width = 40;
    image->height = 20;
    image->bytesPerRow = 120;
    image->pixels.assign(120 * 20, 100);
    const std::string plain = (path.string() + ".plain.jpg");
    auto destination = imageio::ImageDestination::createWithPath(plain, "public.jpeg", 1);
    destination->addImage(image);
    EXPECT_TRUE(destination->finalize());
    std::ifstream in(plain, std::ios::binary);
    std::string jpeg((std::istreambuf_iterator<char>(in)), {});
    const std::string block = exifBlock(orientation, digitized);
    std::string app1 = "\xFF\xE1";
    app1 += char((block.size() + 2) >> 8), app1 += char((block.size() + 2) & 0xFF);
    std::ofstream(path, std::ios::binary) << jpeg.substr(0, 2) << app1 << block << jpeg.substr(2);
    return path.string();
}

TEST(ImageReader, ReadsPassTheFlagsOfSwitchesAndArguments) {
    vxtest::TempDir tmp;
    const std::string path = (tmp / "any.jpg").string();
    std::ofstream(path) << "x";
    static std::atomic<uint32_t> seen{0};
    vexa::ImageReader::setDecoder([](const std::string&, vexa::ImageReaderOpenFlag flags, const std::shared_ptr<bool>&) {
        seen = uint32_t(flags);
        return vexa::ImageReaderResult{};
    });
    VXImageReader& reader = VXImageReader::sharedReader();
    EXPECT_FALSE(reader.readImageWithPath(path));
    EXPECT_EQ(seen.load(), 0xE7Eu);
    reader.setUseNewOpenMethod(false);
    reader.setFineDenoise(false);
    reader.readImageWithPath(path, false, false);
    EXPECT_EQ(seen.load(), 0x81Eu);
    // The properties stand in only for the arguments a shorter call leaves out.
    reader.setFastRawPreview(false);
    reader.readImageWithPath(path, true, false);
    EXPECT_EQ(seen.load(), 0x85Eu);
    reader.readImageWithPath(path);
    EXPECT_EQ(seen.load(), 0x85Eu);
    reader.setApplyRawDevelop(false);
    reader.readImageWithPath(path, true);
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
    EXPECT_EQ(reader.orientation(), 6.0);
    EXPECT_EQ(reader.width(), 20.0);
    EXPECT_EQ(reader.height(), 40.0);
    EXPECT_EQ(reader.isoSpeed(), 400.0);
    EXPECT_EQ(reader.cameraName(), "Owner");
    EXPECT_FALSE(reader.fNumber());
    EXPECT_FALSE(reader.bps());
    std::tm local{};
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
    fs::copy_file(jpeg, tmp / "x.KDC");
    const std::string kdc = (tmp / "x.KDC").string();
    VXExifReader reader(kdc);
    const ns::Size query = VXImageUtils::sizeForImageWithPath(kdc);
    EXPECT_EQ(reader.width(), query.width);
    EXPECT_EQ(reader.height(), query.height);
}

}  // namespace
