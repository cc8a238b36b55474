#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <Platform/DNG/DngCameraProfile.h>
#include <Platform/DNG/DngInfo.h>
#include <vexa/io/DngReader.h>
#include <vexa/io/ImageReader.h>
#include <vexa/camera_profiles/DngCameraProfiles.h>

#include "IoFixtures.h"
#include "support/Capture.h"
#include "support/TestData.h"

using namespace vexa;
namespace fs = std::filesystem;

namespace {

std::string write(const vxtest::TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir / name;
    iofix::writeFile(path, bytes);
    return path;
}

size_t filesIn(const fs::path& folder) {
    return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

constexpr const char* kOrient6 = "raw-synth/grbg-orient6-realestate/2_grbg_orient6.dng";
constexpr const char* kStLouis0 = "raw-synth/stlouis-bayer/0_StLouisArchMultExpEV-4.72.dng";

}  // namespace

TEST(DngKind, ByExtensionOnly) {
    const struct {
        const char* path;
        bool dng;
    } cases[] = {{"photo.DNG", true}, {"/a/b/photo.dng", true}, {"photo.dngx", false}, {"photo", false},
                 {"photo.dn", false}, {"dng", false}, {"x.tif", false}};
    for (const auto& c : cases) EXPECT_EQ(isDNG(c.path), c.dng) << c.path;
    EXPECT_TRUE(ImageReader::instance()->isDngImageFile("a.Dng"));
}

TEST(DngTags, ReadsVersionProfileCropAndMask) {
    iofix::MiniDng shape;
    shape.crop = {2, 1, 12, 9};
    shape.mask.assign(16 * 12, 255);
    shape.mask[5] = 0;
    const std::vector<uint8_t> bytes = shape.build();
    dng::DngInfo info;
    std::string error;
    ASSERT_TRUE(dng::readDngInfo(bytes.data(), bytes.size(), info, error)) << error;
    EXPECT_TRUE(info.isValidDng());
    EXPECT_TRUE(info.atLeast14());
    EXPECT_EQ(info.rawWidth, 16u);
    EXPECT_EQ(info.rawHeight, 12u);
    ASSERT_TRUE(info.hasProfile);
    EXPECT_EQ(info.profile.colorMatrix1.rows(), 3);
    EXPECT_NEAR(info.profile.colorMatrix1(1, 1), 1.2, 1e-9);
    EXPECT_EQ(info.profile.calibrationIlluminant2, 21u);
    EXPECT_EQ(info.profile.uniqueCameraModel, "Test Camera");
    ASSERT_EQ(info.asShotNeutral.size(), 3u);
    EXPECT_NEAR(info.asShotNeutral[2], 0.6, 1e-9);
    int64_t l, t, r, b;
    info.defaultCropArea(l, t, r, b);
    EXPECT_EQ(l, 2);
    EXPECT_EQ(t, 1);
    EXPECT_EQ(r, 14);
    EXPECT_EQ(b, 10);
    std::vector<uint8_t> mask;
    ASSERT_TRUE(dng::readTransparencyMask(bytes.data(), bytes.size(), info, mask, error)) << error;
    EXPECT_EQ(mask, shape.mask);
    EXPECT_EQ(info.baselineExposure, 0.0);  // absent
}

// The baseline exposure a DNG asks for; a value no camera writes counts as none.
TEST(DngTags, BaselineExposure) {
    for (const auto& [written, read] : {std::pair{0.75, 0.75}, {-1.5, -1.5}, {40.0, 0.0}}) {
        iofix::MiniDng shape;
        shape.baselineExposure = written;
        const std::vector<uint8_t> bytes = shape.build();
        dng::DngInfo info;
        std::string error;
        ASSERT_TRUE(dng::readDngInfo(bytes.data(), bytes.size(), info, error)) << error;
        EXPECT_NEAR(info.baselineExposure, read, 1e-6) << written;
    }
    vxtest::TempDir dir;
    iofix::MiniDng shape;
    shape.baselineExposure = 0.75;
    EXPECT_NEAR(vexa::baselineExposureForDngAtPath(write(dir, "b.dng", shape.build())), 0.75f, 1e-6f);
    EXPECT_EQ(vexa::baselineExposureForDngAtPath(write(dir, "plain.dng", iofix::MiniDng{}.build())), 0.0f);
}

TEST(DngTags, BadBytesAreRefusedWithoutReadingOutside) {
    const std::vector<uint8_t> good = iofix::MiniDng{}.build();
    dng::DngInfo info;
    std::string error;
    // Every truncation and a few overwritten header bytes: an answer, never a crash.
    for (size_t n = 0; n < good.size(); n += 97) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
        if (dng::readDngInfo(cut.data(), cut.size(), info, error)) {
            std::vector<uint8_t> mask;
            (void)dng::readTransparencyMask(cut.data(), cut.size(), info, mask, error);
        }
    }
    std::vector<uint8_t> junk = good;
    junk[7] = 0x7f;  // first directory far past the end
    EXPECT_FALSE(dng::readDngInfo(junk.data(), junk.size(), info, error));
    EXPECT_FALSE(dng::readDngInfo(nullptr, 0, info, error));
}

