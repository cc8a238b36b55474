/*
 * Checks how camera metadata reaches QuarnelExifData and how files are classed as raw. The fill
 * tests build Exiv2 tag sets in memory and look at the converted record, including the values that
 * mean "unset". The file tests write images, add tags through the fixtures, and read them back
 * through createImageMetadata, getExif or isRawImage. Console output is captured where a message
 * is part of the result or would clutter the run.
 */
#include <cmath>
#include <fstream>
#include <random>

#include <gtest/gtest.h>
#include <exiv2/exiv2.hpp>
#include <Magick++.h>

#include <vexa/io/ExifReader.h>
#include <vexa/utils/Files/FileUtils.h>

#include "IoFixtures.h"
#include "support/TestData.h"

using namespace vexa;

namespace {

// Tags to set and the record expected from them. Unset is -1 for the f-number and ISO, 0 for focal
// lengths, and -999 for the bias, where a negative number is a valid reading.
struct ExifCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> tags;
    float fNumber, iso, minFocal, maxFocal, exposureBias;
};

// An APEX aperture of 4 means f/2^(4/2), which is f/4, and a direct FNumber takes precedence over
// it. LensSpecification supplies the focal range 24 to 70, but its 28/10 and 4/1 are lens limits
// and must not fill fNumber.
const ExifCase kExifCases[] = {
    {"ApexApertureWithoutFNumber", {{"Exif.Photo.ApertureValue", "4/1"}}, 4.0f, -1, 0, 0, -999},
    {"FNumberWinsOverApex", {{"Exif.Photo.ApertureValue", "4/1"}, {"Exif.Photo.FNumber", "28/10"}}, 2.8f, -1, 0, 0, -999},
    {"ZeroDenominatorLeavesUnset", {{"Exif.Photo.FNumber", "28/0"}}, -1, -1, 0, 0, -999},
    {"ImageGroupFallback", {{"Exif.Image.ISOSpeedRatings", "400"}}, -1, 400, 0, 0, -999},
    {"LensSpecificationAndBias",
     {{"Exif.Photo.LensSpecification", "24/1 70/1 28/10 4/1"}, {"Exif.Photo.ExposureBiasValue", "-2/3"}},
     -1, -1, 24, 70, -0.6666667f},
};

class ExifFill : public ::testing::TestWithParam<ExifCase> {};

