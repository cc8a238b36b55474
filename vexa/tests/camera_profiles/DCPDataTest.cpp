/*
 * Checks how a camera profile becomes a profile_t record and how DCPData prepares that record for
 * a given white point. The record is loaded once and shared; setWhiteXY then derives the camera
 * matrix, camera white and blended hue map inside each DCPData. Sample profiles cover real data,
 * and syntheticDual supplies matrices and maps whose origin can be told apart. The tone curve
 * tests compare sampled tables with the functions behind them.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

#include <Platform/DNG/DngCameraProfile.h>
#include <Platform/DNG/DngColor.h>
#include <Platform/DNG/DngTemperature.h>

#include "support/TestData.h"
#include "vexa/image/model/ImageMetadata.h"
#include "vexa/camera_profiles/DCPData.h"
#include "vexa/imaging/WhiteBalance.h"

namespace {

using vexa::DCPData;

std::shared_ptr<const DCPData::profile_t> loadDcp(const std::filesystem::path& path) {
    auto p = std::make_shared<DCPData::profile_t>();
    // A failed load becomes a null pointer, which callers assert on before using it.
    if (!p->load(path.string())) return nullptr;
    return p;
}

// The chromaticity of a white at this temperature with zero tint.
dng::XYCoord whiteOf(double kelvin) {
    double x, y;
    dng::xyFromTemperatureTint(kelvin, 0.0, x, y);
    return {x, y};
}

// A two-illuminant profile in the given illuminant order with distinct matrices and maps.
dng::CameraProfile syntheticDual(bool warmerFirst) {
    dng::CameraProfile p;
    const dng::Matrix a(3, 3, {0.9, -0.3, -0.1, -0.4, 1.3, 0.1, -0.1, 0.2, 0.6});   // for StdA
    const dng::Matrix d(3, 3, {0.7, -0.2, -0.05, -0.45, 1.25, 0.2, -0.08, 0.15, 0.7});  // for D65
    // 4 x 3 x 1 = 12 entries of three floats each make 36. The first float is the hue shift of
    // entry 0, so +10 marks the StdA map and -10 the D65 map.
    dng::HueSatMap ma{4, 3, 1, std::vector<float>(36, 1.0f)}, md{4, 3, 1, std::vector<float>(36, 1.0f)};
    ma.deltas[0] = 10.0f;
    md.deltas[0] = -10.0f;
    // In the DNG and EXIF numbering 17 is standard light A and 21 is D65. Illuminant, matrix and
    // map have to be swapped together, so that both orders describe the same camera.
    p.calibrationIlluminant1 = warmerFirst ? 21 : 17;
    p.calibrationIlluminant2 = warmerFirst ? 17 : 21;
    p.colorMatrix1 = warmerFirst ? d : a;
    p.colorMatrix2 = warmerFirst ? a : d;
    p.hueSatMap1 = warmerFirst ? md : ma;
    p.hueSatMap2 = warmerFirst ? ma : md;
    return p;
}

TEST(DCPData, TheSampleProfilesLoad) {
    struct Case {
        const char* file;
        bool dual, hueSat, look, embeddedTone;
    };
    const Case cases[] = {
        {"dcp/Canon EOS 5D Mark II.dcp", true, true, false, true},
        {"dcp/Canon EOS 5D Mark III.dcp", false, true, false, false},
        {"dcp/NIKON D800.dcp", true, true, false, true},
        {"dcp/OLYMPUS E-M1MarkII.dcp", true, true, true, true},
        {"dcp/FUJIFILM X-T2.dcp", true, true, true, true},
        {"dcp/RICOH PENTAX K-1.dcp", true, true, true, true},
        {"dcp/SONY ILCE-7M3.dcp", true, true, true, true},
    };
    for (const Case& c : cases) {
        VX_REQUIRE_TESTDATA(path, c.file);
        // Parsed separately because the record has a tone curve either way and cannot show whether
        // the file embedded one.
        dng::CameraProfile parsed;
        ASSERT_TRUE(parsed.parseFile(path.string())) << c.file;
        EXPECT_EQ(parsed.toneCurveIsValid(), c.embeddedTone) << c.file;
        const auto p = loadDcp(path);
        ASSERT_TRUE(p) << c.file;
        EXPECT_TRUE(p->fromDCP);
        EXPECT_EQ(p->colorMatrix1.rows(), 3);
        EXPECT_EQ(p->colorMatrix1.cols(), 3);
        // A profile with a single illuminant carries the same temperature in both fields.
        EXPECT_EQ(p->temperature1 != p->temperature2, c.dual) << c.file;
        EXPECT_LE(p->temperature1, p->temperature2);
        EXPECT_EQ(bool(p->hueSatMap1), c.hueSat) << c.file;
        EXPECT_EQ(bool(p->lookTable), c.look) << c.file;
        ASSERT_TRUE(p->toneCurve && p->gammaCurve);
        EXPECT_NEAR(p->toneCurve->lookup(0.0f), 0.0f, 1e-6f);
        // The sRGB encoding of 0.5: 1.055 * 0.5^(1/2.4) - 0.055 = 0.735357.
        EXPECT_NEAR(p->gammaCurve->lookup(0.5f), 0.735357f, 1e-4f);
        // A profile developed for its own calibration white maps the camera neutral to grey.
        DCPData prepared(p, nullptr);
        // This is the D50 white. It has to be set before cameraToProPhoto and cameraWhite are
        // read, because both must belong to the same white.
        prepared.setWhiteXY(0.3457f, 0.3585f);
        const dng::Vector grey = prepared.cameraToProPhoto * prepared.cameraWhite;
        // Dividing by the green channel leaves the overall scale out of the check.
        EXPECT_NEAR(grey[0] / grey[1], 1.0, 1e-3) << c.file;
        EXPECT_NEAR(grey[2] / grey[1], 1.0, 1e-3) << c.file;
    }
}

TEST(DCPData, SingleIlluminantGivesOneMatrixAndTheFirstMapForEveryWhite) {
    VX_REQUIRE_TESTDATA(path, "dcp/Canon EOS 5D Mark III.dcp");
    const auto p = loadDcp(path);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->temperature1, 5000.0);
    EXPECT_EQ(p->temperature2, 5000.0);
    const DCPData prepared(p, nullptr);
    for (double k : {2500.0, 5000.0, 6500.0, 12000.0}) {
        // The three output pointers are optional. Exact equality holds because no blending takes
        // place.
        EXPECT_EQ(prepared.findXYZtoCamera(whiteOf(k), nullptr, nullptr, nullptr), prepared.colorMatrix1) << k;
        // Compares pointers: the record's own map is handed out, not an equal copy.
        EXPECT_EQ(prepared.hueSatMapForWhite(whiteOf(k)), p->hueSatMap1) << k;
    }
}

TEST(DCPData, DualIlluminantInterpolatesByInverseTemperature) {
    VX_REQUIRE_TESTDATA(path, "dcp/NIKON D800.dcp");
    const auto p = loadDcp(path);
    ASSERT_TRUE(p);
    const DCPData prepared(p, nullptr);
    EXPECT_EQ(prepared.temperature1, 2850.0);
    EXPECT_EQ(prepared.temperature2, 6500.0);
    // Outside the range from 2850 to 6500 the nearer matrix is used unchanged; nothing is
    // extrapolated.
    EXPECT_EQ(prepared.findXYZtoCamera(whiteOf(2000.0), nullptr, nullptr, nullptr), prepared.colorMatrix1);
    EXPECT_EQ(prepared.findXYZtoCamera(whiteOf(9000.0), nullptr, nullptr, nullptr), prepared.colorMatrix2);
    // In between: the weight of matrix 1 follows 1/T.
    const dng::XYCoord w = whiteOf(4000.0);
    float t, tint;
    // The temperature is measured back from the chromaticity in float, since a value slightly off
    // 4000 would already break the 1e-12 tolerance below.
    zaze_temperature_tint_from_xy(float(w.x), float(w.y), &t, &tint);
    // For t = 4000 the weight is about 0.0000962 / 0.000197 = 0.488. A weight linear in
    // temperature would give 2500 / 3650 = 0.685.
    const double g = (1.0 / t - 1.0 / 6500.0) / (1.0 / 2850.0 - 1.0 / 6500.0);
    const dng::Matrix m = prepared.findXYZtoCamera(w, nullptr, nullptr, nullptr);
    EXPECT_NEAR(m(1, 1), g * prepared.colorMatrix1(1, 1) + (1 - g) * prepared.colorMatrix2(1, 1), 1e-12);
}

TEST(DCPData, WarmerFirstListingIsReordered) {
    const dng::CameraProfile ordered = syntheticDual(false), reversed = syntheticDual(true);
    auto a = std::make_shared<DCPData::profile_t>(), b = std::make_shared<DCPData::profile_t>();
    // Load sorts the illuminants so that the lower temperature comes first, which makes both
    // records equal although the second one lists D65 first.
    a->load(&ordered);
    b->load(&reversed);
    EXPECT_EQ(a->colorMatrix1, b->colorMatrix1);
    EXPECT_EQ(a->temperature1, b->temperature1);
    EXPECT_EQ(*a->hueSatMap1, *b->hueSatMap1);  // the maps follow their illuminants
    // Covers both ends, a point between them and one white beyond each end.
    for (double k : {2000.0, 2850.0, 4000.0, 6500.0, 8000.0}) {
        DCPData pa(a, nullptr), pb(b, nullptr);
        const dng::XYCoord w = whiteOf(k);
        // One call updates both the matrix and the blended map, so the two are compared after it.
        pa.setWhiteXY(float(w.x), float(w.y));
        pb.setWhiteXY(float(w.x), float(w.y));
        EXPECT_EQ(pa.cameraToProPhoto, pb.cameraToProPhoto) << k;
        ASSERT_TRUE(pa.hueSatMap && pb.hueSatMap);
        EXPECT_EQ(*pa.hueSatMap, *pb.hueSatMap) << k;
    }
    // At the warm end the map is the warm illuminant's own.
    DCPData warm(b, nullptr);
    // In this profile the map marked +10 was listed second, so finding it at 2000 K shows that the
    // maps were swapped along with the temperatures.
    EXPECT_FLOAT_EQ(warm.hueSatMapForWhite(whiteOf(2000.0))->deltas[0].hueShift, 10.0f);
}

TEST(DCPData, NeutralToXYRoundTrip) {
    VX_REQUIRE_TESTDATA(path, "dcp/NIKON D800.dcp");
    const auto p = loadDcp(path);
    ASSERT_TRUE(p);
    DCPData prepared(p, nullptr);
    const dng::XYCoord white = whiteOf(2850.0);
    // At 2850 K the blend is matrix 1 alone, so this product is what the camera records for that
    // white. Going back is harder, because the matrix to invert depends on the white being sought.
    const dng::Vector neutral = prepared.colorMatrix1 * dng::xyToXYZVector(white);
    const dng::XYCoord back = prepared.neutralToXY(neutral);
    EXPECT_NEAR(back.x, white.x, 1e-7);
    EXPECT_NEAR(back.y, white.y, 1e-7);
}

TEST(DCPData, CopiesOwnTheirMap) {
    VX_REQUIRE_TESTDATA(path, "dcp/Canon EOS 5D Mark II.dcp");
    const auto p = loadDcp(path);
    ASSERT_TRUE(p);
    DCPData original(p, nullptr);
    ASSERT_TRUE(original.hueSatMap);
    DCPData copy(original);
    ASSERT_TRUE(copy.hueSatMap);
    // Each copy gets its own map, while the loaded profile stays shared, as the check on profile
    // below shows. Without this, changing the map of one copy would alter the other.
    EXPECT_NE(copy.hueSatMap, original.hueSatMap);
    copy.hueSatMap->deltas[0].satScale = 42.0f;
    EXPECT_NE(original.hueSatMap->deltas[0].satScale, 42.0f);
    EXPECT_EQ(copy.profile, original.profile);

    vexa::QuarnelExifData exif;
    // With no profile data there is nothing to copy, and the result stays null.
    EXPECT_FALSE(exif.deepCopyDCP().dcpData);
    exif.dcpData = std::make_shared<DCPData>(original);
    const vexa::QuarnelExifData deep = exif.deepCopyDCP();
    ASSERT_TRUE(deep.dcpData);
    EXPECT_NE(deep.dcpData, exif.dcpData);
    EXPECT_EQ(deep.dcpData->cameraToProPhoto, exif.dcpData->cameraToProPhoto);
}

TEST(DCPData, DefaultAndDrevonToneCurves) {
    const auto def = DCPData::profile_t::getDefaultToneCurve(0.0f);
    const auto drevon = DCPData::profile_t::getDrevonToneCurve(0.0f);
    EXPECT_NEAR(def->lookup(0.0f), 0.0f, 1e-7f);
    EXPECT_NEAR(def->lookup(1.0f), 1.0f, 1e-6f);
    // The default curve may have flat stretches but must never fall.
    for (size_t i = 1; i < def->samples.size(); ++i) ASSERT_GE(def->samples[i], def->samples[i - 1]) << i;
    for (size_t i = 0; i < def->samples.size(); i += 97) {
        const float d = def->samples[i], s = drevon->samples[i];
        // The Drevon curve has more contrast: darker than the default below the middle, brighter
        // above it. A band around 0.5, where the order turns, and the two ends, where the curves
        // meet, are left out.
        if (d > 0.0f && d < 0.49f) {
            EXPECT_LT(s, d) << i;
        }
        if (d > 0.51f && d < 0.999f) {
            EXPECT_GT(s, d) << i;
        }
    }
    EXPECT_NEAR(drevon->lookup(0.0f), 0.0f, 1e-7f);
    EXPECT_NEAR(drevon->lookup(1.0f), 1.0f, 1e-6f);
    // Any exposure at or above 0 is the default curve alone; below 0 it darkens.
    EXPECT_EQ(DCPData::profile_t::getDefaultToneCurve(0.7f)->samples, def->samples);
    EXPECT_LT(DCPData::profile_t::getDefaultToneCurve(-1.0f)->lookup(0.2f), def->lookup(0.2f));
    const auto inv = DCPData::profile_t::getDefaultToneCurveInv(0.0f);
    // The inverse is a sampled table, hence the tolerance of 1e-3.
    for (float x : {0.05f, 0.3f, 0.6f, 0.9f}) EXPECT_NEAR(inv->lookup(def->lookup(x)), x, 1e-3f) << x;
}

// The inverse default curve's table is made from an estimate where that gives the float the
// bisection gives: every sample, its knee and end value, are the bisection's; the estimate lies
// well inside the margin the table relies on; a darkening exposure keeps the bisection.
TEST(DCPData, InverseToneTableIsTheBisections) {
    const dng::ExposureToneFunction none(0.0), darker(-1.0);
    const dng::ConcatenateFunction tone(none, dng::defaultToneCurve());
    // Samples the same function through the bisection alone, as the yardstick for the table that
    // uses the estimate.
    const zaze::curve_ext_t plain([&tone](float x) { return float(tone.evaluateInverse(double(x))); });
    const auto inv = DCPData::profile_t::getDefaultToneCurveInv(0.0f);
    ASSERT_EQ(inv->samples.size(), plain.samples.size());
    // Samples are compared as bit patterns, so even a zero of the other sign would count as a
    // difference.
    size_t differing = 0;
    for (size_t i = 0; i < plain.samples.size(); ++i)
        if (std::bit_cast<uint32_t>(inv->samples[i]) != std::bit_cast<uint32_t>(plain.samples[i])) ++differing;
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(inv->kneeValue, plain.kneeValue);
    EXPECT_EQ(inv->endValue, plain.endValue);
    double worst = 0;
    for (int i = 1; i < 16382; i += 7) {
        // Rounded to float first and widened afterwards, so the estimate is tried at float inputs,
        // as the table's sampling function receives them.
        const double y = double(float(i) / 16382.0f);
        worst = std::max(worst, std::fabs(dng::defaultToneCurveInverseEstimate(y) - tone.evaluateInverse(y)));
    }
    // 2^-46 is about 1.4e-14, far finer than the float spacing near 1 of about 6e-8. An estimate
    // this close rounds to a different float only when it falls right beside a rounding boundary.
    EXPECT_LT(worst, 0x1p-46);
    const dng::ConcatenateFunction dark(darker, dng::defaultToneCurve());
    // At -1 the exposure step is no longer neutral, so these samples must equal the bisection of
    // the combined function.
    const auto darkInv = DCPData::profile_t::getDefaultToneCurveInv(-1.0f);
    for (size_t i : {1u, 300u, 8000u, 16000u})
        EXPECT_EQ(darkInv->samples[i], float(dark.evaluateInverse(double(float(i) * (1.0f / 16382.0f))))) << i;
}

TEST(DCPData, SparseEncodingsAreLeftEmpty) {
    dng::CameraProfile p = syntheticDual(false);
    p.hueSatMapEncoding = 1;
    // Any filled map will do here; what matters is the encoding set for it.
    p.lookTable = p.hueSatMap1;
    p.lookTableEncoding = 7;  // unknown
    DCPData::profile_t r;
    r.load(&p);
    ASSERT_TRUE(r.hueSatMapEncode && r.hueSatMapDecode);
    // The two curves must undo each other, because a value is encoded for the map lookup and
    // decoded afterwards.
    EXPECT_NEAR(r.hueSatMapDecode->lookup(r.hueSatMapEncode->lookup(0.2f)), 0.2f, 1e-3f);
    EXPECT_TRUE(r.lookTable);
    // An unknown encoding keeps the table and leaves both curves null, so users of the record must
    // test the curves separately from the map.
    EXPECT_FALSE(r.lookTableEncode);
    EXPECT_FALSE(r.lookTableDecode);
}

}  // namespace