TEST(DngQueries, FilesThatAreNoDngGiveEmptyAnswersQuietly) {
    vxtest::TempDir dir;
    iofix::MiniDng plain;
    plain.dngVersion = false;
    const std::string tif = write(dir, "plain.tif", plain.build());
    const std::string jpg = write(dir, "photo.jpg", iofix::encodeJpeg(8, 8));
    for (const std::string& path : {tif, jpg}) {
        const std::string err = vxtest::stderrOf([&] {
            EXPECT_EQ(cropRectForDngAtPath(path), Rect()) << path;
            EXPECT_FALSE(dcpDataProfileForDngAtPath(path)) << path;
        });
        EXPECT_EQ(err, "") << path;
    }
    std::string err = vxtest::stderrOf([&] {
        auto [code, data, metadata] = dngImageRead(tif);
        EXPECT_EQ(code, UnsupportedFile);
        EXPECT_FALSE(data);
        EXPECT_FALSE(metadata);
    });
    EXPECT_NE(err.find("DNG Error: Bad Format"), std::string::npos) << err;
    EXPECT_THROW(cropRectForDngAtPath(dir / "missing.dng"), dng::Exception);
    EXPECT_THROW(dcpDataProfileForDngAtPath(dir / "missing.dng"), dng::Exception);
    EXPECT_EQ(dngImageGetSize(tif), Size());
}

TEST(DngQueries, DefaultCropAndSize) {
    vxtest::TempDir dir;
    iofix::MiniDng shape;
    shape.width = 40;
    shape.height = 30;
    shape.crop = {8, 6, 24.4, 17.6};
    shape.orientation = 6;
    const std::string path = write(dir, "crop.dng", shape.build());
    EXPECT_EQ(cropRectForDngAtPath(path), Rect(8, 6, 24, 18));
    EXPECT_EQ(dngImageGetSize(path), Size(30, 40));  // the stored sides exchanged for orientation 6
    shape.crop.clear();
    shape.orientation = 1;
    const std::string whole = write(dir, "whole.dng", shape.build());
    EXPECT_EQ(cropRectForDngAtPath(whole), Rect(0, 0, 40, 30));
    EXPECT_EQ(dngImageGetSize(whole), Size(40, 30));
}

TEST(DngProfiles, WithoutProfileNothingIsExtracted) {
    vxtest::TempDir dir;
    iofix::MiniDng shape;
    shape.profile = false;
    const std::string path = write(dir, "bare.dng", shape.build());
    EXPECT_FALSE(dcpDataProfileForDngAtPath(path));
    const std::string out = dir / "bare.dcp";
    vxtest::stderrOf([&] { EXPECT_FALSE(extractDngCameraProfile(path, out)); });
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(filesIn(dir.path()), 1u);
    dng::DngInfo info;
    std::string error;
    ASSERT_TRUE(dng::readDngInfoFile(path, info, error));
    const auto metadata = imageMetadata(path, info);
    EXPECT_TRUE(metadata->exif.isDng);
    EXPECT_FALSE(metadata->exif.isRaw);
    EXPECT_FALSE(metadata->exif.dcpData);
}

