/*
 * Checks the conversions between float RGB image data and packed bitmaps, the two stored picture
 * formats, the service that migrates the older one, and the size checks on image files. Two
 * helpers supply the input: one makes typed pixel data, the other the raw bytes of an old picture
 * file with a payload length of its own. Results are compared byte for byte where the packing is
 * exact. Tests that write to disk work in a temporary folder, and the start-up test also points
 * the user data folder there before it asks for a context.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <Platform/ImageIO/ImageDestination.h>

#include <vexa/color/ColorTransform.h>
#include <vexa/core/VexaContext.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImageData/ImageData.h>

#include "support/TestData.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileManager.h"
#include "VXCore/Common/VXCoreHelpers.h"
#include "VXCore/ImageProcessing/VXVexaHelper.h"
#include "VXCore/ImageProcessing/VXVexaService.h"
#include <vexa/core/VexaContext.h>

namespace {

namespace fs = std::filesystem;
using Data = vexa::_ImageData<vexa::PixelRGB<float>>;

// The values are copied as one flat run of floats, red, green and blue for each pixel. The copy
// runs to the end of the list, so a caller must not give more than w * h * 3 values.
std::shared_ptr<Data> pixels(int w, int h, std::initializer_list<float> values, vexa::ImageDataColorProfileType type) {
    auto d = std::make_shared<Data>(vexa::Size(w, h), type);
    std::copy(values.begin(), values.end(), reinterpret_cast<float*>(d->data()));
    return d;
}

// Builds an eight-byte header, width then height as 32-bit integers in the machine's byte order,
// followed by floats counting 0.0, 0.1, 0.2 and so on. The payload length is independent of the
// size so that mismatched files can be made; a matching one is w * h * 12 bytes.
std::vector<uint8_t> oldFile(int32_t w, int32_t h, size_t payload) {
    std::vector<uint8_t> bytes(8 + payload);
    std::memcpy(bytes.data(), &w, 4);
    std::memcpy(bytes.data() + 4, &h, 4);
    // The condition leaves out a last group of fewer than four bytes, so a write never passes the
    // end of the vector, and a payload of 0 writes nothing.
    for (size_t i = 0; i + 4 <= payload; i += 4) {
        const float v = float(i / 4) / 10.0f;
        std::memcpy(bytes.data() + 8 + i, &v, 4);
    }
    return bytes;
}

TEST(VexaHelper, ColourSpaceTables) {
    // Spaces 0 to 4 survive a trip through both tables: 2 gives profile 4, and 4 gives space 2
    // again. Values beyond them, here 5 and -1, end at profile 7.
    const std::pair<int64_t, int> toProfile[] = {{0, 2}, {1, 0}, {2, 4}, {3, 3}, {4, 6}, {5, 7}, {-1, 7}};
    for (auto [space, profile] : toProfile)
        EXPECT_EQ(VXVexaHelper::colorProfileTypeForColorSpace(VXImageColorSpace(space)), profile) << space;
    // This direction loses information, because profiles 1, 2, 5, 7 and the unknown -3 all give
    // space 0. Profile 1 therefore comes back as 2 after a round trip.
    const std::pair<int, int64_t> toSpace[] = {{0, 1}, {1, 0}, {2, 0}, {3, 3}, {4, 2}, {5, 0}, {6, 4}, {7, 0}, {-3, 0}};
    for (auto [profile, space] : toSpace)
        EXPECT_EQ(VXVexaHelper::colorSpaceForColorProfileType(vexa::ImageDataColorProfileType(profile)), space) << profile;
    EXPECT_TRUE(VXVexaHelper::cgColorSpaceForVXImageColorSpace(VXImageColorSpaceAdobeRGB));
    // Here an unknown value gives an empty result, where the tables above fall back to a default.
    EXPECT_FALSE(VXVexaHelper::cgColorSpaceForVXImageColorSpace(VXImageColorSpace(9)));
}

TEST(VexaHelper, EightAndSixteenBitLayouts) {
    const auto one = pixels(1, 1, {0.25f, 0.5f, 1.0f}, vexa::ImageDataColorProfileType_sRGB);
    const imageio::ImageRef wide = VXVexaHelper::createCGImageWith(one, VXImageColorSpaceNone, 16);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->bitmapInfo(), 4101u);
    // Four channels of 16 bits make 64, although the source has only three; the fourth is filled
    // in by the conversion.
    EXPECT_EQ(wide->bitsPerPixel, 64u);
    EXPECT_EQ(wide->bytesPerRow, 8u);
    // Each channel is stored low byte first. 0.25 * 65535 is 16383.75, cut to 0x3FFF and stored as
    // FF 3F; 0.5 gives 0x7FFF, 1.0 gives 0xFFFF, and the added fourth channel is full.
    EXPECT_EQ(wide->pixels, (std::vector<uint8_t>{0xFF, 0x3F, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_FALSE(wide->iccProfile.empty());

    // The values sit on the edges of the 8-bit packing: 0.5 * 255 is 127.5 and becomes 127, 0.999
    // gives 254.7 and becomes 254, 1.5 is held at 255 and -0.2 at 0.
    const auto two = pixels(2, 1, {0.5f, 1.0f, 0.0f, 1.5f, -0.2f, 0.999f}, vexa::ImageDataColorProfileType_sRGB);
    const imageio::ImageRef narrow = VXVexaHelper::createCGImageWith(two, VXImageColorSpaceNone, 8);
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->bitmapInfo(), 5u);
    EXPECT_EQ(narrow->bytesPerRow, 8u);
    // Truncated, not rounded; out-of-range values saturate instead of wrapping.
    EXPECT_EQ(narrow->pixels, (std::vector<uint8_t>{127, 255, 0, 255, 255, 0, 254, 255}));
    const imageio::ImageRef half = VXVexaHelper::createCGImageWith(two, VXImageColorSpaceNone, 16);
    // The two bytes are copied out because a byte vector should not be read through a uint16_t
    // pointer. 0.5 * 65535 is 32767.5, so rounding up would show here as 32768.
    uint16_t first;
    std::memcpy(&first, half->pixels.data(), 2);
    EXPECT_EQ(first, 32767);

    // An unsupported depth, absent image data and a profile that cannot be embedded all answer
    // with an empty reference, so callers have to test the result before using it.
    EXPECT_FALSE(VXVexaHelper::createCGImageWith(one, VXImageColorSpaceNone, 32));
    EXPECT_FALSE(VXVexaHelper::createCGImageWith(nullptr));
    // Linear data has no profile to carry.
    EXPECT_FALSE(VXVexaHelper::createCGImageWith(pixels(1, 1, {0, 0, 0}, vexa::ImageDataColorProfileType_LinearSRGB)));
}

TEST(VexaHelper, ColourTransformOnlyWhenTheProfileDiffers) {
    // When source and target profiles agree the floats are only scaled: 0.2 gives 51, 0.5 gives
    // 127 and 0.8 gives 204. The exact bytes matter, since truncation would turn a tiny error from
    // a needless transform into a value one lower.
    const auto srgb = pixels(2, 1, {0.2f, 0.5f, 0.8f, 0.0f, 1.0f, 0.0f}, vexa::ImageDataColorProfileType_sRGB);
    const imageio::ImageRef same = VXVexaHelper::createCGImageWith(srgb, VXImageColorSpaceSRGB, 8);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->pixels, (std::vector<uint8_t>{51, 127, 204, 255, 0, 255, 0, 255}));
    const imageio::ImageRef adobe = VXVexaHelper::createCGImageWith(srgb, VXImageColorSpaceAdobeRGB, 8);
    ASSERT_TRUE(adobe);
    // Pixels and embedded profile must change together. Converted values under the old profile, or
    // old values under the new one, would display as wrong colours.
    EXPECT_NE(adobe->pixels, same->pixels);
    EXPECT_NE(adobe->iccProfile, same->iccProfile);
    // Pure sRGB green lies inside Adobe RGB: red and blue above zero, green below full.
    EXPECT_GT(adobe->pixels[4], 0);
    // Each pixel takes four bytes, so indexes 4 and 5 are the red and green of the second pixel,
    // the pure green one.
    EXPECT_LT(adobe->pixels[5], 255);
    // The source is left as it was.
    EXPECT_EQ(reinterpret_cast<const float*>(srgb->data())[0], 0.2f);
}

// A working-space picture of several conversion bands (and an odd width) comes out as the
// whole picture converted at once, clamped and packed, at both depths; the converted image data
// of the canvas is that conversion unclamped.
TEST(VexaHelper, BandedConversionGivesTheWholeConversionsValues) {
    const int w = 37, h = 600;
    auto data = std::make_shared<Data>(vexa::Size(w, h), vexa::ImageDataColorProfileType_KelvraRGB);
    float* v = reinterpret_cast<float*>(data->data());
    // 713, the remainder of 7919 by 1201, is the step between neighbouring floats, and no two of
    // the 600 rows are alike, so a band written to the wrong place shows up. The largest product
    // is about 527 million, which fits an int. Values above 1.0 give the clamping something to do.
    for (int i = 0; i < w * h * 3; ++i) v[i] = float((i * 7919) % 1201) / 1000.0f;  // 0 to 1.2
    // This single call over the full picture is the reference that the banded results are held
    // against.
    Data whole(vexa::Size(w, h), vexa::ImageDataColorProfileType_sRGB);
    ASSERT_TRUE(vexa::colorTransformIpp(data->data(), whole.data(), vexa::ImageDataColorProfileType_KelvraRGB,
                                        vexa::ImageDataColorProfileType_sRGB, vexa::ImageDataType_RGB, vexa::Size(w, h)));
    const vexa::ImageDataPtr converted = VXVexaHelper::convertedImageData(data, VXImageColorSpaceSRGB);
    ASSERT_TRUE(converted);
    // The comparison is bit for bit, so splitting the picture into bands may not change even the
    // last digit of a float.
    EXPECT_EQ(std::memcmp(converted->data(), whole.data(), size_t(w) * h * sizeof(vexa::PixelRGB<float>)), 0);
    // An empty result here means that no conversion was needed, so a caller goes on with the data
    // it already has.
    EXPECT_FALSE(VXVexaHelper::convertedImageData(converted, VXImageColorSpaceSRGB));  // already sRGB
    // Clamping has to wait until the comparison above, which expects values outside 0 to 1 to be
    // kept.
    whole.clamp();
    const auto clamped = std::make_shared<Data>(whole);
    for (const int depth : {8, 16}) {
        SCOPED_TRACE(depth);
        // This call converts and packs the working-space data, while the next one gets data
        // already in sRGB and only packs it. Equal pixels therefore show that conversion, clamping
        // and packing work together across the bands.
        const imageio::ImageRef banded = VXVexaHelper::createCGImageWith(data, VXImageColorSpaceSRGB, depth);
        const imageio::ImageRef once = VXVexaHelper::createCGImageWith(clamped, VXImageColorSpaceSRGB, depth);
        ASSERT_TRUE(banded && once);
        EXPECT_EQ(banded->pixels, once->pixels);
        EXPECT_EQ(banded->iccProfile, once->iccProfile);
    }
}

TEST(VexaHelper, MaskPreviews) {
    // With no mask the size argument decides the picture, and every pixel is opaque red. Two
    // pixels of four floats make the 32 bytes of a row.
    const imageio::ImageRef red = VXVexaHelper::createCGImageWithMaskData(nullptr, ns::Size{2, 1});
    ASSERT_TRUE(red);
    EXPECT_EQ(red->bitmapInfo(), 8449u);
    EXPECT_EQ(red->bytesPerRow, 32u);
    const float* p = reinterpret_cast<const float*>(red->pixels.data());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(p[i * 4 + 0], 1.0f);
        EXPECT_EQ(p[i * 4 + 1], 0.0f);
        EXPECT_EQ(p[i * 4 + 3], 1.0f);
    }
    auto mask = std::make_shared<vexa::_ImageData<float>>(vexa::Size(3, 1), vexa::ImageDataColorProfileType_Mask);
    mask->data()[0] = 0.0f, mask->data()[1] = 0.25f, mask->data()[2] = 1.0f;
    // Once there is a mask its own size counts: the result is 3 wide although 100 by 100 is
    // passed.
    const imageio::ImageRef m = VXVexaHelper::createCGImageWithMaskData(mask, ns::Size{100, 100});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->width, 3u);
    const float* q = reinterpret_cast<const float*>(m->pixels.data());
    // Indexes 4 and 7 are the first and fourth channels of the middle pixel. Both carry the mask
    // value 0.25, so the fourth channel follows the mask as well as the colour.
    EXPECT_EQ(q[4], 0.25f);
    EXPECT_EQ(q[7], 0.25f);
    EXPECT_FALSE(VXVexaHelper::createCGImageWithMaskData(nullptr, ns::Size{0, 5}));
}

TEST(VexaHelper, OldImageFilesAreReadOnlyWhenTheyHoldExactlyTheirPicture) {
    // Two pixels of three floats need 2 * 1 * 12 = 24 bytes, exactly the payload given.
    const auto image = VXVexaHelper::vexaImagePtrFromVexaimagedata(oldFile(2, 1, 24));
    ASSERT_TRUE(image);
    const auto data = image->imageData(vexa::Size(), vexa::Rect(), true);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->width(), 2);
    EXPECT_EQ(data->colorProfileType(), vexa::ImageDataColorProfileType_KelvraRGB);
    // Float number 5 is the blue of the second pixel, written by the helper as 5 / 10.
    EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(data->data())[5], 0.5f);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Some cases fail on one point only. With -2 the payload would fit a width of 2, and with a
    // height of 0 the empty payload matches the computed size. 65536 * 65536 is 2 to the power 32,
    // which wraps to 0 in 32 bits and would then agree with an empty payload. Three bytes cannot
    // hold the header.
    const Case refused[] = {
        {"longer than its picture", oldFile(2, 1, 36)},
        {"shorter than its picture", oldFile(2, 1, 12)},
        {"negative width", oldFile(-2, 1, 24)},
        {"zero height", oldFile(2, 0, 0)},
        {"sizes whose product overflows", oldFile(65536, 65536, 0)},
        {"no header", {1, 2, 3}},
    };
    for (const Case& c : refused) EXPECT_FALSE(VXVexaHelper::vexaImagePtrFromVexaimagedata(c.bytes)) << c.what;
}

TEST(VexaHelper, CompressedBlobsRoundTrip) {
    // Six pixels of 12 bytes make 72, and the 18 floats run from 0.0 to 1.7.
    const auto image = VXVexaHelper::vexaImagePtrFromVexaimagedata(oldFile(3, 2, 72));
    const std::vector<uint8_t> blob = VXVexaHelper::compressedImageDataForImage(image);
    ASSERT_FALSE(blob.empty());
    const auto back = VXVexaHelper::vexaImagePtrFromVexacompressedimagedata(blob);
    ASSERT_TRUE(back);
    const auto a = image->imageData(vexa::Size(), vexa::Rect(), true);
    const auto b = back->imageData(vexa::Size(), vexa::Rect(), true);
    // Width and height are settled before the loop, which reads 3 * 2 * 3 = 18 floats from both
    // pictures.
    ASSERT_EQ(b->width(), 3);
    ASSERT_EQ(b->height(), 2);
    // The blob keeps every value, those above 1 included.
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(reinterpret_cast<const float*>(b->data())[i], reinterpret_cast<const float*>(a->data())[i]);
    EXPECT_FALSE(VXVexaHelper::vexaImagePtrFromVexacompressedimagedata({1, 2, 3, 4, 5}));
    // With no image the answer is an empty vector, the same sign of failure that the assertion on
    // the blob above looks for.
    EXPECT_TRUE(VXVexaHelper::compressedImageDataForImage(nullptr).empty());
}

TEST(VexaService, MigratesOldFilesBesideThemselves) {
    vxtest::TempDir tmp;
    const fs::path old = tmp / "old.vexaimagedata";
    const auto bytes = oldFile(2, 2, 48);
    // The stream is a temporary, so it is flushed and closed at the end of the statement, before
    // the service opens the file.
    std::ofstream(old, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const auto name = VXVexaService::compressVexaimagedataAtPath(old.string());
    ASSERT_TRUE(name);
    EXPECT_EQ(fs::path(*name).extension(), ".vexacompressedimagedata");
    EXPECT_TRUE(fs::exists(tmp / *name));
    // Migration adds a file and leaves the old one in place.
    EXPECT_TRUE(fs::exists(old));
    const auto written = ns::FileManager::defaultManager().contentsAtPath((tmp / *name).string());
    ASSERT_TRUE(written);
    EXPECT_TRUE(VXVexaHelper::vexaImagePtrFromVexacompressedimagedata(*written));

    // A file longer than its picture, and a missing one, write nothing.
    const auto longer = oldFile(2, 2, 60);
    std::ofstream(tmp / "long.vexaimagedata", std::ios::binary)
        .write(reinterpret_cast<const char*>(longer.data()), std::streamsize(longer.size()));
    EXPECT_FALSE(VXVexaService::compressVexaimagedataAtPath((tmp / "long.vexaimagedata").string()));
    EXPECT_FALSE(VXVexaService::compressVexaimagedataAtPath((tmp / "missing.vexaimagedata").string()));
    // Three entries are expected: the old file, its compressed form and the overlong file. A
    // partly written result of a refused migration would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 3);
}

TEST(VexaService, ContextsEffectTypesAndTint) {
    // The first name contains both the fourth and the fifth, yet it gives 1, not 3 or 2. A name
    // that matches nothing gives 1 too.
    const std::pair<const char*, vexa::ApplicationContext> names[] = {
        {"Velmora2018 Brightsy", vexa::ApplicationContext(1)}, {"Something", vexa::ApplicationContext(1)},
        {"Brightsy CorvaneHDR2018", vexa::ApplicationContext(0)}, {"Velmora", vexa::ApplicationContext(3)},
        {"Brightsy", vexa::ApplicationContext(2)}};
    for (auto [name, context] : names) EXPECT_EQ(vexa::applicationContextForName(name), context) << name;
    EXPECT_EQ(VXVexaService::applicationContext(), vexa::ApplicationContext(0));

    EXPECT_EQ(VXVexaService::effectIdForEffectType(1), "VEXALensCorrectionEffect");
    EXPECT_EQ(VXVexaService::effectIdForEffectType(2), "VEXATextureOverlayEffect");
    EXPECT_EQ(VXVexaService::effectIdForEffectType(3), "VEXARawDevelopCommonEffectID");
    // Types just outside 1 to 3 give an empty string, not an error.
    EXPECT_EQ(VXVexaService::effectIdForEffectType(0), "");
    EXPECT_EQ(VXVexaService::effectIdForEffectType(4), "");
    for (bool forward : {true, false}) EXPECT_EQ(VXVexaService::percentsTint(-37.5f, forward), -37.5f);
}

TEST(VexaService, StartUpContextFolders) {
    vxtest::TempDir tmp;
    // The variable has to be set before the context is built, because the base path and the
    // external profiles folder are derived from it. The last argument replaces a value that is
    // already there.
    setenv("XDG_DATA_HOME", tmp.path().c_str(), 1);
    const vexa::SVexaContext context = VXVexaService::vexaContextWithResourcePath((tmp / "res").string());
    const fs::path base = tmp / "Quarnel Software/CorvaneHDR2018";
    EXPECT_EQ(context.basePath, base.string());
    // Building the context also creates this folder along with the parents it needs.
    EXPECT_TRUE(fs::is_directory(base / "Logs"));
    EXPECT_EQ(context.resourcePath, (tmp / "res").string());
    EXPECT_EQ(context.cameraProfilesPaths.profilesListFile, (tmp / "res/CamerasProfiles.plist").string());
    EXPECT_EQ(context.cameraProfilesPaths.internalProfilesFolder, (tmp / "res/CameraProfiles").string());
    EXPECT_EQ(context.cameraProfilesPaths.externalProfilesFolder, (tmp / "Adobe/CameraRaw/CameraProfiles").string());
    EXPECT_EQ(context.applicationContext, vexa::ApplicationContext(0));
    // Without a path the resources are looked for inside the main bundle.
    const vexa::SVexaContext bundled = VXVexaService::vexaContextWithResourcePath(std::nullopt);
    EXPECT_EQ(bundled.resourcePath, ns::Bundle::mainBundle().bundlePath() + "/Contents/Resources");

    // This call makes the context global. It must equal the one built above from the same path, so
    // building a context twice gives the same values.
    VXVexaService::vexaInitWithResourcePath((tmp / "res").string());
    ASSERT_TRUE(vexa::getVexaContext());
    EXPECT_EQ(*vexa::getVexaContext(), context);
}

TEST(CoreHelpers, SizeChecksAndTags) {
    vxtest::TempDir tmp;
    // Writes a flat grey image of three bytes per pixel with no padding between rows, and returns
    // its path only after the destination has been finalized, so that the checks can read it.
    auto write = [&](const char* name, size_t w, size_t h) {
        auto image = std::make_shared<imageio::Image>();
        image->width = w, image->height = h, image->bytesPerRow = w * 3;
        image->pixels.assign(w * h * 3, 90);
        auto destination = imageio::ImageDestination::createWithPath((tmp / name).string(), "public.tiff", 1);
        destination->addImage(image);
        EXPECT_TRUE(destination->finalize());
        return (tmp / name).string();
    };
    // The sizes lie around a minimum of 50 on each side. The second file has more pixels than the
    // first, 9800 against 2500, but fails because one side is 49.
    const std::string a = write("a.tif", 50, 50), b = write("b.tif", 49, 200), c = write("c.tif", 50, 50),
                      d = write("d.tif", 50, 49);
    EXPECT_TRUE(VXCoreHelpers::validateMinSizeForImagePath(a));
    EXPECT_FALSE(VXCoreHelpers::validateMinSizeForImagePath(b));
    EXPECT_FALSE(VXCoreHelpers::validateMinSizeForImagePath((tmp / "missing.tif").string()));
    EXPECT_TRUE(VXCoreHelpers::validateSizeForImagePaths({}));
    // A single file passes here although it is below the minimum, because this check only compares
    // the sizes in the list with each other. An empty list passes for the same reason.
    EXPECT_TRUE(VXCoreHelpers::validateSizeForImagePaths({b}));
    EXPECT_TRUE(VXCoreHelpers::validateSizeForImagePaths({a, c}));
    EXPECT_FALSE(VXCoreHelpers::validateSizeForImagePaths({a, c, d}));
    EXPECT_EQ(VXCoreHelpers::layerTagForLayerType(3), "3");
}

}  // namespace
