#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <vexa/image/ImageData/ImageData.h>

namespace vexa {
class EffectSettings;
class Parameter;
}

// The sun light rays' random pattern, rays channel and compositing.
namespace vexa::sunrays {

// One piece of a closed cubic spline with unit knot spacing: ((d t + c) t + b) t + a, t in [0, 1].
struct Segment {
    float a = 0, b = 0, c = 0, d = 0;
    float at(float t) const { return ((d * t + c) * t + b) * t + a; }
};
// The periodic spline through a ring of samples (the first sample follows the last).
void computePeriodicSpline(std::vector<Segment>& out, const std::vector<float>& samples);

// The seed of a "Randomize" value 0 .. 100, spread over the 32-bit range.
uint32_t seedFor(float randomize);

// MT19937 with a uniform draw (an output times 2^-32) and the polar method for the normal draw
// around 0.5 with the uniform distribution's deviation; the spare value of the polar method is
// kept across re-seeding, as one distribution object serves both sample sets.
class RandomSource {
public:
    explicit RandomSource(uint32_t seed) : engine_(seed) {}
    void seed(uint32_t s) { engine_.seed(s); }
    float uniform();
    float normal();
    uint32_t raw() { return uint32_t(engine_()); }

private:
    std::mt19937 engine_;
    bool hasSpare_ = false;
    float spare_ = 0.0f;
};

struct RandomSamples {
    std::vector<float> brightness;
    std::vector<float> length;
};
// sampleCount brightness samples, then, after re-seeding with the complement of the seed,
// floor(lengthCoefficient x sampleCount) length samples (at least one: every ray needs a length).
RandomSamples randomSamples(float randomize, int sampleCount, float lengthCoefficient, bool normalBrightness,
                            bool normalLength);

// The tuning of the rays from the effect's settings (and its optional "Quality" parameter).
struct RaysTuning {
    bool hasQuality = false;
    float quality = 0.0f;
    float raysNumCoefficient = 0.11f;
    float crownShapeSmoothness = 0.05f;
    float rayEdgeSmoothness = 0.15f;
    float thresholdSmoothness = 0.1f;
    float rayTipSmoothness = 0.4f;
    float lengthRandomnessCoefficient = 1.5f;
    int brightnessCorrectionMethod = 1;
    float brightnessCorrectionPower = 0.2f;
    int verbose = 0;
    std::string debugOutputDir;
};
RaysTuning raysTuningFrom(const EffectSettings& settings, const std::vector<Parameter>& parameters, int verbose,
                          std::string debugOutputDir);

// Weakening of the rays over a pixel of brightness f (methods 0 to 3; others give 1).
float brightnessCorrection(float f, int method, float power);

// How much sunlight reaches each pixel of `image` along the rays from (sunX, sunY), fractions
// of (width - 1) and (height - 1). crownThickness and raysLength are fractions of the width.
std::shared_ptr<ImageDataF> raysChannel(const ImageData& image, float sunX, float sunY, float crownThickness,
                                        float raysLength, const std::vector<float>& lengthSamples,
                                        float lengthVariance, float raysThreshold,
                                        const std::vector<float>& brightnessSamples, float randomness,
                                        const RaysTuning& tuning);

// Lays the rays channel (the size of `out`) over `out` as a mix of soft light and screen, the
// channel scaled so that `peak` is full strength: the whole picture's largest value, so that a
// region rendered alone gets the rays it has in the whole picture (0: the channel's own). A
// peak without any light to speak of leaves the picture as it is.
void compositeRays(ImageData& out, const ImageDataF& rays, const float colour[3], float raysThreshold,
                   float penetrationPower, float raysOpacity, float look, float peak = 0.0f);

// The largest value of a rays channel.
float raysPeak(const ImageDataF& rays);

}  // namespace vexa::sunrays
