/*
 * Checks lens correction at two levels: LensMapper, which turns a calibrated profile and shot data
 * into pixel coordinates and gains, and the geometry functions that combine a mapper with
 * maker-note curves, an estimate and a manual term. The helpers build one synthetic profile and a
 * 3000 x 2000 shot that matches its frame, so expected values follow directly from the constants
 * in set(). The point functions work in place, which is why coordinates are copied or assigned
 * again before a further call. One test goes through the shared LensStore instance, filling it
 * from a stream and emptying it afterwards.
 */
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/lens/EmbeddedLensProfile.h>
#include <vexa/lens/ImageLens.h>
#include <vexa/lens/LensGeometry.h>
#include <vexa/lens/LensMapper.h>
#include <vexa/lens/LensProfile.h>
#include <vexa/utils/Stream/FStream.h>

using namespace vexa;

namespace {

// Centres and focal lengths are fractions of the picture, not pixels. The two focal lengths
// differ, so an exchange of axes shows up in the results.
LensModelCommon set(float k1, float k2 = 0, float k3 = 0) {
    LensModelCommon m;
    m.focalLengthX = 0.8f;
    m.focalLengthY = 0.7f;
    m.imageCenterX = 0.45f;
    m.imageCenterY = 0.55f;
    m.radial1 = k1;
    m.radial2 = k2;
    m.radial3 = k3;
    return m;
}

// One calibrated frame with distortion, aberration (red larger, blue smaller) and vignetting.
std::shared_ptr<LensProfile> profile(bool fisheye = false, bool withDistortion = true) {
    // The single frame sits at 50 mm, distance 2 and aperture 4, the values mapper() asks for by
    // default, so its coefficients come through without blending.
    auto p = std::make_shared<LensProfile>();
    p->makerName = "Maker";
    p->lensName = "Lens 50mm";
    p->isFisheye = fisheye;
    p->sensorFormatFactor = 1.5f;
    auto f = std::make_shared<LensPersModel>();
    f->focLen = 50;
    f->focDist = 2;
    f->aperture = 4;
    // When skipped, distortion keeps its default-constructed terms, which the tests rely on having
    // no effect.
    if (withDistortion) f->distortion = set(-0.05f, 0.01f);
    f->caRed = set(0.001f);
    f->caRed.scaleFactor = 1.002f;
    f->caGreen = set(0.0005f);
    f->caBlue = set(0.001f);
    f->caBlue.scaleFactor = 0.998f;
    f->vignette = set(-0.4f, 0.1f);
    p->frames.push_back(f);
    return p;
}

// 3000 x 2000 pixels, focal 50 at 75 equivalent on the profile's own 1.5 crop: s = 3000.
LensMapper mapper(const std::shared_ptr<LensProfile>& p, bool vignetteOnly, int rotation = 0, float focusDistance = 2,
                  float focal = 50, int coarse = 0) {
    // 75 / 50 gives 1.5, equal to sensorFormatFactor, so no extra crop scaling enters. Changing
    // the focal length or the factor alone would shift the expected pixel values.
    return LensMapper(p, focal, 75, focusDistance, 4, vignetteOnly, false, 3000, 2000, CoarseTransformParams{coarse},
                      rotation);
}

}  // namespace