TEST(DngProfiles, AsShotWhiteUnderTheEmbeddedProfile) {
    vxtest::TempDir dir;
    const struct {
        std::vector<double> neutral;
        bool profile;
    } cases[] = {{{0.5, 1.0, 0.6}, true}, {{0.0, 1.0, 0.6}, false}, {{}, false}, {{0.5, 1.0}, false}};
    for (const auto& c : cases) {
        iofix::MiniDng shape;
        shape.neutral = c.neutral;
        const std::string path = write(dir, "w.dng", shape.build());
        dng::DngInfo info;
        std::string error;
        ASSERT_TRUE(dng::readDngInfoFile(path, info, error));
        const auto metadata = imageMetadata(path, info);
        EXPECT_EQ(bool(metadata->exif.dcpData), c.profile) << c.neutral.size();
        if (c.profile) {
            EXPECT_GT(metadata->exif.WBTemperature, 2000.0f);
            EXPECT_LT(metadata->exif.WBTemperature, 25000.0f);
        } else {
            EXPECT_EQ(metadata->exif.WBTemperature, 6500.0f);  // the record's own white stays
        }
    }
}

TEST(DngProfiles, ExtractedProfileReadsBackAndFailuresLeaveNoFile) {
    vxtest::TempDir dir;
    const std::string path = write(dir, "p.dng", iofix::MiniDng{}.build());
    ASSERT_TRUE(dcpDataProfileForDngAtPath(path));
    const std::string out = dir / "p.dcp";
    ASSERT_TRUE(extractDngCameraProfile(path, out));
    dng::CameraProfile back;
    ASSERT_TRUE(back.parseFile(out));
    dng::DngInfo info;
    std::string error;
    ASSERT_TRUE(dng::readDngInfoFile(path, info, error));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(back.colorMatrix1(r, c), info.profile.colorMatrix1(r, c), 1e-6);
            EXPECT_NEAR(back.colorMatrix2(r, c), info.profile.colorMatrix2(r, c), 1e-6);
        }
    EXPECT_EQ(back.calibrationIlluminant1, 17u);
    EXPECT_EQ(back.name, "Embedded");
    EXPECT_EQ(back.uniqueCameraModel, "Test Camera");

    // A target that cannot be written: false, and neither it nor a temporary is left behind.
    const std::string blocker = write(dir, "file", {1, 2, 3});
    const size_t before = filesIn(dir.path());
    const std::string err = vxtest::stderrOf([&] { EXPECT_FALSE(extractDngCameraProfile(path, blocker + "/x.dcp")); });
    EXPECT_NE(err.find("DNG Error"), std::string::npos);
    EXPECT_EQ(filesIn(dir.path()), before);
    // A missing input reports the open failure and creates nothing.
    const std::string err2 =
        vxtest::stderrOf([&] { EXPECT_FALSE(extractDngCameraProfile(dir / "none.dng", dir / "none.dcp")); });
    EXPECT_NE(err2.find("bool vexa::extractDngCameraProfile(const std::string, const std::string) DNG Error: "),
              std::string::npos)
        << err2;
    EXPECT_FALSE(fs::exists(dir / "none.dcp"));
}

TEST(DngCropSearch, BandsAreBoundedByEveryRow) {
    // Fully opaque: the row scan stops one short of the right and bottom edges.
    std::vector<uint8_t> m(8 * 6, 255);
    EXPECT_EQ(findOpaqueCrop(m.data(), 8, 6), Rect(0, 0, 7, 5));
    // Transparent borders around an opaque block of columns 2..5 and rows 1..4.
    std::vector<uint8_t> framed(10 * 8, 0);
    for (int y = 1; y <= 4; ++y)
        for (int x = 2; x <= 5; ++x) framed[size_t(y) * 10 + x] = 255;
    const Rect f = findOpaqueCrop(framed.data(), 10, 8);
    EXPECT_EQ(f.y, 1);
    EXPECT_GE(f.x, 1);
    EXPECT_LE(f.x + f.width, 6);
    // A row in the middle of the band with a transparent notch on the right: a search that only
    // looks at the two bounding rows would take the notch into the rectangle.
    std::vector<uint8_t> notch(20 * 10, 255);
    for (int x = 6; x < 20; ++x) notch[size_t(5) * 20 + x] = 0;
    const Rect n = findOpaqueCrop(notch.data(), 20, 10);
    for (int y = n.y; y < n.y + n.height; ++y)
        for (int x = n.x + 1; x < n.x + n.width; ++x) EXPECT_EQ(notch[size_t(y) * 20 + x], 255) << x << "," << y;
    EXPECT_EQ(findOpaqueCrop(nullptr, 0, 0), Rect());
    std::vector<uint8_t> empty(16, 0);
    EXPECT_EQ(findOpaqueCrop(empty.data(), 4, 4), Rect());
}

