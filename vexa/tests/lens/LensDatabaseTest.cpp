/*
 * Compares the lens corrections with lensfun's own formulas and checks that cameras and lens names
 * lead to the right profiles. The formula tests convert a short XML entry, give the profile to a
 * LensMapper and measure how far its sample positions or gains lie from those computed here. The
 * look-up tests first load the shipped database into the process-wide LensStore through
 * shippedStore, then either open a raw file or ask ImageLens directly. Converter tests also write
 * a database and read it back through a separate store. Some checks read the console output, so
 * the wording of those log messages matters here.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/lens/ImageLens.h>
#include <vexa/lens/LensMapper.h>
#include <vexa/lens/LensProfile.h>
#include <vexa/lens/LensfunConverter.h>
#include <vexa/lens_effects/LensCorrectionEffect.h>
#include <vexa/libraw/RawImageLibRaw.h>
#include <vexa/io/ExifReader.h>
#include <exiv2/exiv2.hpp>
#include <vexa/utils/Hash/FHash.h>
#include <vexa/utils/Stream/FStream.h>

#include "support/Capture.h"
#include "support/TestData.h"

using namespace vexa;

namespace {

// lensfun's own models, as its documentation writes them: radii of distortion and TCA in half
// shorter sides of the calibration frame, of vignetting in half diagonals.
struct Distortion {
    enum Kind { Poly3, Poly5, PTLens } kind;
    // Their meaning depends on the kind: Poly3 reads only a, as k1; Poly5 reads a and b, as k1 and
    // k2; PTLens reads all three.
    double a, b, c;
    // Distorted radius over undistorted radius.
    double L(double r) const {
        // The constant terms differ by model. Poly3 and PTLens give exactly 1 at r = 1, so their
        // centre is scaled: with a = -0.009135, Poly3 has L(0) = 1.009135. Poly5 gives 1 at the
        // centre instead. The size search in the distortion test starts from L(0) for this reason.
        switch (kind) {
            case Poly3: return 1 - a + a * r * r;
            case Poly5: return 1 + a * r * r + b * r * r * r * r;
            case PTLens: return a * r * r * r + b * r * r + c * r + 1 - a - b - c;
        }
        // None of the three kinds gets here; it gives the function a value on the path after the
        // switch.
        return 1;
    }
};

struct Case {
    const char* name;
    const char* xml;  // the lens entry, copied from lensfun's database
    Distortion distortion;
    float focal;      // calibrated focal length of the entry
    double crop;      // calibration crop factor
    bool fisheye;
};

std::string document(const char* lens) {
    return std::string("<lensdatabase version=\"1\">") + lens + "</lensdatabase>";
}

// For documents with a single lens. A wrong count is only an EXPECT, because a gtest ASSERT cannot
// be used in a function that returns a value; callers therefore check the returned pointer
// themselves, which is null when nothing was converted.
LensProfilePtr convertOne(const char* lens) {
    const LensfunDatabase db = convertLensfunDatabase({document(lens)});
    EXPECT_EQ(db.profiles.size(), 1u);
    return db.profiles.empty() ? nullptr : db.profiles.front().second;
}

// The 6000 pixels stand for the 36 mm width of a full frame once focal lengths are multiplied by
// the crop factor.
constexpr int W = 6000, H = 4000;  // 24 MP, 3:2, shot on the calibration sensor

}  // namespace

TEST(LensDatabase, LensfunDistortionRoundTripsThroughTheMapper) {
    const Case cases[] = {
        {"poly3 zoom",
         R"(<lens><maker>Canon</maker><model>Canon EF 70-200mm f/2.8L IS USM</model><mount>Canon EF</mount>
            <cropfactor>1</cropfactor><calibration>
            <distortion model="poly3" focal="70" k1="-0.009135"/><distortion model="poly3" focal="200" k1="0.008631"/>
            </calibration></lens>)",
         {Distortion::Poly3, -0.009135, 0, 0}, 70, 1.0, false},
        {"poly3 zoom, long end", nullptr, {Distortion::Poly3, 0.008631, 0, 0}, 200, 1.0, false},
        {"ptlens prime",
         R"(<lens><maker>Canon</maker><model>Canon EF 50mm f/1.4 USM</model><mount>Canon EF</mount>
            <cropfactor>1</cropfactor><calibration>
            <distortion model="ptlens" focal="50" a="0.00225" b="-0.01104" c="0.00161"/>
            </calibration></lens>)",
         {Distortion::PTLens, 0.00225, -0.01104, 0.00161}, 50, 1.0, false},
        {"fisheye",
         R"(<lens><maker>Sigma</maker><model>Sigma 10mm f/2.8 EX DC Fisheye HSM</model><mount>Canon EF</mount>
            <type>fisheye</type><cropfactor>1.523</cropfactor><calibration>
            <distortion model="ptlens" focal="10" a="0.00057" b="-0.02738" c="0.00014"/>
            </calibration></lens>)",
         {Distortion::PTLens, 0.00057, -0.02738, 0.00014}, 10, 1.523, true},
        {"poly5",
         R"(<lens><maker>Test</maker><model>Poly5 35mm</model><mount>Canon EF</mount>
            <cropfactor>1</cropfactor><calibration>
            <distortion model="poly5" focal="35" k1="-0.05" k2="0.01"/></calibration></lens>)",
         {Distortion::Poly5, -0.05, 0.01, 0}, 35, 1.0, false},
    };
    // In pixels, half the shorter side is 2000 and the centre is (3000, 2000). A corner is 3605.6
    // pixels away, or 1.803 in lensfun's radius unit.
    const double h = H / 2.0, cx = W / 2.0, cy = H / 2.0;
    // Lives outside the loop because a row without XML uses the profile of the row before it. The
    // order of the rows matters: the long end of the zoom must follow its short end.
    LensProfilePtr profile;
    for (const Case& c : cases) {
        if (c.xml) profile = convertOne(c.xml);
        ASSERT_TRUE(profile) << c.name;
        EXPECT_EQ(profile->isFisheye, c.fisheye) << c.name;
        // The shot's 35-mm focal length on the calibration sensor.
        const float f35 = float(c.focal * c.crop);
        const LensMapper mapper(profile, c.focal, f35, 1, 8, false, false, W, H, CoarseTransformParams{}, 0);
        // The focal length in pixels: 50 mm gives 50 / 36 · 6000 = 8333, and the fisheye's 15.23
        // mm gives 2538.
        const double focalPx = c.focal * c.crop / 36.0 * W;
        // The worst distance between where the mapper samples for each point of a straight grid
        // of size `size` (in lensfun's undistorted radii per half short side) and where lensfun's
        // lens put that point.
        int points = 0;
        auto worstAt = [&](double size) {
            double worst = 0;
            // Reset on each call, so after the search the count belongs to the last size measured
            // and does not add up over all of them.
            points = 0;
            for (int y = 0; y <= H; y += 100) {
                for (int x = 0; x <= W; x += 100) {
                    const double dx = x - cx, dy = y - cy, R = std::hypot(dx, dy);
                    // The centre has no direction, and dx / R below would divide by zero.
                    if (R == 0) continue;
                    double ideal = R;
                    // A straight-line radius R becomes f · atan(R / f). In the corner that is 2538
                    // · atan(3605.6 / 2538), about 2430 pixels instead of 3606. The distortion
                    // model is then applied to this shorter radius.
                    if (c.fisheye) ideal = focalPx * std::atan(R / focalPx);  // the ideal fisheye radius
                    // Dividing by h turns pixels into lensfun's unit, and dividing by `size`
                    // scales the straight grid. The next line applies the model and turns the
                    // radius back into pixels.
                    const double Ru = ideal / h / size;
                    const double Rd = Ru * c.distortion.L(Ru) * h;
                    if (c.fisheye && Rd > std::hypot(cx, cy)) continue;  // outside the fisheye frame
                    // The mapper changes its arguments in place, so it gets copies and the loop
                    // counters stay intact.
                    float sx = float(x), sy = float(y);
                    mapper.correctDistortion(sx, sy, 1.0f);
                    // The distortion is radial: the expected point lies on the same ray from the
                    // centre, at radius Rd. The error is the plain distance between the two
                    // points, in pixels.
                    worst = std::max(worst, std::hypot(sx - (cx + dx / R * Rd), sy - (cy + dy / R * Rd)));
                    ++points;
                }
            }
            return worst;
        };
        // A radial profile fixes no size of the straight picture: the grid is taken at the size
        // that fits best, near that of the picture's centre.
        double lo = 0.95 * c.distortion.L(0), hi = 1.05 * c.distortion.L(0);
        // A ternary search, which relies on the worst error falling and then rising across the
        // bracket. Each round keeps two thirds of it, so after 60 rounds about 3e-11 of the
        // starting width is left, far below what could move a sample noticeably.
        for (int i = 0; i < 60; ++i) {
            const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
            if (worstAt(a) < worstAt(b))
                hi = b;
            else
                lo = a;
        }
        // Measured once more at the middle of the final bracket, which also leaves `points`
        // counted for that size.
        const double worst = worstAt(0.5 * (lo + hi));
        // The grid has 61 · 41 - 1 = 2500 points besides the centre, and the fisheye row may skip
        // some. Without this check, a run that skipped nearly all of them would report a tiny
        // error and pass.
        EXPECT_GT(points, 1000) << c.name;
        // Half a pixel at 24 megapixels.
        EXPECT_LT(worst, 0.5) << c.name;
    }
}

TEST(LensDatabase, LensfunTcaAndVignettingRoundTripThroughTheMapper) {
    // lensfun's Canon EF 24-105mm f/4L IS USM, full frame, at 105 mm.
    const LensProfilePtr profile = convertOne(
        R"(<lens><maker>Canon</maker><model>Canon EF 24-105mm f/4L IS USM</model><mount>Canon EF</mount>
           <cropfactor>1</cropfactor><calibration>
           <distortion model="ptlens" focal="24" a="0.017263" b="-0.049244" c="0"/>
           <distortion model="ptlens" focal="105" a="0" b="0.009598" c="0"/>
           <tca model="poly3" focal="24" br="-0.0000336" vr="1.0011673" bb="-0.0000857" vb="1.0001820"/>
           <tca model="poly3" focal="105" br="0.0000381" vr="0.9991735" bb="-0.0001974" vb="0.9998595"/>
           <vignetting model="pa" focal="24" aperture="8" distance="1000" k1="-0.7823" k2="0.8454" k3="-0.8131"/>
           <vignetting model="pa" focal="105" aperture="5.6" distance="1000" k1="-0.3111" k2="-0.0112" k3="-0.1305"/>
           <vignetting model="pa" focal="105" aperture="8" distance="1000" k1="-0.3824" k2="0.1623" k3="-0.0510"/>
           </calibration></lens>)");
    ASSERT_TRUE(profile);
    // lensfun's Sony E 24mm f/1.8 ZA: linear TCA.
    const LensProfilePtr linear = convertOne(
        R"(<lens><maker>Sony</maker><model>E 24mm f/1.8 ZA</model><mount>Sony E</mount><cropfactor>1.534</cropfactor>
           <calibration><tca model="linear" focal="24" kr="1.0004" kb="1.0002"/></calibration></lens>)");
    ASSERT_TRUE(linear);
    // The scale of a channel against green is b · r² + c · r + v, with r in half shorter sides. A
    // linear entry is the same formula with only v set.
    struct Tca { LensProfilePtr profile; float focal; double vr, cr, br, vb, cb, bb; };
    // Two units of radius are needed: h for the colour shift and the half diagonal, 3605.6 pixels,
    // for vignetting.
    const double h = H / 2.0, half = std::hypot(W / 2.0, H / 2.0), cx = W / 2.0, cy = H / 2.0;
    for (const Tca& t : {Tca{profile, 105, 0.9991735, 0, 0.0000381, 0.9998595, 0, -0.0001974},
                         Tca{linear, 24, 1.0004, 0, 0, 1.0002, 0, 0}}) {
        // The profile's own factor is used here: 105 mm stays 105 on full frame, and 24 mm with a
        // crop factor of 1.534 becomes 36.8.
        const float f35 = t.focal * t.profile->sensorFormatFactor;
        const LensMapper mapper(t.profile, t.focal, f35, 2, 8, false, false, W, H, CoarseTransformParams{}, 0);
        ASSERT_TRUE(mapper.isCACorrectionAvailable()) << t.focal;
        double worst = 0, largest = 0;
        for (int y = 0; y <= H; y += 200)
            for (int x = 0; x <= W; x += 200) {
                const double dx = x - cx, dy = y - cy, r = std::hypot(dx, dy) / h;
                // In the corner r² is 3.25, so the zoom's red scale is 0.0000381 · 3.25 +
                // 0.9991735 = 0.999297. Over 3605.6 pixels that is a shift of about 2.5 pixels.
                const double red = t.br * r * r + t.cr * r + t.vr, blue = t.bb * r * r + t.cb * r + t.vb;
                for (int ch : {0, 1, 2}) {
                    // Channels are numbered red, green, blue. Green is the reference with scale 1,
                    // so the mapper must leave it where it is.
                    const double k = ch == 0 ? red : ch == 2 ? blue : 1.0;
                    float sx = float(x), sy = float(y);
                    mapper.correctCA(sx, sy, ch);
                    worst = std::max(worst, std::hypot(sx - (cx + dx * k), sy - (cy + dy * k)));
                    // The size of the expected shift itself, taken from the model and not from the
                    // mapper.
                    largest = std::max(largest, std::hypot(dx * (k - 1), dy * (k - 1)));
                }
            }
        EXPECT_LT(worst, 0.5) << t.focal;
        // Without this, a model with next to no shift would let a mapper that does nothing pass
        // the half-pixel limit above.
        EXPECT_GT(largest, 1.0) << t.focal;  // the aberration is there to be corrected
    }
    // Without a focus distance the store offers no TCA.
    EXPECT_FALSE(LensMapper(profile, 105, 105, 0, 8, false, false, W, H, CoarseTransformParams{}, 0).isCACorrectionAvailable());

    struct Vig { float focal, aperture; double k1, k2, k3; };
    for (const Vig& v : {Vig{105, 8, -0.3824, 0.1623, -0.0510}, Vig{105, 5.6f, -0.3111, -0.0112, -0.1305}}) {
        // Unlike the mappers above, this one is built with the first flag on, which the vignetting
        // check needs, and with the distance of 1000 at which the entries were calibrated.
        const LensMapper mapper(profile, v.focal, v.focal, 1000, v.aperture, true, false, W, H, CoarseTransformParams{}, 0);
        double worst = 0;
        for (int y = 0; y <= H; y += 100)
            for (int x = 0; x <= W; x += 100) {
                // The squared radius in half diagonals, so it is 1 in the corners.
                const double r2 = (std::pow(x - cx, 2) + std::pow(y - cy, 2)) / (half * half);
                // The share of light the lens lets through. At aperture 8 the corner gets 1 -
                // 0.3824 + 0.1623 - 0.0510 = 0.7289, so the mapper's gain there should be near 1 /
                // 0.7289 = 1.372.
                const double falloff = 1 + v.k1 * r2 + v.k2 * r2 * r2 + v.k3 * r2 * r2 * r2;
                // Gain times falloff should be 1 at each point, which makes the error relative and
                // comparable between centre and corner.
                worst = std::max(worst, std::fabs(mapper.calcVignetteFac(float(x), float(y)) * falloff - 1));
            }
        EXPECT_LT(worst, 0.01) << v.aperture;
    }
}

TEST(ImageLens, CropFactorsFromLensfunKeepTheKnownRows) {
    struct Row { const char* make; const char* model; float factor; };
    // The rows cover names as well as numbers: one is written in other letter case and must still
    // be found. A body the table lacks gives 1.0, so such a row looks the same as a full-frame
    // one.
    const Row rows[] = {
        // Known rows; lensfun gives the first two 1.255 and lacks the EOS-1D C and the A100.
        {"Canon", "EOS-1D", 1.29f}, {"Canon", "EOS-1D Mark II", 1.29f}, {"Canon", "EOS-1D C", 1.0f},
        {"Canon", "EOS-1DX", 1.0f}, {"Canon", "EOS 5D", 1.0f}, {"Canon", "EOS 5DS R", 1.0f},
        {"Canon", "PowerShot A100", 7.61f}, {"Canon", "EOS 5D Mark II", 1.0f},
        // lensfun's own values, where a body differs from its neighbours.
        {"Canon", "EOS-1D Mark III", 1.282f}, {"Canon", "EOS-1D Mark IV", 1.29f}, {"Canon", "PowerShot G3 X", 2.727f},
        {"Canon", "PowerShot G2", 4.843f}, {"Canon", "EOS 550D", 1.613f}, {"CANON", "eos 6d", 1.005f},
        {"Canon", "IXY Digital 700", 4.8f},
        // Not in the table.
        {"Nikon", "D850", 1.0f}, {"Canon", "EOS 9999D", 1.0f}};
    for (const Row& r : rows) EXPECT_FLOAT_EQ(ImageLens::getCropFactor(r.make, r.model), r.factor) << r.model;
}

namespace {

// The converted database, as the application loads it at start-up.
LensStore* shippedStore() {
    // The store is shared by the whole process. Each test that looks up a profile calls this
    // function itself, so it can also run alone.
    LensStore* store = LensStore::getInstance();
    FStream stream;
    EXPECT_TRUE(stream.loadFile(VX_LENS_DATABASE));
    store->deserialize(&stream);
    // Opened as binary so that the names are read byte for byte on any platform.
    std::ifstream names(VX_LENS_NAMES, std::ios::binary);
    EXPECT_TRUE(names) << VX_LENS_NAMES;
    std::ostringstream text;
    text << names.rdbuf();
    // Stored profiles carry a hash of the name instead of the name. This list is what lets
    // plainName turn a profile's lensName back into readable text.
    store->loadNames(text.str());
    return store;
}

}  // namespace

TEST(LensDatabase, RealCamerasFindTheirProfiles) {
    LensStore* store = shippedStore();
    // A floor and not an exact count, so that the database can grow without a change here.
    EXPECT_GT(store->profiles.size(), 1000u);

    struct File { const char* path; bool fixedLens; };
    // Counts the files found, so that the test is skipped only when none is there; with some
    // present, those are checked and the rest passed over.
    int opened = 0;
    for (const File& f : {File{"raw-real/canon-eos-6d-lossy-linear.dng", false},
                          File{"raw-real/canon-powershot-g1-cmyg.crw", true},
                          File{"raw-real/canon-powershot-g2-colorchecker.crw", true},
                          File{"raw-real/canon-powershot-s40-colorchecker.crw", true}}) {
        const auto path = vxtest::testDataFile(f.path);
        if (path.empty()) continue;
        ++opened;
        RawImageLibRaw image(std::make_shared<bool>(false));
        // Set up before the file is opened, because the profile is looked up, and its messages
        // printed, during open.
        vxtest::ConsoleCapture console;
        image.open(path.string(), true, true);
        const std::string log = console.text();
        EXPECT_NE(log.find("Lens profile found"), std::string::npos) << f.path << "\n" << log;
        // Only the camera with interchangeable lenses has a known lens and focal length to
        // compare; for fixed-lens cameras it is enough that a profile was found and both mappers
        // exist.
        if (!f.fixedLens) {
            // EF24-105mm f/4L IS USM at 65 mm: lensfun's full-frame calibration of that lens.
            EXPECT_FLOAT_EQ(image.exifData.focalLen, 65.0f);
            // The lens has more than one calibration. The factor of 1 in the log shows that the
            // full-frame one was taken.
            EXPECT_NE(log.find(" sensorFormatFactor  1\n"), std::string::npos) << log;
            // Close to the top left corner, far from the centre, where distortion has a long
            // radius to act on.
            float x = 10, y = 10;
            image.exifData.lensCorrection.mapper->correctDistortion(x, y, 1.0f);
            // Checks that the mapper really moves a point; a mapper could exist and still change
            // nothing.
            EXPECT_GT(std::hypot(x - 10, y - 10), 0.1) << "the corner moves";
        }
        EXPECT_TRUE(image.exifData.lensCorrection.mapper) << f.path;
        EXPECT_TRUE(image.exifData.lensCorrection.mapperAlt) << f.path;
    }
    if (opened == 0) GTEST_SKIP() << "no sample raws present";
}

TEST(LensDatabase, UnknownLensTakesTheNotFoundRoad) {
    shippedStore();
    // Only the names are filled in. The camera is one the database knows, so it is the lens name
    // that has to fail.
    QuarnelExifData record;
    record.cameraName = "Canon";
    record.cameraModel = "EOS 6D";
    record.lensName = "Nobody 33mm f/1.1 Imaginary";
    vxtest::ConsoleCapture console;
    ImageLens::loadLensCorrectionInfo(record);
    EXPECT_NE(console.text().find("Lens profile not found\n"), std::string::npos);
    // Both mappers must stay empty, since callers tell from the pointer whether a correction
    // exists.
    EXPECT_FALSE(record.lensCorrection.mapper);
    EXPECT_FALSE(record.lensCorrection.mapperAlt);
}

TEST(LensDatabase, LensCorrectionOfTheEos6dChangesThePictureAndIsTheIdentityWhenOff) {
    VX_REQUIRE_TESTDATA(path, "raw-real/canon-eos-6d-lossy-linear.dng");
    shippedStore();
    RawImageLibRaw raw(std::make_shared<bool>(false));
    raw.open(path.string(), true, true);
    ASSERT_TRUE(raw.exifData.lensCorrection.mapper);
    ASSERT_TRUE(raw.rawData);
    const int w = raw.rawData->width, h = raw.rawData->height;
    // The full-size development serves as the input of each run and as the reference the output is
    // compared with.
    auto pixels = std::make_shared<ImageData>(Size{w, h}, ImageDataColorProfileType_KelvraRGB);
    raw.render(Rect(0, 0, w, h), pixels.get(), false, false, false, nullptr);
    auto metadata = std::make_shared<ImageMetadata>();
    // The mapper travels inside the Exif record, so without this copy the effect would have no
    // profile to work from.
    metadata->exif = raw.exifData;
    const auto image = std::make_shared<Image>(std::make_shared<const ImageSource>(pixels, metadata));

    bool needed = false;
    // Runs the effect once with the named parameters changed and the others at their defaults. It
    // also leaves in `needed` whether the effect would have run by itself.
    auto run = [&](const std::map<std::string, float>& values) {
        // A new effect for each run, so that no setting of the run before remains.
        LensCorrectionEffect e;
        e.setAdditionalSettings(std::make_shared<EffectAdditionalSettings>(
            EffectAdditionalSettings{std::make_shared<const ImageTransformSettings>(), true}));
        auto list = e.getCurrentParameters();
        for (auto& p : list)
            if (const auto it = values.find(p.name); it != values.end()) p.setValue(it->second);
        e.setParameters(list);
        // Asked after the parameters are set, as the answer depends on them.
        needed = e.isNeedProcessing();
        EffectCallContext ctx;
        ctx.input = pixels;
        // Starts out black, so an effect that reports success without writing its output would
        // show a large difference.
        ctx.output = std::make_shared<ImageData>(image->size(), PixelRGB<float>{0, 0, 0}, ImageDataColorProfileType_KelvraRGB);
        ctx.roi = Rect(0, 0, w, h);
        ctx.image = image;
        // Called even when `needed` is false, which is how the run with everything off can be
        // measured at all.
        EXPECT_TRUE(e.processImage(ctx));
        return ctx.output;
    };
    // The absolute differences of the three channels added up, averaged over the pixels. A shift
    // of 0.001 in each channel of each pixel gives 0.003.
    auto difference = [&](const ImageDataPtr& out) {
        double sum = 0;
        for (int64_t i = 0; i < out->area(); ++i) {
            const auto &a = out->data()[i], &b = pixels->data()[i];
            sum += std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
        }
        return sum / double(out->area());
    };
    // Every correction off: the layer passes the picture on as it is, and a forced run only
    // resamples it in place.
    EXPECT_LT(difference(run({})), 1e-6);
    // Must come right after the run with no parameters, because each later run overwrites the
    // flag.
    EXPECT_FALSE(needed);
    EXPECT_GT(difference(run({{"AutoLensCorrectionOn", 100}})), 1e-3);  // the profile's distortion
    EXPECT_GT(difference(run({{"Vignette", 100}})), 1e-3);  // the profile's vignetting
}

TEST(LensDatabase, ConverterNamesFixedLensesKeepsTheRicherEntryAndRejectsBadDocuments) {
    // Each entry serves a check further down: two lenses on one fixed-lens camera's mount, one
    // lens calibrated on two sensor sizes, a projection without a model, a mount shared by two
    // lenses, numbers that are not finite and a lens without a crop factor. The value 1e39 is
    // finite as a double but beyond the largest float, about 3.4e38, so it has to be caught when
    // it is narrowed.
    const std::string doc = document(R"(
        <mount><name>Canon EF</name></mount>
        <camera><maker>Canon</maker><model>Canon PowerShot G2</model><model lang="en">PowerShot G2</model>
          <mount>canonG2</mount><cropfactor>4.843</cropfactor></camera>
        <lens><maker>Canon</maker><model>Canon PowerShot G2 &amp; compatibles (Standard)</model><mount>canonG2</mount>
          <cropfactor>4.843</cropfactor><aspect-ratio>4:3</aspect-ratio><calibration>
          <distortion model="ptlens" focal="7" a="0.01966" b="-0.051543" c="0"/></calibration></lens>
        <lens><maker>Canon</maker><model>Canon PowerShot G2 with converter</model><mount>canonG2</mount>
          <cropfactor>4.843</cropfactor><calibration>
          <distortion model="ptlens" focal="7" a="0" b="-0.03" c="-0.03"/></calibration></lens>
        <lens><maker>Canon</maker><model>Canon EF 24-105mm f/4L IS USM</model><mount>Canon EF</mount>
          <cropfactor>1.611</cropfactor><calibration><distortion model="ptlens" focal="24" a="0.00552" b="-0.02074" c="0"/>
          </calibration></lens>
        <lens><maker>Canon</maker><model>Canon EF 24-105mm f/4L IS USM</model><mount>Canon EF</mount>
          <cropfactor>1</cropfactor><calibration><distortion model="ptlens" focal="24" a="0.017263" b="-0.049244" c="0"/>
          <vignetting model="pa" focal="24" aperture="4" distance="1000" k1="-0.5460" k2="-0.2245" k3="-0.0825"/>
          </calibration></lens>
        <lens><maker>Sigma</maker><model>Sigma 8mm Equisolid</model><mount>Canon EF</mount><type>equisolid</type>
          <cropfactor>1</cropfactor><calibration><distortion model="ptlens" focal="8" a="0.01" b="0" c="0"/>
          </calibration></lens>
        <camera><maker>Fujifilm</maker><model>GFX 50R</model><mount>Fujifilm G</mount><cropfactor>0.79</cropfactor></camera>
        <lens><maker>Fujifilm</maker><model>GF45mmF2.8 R WR</model><mount>Fujifilm G</mount><cropfactor>0.79</cropfactor>
          <calibration><distortion model="poly3" focal="45" k1="0.01"/></calibration></lens>
        <lens><maker>Fujifilm</maker><model>GF63mmF2.8 R WR</model><mount>Fujifilm G</mount><cropfactor>0.79</cropfactor>
          <calibration><distortion model="poly3" focal="63" k1="0.01"/></calibration></lens>
        <lens><maker>X</maker><model>Broken numbers</model><mount>Canon EF</mount><cropfactor>1</cropfactor>
          <calibration><distortion model="poly3" focal="nan" k1="0.01"/><distortion model="poly3" focal="20" k1="inf"/>
          <tca model="linear" focal="20" kr="nan" kb="1e39"/>
          <vignetting model="pa" focal="20" aperture="4" distance="1000" k1="1e300" k2="-1e300" k3="nan"/>
          </calibration></lens>
        <lens><maker>X</maker><model>No crop factor</model><mount>Canon EF</mount><calibration>
          <distortion model="poly3" focal="8" k1="0.01"/></calibration></lens>)");
    const LensfunDatabase db = convertLensfunDatabase({doc});
    // Looked up by readable name, which a freshly converted profile still has; only the written
    // database replaces names with hashes.
    std::map<std::string, LensProfilePtr> byName;
    for (const auto& [key, p] : db.profiles) byName[p->lensName] = p;
    // The fixed lens also under its camera's name; the converter is not taken for it.
    ASSERT_TRUE(byName.count("Canon PowerShot G2"));
    // Equal coefficients show which lens the camera's name stands for. The entry with the
    // converter has b = -0.03 where this one has -0.051543, so taking the wrong one would show.
    EXPECT_EQ(byName["Canon PowerShot G2"]->frames.front()->distortion.radial1,
              byName["Canon PowerShot G2 & compatibles (Standard)"]->frames.front()->distortion.radial1);
    // A mount with several lenses is not a fixed lens's, defined or not.
    EXPECT_FALSE(byName.count("Fujifilm GFX 50R"));
    // The lens keeps its own profile; only the extra one under the camera's name is left out.
    EXPECT_TRUE(byName.count("GF63mmF2.8 R WR"));
    // One name, two calibrations: the richer full-frame one stays.
    ASSERT_TRUE(byName.count("Canon EF 24-105mm f/4L IS USM"));
    // The two entries have crop factors 1.611 and 1, and the poorer one comes first in the
    // document, so the choice cannot simply be the first one met.
    EXPECT_FLOAT_EQ(byName["Canon EF 24-105mm f/4L IS USM"]->sensorFormatFactor, 1.0f);
    // The kept entry has one distortion line and one vignetting line; the other has a single
    // distortion line.
    EXPECT_EQ(byName["Canon EF 24-105mm f/4L IS USM"]->frames.size(), 2u);
    EXPECT_EQ(db.dropped, 1);
    // A projection the mapper does not model keeps its frame with distortion disabled.
    ASSERT_TRUE(byName.count("Sigma 8mm Equisolid"));
    // The frame must still exist, as the check reads its first one.
    EXPECT_TRUE(byName["Sigma 8mm Equisolid"]->frames.front()->distortion.disabled);
    EXPECT_FALSE(byName["Sigma 8mm Equisolid"]->isFisheye);
    // lensfun's radii are relative to the calibration sensor, so without its crop factor the
    // coefficients cannot be brought to scale and the lens gives no profile.
    EXPECT_FALSE(byName.count("No crop factor"));
    // Numbers that are not finite never reach a stored set.
    for (const auto& [key, p] : db.profiles)
        for (const auto& f : p->frames)
            for (const LensModelCommon* m : {&f->distortion, &f->caRed, &f->caGreen, &f->caBlue, &f->vignette})
                for (float v : {f->focLen, f->focDist, f->aperture, m->focalLengthX, m->radial1, m->radial2, m->radial3,
                                m->scaleFactor, m->residualError})
                    ASSERT_TRUE(std::isfinite(v)) << p->lensName;

    // The written database reads back through the store, names as the lookup compares them.
    FStream stream;
    writeLensDatabase(db, &stream);
    // Writing leaves the position at the end, so reading must start over from the beginning.
    stream.rewind();
    // A store of its own, so the shared one that other tests load is left alone.
    LensStore store;
    store.deserialize(&stream);
    EXPECT_EQ(store.profiles.size(), db.profiles.size());
    std::string name = "Canon PowerShot G2";
    // Changes the string in place and must come before the hash is taken: the database holds
    // hashes of names in this reduced form, and the hash of the readable name would match nothing.
    ImageLens::canonizeName(name);
    EXPECT_TRUE(std::any_of(store.profiles.begin(), store.profiles.end(), [&](const auto& p) {
        return p.second->lensName == std::to_string(FHash::GetHash(name));
    }));

    for (const char* bad : {"<lensdatabase><lens>", "not xml at all <", ""}) {
        try {
            // A valid document goes first so that the message has to name the second one. The
            // numbering in it starts at 1.
            convertLensfunDatabase({document("<lens/>"), bad});
            // Reached only when nothing was thrown, that is, when the malformed document was
            // taken.
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const std::runtime_error& e) {
            // An exception of another type is not caught here and fails the test by itself.
            EXPECT_NE(std::string(e.what()).find("lensfun document 2: "), std::string::npos) << e.what();
        }
    }
}

TEST(LensDatabase, TheD30ShotAt31mmGetsNoTelephotoProfile) {
    VX_REQUIRE_TESTDATA(path, "raw-real/canon-eos-d30.crw");
    LensStore* store = shippedStore();
    RawImageLibRaw image(std::make_shared<bool>(false));
    // Has to exist before open, whose messages the check for matching by words reads.
    vxtest::ConsoleCapture console;
    image.open(path.string(), true, true);
    const std::string log = console.text();
    // exiv2 names lens number 251 "Canon EF 70-200mm f/2.8L IS II USM"; Canon's own settings
    // say 16-35 mm, shot at 31 mm.
    EXPECT_FLOAT_EQ(image.exifData.minFocalLen, 16.0f);
    // Minimum and maximum must come from the camera's settings; the range in the misleading name
    // would give 70 and 200.
    EXPECT_FLOAT_EQ(image.exifData.maxFocalLen, 35.0f);
    // The same question asked directly, with the focal lengths in the order shot, minimum,
    // maximum, because the profile's name is needed and the mapper does not give it here.
    const LensProfilePtr profile = ImageLens::getLensProfile(
        image.exifData.cameraName, image.exifData.cameraModel, image.exifData.lensMaker, image.exifData.lensModel,
        image.exifData.lensName, image.exifData.lensId,
        {image.exifData.focalLen, image.exifData.minFocalLen, image.exifData.maxFocalLen});
    // Finding nothing is accepted too. What must not happen is a profile for another range, so a
    // profile that was found has to carry 16-35mm in its name.
    if (profile) {
        const std::string name = store->plainName(profile->lensName);
        EXPECT_NE(name.find("16-35mm"), std::string::npos) << name;
    }
    // Matching by words is the looser way to a profile, and a name that contradicts the focal
    // range must not be sent down it.
    EXPECT_EQ(log.find("Matched by words"), std::string::npos) << log;
    // A mapper without a profile would mean that open and the direct look-up disagree.
    EXPECT_TRUE(image.exifData.lensCorrection.mapper == nullptr || profile) << log;
}

TEST(LensDatabase, NamesAreMatchedByTheirWordsAndFocalRangesAsLensfunDoes) {
    LensStore* store = shippedStore();
    struct Case {
        // The focal lengths are shot, minimum and maximum, with -1 for one the file does not
        // state.
        const char* make; const char* lens; LensFocalLengths focal;
        const char* found;  // lensfun's name, or nullptr for none
    };
    const Case cases[] = {
        // The camera's spelling of lensfun's "Olympus M.Zuiko Digital ED 7-14mm f/2.8 Pro".
        {"Olympus", "OLYMPUS M.7-14mm F2.8", {7, 7, 14}, "Olympus M.Zuiko Digital ED 7-14mm f/2.8 Pro"},
        {"Olympus", "OLYMPUS M.7-14mm F2.8", {}, "Olympus M.Zuiko Digital ED 7-14mm f/2.8 Pro"},
        // The maker's short name and its spacing, with lensfun's ".0" left out.
        {"Canon", "EF16-35mm f/4L IS USM", {20, -1, -1}, "Canon EF 16-35mm f/4L IS USM"},
        // The name holds, but not the shot's focal length: no profile, nor one by its words.
        {"Olympus", "OLYMPUS M.7-14mm F2.8", {25, -1, -1}, nullptr},
        {"Canon", "Canon EF 70-200mm f/2.8L IS II USM", {31, -1, -1}, nullptr},
        // A name the file's own range contradicts gives way to a lens of that range.
        {"Canon", "Canon EF 70-200mm f/2.8L IS II USM", {31, 16, 35}, "16-35mm"},
        {"Canon", "Canon EF 70-200mm f/2.8L IS II USM", {100, 70, 200}, "Canon EF 70-200mm f/2.8L IS II USM"},
    };
    for (const Case& c : cases) {
        // The body's name, the empty lens maker and model and the id of -1 give the look-up
        // nothing to go on, so the lens name and the focal lengths decide.
        const LensProfilePtr p = ImageLens::getLensProfile(c.make, "Body", "", "", c.lens, -1, c.focal);
        // Empty when nothing was found, so that the failure messages below can print it either
        // way.
        const std::string name = p ? store->plainName(p->lensName) : std::string();
        if (!c.found) {
            EXPECT_FALSE(p) << c.lens << " at " << c.focal.shot << " found " << name;
        } else {
            ASSERT_TRUE(p) << c.lens << " at " << c.focal.shot;
            // A part of the name is enough. The row that expects just 16-35mm leaves open which
            // lens of that range is chosen.
            EXPECT_NE(name.find(c.found), std::string::npos) << c.lens << ": " << name;
        }
    }

    struct Range { const char* name; bool stated; float minimum, maximum; };
    // A single focal length counts as a range with equal ends, so 50mm gives 50 and 50. Spaces
    // around the dash and a capital MM are read as well, and a name with no focal length reports
    // false.
    for (const Range& r : {Range{"Canon EF 70-200mm f/2.8L IS II USM", true, 70, 200}, Range{"EF50mm f/1.8", true, 50, 50},
                           Range{"OLYMPUS M.7-14mm F2.8", true, 7, 14}, Range{"Sigma 18 - 35 MM F1.8", true, 18, 35},
                           Range{"Canon PowerShot G2", false, 0, 0}, Range{"", false, 0, 0}}) {
        float a = 0, b = 0;
        EXPECT_EQ(ImageLens::focalRangeOfName(r.name, a, b), r.stated) << r.name;
        // When no range is stated the two outputs are not examined, so callers should go by the
        // returned flag.
        if (r.stated) {
            EXPECT_FLOAT_EQ(a, r.minimum) << r.name;
            EXPECT_FLOAT_EQ(b, r.maximum) << r.name;
        }
    }
}

TEST(ImageLens, CropFactorsOfEveryMakerFromLensfun) {
    // Many bodies stand here under two spellings that must give one factor: a short make with a
    // bare model, and the full company name with the maker repeated in the model.
    struct Row { const char* make; const char* model; float factor; };
    // lensfun's figures (liblensfun-data-v1 0.3.3), under the make LibRaw reports and under the
    // make and model the files write.
    const Row rows[] = {
        {"Nikon", "D90", 1.523f}, {"NIKON CORPORATION", "NIKON D90", 1.523f}, {"Nikon", "Coolpix P7000", 4.69f},
        {"Olympus", "E-M1MarkII", 2.0f}, {"OLYMPUS IMAGING CORP.", "E-M5", 2.0f},
        {"Sony", "ILCE-6000", 1.534f}, {"Sony", "DSC-RX100", 2.73f},
        {"Fujifilm", "X-T2", 1.528f}, {"FUJIFILM", "X100S", 1.523f},
        {"Pentax", "K-5", 1.526f}, {"RICOH IMAGING COMPANY, LTD.", "PENTAX K-3", 1.534f},
        {"Panasonic", "DMC-LX100", 2.21f}, {"Samsung", "NX300", 1.531f}, {"Sigma", "DP1", 1.739f},
        {"Kodak", "DCS520", 1.593f}, {"EASTMAN KODAK COMPANY", "KODAK DCS520", 1.593f},
        {"Konica Minolta", "DiMAGE A2", 3.933f}, {"Casio", "EX-Z750", 4.8f}, {"Apple", "iPhone XS", 6.118f},
        {"Ricoh", "GR", 1.523f}, {"Nikon", "D1", 1.525f},
        // Not cameras: film bodies and lensfun's generic stand-ins give no row.
        {"Canon", "35mm film: full frame", 1.0f}, {"Nikon", "D99999", 1.0f}};
    // Compared as floats, since the figures are decimal numbers a float holds only approximately.
    // The make is printed too, because one model can appear under several makes.
    for (const Row& r : rows)
        EXPECT_FLOAT_EQ(ImageLens::getCropFactor(r.make, r.model), r.factor) << r.make << " " << r.model;
}
