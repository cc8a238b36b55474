/*
 * Answers x^p for a fixed p, trading std::pow calls in pixel loops for a table lookup where the
 * exponent suits it. The constructor decides once whether to fill the table; an empty table is the
 * sign that each call goes to std::pow. The library-wide defaults are replaced from the settings
 * during loading.
 */
#include <vexa/imaging/PowFunc.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <iostream>
#include <string>

#include <boost/format.hpp>
#include <boost/property_tree/ptree.hpp>

#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/Settings/TuningTree.h>

namespace vexa {
namespace {

bool verboseLut() { return settings().get<bool>("verbose_lut", false); }

// isnormal turns away zero, subnormals, infinities and NaN; whole exponents are left to std::pow.
bool wantsTable(float p, unsigned long size) {
    return std::isnormal(p) && p > 0.0f && std::roundf(p) != p && size > 0;
}

}  // namespace

PowFunc::Defaults PowFunc::defaultsFrom(const boost::property_tree::ptree& tree) {
    Defaults d;
    if (const auto text = tree.get_optional<std::string>("default_lut_size")) {
        size_t b = 0, e = text->size();
        while (b < e && std::isspace(static_cast<unsigned char>((*text)[b]))) ++b;
        while (e > b && std::isspace(static_cast<unsigned char>((*text)[e - 1]))) --e;
        uint64_t v = 0;
        const auto r = std::from_chars(text->data() + b, text->data() + e, v);
        // The trimmed text must be consumed to its end: "4k" and "-1" keep the built-in size,
        // while "0" is accepted and leads to no table.
        if (b < e && r.ec == std::errc() && r.ptr == text->data() + e) d.size = v;
    }
    d.interpolate = tree.get<bool>("default_lut_interpolate", true);
    return d;
}

PowFunc::PowFunc(float exponent, unsigned long size, bool interpolate)
    : interpolate_(interpolate), p_(exponent), step_(1.0f / float(size)) {
    if (wantsTable(exponent, size)) {
        table_.resize(size);
        // Entry k holds the sample at (k + 1) * step, one ahead of its index: size 4 stores x =
        // 0.25, 0.5, 0.75, 1.
        forEachIndex(size, [&](size_t k) { table_[k] = std::pow(float(k + 1) * step_, p_); });
    }
    if (verboseLut()) {
        if (tabulated())
            std::cout << boost::format("Using LUT of size %d %sto calculate pow(x, %d)\n") % size %  // stdout: "verbose_lut" report
                             (interpolate ? "" : "W/O interpolation ") % exponent;
        else
            std::cout << boost::format("Disabled LUT for calculation pow(x, %d)\n") % exponent;  // stdout: as above
    }
}

float PowFunc::operator()(float x) const {
    // NaN has to leave here, because it fails both range comparisons and would reach the
    // conversion to size_t. Zero and negative x leave through x < step_.
    if (table_.empty() || std::isnan(x) || x < step_) return std::pow(x, p_);
    if (x > 1.0f) return 1.0f / (*this)(1.0f / x);
    const float t = x / step_;
    const size_t i = size_t(t);
    const float fraction = t - float(i);
    if (i >= table_.size()) return table_.back();  // rounding near 1 for an inexact step
    if (i == 0) return table_.front();
    // With size 4 and x = 0.6, t is 2.4 and i is 2, so the result lies 0.4 of the way from
    // table_[1] (x = 0.5) to table_[2] (x = 0.75).
    if (interpolate_ && fraction != 0.0f) return table_[i - 1] + (table_[i] - table_[i - 1]) * fraction;
    return table_[i - 1];
}

// Literal initialisers are in place before any constructor runs, so they cannot overwrite what
// DefaultsInitialiser stores.
uint64_t PowFunc::DEFAULT_LUT_SIZE = 4096;
bool PowFunc::DEFAULT_LUT_INTERPOLATE = true;

namespace {
// Ahead of the library's other load-time objects: effects build static tables from the defaults.
struct DefaultsInitialiser {
    DefaultsInitialiser() {
        const PowFunc::Defaults d = PowFunc::defaultsFrom(settings());
        PowFunc::DEFAULT_LUT_SIZE = d.size;
        PowFunc::DEFAULT_LUT_INTERPOLATE = d.interpolate;
    }
};
__attribute__((init_priority(200))) DefaultsInitialiser defaultsInitialiser;
}  // namespace

}  // namespace vexa