TEST(DngRead, SyntheticRawsRenderUprightWithTheirCropAndProfile) {
    VX_REQUIRE_TESTDATA(orient6, kOrient6);
    EXPECT_EQ(dngImageGetSize(orient6), Size(1936, 1456));
    EXPECT_TRUE(isDNG_greater_equal_14(orient6));
    auto [code, data, metadata] = dngImageRead(orient6.string());
    ASSERT_EQ(code, NoError);
    // Default crop 8, 8 and the photograph's own 1920 x 1440, upright.
    EXPECT_EQ(data->size(), Size(1920, 1440));
    EXPECT_EQ(data->colorProfileType(), ImageDataColorProfileType_KelvraRGB);
    ASSERT_TRUE(metadata);
    EXPECT_TRUE(metadata->exif.isDng);
    EXPECT_FALSE(metadata->exif.isRaw);
    ASSERT_TRUE(metadata->exif.dcpData);
    // As-shot white of about 4500 K under the embedded profile.
    EXPECT_NEAR(metadata->exif.WBTemperature, 4500.0f, 400.0f);
    double sum = 0;
    for (size_t i = 0; i < size_t(data->width()) * size_t(data->height()); ++i) {
        const auto& p = data->data()[i];
        ASSERT_TRUE(p.r >= 0 && p.r <= 1 && p.g >= 0 && p.g <= 1 && p.b >= 0 && p.b <= 1);
        sum += p.g;
    }
    EXPECT_GT(sum / double(size_t(data->width()) * size_t(data->height())), 0.05);  // a picture, not black

    VX_REQUIRE_TESTDATA(stlouis, kStLouis0);
    EXPECT_EQ(cropRectForDngAtPath(stlouis), Rect(8, 8, 2816, 2112));
    const auto embedded = dcpDataProfileForDngAtPath(stlouis);
    ASSERT_TRUE(embedded);
    // Extracted, the profile loads as a ".dcp" with the same matrices.
    vxtest::TempDir dir;
    const std::string dcp = dir / "stlouis.dcp";
    ASSERT_TRUE(extractDngCameraProfile(stlouis, dcp));
    DCPData::profile_t loaded;
    ASSERT_TRUE(loaded.load(dcp));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(loaded.colorMatrix1(r, c), embedded->colorMatrix1(r, c), 1e-5);
}

TEST(DngRead, DamagedFilesFailWithTheReadersCodes) {
    VX_REQUIRE_TESTDATA(stlouis, kStLouis0);
    vxtest::TempDir dir;
    std::vector<uint8_t> bytes = iofix::readFile(stlouis);
    bytes.resize(bytes.size() / 3);
    const std::string cut = write(dir, "cut.dng", bytes);
    vxtest::stderrOf([&] {
        auto [code, data, metadata] = dngImageRead(cut);
        EXPECT_NE(code, NoError);
        EXPECT_FALSE(data);
    });
    if (const fs::path pruned = vxtest::testDataFile("raw/fuzz-and-pruned/IMG_1361.dng"); !pruned.empty()) {
        // Its pixel data are gone; whatever the decoder makes of it, the answer is orderly.
        vxtest::stderrOf([&] {
            auto [code, data, metadata] = dngImageRead(pruned.string());
            EXPECT_EQ(code == NoError, bool(data));
        });
    }
}

TEST(DngRead, EverySampleDngRendersOnTheDngRoad) {
    const char* files[] = {"raw-real/canon-eos-550d-magiclantern.dng", "raw-real/canon-eos-6d-lossy-linear.dng",
                           "raw-real/lg-g4-lossy-linear.dng"};
    int tried = 0;
    for (const char* name : files) {
        const fs::path path = vxtest::testDataFile(name);
        if (path.empty()) continue;
        ++tried;
        auto [code, data, metadata] = dngImageRead(path.string());
        ASSERT_EQ(code, NoError) << name;
        const Size stored = dngImageGetSize(path.string());
        EXPECT_GT(data->width(), 0) << name;
        EXPECT_LE(size_t(data->width()) * size_t(data->height()), size_t(stored.width) * size_t(stored.height)) << name;
        EXPECT_TRUE(metadata->exif.isDng) << name;
    }
    if (tried == 0) GTEST_SKIP() << "no sample DNGs present";
}