TEST(LensMapper, CentreGainFisheyeCentreAndZeroTerms) {
    const auto p = profile();
    const LensMapper v = mapper(p, true);
    const LensModelCommon& m = v.parameters();
    EXPECT_FLOAT_EQ(m.centerXPx, 0.45f * 3000);
    EXPECT_FLOAT_EQ(m.centerYPx, 0.55f * 2000);
    EXPECT_FLOAT_EQ(m.focalXPx, 0.8f * 3000);
    // The radius is zero at the optical centre, so no radial term contributes and the gain is
    // exactly 1.
    EXPECT_FLOAT_EQ(v.calcVignetteFac(m.centerXPx, m.centerYPx), 1.0f);
    // Away from the centre the gain approximates 1 / (1 + k1 s + k2 s^2).
    const float u = 600 / m.focalXPx, s = u * u;
    // Here u = 600 / 2400 = 0.25 and s = 0.0625, so the expected gain is 1 / 0.97539, about
    // 1.0252.
    EXPECT_NEAR(v.calcVignetteFac(m.centerXPx + 600, m.centerYPx), 1 / (1 - 0.4f * s + 0.1f * s * s), 2e-3);

    // A distortion set of zeros (the profile has none) leaves points where they are.
    const LensMapper plain = mapper(profile(false, false), false);
    for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {1500.0f, 700.0f}, {2999.0f, 1999.0f}}) {
        float px = x, py = y;
        // The third argument differs from 1 on purpose: with zero terms it must have nothing to
        // act on.
        plain.correctDistortion(px, py, 1.3f);
        EXPECT_NEAR(px, x, 1e-3);
        EXPECT_NEAR(py, y, 1e-3);
    }

    const LensMapper fish = mapper(profile(true), false);
    float cx = fish.parameters().centerXPx, cy = fish.parameters().centerYPx;
    // At the centre a fisheye formula that divides by the radius would yield NaN, which the exact
    // comparisons below would reject.
    fish.correctDistortion(cx, cy, 1.0f);
    EXPECT_EQ(cx, fish.parameters().centerXPx);
    EXPECT_EQ(cy, fish.parameters().centerYPx);
    float fx = 100, fy = 100;
    fish.correctDistortion(fx, fy, 1.0f);
    EXPECT_TRUE(std::isfinite(fx) && std::isfinite(fy));
    // A finite result alone would also pass for a mapper that does nothing, so the point must have
    // moved as well.
    EXPECT_NE(fx, 100.0f);
}

TEST(LensMapper, RotationFoldsIntoTheCircleAndSwapsAxes) {
    const auto p = profile();
    struct Case {
        int rotation, coarse;
        bool rotated;
        float centerX, centerY;  // pixels
    };
    // A quarter turn exchanges the centre fractions and mirrors one of them: 90 mirrors y, 270
    // mirrors x, giving 0.55 * 3000 = 1650 and 0.55 * 2000 = 1100. A half turn mirrors both and
    // exchanges nothing. Rotation and coarse are set one at a time, so each path is checked alone.
    const Case cases[] = {
        {90, 0, true, (1 - 0.55f) * 3000, 0.45f * 2000},   // y fraction mirrored onto x
        {450, 0, true, (1 - 0.55f) * 3000, 0.45f * 2000},  // 450 counts as 90
        {-90, 0, false, 0.45f * 3000, 0.55f * 2000},       // a negative rotation counts as 0
        {0, 180, false, (1 - 0.45f) * 3000, (1 - 0.55f) * 2000},
        {0, 270, true, 0.55f * 3000, (1 - 0.45f) * 2000},
    };
    for (const Case& c : cases) {
        const LensMapper m = mapper(p, false, c.rotation, 2, 50, c.coarse);
        EXPECT_EQ(m.isRotated(), c.rotated) << c.rotation << " " << c.coarse;
        EXPECT_FLOAT_EQ(m.parameters().centerXPx, c.centerX) << c.rotation << " " << c.coarse;
        EXPECT_FLOAT_EQ(m.parameters().centerYPx, c.centerY) << c.rotation << " " << c.coarse;
        // Focal lengths are exchanged but never mirrored, and both axes scale by the same 3000,
        // even the vertical one: 0.7 * 3000 = 2100 for x when rotated.
        EXPECT_FLOAT_EQ(m.parameters().focalXPx, (c.rotated ? 0.7f : 0.8f) * 3000);
        EXPECT_FLOAT_EQ(m.parameters().focalYPx, (c.rotated ? 0.8f : 0.7f) * 3000);
    }
}

TEST(LensMapper, AberrationNeedsAFocusDistance) {
    const auto p = profile();
    const LensMapper near = mapper(p, false, 0, 2);
    ASSERT_TRUE(near.isCACorrectionAvailable());
    // Red is scaled outwards, blue inwards, green stays on its own polynomial.
    float rx = 2900, ry = 1900, bx = 2900, by = 1900;
    // Channel 0 is red, 1 green and 2 blue. The point lies to the right of the centre at x = 1350,
    // so outwards means a larger x.
    near.correctCA(rx, ry, 0);
    near.correctCA(bx, by, 2);
    EXPECT_GT(rx, bx);

    const LensMapper none = mapper(p, false, 0, 0);
    EXPECT_FALSE(none.isCACorrectionAvailable());
    for (int channel : {0, 1, 2}) {
        float x = 2900, y = 1900;
        none.correctCA(x, y, channel);
        // The exact comparison asks for untouched coordinates, not for a polynomial that happens
        // to come out near the identity.
        EXPECT_EQ(x, 2900);
        EXPECT_EQ(y, 1900);
    }
}

