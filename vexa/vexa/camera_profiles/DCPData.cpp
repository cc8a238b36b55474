/*
 * Turns a parsed DNG camera profile, or a bare colour matrix, into a profile record, and turns a
 * record into the matrices and hue/sat map for one white point. Curves are sampled into tables
 * when the record is filled, so later use needs no DNG functions. A DCPData copies the
 * calibrations out of the shared record, orders them by temperature and applies the camera's
 * channel balance; setWhiteXY then derives the camera white, the ProPhoto matrix and the map from
 * them. Those three results go together and must be derived again whenever the white or the
 * calibrations change.
 */
#include "vexa/camera_profiles/DCPData.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include <Platform/DNG/DngCameraProfile.h>
#include <Platform/DNG/DngTemperature.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/imaging/LibraryCurves.h>
#include <vexa/imaging/WhiteBalance.h>
#include <vexa/imaging/ZazeCout.h>

namespace vexa {

namespace {

std::shared_ptr<DCPData::curve_t> curveOf(const dng::Function1D& f) {
    return std::make_shared<DCPData::curve_t>(dng::Table1D(f));
}

// The source keeps its deltas as a flat run of floats, three to an entry, so 8100 floats become
// 2700 triples.
std::shared_ptr<DCPData::hue_sat_map_t> mapOf(const dng::HueSatMap& m) {
    auto out = std::make_shared<DCPData::hue_sat_map_t>();
    out->hueDivisions = m.hueDivisions;
    out->satDivisions = m.satDivisions;
    out->valDivisions = m.valDivisions;
    out->deltas.resize(m.deltas.size() / 3);
    for (size_t i = 0; i < out->deltas.size(); ++i)
        out->deltas[i] = {m.deltas[3 * i], m.deltas[3 * i + 1], m.deltas[3 * i + 2]};
    return out;
}

void encodingCurves(uint32_t encoding, std::shared_ptr<DCPData::curve_t>& encode, std::shared_ptr<DCPData::curve_t>& decode) {
    std::unique_ptr<dng::Function1D> e, d;
    dng::mapEncodingFunctions(encoding, e, d);
    // The two curves are set together or not at all; when either function is missing, both
    // pointers stay as they were.
    if (!e || !d) return;
    encode = curveOf(*e);
    decode = curveOf(*d);
}

dng::Matrix identityLike(const dng::Matrix& colorMatrix) {
    return dng::Matrix::identity(colorMatrix.empty() ? 3 : colorMatrix.rows());
}

// Weight of calibration 1 for temperature t between the ordered calibrations t1 <= t2.
double calibrationWeight(double t, double t1, double t2) {
    // The weight is linear in 1/t, not in t: between 3000 K and 6000 K, a temperature of 4000 K
    // gives (1/4000 - 1/6000) / (1/3000 - 1/6000) = 0.5. Equal calibrations are settled by these
    // two tests, so the division below does not meet a zero denominator.
    if (t <= t1) return 1.0;
    if (t >= t2) return 0.0;
    return (1.0 / t - 1.0 / t2) / (1.0 / t1 - 1.0 / t2);
}

dng::Matrix blend(double g, const dng::Matrix& a, const dng::Matrix& b) {
    // At the ends one matrix is returned untouched, so no rounding enters and the other matrix
    // takes no part in the arithmetic.
    if (g >= 1.0) return a;
    if (g <= 0.0) return b;
    return g * a + (1.0 - g) * b;
}

dng::Matrix blendOptional(double g, const dng::Matrix& a, const dng::Matrix& b) {
    // A matrix that exists for one calibration alone is used at full strength whatever the weight;
    // with neither, the result is empty, which callers test for.
    if (a.notEmpty() && b.notEmpty()) return blend(g, a, b);
    if (a.notEmpty()) return a;
    return b;
}

// Default tone curve of a given exposure: the exposure tone followed by the default curve.
std::shared_ptr<zaze::curve_ext_t> defaultToneMaker(float exposure) {
    return DCPData::profile_t::getDefaultToneCurve(exposure);
}
std::shared_ptr<zaze::curve_ext_t> defaultToneInverseMaker(float exposure) {
    return DCPData::profile_t::getDefaultToneCurveInv(exposure);
}

// Initialising this constant performs the registration during the static initialisation of this
// file; the comma expression exists for that side effect, and its value is just true.
const bool kToneRegistered = (registerDefaultToneCurve(), true);

}  // namespace

void registerDefaultToneCurve() { setDefaultToneCurveMakers(&defaultToneMaker, &defaultToneInverseMaker); }

// The lambda refers to the table instead of copying it, and curveOf passes a temporary, so the
// function may be called during construction but must not be kept afterwards.
DCPData::curve_t::curve_t(const dng::Table1D& table)
    : zaze::curve_ext_t([&table](float x) { return float(table.interpolate(double(x))); }) {}

std::shared_ptr<DCPData::hue_sat_map_t> DCPData::hue_sat_map_t::Interpolate(std::shared_ptr<hue_sat_map_t> a,
                                                                             std::shared_ptr<hue_sat_map_t> b,
                                                                             double weight) {
    // The ends hand back the caller's own map, not a copy, so a result may be shared with the
    // profile record and must not be edited in place.
    if (weight >= 1.0 || !b) return a;
    if (weight <= 0.0 || !a) return b;
    // Starting from a copy of a keeps its divisions and leaves its entries beyond the shorter map
    // unblended. At weight 0.25, hue shifts of 10 and 20 degrees give 17.5.
    auto out = std::make_shared<hue_sat_map_t>(*a);
    const float w = float(weight);
    // Maps of different divisions cannot be blended entry by entry; the shorter bounds the blend.
    const size_t n = std::min(a->deltas.size(), b->deltas.size());
    for (size_t i = 0; i < n; ++i) {
        const delta_t& x = a->deltas[i];
        const delta_t& y = b->deltas[i];
        out->deltas[i] = {x.hueShift * w + y.hueShift * (1 - w), x.satScale * w + y.satScale * (1 - w),
                          x.valScale * w + y.valScale * (1 - w)};
    }
    return out;
}

// Fills the record in three stages: raw values and maps, then calibrations put in ascending
// temperature order, then the tone curve. The exposure offset must be read before the last stage,
// because it is baked into the sampled curve.
bool DCPData::profile_t::load(const dng::CameraProfile* p) {
    zaze::cout << "DCP profile loading: '" << p->name << "', '" << p->copyright << "'\n";
    temperature1 = dng::illuminantToTemperature(p->calibrationIlluminant1);
    temperature2 = dng::illuminantToTemperature(p->calibrationIlluminant2);
    colorMatrix1 = p->colorMatrix1;
    colorMatrix2 = p->colorMatrix2;
    forwardMatrix1 = p->forwardMatrix1;
    forwardMatrix2 = p->forwardMatrix2;
    reductionMatrix1 = p->reductionMatrix1;
    reductionMatrix2 = p->reductionMatrix2;
    hasColorMatrix2 = p->hasColorMatrix2();
    baselineExposureOffset = float(p->baselineExposureOffset);

    if (p->hueSatMap1.isValid()) {
        hueSatMap1 = mapOf(p->hueSatMap1);
        if (p->hueSatMap2.isValid()) hueSatMap2 = mapOf(p->hueSatMap2);
        if (p->hueSatMapEncoding != 0) encodingCurves(p->hueSatMapEncoding, hueSatMapEncode, hueSatMapDecode);
    }
    if (p->lookTable.isValid()) {
        lookTable = mapOf(p->lookTable);
        if (p->lookTableEncoding != 0) encodingCurves(p->lookTableEncoding, lookTableEncode, lookTableDecode);
    }

    // Normalised ahead of the branch so that the single-calibration case copies an already
    // normalised matrix into the second slot.
    forwardMatrix1 = dng::normalizeForwardMatrix(forwardMatrix1);
    // Without two distinct, positive temperatures there is nothing to interpolate between. Both
    // slots then hold the first calibration at the same temperature, which hueSatMapForWhite also
    // reads as a sign to use the first map alone.
    if (!hasColorMatrix2 || temperature1 <= 0.0 || temperature2 <= 0.0 || temperature1 == temperature2) {
        temperature1 = temperature2 = 5000.0;
        colorMatrix2 = colorMatrix1;
        forwardMatrix2 = forwardMatrix1;
        reductionMatrix2 = reductionMatrix1;
    } else {
        forwardMatrix2 = dng::normalizeForwardMatrix(forwardMatrix2);
        if (temperature1 > temperature2) {
            // The maps belong to their illuminants as much as the matrices do.
            std::swap(temperature1, temperature2);
            std::swap(colorMatrix1, colorMatrix2);
            std::swap(forwardMatrix1, forwardMatrix2);
            std::swap(reductionMatrix1, reductionMatrix2);
            // A lone map stays in the first slot, since hueSatMapForWhite takes an empty first
            // slot to mean that the profile has no map.
            if (hueSatMap2) std::swap(hueSatMap1, hueSatMap2);
        }
    }

    // The spline is owned outside the branch because source still points at it when the curve is
    // sampled below.
    std::unique_ptr<dng::SplineSolver> spline;
    const dng::Function1D* source = &dng::defaultToneCurve();
    if (p->toneCurveIsValid()) {
        spline = std::make_unique<dng::SplineSolver>();
        // The tone curve is a flat list of x, y pairs, hence the step of two; the points must all
        // be added before the spline is solved.
        for (size_t i = 0; i < p->toneCurve.size(); i += 2) spline->add(p->toneCurve[i], p->toneCurve[i + 1]);
        spline->solve();
        source = spline.get();
        zaze::cout << "Tone curve EMBEDED\n";
    } else {
        zaze::cout << "Tone curve STANDARD\n";
    }
    const dng::ExposureToneFunction exposureTone(baselineExposureOffset);
    toneCurve = curveOf(dng::ConcatenateFunction(exposureTone, *source));
    gammaCurve = getDefaultGamma();
    fromDCP = true;
    return true;
}

// Equal temperatures make the DCPData constructor take its single-calibration path. No forward
// matrix is set here, so for a fresh record setWhiteXY inverts the colour matrix instead.
bool DCPData::profile_t::emulate(const dng::Matrix& m) {
    colorMatrix1 = colorMatrix2 = m;
    temperature2 = temperature1;
    toneCurve = getDrevonToneCurve(baselineExposureOffset);
    gammaCurve = getDefaultGamma();
    emulated = true;
    return true;
}

std::shared_ptr<DCPData::curve_t> DCPData::profile_t::getDefaultToneCurve(float exposure) {
    const dng::ExposureToneFunction exposureTone(exposure);
    return curveOf(dng::ConcatenateFunction(exposureTone, dng::defaultToneCurve()));
}

std::shared_ptr<DCPData::curve_t> DCPData::profile_t::getDrevonToneCurve(float exposure) {
    auto curve = getDefaultToneCurve(exposure);
    // Bends the default curve into a slight S around 0.5: 0.25 becomes about 0.243 and 0.75 about
    // 0.757. The part outside 0 to 1 is split off first and added back, so pow gets no negative
    // base and 1.2 stays 1.2.
    for (float& y : curve->samples) {
        const float excess = y > 1.0f ? y - 1.0f : std::min(y, 0.0f);
        const float t = y - excess;
        y = t < 0.5f ? 0.5f * std::pow(2.0f * t, 1.04f) + excess : 1.0f + excess - 0.5f * std::pow(2.0f - 2.0f * t, 1.04f);
    }
    // The knee values were taken from the samples before the bend and have to be read again.
    curve->updateKnee();
    return curve;
}

namespace {

std::optional<float> defaultToneInverseSample(float x, double low, double high) {
    // Both the estimate and the bisection lie within some 1e-14 of the exact inverse: a float
    // no rounding boundary of which comes within this margin of the estimate is the bisection's.
    constexpr double kMargin = 0x1p-40;
    const double y = double(x);
    // Written as a negated range test so that a NaN fails it as well. An empty result sends the
    // caller to the bisection.
    if (!(y > low && y < high)) return std::nullopt;
    const double a = dng::defaultToneCurveInverseEstimate(y);
    const float f = float(a);
    if (!(f > 0.0f && f < 1.0f)) return std::nullopt;
    // These are the midpoints to the neighbouring floats, where rounding changes its result. If
    // the estimate, widened by the margin, stays between them, the exact inverse rounds to the
    // same float.
    const double below = 0.5 * (double(f) + double(std::nextafter(f, 0.0f)));
    const double above = 0.5 * (double(f) + double(std::nextafter(f, 2.0f)));
    if (!(a - kMargin > below && a + kMargin < above)) return std::nullopt;
    return f;
}

}  // namespace

std::shared_ptr<DCPData::curve_t> DCPData::profile_t::getDefaultToneCurveInv(float exposure) {
    const dng::ExposureToneFunction exposureTone(exposure);
    const dng::ConcatenateFunction tone(exposureTone, dng::defaultToneCurve());
    // Each sample's bisection took some fifty evaluations of two powers each, the library's
    // first raw open paid a tenth of its time for them; the default curve alone (no exposure)
    // takes the estimate where it gives the same float.
    const bool estimate = exposureTone.isIdentity();
    // The ends of the tone's output range; at or beyond them the estimate is not tried and
    // evaluateInverse decides.
    const double low = tone.evaluate(0.0), high = tone.evaluate(1.0);
    return std::make_shared<curve_t>([&tone, estimate, low, high](float x) {
        if (estimate)
            if (const std::optional<float> f = defaultToneInverseSample(x, low, high)) return *f;
        return float(tone.evaluateInverse(double(x)));
    });
}

std::shared_ptr<DCPData::curve_t> DCPData::profile_t::getDefaultGamma() {
    return curveOf(dng::spaceSRGB().gammaFunction());
}

// Works on copies of the calibrations, so the shared record stays unchanged while the balance is
// multiplied into the colour matrices. The record must not be null. Temperatures are checked and
// ordered again here because a record need not have come through load, as with emulate.
DCPData::DCPData(std::shared_ptr<const profile_t> record, const dng::Vector* neutral) : profile(std::move(record)) {
    const profile_t& p = *profile;
    temperature1 = p.temperature1;
    temperature2 = p.temperature2;
    colorMatrix1 = p.colorMatrix1;
    colorMatrix2 = p.colorMatrix2;
    forwardMatrix1 = p.forwardMatrix1;
    forwardMatrix2 = p.forwardMatrix2;
    reductionMatrix1 = p.reductionMatrix1;
    reductionMatrix2 = p.reductionMatrix2;
    cameraCalibration1 = cameraCalibration2 = identityLike(colorMatrix1);
    const int channels = cameraCalibration1.rows();
    analogBalance = dng::Matrix(channels, channels);
    // Channels that the neutral does not cover keep a gain of 1, and a null neutral gives the
    // identity.
    for (int i = 0; i < channels; ++i) analogBalance(i, i) = neutral && i < neutral->count() ? (*neutral)[i] : 1.0;

    forwardMatrix1 = dng::normalizeForwardMatrix(forwardMatrix1);
    colorMatrix1 = analogBalance * cameraCalibration1 * colorMatrix1;
    if (colorMatrix2.notEmpty() && temperature1 > 0.0 && temperature2 > 0.0 && temperature1 != temperature2) {
        forwardMatrix2 = dng::normalizeForwardMatrix(forwardMatrix2);
        colorMatrix2 = analogBalance * cameraCalibration2 * colorMatrix2;
        // The hue/sat maps are not swapped along, as they stay in the record; hueSatMapForWhite
        // therefore goes by the record's own temperature order, not by these fields.
        if (temperature1 > temperature2) {
            std::swap(temperature1, temperature2);
            std::swap(colorMatrix1, colorMatrix2);
            std::swap(forwardMatrix1, forwardMatrix2);
            std::swap(reductionMatrix1, reductionMatrix2);
            std::swap(cameraCalibration1, cameraCalibration2);
        }
    } else {
        temperature1 = temperature2 = 5000.0;
        colorMatrix2 = colorMatrix1;
        forwardMatrix2 = forwardMatrix1;
        reductionMatrix2 = reductionMatrix1;
        cameraCalibration2 = cameraCalibration1;
    }
    // Gives the white-dependent fields their first values, so a new object is usable before a
    // caller chooses a white. It has to come last, since it reads the calibrations set above.
    setWhiteXY(0.3457f, 0.3585f);
}

DCPData::DCPData(const DCPData& other) { *this = other; }

// The copy constructor relies on this list too, so a new field has to be added here or copies will
// carry its default. The profile record is shared, while the hue/sat map is cloned, because the
// original may point into that record.
DCPData& DCPData::operator=(const DCPData& other) {
    if (this == &other) return *this;
    profile = other.profile;
    temperature1 = other.temperature1;
    temperature2 = other.temperature2;
    colorMatrix1 = other.colorMatrix1;
    colorMatrix2 = other.colorMatrix2;
    forwardMatrix1 = other.forwardMatrix1;
    forwardMatrix2 = other.forwardMatrix2;
    reductionMatrix1 = other.reductionMatrix1;
    reductionMatrix2 = other.reductionMatrix2;
    cameraCalibration1 = other.cameraCalibration1;
    cameraCalibration2 = other.cameraCalibration2;
    analogBalance = other.analogBalance;
    cameraWhite = other.cameraWhite;
    cameraToProPhoto = other.cameraToProPhoto;
    hueSatMap = other.hueSatMap ? std::make_shared<hue_sat_map_t>(*other.hueSatMap) : nullptr;
    return *this;
}

dng::Matrix DCPData::findXYZtoCamera(const dng::XYCoord& white, dng::Matrix* forward, dng::Matrix* reduction,
                                     dng::Matrix* calibration) const {
    float t = 0.0f, tint = 0.0f;
    zaze_temperature_tint_from_xy(float(white.x), float(white.y), &t, &tint);
    const double g = calibrationWeight(double(t), temperature1, temperature2);
    // Forward and reduction matrices are optional in a profile and may exist for one calibration
    // only; the calibration matrices are filled by the constructor and can be blended directly.
    if (forward) *forward = blendOptional(g, forwardMatrix1, forwardMatrix2);
    if (reduction) *reduction = blendOptional(g, reductionMatrix1, reductionMatrix2);
    if (calibration) *calibration = blend(g, cameraCalibration1, cameraCalibration2);
    return blend(g, colorMatrix1, colorMatrix2);
}

void DCPData::setWhiteXY(float x, float y) {
    const dng::XYCoord white{double(x), double(y)};
    dng::Matrix forward, reduction, calibration;
    const dng::Matrix mc = findXYZtoCamera(white, &forward, &reduction, &calibration);

    dng::Vector w = mc * dng::xyToXYZVector(white);
    // Scales the camera's response to the white so that its largest channel is 1: (0.8, 1.6, 1.0)
    // becomes (0.5, 1, 0.625). The floor of 0.001 keeps the reciprocals taken below at 1000 or
    // less.
    const double s = w.maxEntry() > 0.0 ? 1.0 / w.maxEntry() : 1.0;
    for (int i = 0; i < w.count(); ++i) w[i] = std::clamp(s * w[i], 0.001, 1.0);
    cameraWhite = w;

    dng::Matrix pcsToCamera = mc * dng::mapWhiteMatrix(dng::kD50, white);
    const double scale = (pcsToCamera * dng::pcsToXYZ()).maxEntry();
    if (scale > 0.0 && std::isfinite(scale)) pcsToCamera.scale(1.0 / scale);

    dng::Matrix cameraToPCS;
    // A forward matrix expects white-balanced camera values, so the camera white is divided out
    // first, with gains 2, 1 and 1.6 for the white (0.5, 1, 0.625). Without one, the scaled matrix
    // above is inverted.
    if (forward.notEmpty()) {
        dng::Vector inv(cameraWhite.count());
        for (int i = 0; i < inv.count(); ++i) inv[i] = 1.0 / cameraWhite[i];
        cameraToPCS = forward * dng::Matrix::diagonal(inv);
    } else {
        cameraToPCS = dng::invert(pcsToCamera, reduction);
    }
    cameraToProPhoto = dng::spaceProPhoto().matrixFromPCS() * cameraToPCS;
    hueSatMap = hueSatMapForWhite(white);
}

std::shared_ptr<DCPData::hue_sat_map_t> DCPData::hueSatMapForWhite(const dng::XYCoord& white) const {
    const profile_t& p = *profile;
    if (!p.hueSatMap1) return nullptr;
    if (!p.hueSatMap2 || p.temperature1 == p.temperature2 || p.temperature1 <= 0.0 || p.temperature2 <= 0.0)
        return p.hueSatMap1;
    double t = 0.0, tint = 0.0;
    dng::temperatureTintFromXY(white.x, white.y, t, tint);
    const double lo = std::min(p.temperature1, p.temperature2), hi = std::max(p.temperature1, p.temperature2);
    const double w = calibrationWeight(t, lo, hi);
    // w belongs to the cooler-numbered calibration, whichever slot holds it. With temperature1 at
    // 6000, temperature2 at 3000 and a white of 5000 K, w is 0.2 and the first map gets 0.8.
    const double weight1 = p.temperature1 < p.temperature2 ? w : 1.0 - w;
    return hue_sat_map_t::Interpolate(p.hueSatMap1, p.hueSatMap2, weight1);
}

// The colour matrix depends on the white, and the white on the matrix, so the two are refined in
// turn, starting from D50, until x and y together move by less than 1e-7.
dng::XYCoord DCPData::neutralToXY(const dng::Vector& neutral) const {
    dng::XYCoord last = dng::kD50;
    constexpr int kPasses = 30;
    for (int pass = 0; pass < kPasses; ++pass) {
        const dng::Matrix m = findXYZtoCamera(last, nullptr, nullptr, nullptr);
        const dng::XYCoord next = dng::xyzToXY(dng::invert(m, dng::Matrix()) * neutral);
        if (std::fabs(next.x - last.x) + std::fabs(next.y - last.y) < 1e-7) return next;
        // An estimate that still moves on the last pass may be swinging between two values, so
        // their midpoint is returned.
        if (pass == kPasses - 1) return {(last.x + next.x) * 0.5, (last.y + next.y) * 0.5};
        last = next;
    }
    return last;
}

// The DCPData in use is cloned, so a later setWhiteXY on either side does not reach the other; the
// profile record beneath stays shared. With no profile in use the copy has none either, and the
// path is carried over.
QuarnelExifData QuarnelExifData::deepCopyDCP() const {
    QuarnelExifData copy(*this);
    const std::shared_ptr<DCPData> inUse = currentDcp();
    copy.setCurrentDcp(inUse ? std::make_shared<DCPData>(*inUse) : nullptr, currentDcpPath());
    return copy;
}

}  // namespace vexa
