/*
 * Checks the DNG colour code against known values and round trips, then feeds its profile parser
 * damaged input. The numeric tests cover matrices, colour spaces, illuminants, tone functions and
 * splines, mostly by applying a function and its inverse and expecting the start value back. The
 * parser tests load profiles from the test data, cut or alter the bytes in memory and parse each
 * variant into a fresh profile. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <Platform/DNG/DngCameraProfile.h>
#include <Platform/DNG/DngColor.h>
#include <Platform/DNG/DngMatrix.h>

#include "support/TestData.h"

namespace {

void expectNear(const dng::Matrix& a, const dng::Matrix& b, double tol) {
    // An ASSERT leaves just this helper, not the calling test, but it does so before elements of
    // differently sized matrices are compared.
    ASSERT_EQ(a.rows(), b.rows());
    ASSERT_EQ(a.cols(), b.cols());
    for (int r = 0; r < a.rows(); ++r)
        for (int c = 0; c < a.cols(); ++c) EXPECT_NEAR(a(r, c), b(r, c), tol) << r << "," << c;
}

TEST(DngKit, InversesAndPseudoInverses) {
    const dng::Matrix a(3, 3, {2, 1, 0, 1, 3, 1, 0, 1, 4});
    expectNear(a * dng::invert(a), dng::Matrix::identity(3), 1e-12);
    // The second row is twice the first, so the determinant is 0 and no inverse exists.
    EXPECT_THROW(dng::invert(dng::Matrix(3, 3, {1, 2, 3, 2, 4, 6, 0, 0, 1})), dng::Exception);
    EXPECT_THROW(dng::Matrix(5, 1), dng::Exception);
    EXPECT_THROW(a * dng::Matrix(2, 2), dng::Exception);
    // A four-channel camera matrix (4 x 3): the pseudo-inverse is a left inverse.
    const dng::Matrix c(4, 3, {0.8, -0.2, 0.0, -0.3, 1.1, 0.1, 0.0, 0.2, 0.7, 0.5, 0.4, -0.1});
    expectNear(dng::pseudoInvert(c) * c, dng::Matrix::identity(3), 1e-12);
    // The hint folds four channels into three by adding the second and the fourth. hint * c is
    // then an invertible 3 x 3 matrix, so a left inverse can be built through it.
    const dng::Matrix hint(3, 4, {1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0});
    expectNear(dng::invert(c, hint) * c, dng::Matrix::identity(3), 1e-12);
}

TEST(DngKit, SpacesMatchTheirPublishedMatrices) {
    // ROMM RGB and Bradford-adapted sRGB to XYZ (D50), as published to four decimals.
    expectNear(dng::spaceProPhoto().matrixToPCS(),
               dng::Matrix(3, 3, {0.7977, 0.1352, 0.0313, 0.2880, 0.7119, 0.0001, 0.0, 0.0, 0.8249}), 6e-4);
    expectNear(dng::spaceSRGB().matrixToPCS(),
               dng::Matrix(3, 3, {0.4361, 0.3851, 0.1431, 0.2225, 0.7169, 0.0606, 0.0139, 0.0971, 0.7142}), 6e-4);
    const dng::SRGBEncodeFunction e;
    EXPECT_NEAR(e.evaluate(0.5), 0.735357, 1e-6);
    // 0.02 and 0.5 both lie above the short linear start of the sRGB curve, so these checks cover
    // its power part.
    EXPECT_NEAR(e.evaluateInverse(e.evaluate(0.02)), 0.02, 1e-12);
}

TEST(DngKit, IlluminantTemperatures) {
    // The keys are EXIF light source codes. 0 (unknown) and 255 (other) name no light and give 0,
    // which callers must not take for a real temperature.
    const std::pair<uint32_t, double> cases[] = {{17, 2850}, {21, 6500}, {23, 5000}, {20, 5500}, {22, 7500},
                                                 {24, 3200}, {14, 4150}, {12, 6400}, {0, 0},     {255, 0}};
    for (const auto& [code, kelvin] : cases) EXPECT_EQ(dng::illuminantToTemperature(code), kelvin) << code;
}

TEST(DngKit, ForwardMatrixMapsOnesToD50) {
    const dng::Matrix f = dng::normalizeForwardMatrix(dng::Matrix(3, 3, {0.6, 0.3, 0.1, 0.2, 0.7, 0.1, 0.0, 0.1, 0.6}));
    // Multiplying by ones gives the row sums, 1, 1 and 0.7 before normalizing; afterwards they
    // must be the D50 white, so equal camera values come out neutral.
    const dng::Vector xyz = f * dng::Vector{1, 1, 1};
    const dng::Vector d50 = dng::pcsToXYZ();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(xyz[i], d50[i], 1e-12);
    EXPECT_TRUE(dng::normalizeForwardMatrix(dng::Matrix()).empty());
}

TEST(DngKit, ToneFunctions) {
    // One stop down halves the input up to 0.25, so 0.2 gives 0.1; beyond that a quadratic climbs
    // back to reach 1 at 1. The positive exposure leaves values as they are.
    const dng::ExposureToneFunction dark(-1.0), none(0.5);
    EXPECT_TRUE(none.isIdentity());
    EXPECT_DOUBLE_EQ(dark.evaluate(0.2), 0.1);
    EXPECT_NEAR(dark.evaluate(1.0), 1.0, 1e-12);
    // Value and slope agree where the line meets the quadratic.
    EXPECT_NEAR(dark.evaluate(0.25 + 1e-9), 0.125, 1e-8);
    for (double x : {0.1, 0.3, 0.7, 0.99}) EXPECT_NEAR(dark.evaluateInverse(dark.evaluate(x)), x, 1e-12) << x;

    dng::SplineSolver s;
    for (double x : {0.0, 0.25, 0.5, 1.0}) s.add(x, x * x);
    s.solve();
    EXPECT_DOUBLE_EQ(s.evaluate(0.25), 0.0625);
    // Outside its points the spline holds the end values instead of extrapolating.
    EXPECT_DOUBLE_EQ(s.evaluate(-1.0), 0.0);
    EXPECT_DOUBLE_EQ(s.evaluate(2.0), 1.0);
    dng::SplineSolver bad;
    // Two points at the same x leave a segment of zero width, for which no slope exists, so
    // solving has to refuse it.
    bad.add(0.5, 0);
    bad.add(0.5, 1);
    EXPECT_THROW(bad.solve(), dng::Exception);

    const dng::Table1D t(dark);
    // 0.2 lies on the straight part of the curve, where interpolating between table entries adds
    // next to no error. Unlike the spline, the table throws outside 0 to 1.
    EXPECT_NEAR(t.interpolate(0.2), 0.1, 1e-9);
    EXPECT_THROW(t.interpolate(1.5), dng::Exception);
    EXPECT_THROW(t.interpolate(-0.1), dng::Exception);
}

// The spline's inverse meets evaluate on every segment, at its points and past its ends.
TEST(DngKit, MonotoneSplineInverse) {
    // Between 0.3 and 0.5 the curve rises by only 0.01, the hardest stretch to invert because a
    // tiny change in y moves x a lot.
    const dng::MonotoneSpline s({0.0, 0.1, 0.3, 0.5, 0.9, 1.0}, {0.0, 0.02, 0.3, 0.31, 0.8, 1.0});
    for (double x = 0.0005; x < 1.0; x += 0.00731) EXPECT_NEAR(s.inverse(s.evaluate(x)), x, 1e-13) << x;
    for (double x : {0.1, 0.3, 0.5, 0.9}) EXPECT_NEAR(s.inverse(s.evaluate(x)), x, 1e-13) << x;
    EXPECT_EQ(s.inverse(-0.5), 0.0);
    EXPECT_EQ(s.inverse(0.0), 0.0);
    EXPECT_EQ(s.inverse(1.0), 1.0);
    EXPECT_EQ(s.inverse(3.0), 1.0);
    for (double y : {0.001, 0.25, 0.5, 0.9999}) {
        const double x = dng::defaultToneCurveInverseEstimate(y);
        // Whatever the word estimate suggests, the result must be accurate enough for the curve to
        // return y within 1e-14.
        EXPECT_NEAR(dng::defaultToneCurve().evaluate(x), y, 1e-14) << y;
    }
}

// Every truncation and many single-byte changes of a real profile parse or fail cleanly.
TEST(DngKit, DamagedProfilesFailCleanly) {
    VX_REQUIRE_TESTDATA(path, "dcp/Canon EOS 5D Mark III.dcp");
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    dng::CameraProfile whole;
    ASSERT_TRUE(whole.parse(bytes.data(), bytes.size()));
    for (size_t n = 0; n < bytes.size(); ++n) {
        dng::CameraProfile p;
        // The result is ignored on purpose: this loop asks only that parsing a cut profile returns
        // without a crash or an exception.
        p.parse(bytes.data(), n);
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::vector<uint8_t> b = bytes;
        // XOR with a value other than 0 changes the byte whatever it held. Each round starts from
        // a fresh copy, so one byte differs at a time.
        b[i] ^= 0xA5;
        dng::CameraProfile p;
        if (p.parse(b.data(), b.size())) {
            // Some changes leave a profile that still parses; its matrix must then keep within
            // four rows.
            EXPECT_LE(p.colorMatrix1.rows(), 4);
        }
    }
    // A bare little-endian TIFF header whose directory offset, 8, is already the end of the data.
    const uint8_t notProfile[] = {'I', 'I', '*', 0, 8, 0, 0, 0};
    dng::CameraProfile p;
    EXPECT_FALSE(p.parse(notProfile, sizeof notProfile));
}

// A profile cut anywhere past its middle loses the data of some tag and fails its load: half a
// hue/sat map or a missing tone curve would develop every raw it is applied to wrongly.
TEST(DngKit, TruncatedProfilesFailTheirLoad) {
    VX_REQUIRE_TESTDATA(folder, "dcp");
    int tried = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".dcp") continue;
        ++tried;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        dng::CameraProfile whole;
        ASSERT_TRUE(whole.parse(bytes.data(), bytes.size())) << entry.path();
        size_t parsed = 0;
        // Steps of 1 to 97 bytes vary where the cuts fall and keep the number of parses low.
        for (size_t n = bytes.size() / 2; n < bytes.size(); n += 1 + n % 97) {
            dng::CameraProfile p;
            parsed += p.parse(bytes.data(), n);
        }
        EXPECT_EQ(parsed, 0u) << entry.path();
        // The steps above can jump over the cut that loses just the last byte, so it is tried
        // separately.
        EXPECT_FALSE(dng::CameraProfile().parse(bytes.data(), bytes.size() - 1)) << entry.path();
    }
    // Without a profile the loop checks nothing, and a skip says so where a pass would mislead.
    if (tried == 0) GTEST_SKIP() << "no sample profiles present";
}

// Found by the fuzzer: hue/sat map dimensions stored as a negative rational.
TEST(DngKit, NegativeMapDimensionsGiveNoMap) {
    std::ifstream in(vxtest::fixturePath("dcp-negative-map-dims.dcp"), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // A fixture that cannot be opened reads as empty; the test would then pass without having
    // parsed the map.
    ASSERT_FALSE(bytes.empty());
    dng::CameraProfile p;
    // Refusing the profile is fine as well; what must not happen is a parsed profile with a usable
    // map.
    if (p.parse(bytes.data(), bytes.size())) {
        EXPECT_FALSE(p.hueSatMap1.isValid());
    }
}

}  // namespace
