#pragma once

#include <map>
#include <string>

#include <vexa/imaging/SampledCurve.h>

// One entry of the built-in table: Poisson gain `a` and Gaussian deviation `b` per channel.
struct noiseprofile_data_t {
    float a[3];
    float b[3];
};

// Camera key ("maker model", as the camera names itself) to ISO to entry.
using noiseprofile_table_t = std::map<std::string, std::map<int, noiseprofile_data_t>>;

// The Poisson-Gaussian noise of one sensor at one ISO, per channel: variance a * x + b^2.
class noiseprofile_t {
public:
    // The default profile: a = 0.0001 and b = 0 on every channel.
    noiseprofile_t();
    noiseprofile_t(float* a, float* b);
    ~noiseprofile_t();

    // The generalized Anscombe transform: about unit noise variance; 0 where it is undefined.
    // `a[channel]` must not be 0.
    float forward(float x, int channel) const;
    // Its closed-form unbiased inverse; 0 below 0.5 and for a NaN.
    float backward(float y, int channel) const;

    float a[3];
    float b[3];
    zaze::curve_t curves[6];
};

// The profile of a camera at an ISO from the built-in table, on channel 1 of the nearest
// entries (interpolated between two, the end entry outside their range), the same on all
// three channels. Names match ignoring case, spaces, double quotes and slashes; an unknown
// camera gives the default profile.
noiseprofile_t get_noiseprofile(const std::string& maker, const std::string& model, int iso);

namespace vexa {

// The lookup of get_noiseprofile on any table.
noiseprofile_t lookupNoiseProfile(const noiseprofile_table_t& table, const std::string& maker,
                                  const std::string& model, int iso);
// The built-in table, read-only.
const noiseprofile_table_t& builtinNoiseProfiles();

}  // namespace vexa