namespace {

// sRGB's decoding, the working space's encoding of developed values.
double srgbDecode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// Linear ProPhoto of the centre pixel of a LinearRaw DNG read on the DNG road.
std::array<double, 3> developedCentre(const vxtest::TempDir& dir, const std::string& name, const iofix::MiniDng& shape) {
    auto [code, data, metadata] = dngImageRead(write(dir, name, shape.build()));
    EXPECT_EQ(code, NoError) << name;
    if (code != NoError) return {-1, -1, -1};
    const auto p = data->at(data->width() / 2, data->height() / 2);
    return {srgbDecode(p.r), srgbDecode(p.g), srgbDecode(p.b)};
}

}  // namespace

// A DNG the raw decoder leaves to the DNG road develops through its own camera profile: the
// forward matrix with the as-shot neutral, the hue/sat map, the baseline exposure, the look table
// and the tone curve each act as the DNG formulas say, checked on the developed pixel.
TEST(DngRead, TheFilesOwnProfileDevelopsTheDngRoad) {
    vxtest::TempDir dir;
    // Camera values of (0.3, 0.2, 0.1) times the neutral (0.5, 1, 0.6), and a grey of 0.25.
    const std::vector<uint16_t> colour = {9830, 13107, 3932};
    iofix::MiniDng base;
    base.width = 32;  // LibRaw takes no raw under 22 pixels a side
    base.height = 24;
    base.linearRgb = colour;
    // Rows sum to the XYZ of D50, as forward matrices are normalised.
    base.forwardMatrix = {0.6, 0.2, 0.1642, 0.25, 0.7, 0.05, 0.0, 0.05, 0.7749};
    base.toneCurve = {0, 0, 1, 1};
    const auto plain = developedCentre(dir, "plain.dng", base);

    // ProPhoto = XYZ(D50)-to-ProPhoto x forward matrix x (camera / neutral).
    const double xyz[3] = {0.6 * 0.3 + 0.2 * 0.2 + 0.1642 * 0.1, 0.25 * 0.3 + 0.7 * 0.2 + 0.05 * 0.1,
                           0.05 * 0.2 + 0.7749 * 0.1};
    const double proPhoto[3] = {1.3459433 * xyz[0] - 0.2556075 * xyz[1] - 0.0511118 * xyz[2],
                                -0.5445989 * xyz[0] + 1.5081673 * xyz[1] + 0.0205351 * xyz[2], 1.2118128 * xyz[2]};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(plain[size_t(c)], proPhoto[c], 2e-3) << "channel " << c;

    // A hue/sat map that takes all saturation away leaves the value: max(r, g, b) on every channel.
    iofix::MiniDng map = base;
    map.hueSatDims = {6, 2, 1};
    for (int i = 0; i < 12; ++i) map.hueSatDeltas.insert(map.hueSatDeltas.end(), {0.0f, 0.0f, 1.0f});
    const auto desaturated = developedCentre(dir, "map.dng", map);
    const double top = std::max({plain[0], plain[1], plain[2]});
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(desaturated[size_t(c)], top, 2e-3) << "channel " << c;

    // One EV of baseline exposure doubles the linear values; a look table scaling the value by 0.5
    // halves them again.
    iofix::MiniDng brighter = base;
    brighter.baselineExposure = 1.0;
    const auto exposed = developedCentre(dir, "exposed.dng", brighter);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(exposed[size_t(c)], 2 * plain[size_t(c)], 4e-3) << "channel " << c;
    brighter.lookDims = {6, 2, 1};
    for (int i = 0; i < 12; ++i) brighter.lookDeltas.insert(brighter.lookDeltas.end(), {0.0f, 1.0f, 0.5f});
    const auto looked = developedCentre(dir, "look.dng", brighter);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(looked[size_t(c)], plain[size_t(c)], 2e-3) << "channel " << c;

    // The tone curve through (0.5, 0.25) takes a grey of 0.5 to 0.25; the identity keeps it.
    iofix::MiniDng toned = base;
    toned.linearRgb = {16384, 32768, 19661};
    const auto identity = developedCentre(dir, "grey.dng", toned);
    toned.toneCurve = {0, 0, 0.5f, 0.25f, 1, 1};
    const auto curved = developedCentre(dir, "curve.dng", toned);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(identity[size_t(c)], 0.5, 2e-3) << "channel " << c;
        EXPECT_NEAR(curved[size_t(c)], 0.25, 2e-3) << "channel " << c;
    }
}
