#pragma once

#include <boost/property_tree/ptree.hpp>

#include <vexa/effects/EffectSettings.h>

namespace vexa {

// The property tree behind an effect's settings, for the code that builds or walks it; the
// effects' public headers stay free of Boost.
struct EffectSettingsTree {
    static const boost::property_tree::ptree& of(const EffectSettings& settings);
    static boost::property_tree::ptree& of(EffectSettings& settings);
};

}  // namespace vexa