TEST_P(ExifFill, FillsRecordFromTags) {
    const ExifCase& c = GetParam();
    Exiv2::ExifData exif;
    for (const auto& [key, value] : c.tags) exif[key] = value;
    const QuarnelExifData e = fillQuarnelExifFromExiv(exif);
    EXPECT_NEAR(e.fNumber, c.fNumber, 1e-5);
    EXPECT_EQ(e.isoSpeed, c.iso);
    // None of the cases sets an exposure time, so the shutter speed must keep its unset value.
    EXPECT_EQ(e.shutterSpeed, -1);
    EXPECT_EQ(e.minFocalLen, c.minFocal);
    EXPECT_EQ(e.maxFocalLen, c.maxFocal);
    EXPECT_NEAR(e.exposureBias, c.exposureBias, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExifFill, ::testing::ValuesIn(kExifCases),
                         [](const auto& i) { return std::string(i.param.name); });

// A plain TEST can share the ExifFill name because the parameterised tests are registered under
// Cases/ExifFill.
TEST(ExifFill, MakeModelAndBitsPerSample) {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Apple";
    exif["Exif.Image.Model"] = "iPhone";
    exif["Exif.Image.UniqueCameraModel"] = "Apple iPhone 12";
    // The cast makes Exiv2 store an unsigned short, the type a camera file uses for this tag.
    exif["Exif.Image.BitsPerSample"] = uint16_t(8);
    exif["Exif.Photo.FocalLengthIn35mmFilm"] = uint16_t(26);
    const QuarnelExifData e = fillQuarnelExifFromExiv(exif);
    EXPECT_EQ(e.cameraName, "Apple");
    EXPECT_TRUE(e.isAppleCamera);
    EXPECT_EQ(e.cameraModel, "Apple iPhone 12");  // the unique model, not the model tag
    EXPECT_EQ(e.bitsPerSample, 8);
    EXPECT_EQ(e.focalLen35mm, 26);
}

TEST(XmpFill, RationalsTextLensAndEmptyValues) {
    Exiv2::XmpData xmp;
    xmp["Xmp.exif.FNumber"] = "28/10";
    xmp["Xmp.exifEX.FocalLengthIn35mmFilm"] = "35";
    xmp["Xmp.exif.ExposureTime"] = "";
    xmp["Xmp.exifEX.LensMake"] = "Zeiss";
    xmp["Xmp.exifEX.LensModel"] = "Planar";
    const QuarnelExifData e = fillQuarnelExifFromExivXmp(xmp);
    EXPECT_NEAR(e.fNumber, 2.8f, 1e-6);
    EXPECT_EQ(e.focalLen35mm, 35);
    EXPECT_EQ(e.shutterSpeed, -1);
    EXPECT_EQ(e.lensMaker, "Zeiss");
    EXPECT_EQ(e.lensModel, "Planar");
    // The lens maker must not end up as the camera maker when the XMP names just the lens.
    EXPECT_TRUE(e.cameraName.empty());
    EXPECT_EQ(e.minFocalLen, 0);
}

TEST(CreateImageMetadata, FromFilesWithExifXmpOrNothing) {
    vxtest::TempDir dir;
    const std::string withExif = dir / "exif.JPG", withXmp = dir / "xmp.jpg", plain = dir / "plain.jpg";
    for (const auto& p : {withExif, withXmp, plain}) iofix::writeFile(p, iofix::encodeJpeg(16, 8));
    iofix::setExif(withExif, {{"Exif.Photo.ExposureTime", "1/30"}, {"Exif.Image.Make", "NIKON"}});
    iofix::setXmp(withXmp, {{"Xmp.exif.FNumber", "28/10"}});

    auto m = createImageMetadata(withExif);
    ASSERT_TRUE(m);
    EXPECT_NEAR(m->exif.shutterSpeed, 1.0f / 30, 1e-7);
    EXPECT_EQ(m->exif.cameraName, "NIKON");
    // The file is named exif.JPG, so this also shows that the extension is stored in lower case.
    EXPECT_EQ(m->exif.extension, "jpg");
    EXPECT_FALSE(m->exif.isRaw);
    ASSERT_TRUE(m->exifData);
    EXPECT_FALSE(m->exifData->empty());

    m = createImageMetadata(withXmp);
    ASSERT_TRUE(m);
    EXPECT_NEAR(m->exif.fNumber, 2.8f, 1e-6);
    EXPECT_TRUE(m->exif.cameraName.empty());

    m = createImageMetadata(plain);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->exif.fNumber, -1);
    // A readable file without tags still gets a record with unset values and a non-null, empty tag
    // set. Null metadata is kept for a file that cannot be read, as below.
    EXPECT_TRUE(m->exifData && m->exifData->empty());

    // Both streams are captured to show that the failure is reported on stderr, with the file
    // name, and that stdout stays empty.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(createImageMetadata(dir / "missing.jpg"));
    EXPECT_TRUE(testing::internal::GetCapturedStdout().empty());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("missing.jpg"), std::string::npos);
}

TEST(GetExif, PngWithoutExifGivesEmptySetAndBadFileGivesNull) {
    vxtest::TempDir dir;
    const std::string png = dir / "a.png", junk = dir / "junk.jpg";
    Magick::Image img(Magick::Geometry(4, 4), Magick::Color("red"));
    img.write(png);
    iofix::writeFile(junk, {1, 2, 3, 4, 5});
    testing::internal::CaptureStderr();
    auto tags = getExif(png);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(": No Exif data found in the file"), std::string::npos);
    ASSERT_TRUE(tags);
    EXPECT_TRUE(tags->empty());
    // Fetching the captured text ended the first capture, so a second one is started for the junk
    // file.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(getExif(junk));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("vexa::getExif"), std::string::npos);
}

struct KindCase {
    const char* name;
    const char* file;
    const char* model;  // written into a TIFF's EXIF; null: no EXIF
    bool tiffContent;   // a real TIFF, else random bytes
    bool raw;
};

