#pragma once

#include <cstdint>
#include <vector>

#include <boost/property_tree/ptree_fwd.hpp>

namespace vexa {

// x raised to a fixed exponent. Positive non-integral exponents are answered from a table of
// x^p sampled at step, 2 step, ..., 1 (step = 1 / size), optionally interpolated; x > 1 goes
// through the reciprocal, x below the first sample and every other exponent go to powf.
// Immutable once built, so one object serves every worker of a pixel loop.
class PowFunc {
public:
    // Library-wide defaults, settled from the tuning tree once while the library loads.
    static uint64_t DEFAULT_LUT_SIZE;
    static bool DEFAULT_LUT_INTERPOLATE;

    struct Defaults {
        uint64_t size = 4096;
        bool interpolate = true;
    };
    // "default_lut_size" (a whole decimal number, white space around it allowed) and
    // "default_lut_interpolate"; anything absent or unreadable keeps its built-in value.
    static Defaults defaultsFrom(const boost::property_tree::ptree& tree);

    PowFunc(float exponent, unsigned long size, bool interpolate);

    float operator()(float x) const;

    bool tabulated() const { return !table_.empty(); }

private:
    bool interpolate_;
    float p_;
    float step_;
    std::vector<float> table_;
};

}  // namespace vexa
