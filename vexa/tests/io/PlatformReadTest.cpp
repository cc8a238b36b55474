/*
 * Exercises the platform image readers at three levels: property dictionaries and camera lists,
 * bitmaps held in memory, and real files written to a temporary folder and read back. The small
 * helpers at the top build a bitmap with known pixels, fetch an embedded colour profile and reach
 * the decoded pixel data of an image. Larger helpers write a TIFF that cannot be decoded and a
 * HEIC with known halves and camera tags. A test writes its fixture first, then asks the helper
 * class, the old free functions or the shared ImageReader instance about it, and compares the
 * answers with values worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>
#include <tiffio.h>

#include <Platform/ImageIO/ColorSync.h>
#include <Platform/ImageIO/ImageSource.h>

#include <vexa/color/EmbeddedProfiles.h>
#include <vexa/io/ImageReader.h>
#include <vexa/io/imageio/CoreGraphicsHelpers.h>
#include <vexa/io/imageio/ImageReaderMac.h>
#include <vexa/io/imageio/ImageReaderObjCHelper.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/raw/RawAutoCorrection.h>

#include "IoFixtures.h"
#include "support/Capture.h"
#include "support/TestData.h"

namespace {

using imageio::Dictionary;
using imageio::Value;
using vexa::ImageReaderObjCHelper;
namespace key = imageio::key;

// A w x h 8-bit RGB bitmap whose pixels all differ: r = 10 x + 1, g = 10 y + 1, b = 7.
imageio::ImageRef bitmap(size_t w, size_t h, std::vector<uint8_t> icc = {}) {
    // Rows are packed without padding, so pixel (x, y) starts at byte y * bytesPerRow + 3 * x. The
    // channel values are cast to one byte: x = 25 still gives 251, but x = 26 would give 261 and
    // wrap to 5, so larger bitmaps lose the simple formula.
    auto image = std::make_shared<imageio::Image>();
    image->width = w;
    image->height = h;
    image->bitsPerComponent = 8;
    image->bitsPerPixel = 24;
    image->bytesPerRow = 3 * w;
    image->iccProfile = std::move(icc);
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            image->pixels.push_back(uint8_t(10 * x + 1));
            image->pixels.push_back(uint8_t(10 * y + 1));
            image->pixels.push_back(7);
        }
    return image;
}

// The lookup hands back a pointer and fills in the length; the bytes are copied into a vector so
// that the bitmap can own its profile.
std::vector<uint8_t> embedded(const char* name) {
    unsigned long size = 0;
    const unsigned char* p = vexa::find_embedded_ICCProfile(name, &size);
    return std::vector<uint8_t>(p, p + size);
}

// Both the image and its source are dereferenced here, so they must not be null; an ASSERT on the
// result checks the pixel data alone.
vexa::ImageDataPtrConst pixelsOf(const vexa::ImagePtr& image) { return image->imageSource()->getImageData(); }

// Exact float comparison is enough because both sides come from the same stored bytes through the
// same conversion, and differ just in where the pixel was put.
bool samePixel(const vexa::PixelRGB<float>& a, const vexa::PixelRGB<float>& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// Follows one set of properties through CreateCGImageFromSource into the technical info and then
// into the exif record, and ends with a source that has properties but no image.
TEST(PlatformProperties, CleanedPropertiesTechnicalInfoAndColourSpace) {
    Dictionary props;
    // The top-level orientation (6) and the TIFF one (8) differ on purpose, so the result shows
    // which of the two was used.
    props.set(key::Orientation, 6);
    props.set(key::Depth, 8);
    Dictionary tiff;
    tiff.set(key::TIFFOrientation, 8);
    tiff.set(key::TIFFMake, "Apple");
    props.set(key::TIFFDictionary, tiff);
    Dictionary exif;
    // A zero f-number counts as missing, which makes the reader fall back to the aperture value:
    // sqrt(2)^4 = 4.
    exif.set(key::ExifFNumber, 0);
    exif.set(key::ExifApertureValue, 4);
    // Two speeds are given so that the expected 200 shows the first entry is not the one taken.
    exif.set(key::ExifISOSpeedRatings, Value::Array{100, 200});
    exif.set(key::ExifExposureBiasValue, 1);
    props.set(key::ExifDictionary, exif);
    const auto source = imageio::ImageSource::createWithImage(bitmap(4, 3, embedded("ProPhoto.icc")), props, "public.jpeg");

    imageio::ImageRef image;
    VXExifData info;
    int orientation = 0, depth = 0;
    std::optional<Dictionary> out;
    std::string type;
    ImageReaderColorSpace space = ImageReaderColorSpace_Other;
    CreateCGImageFromSource(source, &image, &info, &orientation, &depth, &out, &type, &space);
    ASSERT_TRUE(image);
    EXPECT_EQ(orientation, 8);  // the TIFF entry wins
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->contains(key::Orientation));
    EXPECT_FALSE(out->dictionary(key::TIFFDictionary)->contains(key::TIFFOrientation));
    // The software tag was not among the input properties; it is added while the dictionary is
    // being cleaned.
    EXPECT_EQ(out->dictionary(key::TIFFDictionary)->find(key::TIFFSoftware)->string(), "Velmora");
    EXPECT_EQ(depth, 8);
    EXPECT_EQ(type, "public.jpeg");
    EXPECT_EQ(space, ImageReaderColorSpace_ProPhoto);
    EXPECT_FLOAT_EQ(info.fNumber, 4.0f);  // sqrt(2)^4
    EXPECT_FLOAT_EQ(info.isoSpeed, 200.0f);
    EXPECT_TRUE(info.isAppleCamera);
    EXPECT_EQ(info.imageType, "public.jpeg");

    const vexa::QuarnelExifData record = vexa::quarnelExifDataFromTechnicalInfo(info);
    // The exposure bias of 1 set in the dictionary is expected in ev, while exposureBias is
    // expected to hold -999.
    EXPECT_FLOAT_EQ(record.ev, 1.0f);
    EXPECT_FLOAT_EQ(record.exposureBias, -999.0f);
    EXPECT_TRUE(record.developed);
    EXPECT_EQ(record.extension, "public.jpeg");

    // ExtractProperties drops both orientations too; a missing TIFF dictionary is added.
    Dictionary bare;
    bare.set(key::Orientation, 3);
    const auto plain = ExtractProperties(imageio::ImageSource::createWithImage(bitmap(2, 2), bare, "public.png"));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->contains(key::Orientation));
    EXPECT_TRUE(plain->dictionary(key::TIFFDictionary));

    // A source that decodes to nothing.
    CreateCGImageFromSource(imageio::ImageSource::createWithImage(nullptr, props, "public.jpeg"), &image, nullptr,
                            &orientation, &depth, &out, nullptr, &space);
    // The variables still hold the results of the first call, so these checks also show that a
    // failed decode overwrites them: the image becomes null, the orientation -1 and the dictionary
    // empty. The depth is still reported as 8.
    EXPECT_FALSE(image);
    EXPECT_EQ(orientation, -1);
    EXPECT_EQ(depth, 8);
    EXPECT_FALSE(out);
}

TEST(PlatformProperties, ColourSpaceClassesAndBuiltInSpaces) {
    // The word is found in the middle of the text and in capitals, so matching neither depends on
    // case nor needs the description to start with the name. A description that fits no class,
    // such as Display P3, gives Other.
    EXPECT_EQ(colorSpaceOfDescription("Pro PROPHOTO rgb"), ImageReaderColorSpace_ProPhoto);
    EXPECT_EQ(colorSpaceOfDescription("sRGB IEC61966-2.1"), ImageReaderColorSpace_sRGB);
    EXPECT_EQ(colorSpaceOfDescription("Adobe RGB (1998)"), ImageReaderColorSpace_AdobeRGB);
    EXPECT_EQ(colorSpaceOfDescription("Display P3"), ImageReaderColorSpace_Other);
    // Goes through the description stored in a real profile, which ties the text matching to what
    // the profile reader returns.
    EXPECT_EQ(colorSpaceOfDescription(imageio::profileDescription(imageio::sRGBProfile())), ImageReaderColorSpace_sRGB);

    for (auto type : {vexa::ImageDataColorProfileType_sRGB, vexa::ImageDataColorProfileType_KelvraRGB,
                      vexa::ImageDataColorProfileType_ProPhoto, vexa::ImageDataColorProfileType_AdobeRGB,
                      vexa::ImageDataColorProfileType_DCIP3})
        EXPECT_TRUE(createColorSpace(type)) << int(type);
    imageio::ColorSpaceRef none;
    // The call runs inside the capture because an unsupported type is reported on standard error
    // as well as by a null result. The whole message is compared, including its newline, so
    // changing its wording means changing this test.
    const std::string err = vxtest::stderrOf([&] { none = createColorSpace(vexa::ImageDataColorProfileType_LinearSRGB); });
    EXPECT_FALSE(none);
    EXPECT_EQ(err, "CGColorSpaceRef createColorSpace(vexa::ImageDataColorProfileType) Unknown color space!\n");
}

TEST(PlatformProperties, TechnicalInfoFromDictionary) {
    // A null dictionary is valid input and yields the defaults: 6500 for the temperature, zero for
    // the f-number and false for the flags.
    const VXExifData empty = ImageReaderObjCHelper::makeTechnnicalInfoFromDictionary(nullptr);
    EXPECT_EQ(empty.temperature, 6500.0f);
    EXPECT_EQ(empty.fNumber, 0.0f);
    EXPECT_FALSE(empty.whiteIsZero || empty.isRaw || empty.isAppleCamera);

    Dictionary props, exif, aux, tiff;
    // No f-number is present and the aperture value is 0. Put through the formula that would give
    // sqrt(2)^0 = 1, but the expected result is 0, so a zero aperture value is treated as absent
    // too.
    exif.set(key::ExifApertureValue, 0);
    exif.set(key::ExifExposureTime, 0.008);
    // Three numbers for a four-entry field: the fourth must stay 0 and the shorter array must not
    // be rejected.
    aux.set(key::ExifAuxLensInfo, Value::Array{24, 70, 2.8});
    tiff.set(key::TIFFMake, "APPLE");  // not the exact word
    // In TIFF a photometric interpretation of 0 means that white is stored as zero, which is what
    // sets whiteIsZero.
    tiff.set(key::TIFFPhotometricInterpretation, 0);
    props.set(key::ExifDictionary, exif);
    props.set(key::ExifAuxDictionary, aux);
    props.set(key::TIFFDictionary, tiff);
    const VXExifData info = ImageReaderObjCHelper::makeTechnnicalInfoFromDictionary(&props);
    EXPECT_EQ(info.fNumber, 0.0f);
    EXPECT_FLOAT_EQ(info.exposureTime, 0.008f);
    EXPECT_EQ(info.lensSpecification[1], 70.0f);
    EXPECT_FLOAT_EQ(info.lensSpecification[2], 2.8f);
    EXPECT_EQ(info.lensSpecification[3], 0.0f);
    EXPECT_FALSE(info.isAppleCamera);
    EXPECT_TRUE(info.whiteIsZero);
}

TEST(PlatformRouting, RawListsAndTheDngTest) {
    EXPECT_TRUE(ImageReaderObjCHelper::isLibrawSkippedCamera("E-M1"));
    // Names are compared as they stand, without trimming. The bare four-letter name and the same
    // name padded to 16 characters both match, while a single trailing space does not.
    EXPECT_TRUE(ImageReaderObjCHelper::isLibrawSkippedCamera("E-M1" + std::string(12, ' ')));
    EXPECT_FALSE(ImageReaderObjCHelper::isLibrawSkippedCamera("E-M1 "));
    EXPECT_TRUE(ImageReaderObjCHelper::isLibrawSkippedCamera("FinePix S5Pro  "));
    EXPECT_TRUE(ImageReaderObjCHelper::isLibrawForcedCamera("FinePix HS50EXR"));
    EXPECT_TRUE(ImageReaderObjCHelper::isLibrawSkippedFormat("crw"));
    // The exact sizes pin the lists: adding or removing a format means updating these numbers. The
    // exceptional list keeps a duplicate, x3f, so its 29 entries are not 29 different formats.
    EXPECT_EQ(ImageReaderObjCHelper::librawSupportedImageTypes().size(), 28u);
    const auto exceptional = ImageReaderObjCHelper::exceptionalImageTypes();
    EXPECT_EQ(exceptional.size(), 29u);
    EXPECT_EQ(std::count(exceptional.begin(), exceptional.end(), "x3f"), 2);

    Dictionary props, tiff;
    tiff.set(key::TIFFModel, "FinePix HS50EXR");
    props.set(key::TIFFDictionary, tiff);
    EXPECT_TRUE(ImageReaderObjCHelper::isLibrawForcedCameraForImageProperties(&props));
    EXPECT_FALSE(ImageReaderObjCHelper::isLibrawSkippedCameraForImageProperties(&props));
    // Without properties there is no model to look up, and the answer is false rather than an
    // error.
    EXPECT_FALSE(ImageReaderObjCHelper::isLibrawForcedCameraForImageProperties(nullptr));

    auto withVersion = [](Value::Array version) {
        Dictionary p, dng;
        dng.set(key::DNGBackwardVersion, std::move(version));
        p.set(key::DNGDictionary, dng);
        return p;
    };
    // The version must be exactly the two numbers 1 and 4. The four-number form {1, 4, 0, 0} is
    // not accepted, nor is {1, 3}, nor properties that have no DNG dictionary at all.
    const Dictionary v14 = withVersion({1, 4}), v1400 = withVersion({1, 4, 0, 0}), v13 = withVersion({1, 3});
    EXPECT_TRUE(ImageReaderObjCHelper::isDng14(&v14));
    EXPECT_FALSE(ImageReaderObjCHelper::isDng14(&v1400));
    EXPECT_FALSE(ImageReaderObjCHelper::isDng14(&v13));
    EXPECT_FALSE(ImageReaderObjCHelper::isDng14(&props));
}

TEST(PlatformRouting, CanOpenDecidesRawsWithoutDecoding) {
    vxtest::TempDir dir;
    const std::string iiq = (dir / "phase.iiq").string(), txt = (dir / "notes.png").string();
    // Both files hold the same meaningless bytes, so the different answers below can come only
    // from their names: the raw extension is accepted as it is, whereas the PNG has to decode.
    iofix::writeFile(iiq, std::vector<uint8_t>(4096, 0x5a));  // nothing decodes this
    iofix::writeFile(txt, std::vector<uint8_t>(4096, 0x5a));
    EXPECT_TRUE(ImageReaderObjCHelper::canOpenImageAtURL(iiq));
    vexa::ImagePtr none;
    // 4 is the code readOld gives when nothing could be read; a missing file gets the same one.
    EXPECT_EQ(vexa::readOld(iiq, none), 4);  // answered without a decode, yet nothing decodes it
    EXPECT_FALSE(ImageReaderObjCHelper::canOpenImageAtURL(txt));
    EXPECT_FALSE(ImageReaderObjCHelper::canOpenImageAtURL((dir / "missing.jpg").string()));
    const std::string jpg = (dir / "a.jpg").string();
    iofix::writeFile(jpg, iofix::encodeJpeg(8, 6));
    EXPECT_TRUE(ImageReaderObjCHelper::canOpenImageAtURL(jpg));
}

// A TIFF whose strip no decoder knows (compression 34892): its tags read, its pixels do not.
void writeUndecodableTiff(const std::string& path, const char* model) {
    // ASSERT_TRUE returns from this helper alone, which is why it must be void; the calling test
    // carries on afterwards.
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 4);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, 34892);
    TIFFSetField(t, TIFFTAG_MODEL, model);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4);
    unsigned char junk[48] = {1, 2, 3};
    // The raw write stores the bytes untouched, so libtiff needs no encoder for the compression
    // value. The 48 bytes are what a 4 x 4 RGB strip would take uncompressed (4 * 4 * 3).
    TIFFWriteRawStrip(t, 0, junk, sizeof junk);
    TIFFClose(t);
}

TEST(PlatformRouting, ForcedAndSkippedCamerasDecideWithoutOrWithADecode) {
    vxtest::TempDir dir;
    const std::string forced = (dir / "forced.raf").string(), skipped = (dir / "skipped.orf").string(),
                      plain = (dir / "plain.raf").string();
    writeUndecodableTiff(forced, "FinePix HS50EXR");
    writeUndecodableTiff(skipped, "E-M1");
    writeUndecodableTiff(plain, "X-T1");
    std::string err;
    // Each flag starts at the opposite of its expected value, so a call that never ran cannot pass
    // for a right answer. The captured error text is not checked.
    bool f = false, s = true, p = false;
    err = vxtest::stderrOf([&] {
        f = ImageReaderObjCHelper::canOpenImageAtURL(forced);
        s = ImageReaderObjCHelper::canOpenImageAtURL(skipped);
        p = ImageReaderObjCHelper::canOpenImageAtURL(plain);
    });
    EXPECT_TRUE(f);   // forced: no decode
    EXPECT_FALSE(s);  // skipped: the decode test, which fails
    EXPECT_TRUE(p);   // a raw of another camera: no decode
}

TEST(PlatformBitmaps, OrientationsFollowTheTable) {
    const size_t w = 3, h = 2;
    const auto image = bitmap(w, h);
    // The reference for the comparisons below: the same bitmap converted without a turn, so colour
    // conversion cancels out and just the position is tested.
    const auto upright = pixelsOf(ImageReaderObjCHelper::extractBitmap(image, 1, VXExifData()));
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->colorProfileType(), vexa::ImageDataColorProfileType_KelvraRGB);
    // Where stored pixel (x, y) shows for each orientation.
    auto destination = [&](int o, int x, int y) -> std::pair<int, int> {
        // W and H are the stored sizes, not the turned ones. For orientation 6 in this 3 x 2
        // bitmap, stored pixel (2, 0) moves to (2 - 1 - 0, 2) = (1, 2), the bottom right corner of
        // the 2 x 3 result.
        const int W = int(w), H = int(h);
        switch (o) {
            case 2: return {W - 1 - x, y};
            case 3: return {W - 1 - x, H - 1 - y};
            case 4: return {x, H - 1 - y};
            case 5: return {y, x};
            case 6: return {H - 1 - y, x};
            case 7: return {H - 1 - y, W - 1 - x};
            case 8: return {y, W - 1 - x};
            default: return {x, y};
        }
    };
    // 0 and 9 lie outside the defined range of 1 to 8 and must behave like 1, the default case of
    // the table.
    for (int o : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
        const auto turned = pixelsOf(ImageReaderObjCHelper::extractBitmap(image, o, VXExifData()));
        ASSERT_TRUE(turned);
        // Orientations 5 to 8 exchange width and height. The bitmap is not square, so a missing
        // exchange shows up in the width.
        const bool swap = o >= 5 && o <= 8;
        EXPECT_EQ(turned->width(), swap ? int(h) : int(w)) << o;
        for (int y = 0; y < int(h); ++y)
            for (int x = 0; x < int(w); ++x) {
                const auto [dx, dy] = destination(o, x, y);
                EXPECT_TRUE(samePixel(turned->at(dx, dy), upright->at(x, y))) << "orientation " << o << " at " << x << "," << y;
            }
    }

    VXExifData inverted;
    // Inversion happens on the converted values between 0 and 1, so each channel becomes one minus
    // its upright value.
    inverted.whiteIsZero = true;
    const auto negative = pixelsOf(ImageReaderObjCHelper::extractBitmap(image, 1, inverted));
    EXPECT_FLOAT_EQ(negative->at(2, 1).g, 1.0f - upright->at(2, 1).g);

    // Even a default-constructed VXExifData must lead to a record marked as DNG, with an auto
    // correction of brightness 1 and an exposure bias of -999.
    const vexa::ImagePtr result = ImageReaderObjCHelper::extractBitmap(image, 6, VXExifData());
    const vexa::QuarnelExifData& record = result->imageSource()->metadata()->exif;
    EXPECT_TRUE(record.isDng);
    ASSERT_TRUE(record.rawAutoCorrection);
    EXPECT_EQ(record.rawAutoCorrection->brightness, 1.0f);
    EXPECT_EQ(record.exposureBias, -999.0f);

    // Works on a copy so that the shared RGB bitmap stays intact. Depth, row length and the 24
    // bytes of pixels (4 * 3 * 2) agree with each other, which leaves the CMYK colour model as the
    // reason for the null results.
    auto cmyk = std::make_shared<imageio::Image>(*image);
    cmyk->colorModel = imageio::ColorModel::CMYK;
    cmyk->bitsPerPixel = 32;
    cmyk->bytesPerRow = 4 * w;
    cmyk->pixels.assign(4 * w * h, 0);
    EXPECT_FALSE(ImageReaderObjCHelper::extractBitmap(cmyk, 1, VXExifData()));
    EXPECT_FALSE(ImageReaderObjCHelper::getImageData(cmyk));
}

TEST(PlatformBitmaps, GreyAndSixteenBitBitmapsReachTheWorkingSpace) {
    auto grey = std::make_shared<imageio::Image>();
    grey->width = 2;
    grey->height = 1;
    grey->bitsPerComponent = 16;
    grey->bitsPerPixel = 16;
    grey->bytesPerRow = 4;
    grey->colorModel = imageio::ColorModel::Monochrome;
    // Black and full white have equal high and low bytes, so the samples mean the same in either
    // byte order.
    const uint16_t samples[2] = {0, 65535};
    grey->pixels.resize(4);
    std::memcpy(grey->pixels.data(), samples, 4);
    const auto data = ImageReaderObjCHelper::getImageData(grey);
    ASSERT_TRUE(data);
    EXPECT_NEAR(data->at(0, 0).r, 0.0f, 1e-3);
    EXPECT_NEAR(data->at(1, 0).g, 1.0f, 2e-3);
    // Red and blue must agree as well: a grey sample has to stay neutral in the working space.
    EXPECT_NEAR(data->at(1, 0).r, data->at(1, 0).b, 2e-3);
}

// A HEIC written with libheif: the pixels rotated by the container (90 degrees clockwise to
// display) and an EXIF block that also says 6, as cameras write them.
void writeHeic(const std::string& path, int w, int h, bool rotated) {
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    ASSERT_EQ(heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder).code, heif_error_Ok);
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_image* img = nullptr;
    heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &img);
    heif_image_add_plane(img, heif_channel_interleaved, w, h, 8);
    int stride = 0;
    // The plane's rows may be padded, so pixels are addressed through the stride libheif returns
    // and not through 3 * w.
    uint8_t* p = heif_image_get_plane(img, heif_channel_interleaved, &stride);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = p + y * stride + 3 * x;
            const bool left = x < w / 2;  // the stored left half is red, the right half blue
            q[0] = left ? 230 : 20;
            q[1] = 20;
            q[2] = left ? 20 : 230;
        }
    heif_encoding_options* options = heif_encoding_options_alloc();
    // The turn is recorded in the container and, below, in the EXIF block as well. A reader that
    // applied both would turn the picture twice.
    if (rotated) options->image_orientation = heif_orientation_rotate_90_cw;
    heif_image_handle* handle = nullptr;
    ASSERT_EQ(heif_context_encode_image(ctx, img, encoder, options, &handle).code, heif_error_Ok);
    heif_encoding_options_free(options);

    Exiv2::ExifData exif;
    exif["Exif.Image.Orientation"] = uint16_t(rotated ? 6 : 1);
    exif["Exif.Image.Make"] = "Apple";
    exif["Exif.Image.Model"] = "iPhone";
    exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(400);
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(18, 10);
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    // The EXIF block is attached to an encoded image, so this has to follow the encode that fills
    // the handle and come before the file is written.
    ASSERT_EQ(heif_context_add_exif_metadata(ctx, handle, blob.data(), int(blob.size())).code, heif_error_Ok);
    ASSERT_EQ(heif_context_write_to_file(ctx, path.c_str()).code, heif_error_Ok);
    heif_image_handle_release(handle);
    heif_image_release(img);
    heif_encoder_release(encoder);
    heif_context_free(ctx);
}

TEST(PlatformHeic, OpensUprightOnceWithItsCameraRecord) {
    vxtest::TempDir dir;
    const std::string path = (dir / "photo.HEIC").string();
    writeHeic(path, 64, 32, true);
    vexa::ImageReader* reader = vexa::ImageReader::instance();
    // An empty size and a flag of 0 ask for a plain open, which is expected to return the picture
    // at its full size.
    const vexa::ImageReaderResult r = reader->open(path, vexa::Size(), vexa::ImageReaderOpenFlag(0), nullptr);
    ASSERT_EQ(r.error, vexa::NoError);
    ASSERT_TRUE(r.image);
    const auto data = pixelsOf(r.image);
    ASSERT_EQ(data->width(), 32);  // turned once: 64 x 32 stored, 32 x 64 shown
    ASSERT_EQ(data->height(), 64);
    EXPECT_EQ(data->colorProfileType(), vexa::ImageDataColorProfileType_KelvraRGB);
    // A clockwise turn puts the stored left (red) half on top.
    EXPECT_GT(data->at(16, 8).r, data->at(16, 8).b);
    // Rows 8 and 56 lie well inside the two 32-row halves, away from the edge at row 32 where
    // lossy compression can mix the colours. Comparing red with blue, not with exact values,
    // allows for the loss elsewhere.
    EXPECT_LT(data->at(16, 56).r, data->at(16, 56).b);

    const vexa::QuarnelExifData& record = r.image->imageSource()->metadata()->exif;
    EXPECT_EQ(record.isoSpeed, 400.0f);
    // 1/125 s is 0.008, and the f-number 18/10 is 1.8.
    EXPECT_FLOAT_EQ(record.shutterSpeed, 0.008f);
    EXPECT_FLOAT_EQ(record.fNumber, 1.8f);
    EXPECT_TRUE(record.isAppleCamera);
    // Despite its name, extension holds the type identifier of the image and not the file's
    // suffix.
    EXPECT_EQ(record.extension, "public.heic");
    EXPECT_TRUE(record.developed);
    EXPECT_FALSE(record.isRaw);

    // The size query reports the picture as shown, 32 x 64, in agreement with the full decode.
    EXPECT_EQ(reader->getImageSize(path), vexa::Size(32, 64));
    EXPECT_EQ(reader->getColorDepth(path), 8);
}

TEST(PlatformHeic, ThumbnailKeepsTheLongestSideAndBadFilesFail) {
    vxtest::TempDir dir;
    const std::string path = (dir / "wide.heic").string();
    writeHeic(path, 600, 400, false);
    // 600 x 400 fits 300 x 200 exactly, so both sides halve.
    const auto thumb = vexa::ImageReader::instance()->getThumbnail(path, vexa::Size(300, 200), nullptr, nullptr);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width(), 300);
    EXPECT_EQ(thumb->height(), 200);

    const std::vector<uint8_t> bytes = iofix::readFile(path);
    const std::string truncated = (dir / "cut.heic").string(), empty = (dir / "empty.heic").string(),
                      text = (dir / "text.heic").string();
    // The first third keeps the start of a real HEIC, which tests a damaged file next to an empty
    // one and one that is plain text.
    iofix::writeFile(truncated, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() / 3)));
    iofix::writeFile(empty, {});
    iofix::writeFile(text, std::vector<uint8_t>(2000, 'x'));
    for (const std::string& bad : {truncated, empty, text}) {
        vexa::ImageReaderResult r;
        // The capture keeps the decoders' complaints out of the test output; its text is ignored
        // because the error code and the null image are what count.
        vxtest::stderrOf([&] { r = vexa::ImageReader::instance()->open(bad, vexa::Size(), vexa::ImageReaderOpenFlag(0), nullptr); });
        EXPECT_EQ(r.error, vexa::ReadFailed) << bad;
        EXPECT_FALSE(r.image);
        EXPECT_FALSE(vexa::ImageReader::instance()->getThumbnail(bad, vexa::Size(300, 200), nullptr, nullptr));
    }
}

TEST(PlatformHeic, FileBytesOpenToo) {
    vxtest::TempDir dir;
    const std::string path = (dir / "bytes.heic").string();
    writeHeic(path, 64, 32, true);
    // Bytes come without a file name, so the type has to be found from the content, and the
    // container's turn still has to be applied: 64 x 32 becomes 32 x 64.
    const vexa::ImagePtr image = ImageReaderObjCHelper::extractFromData(iofix::readFile(path));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), vexa::Size(32, 64));
    EXPECT_FALSE(ImageReaderObjCHelper::extractFromData(std::vector<uint8_t>(100, 1)));
}

TEST(PlatformReading, JpegWithOrientationAndSizeQueries) {
    vxtest::TempDir dir;
    const std::string path = (dir / "portrait.jpg").string();
    iofix::writeFile(path, iofix::encodeJpeg(40, 30));
    // Repeats the f-number fallback with tags from a real file: 0/1 counts as missing, so an
    // aperture value of 4 gives f/4.
    iofix::setExif(path, {{"Exif.Image.Orientation", "8"}, {"Exif.Photo.FNumber", "0/1"}, {"Exif.Photo.ApertureValue", "4/1"}});
    EXPECT_EQ(ImageReaderObjCHelper::getImageSize(path), vexa::Size(30, 40));
    EXPECT_EQ(ImageReaderObjCHelper::getColorDepthAtURL(path), 8);
    int code = -1;
    vexa::ImagePtr image;
    code = vexa::readOld(path, image);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(image->size(), vexa::Size(30, 40));
    EXPECT_FLOAT_EQ(image->imageSource()->metadata()->exif.fNumber, 4.0f);
    EXPECT_EQ(image->imageSource()->metadata()->exif.extension, "public.jpeg");
    // image still holds the portrait at this point, so the null check shows that a failed read
    // clears the caller's pointer.
    EXPECT_EQ(vexa::readOld((dir / "missing.jpg").string(), image), 4);
    EXPECT_FALSE(image);
    // The longest side of the requested box, 20, becomes the longest side of the thumbnail. The 30
    // x 40 picture is halved to a height of 20; fitting it inside the 20 x 10 box would give a
    // height of 10.
    EXPECT_EQ(vexa::getThumbnailOld(path, vexa::Size(20, 10))->height(), 20);
    EXPECT_FALSE(isShiftPressed());
}

TEST(PlatformReading, WhiteIsZeroTiffShowsTheRightWayRound) {
    vxtest::TempDir dir;
    const std::string path = (dir / "negative.tif").string();
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    uint8_t row[4] = {0, 0, 255, 255};  // stored 0 is white
    ASSERT_EQ(TIFFWriteScanline(tif, row, 0, 0), 1);
    // Closing writes the tags to disk, so it has to come before the read.
    TIFFClose(tif);

    vexa::ImagePtr image;
    ASSERT_EQ(vexa::readOld(path, image), 0);
    const auto data = pixelsOf(image);
    // Stored 0 must come out near 1 and stored 255 near 0. No inversion, or a second one on top of
    // the first, would swap the two ends and fail both checks.
    EXPECT_GT(data->at(0, 0).g, 0.95f);  // inverted once, not twice
    EXPECT_LT(data->at(3, 0).g, 0.05f);
}

}  // namespace