TEST(LensMapper, UnusableInputsMapIdentically) {
    auto badFactor = profile();
    badFactor->sensorFormatFactor = 0;
    // Each entry must fall back to doing nothing instead of dividing by zero or following a null
    // profile. Both methods are then called on each mapper, whatever its vignetteOnly flag, and
    // the index in the message tells which entry failed.
    const std::vector<LensMapper> mappers = {
        mapper(nullptr, false), mapper(nullptr, true),
        mapper(profile(), false, 0, 2, 0), mapper(profile(), true, 0, 2, -50),  // focal length not positive
        mapper(badFactor, false), mapper(badFactor, true),
        mapper(profile(true, false), false),  // a fisheye without distortion frames
        LensMapper(profile(), 50, 75, 2, 4, false, false, 0, 0, {}, 0),  // no picture size
    };
    for (size_t i = 0; i < mappers.size(); ++i) {
        float x = 123, y = 456;
        mappers[i].correctDistortion(x, y, 1.1f);
        EXPECT_FLOAT_EQ(x, 123) << i;
        EXPECT_FLOAT_EQ(y, 456) << i;
        EXPECT_EQ(mappers[i].calcVignetteFac(10, 20), 1.0f) << i;
    }
}

TEST(LensMapper, AnOpenedRawWithAKnownLensCarriesBothMappers) {
    auto p = profile();
    // The database in the stream is a 32-bit profile count, then a 64-bit key in front of each
    // profile. The rewind is needed because writing leaves the position at the end.
    FStream s;
    s.put<int32_t>(1);
    s.put<uint64_t>(1);
    p->serialize(&s);
    s.rewind();
    LensStore* store = LensStore::getInstance();
    store->deserialize(&s);

    QuarnelExifData record;
    record.cameraName = "Maker";
    record.cameraModel = "Body";
    record.lensName = "Lens 50mm";
    record.focalLen = 50;
    // Together with focalLen this gives the 1.5 crop of the profile, as in mapper().
    record.focalLen35mm = 75;
    record.focusDistance = 2;
    record.aperture = 4;
    record.sizeRawMatrix = {3000, 2000};
    ImageLens::loadLensCorrectionInfo(record);
    // The store is shared by the whole process, so the profile must not stay behind for other
    // tests. The mappers are used after this point and so must not depend on the store's entries.
    store->profiles.clear();

    const LensCorrectionData& lens = record.lensCorrection;
    ASSERT_TRUE(lens.mapper);
    ASSERT_TRUE(lens.mapperAlt);
    EXPECT_TRUE(lens.mapper->isCACorrectionAvailable());
    // The vignetting mapper offers no aberration correction even though the record has a focus
    // distance.
    EXPECT_FALSE(lens.mapperAlt->isCACorrectionAvailable());
    // mapper holds the distortion set, mapperAlt the vignetting set.
    EXPECT_FLOAT_EQ(lens.mapper->parameters().radial1, -0.05f);
    EXPECT_FLOAT_EQ(lens.mapperAlt->parameters().radial1, -0.4f);
    float x = 2900, y = 1900;
    lens.mapper->correctDistortion(x, y, 1.0f);
    EXPECT_LT(x, 2900);  // barrel: the source lies nearer the centre
}

// ---- geometry ----

namespace {

// The centre is that of a 600 x 400 frame. The other fields keep their defaults, so only the
// manual term k can act until a test switches something on.
LensDistortionInputs inputs(float k = 0) {
    LensDistortionInputs in;
    in.centre = {300, 200};
    in.k = k;
    return in;
}

// With equal samples the lookup gives the same value at any radius, so expectations need no
// interpolation. A length of 1 serves as the curve that is too short.
zaze::curve_t constantCurve(size_t n, float value) {
    zaze::curve_t c;
    c.samples.assign(n, value);
    return c;
}

}  // namespace

