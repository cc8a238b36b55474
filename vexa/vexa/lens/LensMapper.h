#pragma once

#include <cstdint>
#include <memory>

#include <vexa/lens/LensProfile.h>

namespace vexa {

// The coarse orientation of the picture the mapper is built for.
struct CoarseTransformParams {
    int32_t rotation = 0;  // degrees
};

// A lens profile turned into pixel-space corrections for one picture size and orientation:
// the distorted position of a point, a colour channel's position (lateral chromatic
// aberration) and the devignetting gain. Immutable once built, so the per-pixel loops share it
// without locking.
class LensMapper {
public:
    // With vignetteOnly the mapper holds the vignetting set, otherwise distortion and the three
    // aberration channels. An empty profile, or a shot whose focal lengths or the profile's
    // sensor factor are not positive, gives a mapper that leaves every point where it is.
    LensMapper(const std::shared_ptr<LensProfile>& profile, float focalLength, float focalLength35mm,
               float focusDistance, float aperture, bool vignetteOnly, bool distortCA, int width, int height,
               const CoarseTransformParams& coarse, int rotation);
    virtual ~LensMapper() = default;

    virtual void correctDistortion(float& x, float& y, float focalScale) const;
    virtual bool isCACorrectionAvailable() const { return caAvailable; }
    // Channel 0 red, 1 green, 2 blue; nothing without aberration data.
    virtual void correctCA(float& x, float& y, int channel) const;
    // The gain that removes the vignetting at (x, y); meant for a vignette-only mapper.
    virtual float calcVignetteFac(float x, float y) const;

    bool isRotated() const { return rotated; }
    bool isFisheye() const { return fisheye; }
    const LensModelCommon& parameters() const { return model; }
    const LensModelCommon& caParameters(int channel) const { return caModels[channel]; }

private:
    // The rectilinear polynomial on a normalised point (u, v), in place.
    void distortNormalised(const LensModelCommon& m, float& u, float& v) const;

    bool caAvailable = false;
    bool distortCA = false;
    bool rotated = false;
    LensModelCommon model;
    LensModelCommon caModels[3];
    bool fisheye = false;
    // The sets were prepared for a picture; false leaves points unchanged and the gain at 1.
    bool prepared = false;
    // The profile had distortion frames (a fisheye without them maps identically).
    bool hasDistortion = false;
};

using LensMapperPtr = std::shared_ptr<LensMapper>;

}  // namespace vexa
