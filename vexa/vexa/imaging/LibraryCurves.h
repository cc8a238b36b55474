#pragma once

#include <memory>

#include <vexa/imaging/SampledCurve.h>

namespace zaze {

// The library-wide transfer curves, built while the library loads and read-only afterwards.
const curve_ext_t& labForwardCurve();   // CIE f(t): linear toe, then cube root
const curve_ext_t& labInverseCurve();   // its inverse
const curve_ext_t& srgbEncodeCurve();   // linear to sRGB-encoded
const curve_ext_t& srgbDecodeCurve();   // sRGB-encoded to linear
const curve_ext_t& gammaEncodeCurve();  // t^(1/2.2)
const curve_ext_t& gammaDecodeCurve();  // t^2.2

}  // namespace zaze

namespace vexa {

// Raw development owns the default camera-raw tone curve; it hands its curve and inverse makers
// (amount in, curve out) to the colour layer here. Until it has, the tone transfer answers NaN.
using ToneCurveMaker = std::shared_ptr<zaze::curve_ext_t> (*)(float amount);
void setDefaultToneCurveMakers(ToneCurveMaker curve, ToneCurveMaker inverse);
// The curve apply_tone evaluates (its values to the bit, four at a time too); null while
// apply_tone answers NaN.
const zaze::curve_ext_t* rawToneCurve();

}  // namespace vexa