TEST(LensGeometry, NeutralChainKeepsThePoint) {
    LensGeometryChain chain;
    chain.width = 600;
    chain.height = 400;
    chain.focal = 200;
    chain.distortion = inputs();
    // The frame's corner, its exact centre and a fractional position close to the right edge.
    for (const PointF q : {PointF{0, 0}, PointF{300, 200}, PointF{599.5f, 17}}) {
        PointF p = q;
        EXPECT_TRUE(chain.map(p));
        EXPECT_NEAR(p.x, q.x, 1e-3);
        EXPECT_NEAR(p.y, q.y, 1e-3);
    }
    // The last row of the rotation is (0, 0, 1): a plain rotation about the centre.
    chain.rotation = Matrix3::rotation(0.5f);
    PointF p{400, 200};
    // The point starts 100 pixels right of the centre and ends near (387.76, 152.06). As y grows
    // downwards, a positive angle turns it upwards on screen.
    chain.map(p);
    EXPECT_NEAR(p.x, 300 + 100 * std::cos(0.5f), 1e-3);
    EXPECT_NEAR(p.y, 200 - 100 * std::sin(0.5f), 1e-3);
}

TEST(LensGeometry, ManualModelFoldsOnlyBeyondItsTurningRadius) {
    PointF corner{600, 400};  // r^2 = 2
    EXPECT_FALSE(mapDistortedPoint(corner, inputs(-0.17f), 1.0f));
    corner = {600, 400};
    // Each axis is divided by its own half size, so the corner has r^2 = 1 + 1. The mapped radius
    // r * (1 + k r^2) stops growing at r^2 = -1 / (3k): about 1.96 for k = -0.17, inside the
    // corner, but about 2.08 for k = -0.16, just beyond it.
    EXPECT_TRUE(mapDistortedPoint(corner, inputs(-0.16f), 1.0f));
    // The factor is 1 - 0.16 * 2 = 0.68, which puts x at 504.
    EXPECT_NEAR(corner.x, 300 + 300 * (1 - 0.32f), 1e-2);
    // The strongest setting keeps every point of the frame valid.
    for (int y = 0; y <= 400; y += 20)
        for (int x = 0; x <= 600; x += 20) {
            PointF p{float(x), float(y)};
            // For this k the turning point is at r^2 of about 4.58, well past the 2 of the
            // corners.
            ASSERT_TRUE(mapDistortedPoint(p, inputs(-0.0728f), 1.0f)) << x << "," << y;
        }
}

TEST(LensGeometry, AutomaticSourcesInTheirOrder) {
    const auto p = profile();
    const LensMapper m(p, 50, 75, 2, 4, false, false, 600, 400, {}, 0);
    auto curves = std::make_shared<LensCorrectionData::EmbeddedLensProfile>();
    curves->distortion = constantCurve(16, 0.1f);

    LensDistortionInputs in = inputs();
    in.autoOn = true;
    in.mapper = &m;
    // This is a plain pointer into curves, so curves must outlive in, and replacing its distortion
    // member later takes effect here without another assignment. All three sources are present at
    // once, and the steps below take away the winner each time.
    in.curves = curves.get();
    in.amount = 0.3f;
    in.scale = 0.9f;
    const float norm = std::sqrt(300.0f * 300 + 200.0f * 200);
    PointF q{500, 300};
    ASSERT_TRUE(mapDistortedPoint(q, in, 1.0f));
    // The curve value is a shift in pixels along the direction from the centre, whose length is
    // measured in half diagonals: 200 / 360.56 * 0.1 moves x by about 0.055.
    EXPECT_NEAR(q.x, 500 + 200 / norm * 0.1f, 1e-4) << "the maker-note curve wins";

    // A curve too short to look up counts as none: the mapper comes next.
    curves->distortion = constantCurve(1, 0.1f);
    q = {500, 300};
    mapDistortedPoint(q, in, 1.0f);
    float mx = 500, my = 300;
    m.correctDistortion(mx, my, 1.0f);
    // With k = 0 the manual term adds nothing, so the result must equal a direct call of the
    // mapper.
    EXPECT_FLOAT_EQ(q.x, mx);
    EXPECT_FLOAT_EQ(q.y, my);

    // Then the estimate, only with a positive amount.
    in.mapper = nullptr;
    q = {500, 300};
    mapDistortedPoint(q, in, 1.0f);
    float ex, ey;
    ImageLens::getAutoLensDistortion(600, 400, 0.3f, 0.9f, 500, 300, ex, ey);
    EXPECT_FLOAT_EQ(q.x, ex);
    EXPECT_FLOAT_EQ(q.y, ey);
    in.amount = 0;
    q = {500, 300};
    mapDistortedPoint(q, in, 1.0f);
    EXPECT_FLOAT_EQ(q.x, 500);
    EXPECT_FLOAT_EQ(q.y, 300);
    // Switched off, nothing automatic applies.
    in.amount = 0.3f;
    // By now the mapper is null and the curve too short, so the estimate is the one source this
    // switch can still hold back.
    in.autoOn = false;
    q = {500, 300};
    mapDistortedPoint(q, in, 1.0f);
    EXPECT_FLOAT_EQ(q.x, 500);
}

