/*
 * Evaluates a lens profile's polynomials at pixel positions. The constructor picks the
 * coefficients for the shot and converts them to pixels of the given picture size and orientation;
 * the other methods only read them. Each method moves a pixel to normalised coordinates about the
 * model's centre, applies its polynomial and, for positions, converts back. The flags set during
 * construction decide whether a method does anything, so a mapper whose construction stopped early
 * still accepts calls.
 */
#include <vexa/lens/LensMapper.h>

#include <algorithm>
#include <cmath>

namespace vexa {

LensMapper::LensMapper(const std::shared_ptr<LensProfile>& profile, float f, float f35, float d, float a,
                       bool vignetteOnly, bool distortCA_, int W, int H, const CoarseTransformParams& coarse,
                       int rotation)
    : distortCA(distortCA_) {
    if (!profile) return;
    // The pixel length of a focal-length unit must be a positive number, or every mapped
    // coordinate would be infinite or NaN; such a shot is left uncorrected.
    const float s = float(std::max(W, H)) * (f35 / f) / profile->sensorFormatFactor;
    // Written as a negated test so that a NaN focal length is refused too. Returning here leaves
    // prepared and caAvailable false, which turns the correction methods into no-ops.
    if (!(f > 0 && f35 > 0 && profile->sensorFormatFactor > 0 && s > 0 && std::isfinite(s))) return;

    // A negative rotation ignores the coarse one as well. Otherwise the two add up modulo 360: 270
    // and 180 give 90, which swaps the axes and flips x.
    const int r = rotation < 0 ? 0 : (rotation + coarse.rotation) % 360;
    rotated = r == 90 || r == 270;
    const bool flipX = r == 90 || r == 180, flipY = r == 180 || r == 270;
    auto prepare = [&](LensModelCommon& m) {
        m.prepareParams(W, H, f, f35, profile->sensorFormatFactor, rotated, flipX, flipY);
    };
    if (vignetteOnly) {
        profile->calcParams(LCPCorrectionMode_Vignette, f, d, a, &model, nullptr, nullptr);
        prepare(model);
    } else {
        hasDistortion = profile->calcParams(LCPCorrectionMode_Distortion, f, d, a, &model, nullptr, nullptr);
        prepare(model);
        caAvailable = profile->calcParams(LCPCorrectionMode_CA, f, d, a, &caModels[0], &caModels[1], &caModels[2]);
        for (LensModelCommon& m : caModels) prepare(m);
        // Without a positive focus distance the aberration sets are not used, even if the profile
        // supplied them; distortion is kept.
        if (!(d > 0)) caAvailable = false;
    }
    fisheye = profile->isFisheye;
    prepared = true;
}

void LensMapper::distortNormalised(const LensModelCommon& m, float& u, float& v) const {
    // On a picture turned by 90 or 270 degrees u and v trade places, so the tangential
    // coefficients are swapped with them.
    const float tv = rotated ? m.tangential2 : m.tangential1;
    const float tu = rotated ? m.tangential1 : m.tangential2;
    const float r2 = u * u + v * v;
    const float g = 1 + m.radial1 * r2 + m.radial2 * r2 * r2 + m.radial3 * r2 * r2 * r2 + 2 * (tu * u + tv * v);
    // Both results are computed before either is stored, since each needs the old u and v. With
    // radial1 = 0.1 as the only coefficient, (0.5, 0) gives g = 1.025 and u = 0.5125.
    const float nu = u * g + tu * r2, nv = v * g + tv * r2;
    u = nu;
    v = nv;
}

void LensMapper::correctDistortion(float& x, float& y, float focalScale) const {
    if (!prepared) return;
    const LensModelCommon& m = model;
    if (!fisheye) {
        const float fx = m.focalXPx * focalScale, fy = m.focalYPx * focalScale;
        float u = (x - m.centerXPx) / fx, v = (y - m.centerYPx) / fy;
        distortNormalised(m, u, v);
        x = u * fx + m.centerXPx;
        y = v * fy + m.centerYPx;
        return;
    }
    // The default set (focal lengths -1) would mirror the picture: without distortion frames a
    // fisheye is left as it is.
    if (!hasDistortion) return;
    const float u = (x - m.centerXPx) / focalScale, v = (y - m.centerYPx) / focalScale;
    const float rho = std::sqrt(u * u + v * v);
    // The centre maps to itself; going on would divide by rho = 0.
    if (rho == 0) {
        x = m.centerXPx;
        y = m.centerYPx;
        return;
    }
    // Turns the rectilinear radius into the angle from the optical axis. With both focal lengths
    // at 1000 px, focalScale 1 and no radial terms, a point 1000 px out has theta of about 0.785
    // and lands 785 px out.
    const float theta = std::atan2(rho, std::sqrt(m.focalXPx * m.focalYPx));
    const float t2 = theta * theta;
    const float q = theta * (1 + m.radial1 * t2 + m.radial2 * t2 * t2) / rho;
    x = u * focalScale * m.focalXPx * q + m.centerXPx;
    y = v * focalScale * m.focalYPx * q + m.centerYPx;
}

void LensMapper::correctCA(float& x, float& y, int channel) const {
    if (!caAvailable || channel < 0 || channel > 2) return;
    // Green is the reference: its model normalises the point for all three channels, and red and
    // blue are then placed relative to that result.
    const LensModelCommon& G = caModels[1];
    float u = (x - G.centerXPx) / G.focalXPx, v = (y - G.centerYPx) / G.focalYPx;
    if (distortCA) distortNormalised(G, u, v);
    if (channel == 1) {
        x = u * G.focalXPx + G.centerXPx;
        y = v * G.focalYPx + G.centerYPx;
        return;
    }
    const LensModelCommon& C = caModels[channel];
    const float tv = rotated ? C.tangential2 : C.tangential1;
    const float tu = rotated ? C.tangential1 : C.tangential2;
    const float r2 = u * u + v * v;
    const float g = 1 + C.radial1 * r2 + C.radial2 * r2 * r2 + C.radial3 * r2 * r2 * r2 + 2 * (tu * u + tv * v);
    // The scale factor gives the channel its own magnification: with a focal length of 4000 px, u
    // = 0.5 and no other terms, 1.001 puts the point at 2002 px from the centre instead of 2000.
    x = C.focalXPx * C.scaleFactor * (u * g + tu * r2) + C.centerXPx;
    y = (v * g + tv * r2) * C.scaleFactor * C.focalYPx + C.centerYPx;
}

float LensMapper::calcVignetteFac(float x, float y) const {
    if (!prepared) return 1.0f;
    const LensModelCommon& m = model;
    const float u = (x - m.centerXPx) / m.focalXPx, v = (y - m.centerYPx) / m.focalYPx;
    const float s = u * u + v * v;
    const float* c = m.invSeries;
    // A series in the squared radius, so the gain is 1 at the centre; with c[0] = 0.4 alone, s =
    // 0.25 gives 1.1.
    return 1 + c[0] * s + c[1] * s * s + c[2] * s * s * s + c[3] * s * s * s * s;
}

}  // namespace vexa