// HEIC counts as raw here. For TIFF the extension is not enough: the EXIF model decides, and a
// known model inside a longer string is sufficient, as in "Kodak EOSDCS1B v2". A TIFF without a
// model, or random bytes under that name, is not raw.
const KindCase kKindCases[] = {
    {"HeicByExtension", "a.HEIC", nullptr, false, true},
    {"Cr2UpperCase", "b.CR2", nullptr, false, true},
    {"Jpeg", "c.jpg", nullptr, false, false},
    {"NoExtension", "noext", nullptr, false, false},
    {"TiffFromRawCamera", "d.tif", "Canon EOS-1Ds", true, true},
    {"TiffModelFragment", "e.TIFF", "Kodak EOSDCS1B v2", true, true},
    {"TiffOtherCamera", "f.tif", "NIKON D800", true, false},
    {"TiffWithoutExif", "g.tif", nullptr, true, false},
    {"RandomBytesNamedTif", "h.tif", nullptr, false, false},
};

class FileKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(FileKind, RawByExtensionAndContent) {
    const KindCase& c = GetParam();
    vxtest::TempDir dir;
    const std::string path = dir / c.file;
    if (c.tiffContent) {
        Magick::Image img(Magick::Geometry(4, 4), Magick::Color("blue"));
        // Sets the format explicitly, so the content is TIFF whatever the case or spelling of the
        // extension.
        img.magick("TIFF");
        img.write(path);
        if (c.model) iofix::setExif(path, {{"Exif.Image.Model", c.model}});
    } else {
        // The fixed seed gives the same bytes on every run, so a failure can be repeated.
        std::mt19937 rng(7);
        std::vector<uint8_t> bytes(256);
        for (auto& b : bytes) b = uint8_t(rng());
        iofix::writeFile(path, bytes);
    }
    // Keeps messages from the readers out of the test log. The captured text is dropped, and the
    // result is checked after both captures have ended.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool raw = ExifReader::isRawImage(path);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(raw, c.raw);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileKind, ::testing::ValuesIn(kKindCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(FileKind, ExtensionSetsAndAppleMake) {
    // Pins the size of the set: adding or removing a raw format means changing this number too.
    EXPECT_EQ(supportedRAWFormats().size(), 28u);
    EXPECT_TRUE(supportedRAWFormats().count("heic"));
    EXPECT_EQ(supportedJPGFormats(), (std::set<std::string>{"jpg", "jpeg"}));
    EXPECT_EQ(supportedTIFFFormats(), (std::set<std::string>{"tif", "tiff"}));
    EXPECT_TRUE(IsIphoneImage("Apple"));
    EXPECT_TRUE(IsIphoneImage("APPLE"));
    // The make is compared as a whole and without regard to case, so a longer name does not match.
    EXPECT_FALSE(IsIphoneImage("Apple Inc."));
    EXPECT_EQ(getFileExtension("/a.b/c.JPeG"), "jpeg");
    // The dot in the directory name must not be taken for the start of an extension.
    EXPECT_EQ(getFileExtension("/a.b/c"), "");
}

TEST(ExifPrint, OneAlignedLinePerTag) {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Canon";
    testing::internal::CaptureStdout();
    printExiv2ExifData(exif);
    const std::string out = testing::internal::GetCapturedStdout();
    // The key is padded to 44 columns, here 15 letters and 29 spaces. The count is 6 because an
    // Ascii value includes its terminating zero after the five letters of Canon.
    EXPECT_EQ(out, std::string("Exif.Image.Make") + std::string(44 - 15, ' ') + " 0x010f Ascii       6  Canon\n");
}

TEST(RealPhotos, BracketExposureTimes) {
    VX_REQUIRE_TESTDATA(path, "brackets-ghost-people/IMG_0959.JPG");
    auto m = createImageMetadata(path.string());
    ASSERT_TRUE(m);
    // An unset shutter speed or f-number is -1, so a value above 0 shows that the tag was really
    // read.
    EXPECT_GT(m->exif.shutterSpeed, 0.0f);
    EXPECT_LE(m->exif.shutterSpeed, 1.0f);
    EXPECT_GT(m->exif.fNumber, 0.0f);
}

}  // namespace
