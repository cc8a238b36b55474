/*
 * Holds the shared transfer curves (Lab, sRGB and plain 2.2 gamma) and the default raw tone curve
 * with its inverse, and exports C functions that evaluate some of them. The fixed curves are built
 * once from formulas. The tone curves come from makers registered at run time through
 * setDefaultToneCurveMakers; evaluateTone copies each at its first use and serves later calls from
 * that copy.
 */
#include <vexa/imaging/LibraryCurves.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/ColorConversions.h>

namespace zaze {
namespace {

struct Curves {
    curve_ext_t labForward{[](float t) { return t < 0.008856452f ? 7.787037f * t + 0.13793103f : std::cbrt(t); }};
    curve_ext_t labInverse{[](float t) { return t < 0.20689656f ? (t - 0.13793103f) * 0.12841855f : t * t * t; }};
    curve_ext_t srgbEncode{[](float t) { return t <= 0.0031306685f ? 12.92f * t : 1.055f * std::pow(t, 0.41666666f) - 0.055f; }};
    curve_ext_t srgbDecode{[](float t) { return t <= 0.040448237f ? t * 0.07739938f : std::pow((t + 0.055f) * 0.94786733f, 2.4f); }};
    curve_ext_t gammaEncode{[](float t) { return std::pow(t, 0.45454544f); }};
    curve_ext_t gammaDecode{[](float t) { return std::pow(t, 2.2f); }};
};

// The function-local static is built by whichever call comes first, so initialisers elsewhere may
// use it in any order.
const Curves& curves() {
    static const Curves c;
    return c;
}

// Builds the curves while the library loads, before any exported function can run.
[[maybe_unused]] const Curves& builtAtLoad = curves();

}  // namespace

const curve_ext_t& labForwardCurve() { return curves().labForward; }
const curve_ext_t& labInverseCurve() { return curves().labInverse; }
const curve_ext_t& srgbEncodeCurve() { return curves().srgbEncode; }
const curve_ext_t& srgbDecodeCurve() { return curves().srgbDecode; }
const curve_ext_t& gammaEncodeCurve() { return curves().gammaEncode; }
const curve_ext_t& gammaDecodeCurve() { return curves().gammaDecode; }

}  // namespace zaze

namespace vexa {
namespace {

// Null until setDefaultToneCurveMakers runs.
std::atomic<ToneCurveMaker> gCurveMaker{nullptr};
std::atomic<ToneCurveMaker> gInverseMaker{nullptr};

// The copy is taken once, at the first call that finds a maker. `taken` spares the later calls
// std::call_once, which enters pthread_once on every call (the auto tone's exposure search
// makes a million calls a raw).
struct ToneCopy {
    std::once_flag once;
    std::atomic<bool> taken{false};
    zaze::curve_ext_t curve;
    bool valid = false;
};

float evaluateTone(ToneCopy& copy, const std::atomic<ToneCurveMaker>& maker, float v) {
    ToneCurveMaker make = maker.load();
    if (!make) {
        static std::once_flag reported;
        // The flag is shared by both tone curves, so one message covers them. No copy is marked as
        // taken here, so a maker registered later still works.
        std::call_once(reported, [] { writeDiagnostic("the default raw tone curve is not available"); });
        return std::numeric_limits<float>::quiet_NaN();
    }
    if (!copy.taken.load(std::memory_order_acquire)) {
        std::call_once(copy.once, [&] {
            // A null or too short curve leaves valid false for good: the maker is not asked again
            // and the result stays NaN.
            if (auto c = make(0.0f); c && c->samples.size() >= 2) {
                copy.curve = *c;
                copy.valid = true;
            }
        });
        // The release store comes after curve and valid are written, so a thread that reads true
        // with acquire sees both complete.
        copy.taken.store(true, std::memory_order_release);
    }
    return copy.valid ? copy.curve(v) : std::numeric_limits<float>::quiet_NaN();
}

ToneCopy& toneCopy() {
    static ToneCopy copy;
    return copy;
}

}  // namespace

// Register before the first evaluation; a copy already taken is not replaced by a new maker.
void setDefaultToneCurveMakers(ToneCurveMaker curve, ToneCurveMaker inverse) {
    gCurveMaker.store(curve);
    gInverseMaker.store(inverse);
}

const zaze::curve_ext_t* rawToneCurve() {
    // Checked first so that a missing maker returns null without a diagnostic.
    if (!gCurveMaker.load()) return nullptr;
    ToneCopy& copy = toneCopy();
    evaluateTone(copy, gCurveMaker, 0.0f);  // takes the copy at the first call
    // The pointer refers to the static copy that apply_tone also uses, so both read the same
    // samples.
    return copy.valid ? &copy.curve : nullptr;
}

}  // namespace vexa

extern "C" {

float apply_gamma(float v) { return zaze::srgbEncodeCurve()(v); }
float apply_inv_gamma(float v) { return zaze::srgbDecodeCurve()(v); }

float apply_tone(float v) { return vexa::evaluateTone(vexa::toneCopy(), vexa::gCurveMaker, v); }

float apply_inv_tone(float v) {
    // The inverse has its own copy, taken independently of the forward curve.
    static vexa::ToneCopy copy;
    return vexa::evaluateTone(copy, vexa::gInverseMaker, v);
}

}