TEST(LensGeometry, AutoZoomFillsTheFrame) {
    const int W = 600, H = 400, w = 150, h = 100;
    // The zoom carries an additional factor of (h - 1) / h, here 0.99, which is divided out or
    // expected as is below.
    const float pixel = float(h - 1) / float(h);
    // Barrel correction at full strength pulls the edges in, pincushion pushes them out.
    EXPECT_NEAR(lensAutoZoom(W, H, w, h, inputs(-0.0728f)) / pixel, 1.10f, 0.005f);
    // The raw zooms are therefore about 1.089 and 0.812.
    EXPECT_NEAR(lensAutoZoom(W, H, w, h, inputs(0.17f)) / pixel, 0.82f, 0.005f);
    // Automatic correction with nothing to apply: each best factor is the step nearest 1.
    LensDistortionInputs none = inputs();
    none.autoOn = true;
    // The tolerance leaves room for the step size of the search, which need not land on 1 exactly.
    EXPECT_NEAR(lensAutoZoom(W, H, w, h, none), pixel, 1.5e-3);

    // A mapper that throws every point past the fold: no target is approached, zoom 1.
    auto wild = profile();
    // With the optical centre in the corner and a huge term, points are thrown far out of the
    // frame.
    wild->frames[0]->distortion = set(1000);
    wild->frames[0]->distortion.imageCenterX = 0;
    wild->frames[0]->distortion.imageCenterY = 0;
    const LensMapper m(wild, 50, 75, 0, 4, false, false, W, H, {}, 0);
    // The manual term supplies the fold. On its own it keeps the frame valid, as its turning point
    // lies outside, so failure needs the mapper's throw first.
    LensDistortionInputs folded = inputs(-0.0728f);
    folded.autoOn = true;
    folded.mapper = &m;
    EXPECT_FLOAT_EQ(lensAutoZoom(W, H, w, h, folded), pixel);
}

TEST(LensGeometry, ExportedCurveFunctionsIgnoreTheirFirstArguments) {
    zaze::curve_t curve([](float r) { return 0.05f * r + 0.5f; });
    const PointF centre{300, 200};
    PointF a{500, 50}, b{500, 50};
    applyDistortionCurve(0, 0, a, curve, centre);
    applyDistortionCurve(123, -7, b, curve, centre);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    // Makes sure the equal results above do not come from two calls that left the point alone.
    EXPECT_NE(a.x, 500.0f);
    const float f0 = getDevignetteFactor(0, 0, {600, 400}, curve, centre);
    EXPECT_EQ(f0, getDevignetteFactor(-5, 99, {600, 400}, curve, centre));
    // The corner is at radius 1, where the curve gives 0.05 + 0.5 = 0.55, and the factor is its
    // reciprocal, about 1.818.
    EXPECT_NEAR(f0, 1 / 0.55f, 1e-3);
    zaze::curve_t shortCurve = constantCurve(1, 0.5f);
    // A single sample cannot be looked up, so the gain falls back to 1.
    EXPECT_EQ(getDevignetteFactor(0, 0, {600, 400}, shortCurve, centre), 1.0f);
}
